// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-parameter summary of a phase in a pattern: its block of the
// summary, its lines of the parameter file, and the summaries of the U, V, W
// of the second wavelength and of the absorption or further shape
// parameters. Written once per job, in the summarised cycle.
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

namespace {

std::size_t ix(int one_based) { return static_cast<std::size_t>(one_based - 1); }

// One labelled group of the summary block: its label in both kinds of
// pattern and its slots.
struct Summary_Group {
    const char* Tof_Label;
    const char* Label;
    std::vector<int> Slots;
    bool Scale;  // F16.9 fields in place of F10.5
};

// The format piece of a group: the label with the first slot, a line of 27
// blanks for each further one; the last piece closes the format.
std::string group_piece(const Summary_Group& g, bool tof, bool last) {
    std::string s = std::string("'") + (tof ? g.Tof_Label : g.Label) + "'," + (g.Scale ? "2F16.9" : "2F10.5");
    const std::size_t more = g.Slots.size() - 1;
    if (more == 1) s += "/27X,2F10.5";
    if (more > 1) s += "/" + std::to_string(more) + "(27X,2F10.5/)";
    if (last) return s.back() == '/' ? s.substr(0, s.size() - 1) + ")" : s + ")";
    return more > 1 ? s + "," : s + "/";
}

}  // namespace

void Profile_Parameter_Summary(Engine_Job& job, const Cycle_Call& call, Profile_Call& pc) {
    using namespace setup_out;
    const Engine_State& st = job.state;
    const int ph = pc.Phase, pat = pc.Pattern;
    const Phase_Pattern& pp = st.r.phase_pattern[ix(pat)][ix(ph)];
    if (!call.list_sum || std::abs(pp.Irf) == 4) return;
    const Pattern_Control& pt = st.r.pattern[ix(pat)];
    const bool tof = pt.Uni == 1;
    const bool strain = st.r.phase[ix(ph)].Str == 0;
    const int npr = pp.Npr;
    const auto& value = st.r.phase_params[ix(pat)].get().Par_Value[ix(ph)];
    auto pairs = [&](const std::vector<int>& slots) {
        std::vector<core::Fmt_Value> v;
        for (int s : slots) {
            v.push_back(val(value[ix(s)]));
            v.push_back(val(pc.Prof_Sigma[ix(s)]));
        }
        return v;
    };
    auto write = [&](int unit, const std::string& format, const std::vector<core::Fmt_Value>& v) {
        std::vector<std::string> out;
        core::format_write(core::Format(format), v, out);
        put(unit, out);
    };

    // The profile block, composed from one piece per labelled group.
    const std::vector<Summary_Group> groups = {
        {" => Overall scale factor : ", " => overall scale factor : ", {1}, true},
        {" => T.O.F. extinction    : ", " => Eta(p-v) or m(p-vii) : ", {17}, false},
        {" => Overall tem. factor  : ", " => Overall tem. factor  : ", {2}, false},
        {" => T.O.F. FWHM sig-2,1,0: ", " => Halfwidth parameters : ", {3, 4, 5}, false},
        {" => Preferred orientation: ", " => Preferred orientation: ", {12, 13}, false},
        {" => T.O.F.   a0,b0,a1,b1 : ", " => Asymmetry parameters : ", {14, 35, 36, 37}, false},
        {" => Xtof and ytof params : ", " => X and y parameters   : ", {15, 16}, false},
        {" => Strain par. s2,s1,s0 : ", " => Strain parameters    : ", {18, 19, 20}, false},
        {" => Size parameters z1,z0: ", " => Size parameters (G,L): ", {34, 51}, false},
    };
    pc.Prof_Format = "(";
    std::vector<int> slots;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g == 7 && !strain) continue;
        pc.Prof_Format += group_piece(groups[g], tof, g + 1 == groups.size());
        slots.insert(slots.end(), groups[g].Slots.begin(), groups[g].Slots.end());
    }
    write(Summary_Unit, pc.Prof_Format, pairs(slots));

    // The right-hand side of the split pseudo-Voigt and the Lorentzian
    // widths of time of flight, for phases with the isotropic strain.
    if (strain && npr == 11)
        write(Summary_Unit, "(' => Split PV parameters (Ur,Vr,Wr,ETAr0,Xr): ',5(/27X,2F10.5) )",
              pairs({46, 47, 48, 49, 50}));
    if (strain && tof)
        write(Summary_Unit,
              "(/' => T.O.F. FWHM gam-2,1,0: ',2F10.5/2(27X,2F10.5/),' => Strain parameter LSTR: ',2F10.5 )",
              pairs({46, 47, 48, 49}));

    // The parameter-file block; without the isotropic strain the values
    // run out after XYPA and the block ends with the bare key "STRA ".
    if (st.r.run.Rpa >= 1) {
        pc.Prof_Format =
            "('SCAL ',2F14.9/, 'SHAP ',2F9.5/,'BOVE ',2F9.4/, 'HUVW ',6F9.4/, 'PREF ',4F9.4/, "
            "'ASYM ',8F9.4/,'XYPA ',4F9.4/, 'STRA ',6F9.4/,'SIZE ',4F9.4)";
        std::vector<int> rpa = {1, 17, 2, 3, 4, 5, 12, 13, 14, 35, 36, 37, 15, 16};
        if (strain) rpa.insert(rpa.end(), {18, 19, 20, 34, 51});
        write(Parameter_Unit, pc.Prof_Format, pairs(rpa));
    }

    // The U, V, W of the second wavelength.
    if (pt.Ratio_Negative == 1) {
        std::vector<core::Fmt_Value> v{val(" => U,V,W for Lambda(2)  : ")};
        for (const auto& x : pairs({43, 44, 45})) v.push_back(x);
        write(Summary_Unit, "(A/3(27X,2F10.5/)/)", v);
    }

    // Absorption (time of flight) or further shape parameters.
    if (npr == 4 || npr >= 7) {
        std::vector<core::Fmt_Value> v{val(tof ? " => Absorption parameters: " : " => Add. shape parameters: ")};
        for (const auto& x : pairs({41, 42})) v.push_back(x);
        write(Summary_Unit, "(/A/2(27X,2F10.5/)/)", v);
    }
}

}  // namespace kestrel::engine
