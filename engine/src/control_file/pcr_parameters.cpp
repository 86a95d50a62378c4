// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter part of the control file, around the phase blocks: the
// pattern parameters and background before them, the limits, search
// settings and linear restraints after them.
#include <cmath>
#include <numbers>

#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;

// The control-file editor's build (7 pattern slots).
constexpr bool editor_build = NPATT == 7;
constexpr float Code_Switch_Below = 0.001f;
constexpr int First_Background_Slot = 14;
constexpr int Max_Back_Count = NGL - 13;  // 287: "back_" n reaches slot 13 + n <= 300

// The VARY and FIX rules of a pattern's kept texts on slots of its global
// parameters (slots 1-based): VARY switches a code below 0.001 on, FIX sets it
// to 0; a key is a plain, case-sensitive substring.
struct Code_Rules {
    const Pattern_Kept& k;
    Pattern_Params& g;
    bool varied(std::string_view key) const { return k.Vary_Given && k.Vary_Text.find(key) != std::string::npos; }
    bool fixed(std::string_view key) const { return k.Fix_Given && k.Fix_Text.find(key) != std::string::npos; }
    void vary(int slot, std::initializer_list<std::string_view> keys) {
        for (auto key : keys)
            if (varied(key) && std::fabs(g.Glb_Code[slot - 1]) < Code_Switch_Below) g.Glb_Code[slot - 1] = 1.0f;
    }
    void fix(int slot, std::initializer_list<std::string_view> keys) {
        for (auto key : keys)
            if (fixed(key)) g.Glb_Code[slot - 1] = 0.0f;
    }
    void vary_then_fix(int slot, std::initializer_list<std::string_view> keys) {
        vary(slot, keys);
        fix(slot, keys);
    }
};

// A group of six background coefficients: a values line and a codes line.
bool read_six(Pcr_Lines& in, Pattern_Params& g, int first_slot) {
    float* v = &g.Glb_Value[first_slot - 1];
    float* c = &g.Glb_Code[first_slot - 1];
    return in.signature("ffffff", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]}) &&
           in.signature("ffffff", {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]});
}

// An optional group is announced by its line: a line beginning with "!"
// (consumed) says it is absent. The end of the file counts as absent.
bool optional_group_present(Pcr_Lines& in) {
    std::string line;
    if (!in.direct(line)) {
        in.give_back();
        return false;
    }
    if (!line.empty() && line[0] == '!') return false;
    in.give_back();
    return true;
}

float sind(float deg) { return static_cast<float>(std::sin(deg * std::numbers::pi / 180.0)); }
float asind(float x) { return static_cast<float>(std::asin(x) * 180.0 / std::numbers::pi); }

bool read_pattern(Engine_Job& job, Pcr_Lines& in, int i) {
    Engine_State& st = job.state;
    Pattern_Control& p = st.r.pattern[i];
    Pattern_Params& g = st.r.pattern_params[i];
    Code_Rules rules{st.kept.pattern[i], g};
    auto& v = g.Glb_Value;
    auto& c = g.Glb_Code;
    // 4. The first line.
    if (!in.signature("ffffffffi", {&v[0], &c[0], &v[1], &c[1], &v[2], &c[2], &v[8], &c[8], &p.MORE})) return false;
    rules.vary_then_fix(1, {"zero"});
    rules.vary_then_fix(2, {"sycos", "dtt1"});
    rules.vary_then_fix(3, {"sysin", "dtt2"});
    // 5. Time of flight and energy dispersive. The resolution file, read
    // with the pattern's control lines, holds the calibration the file's
    // values are shifts of: the totals add both, and its bank angle (a
    // TWOTH line) replaces the file's.
    const Irf_Pattern_Data& irf = st.r.irf.pattern[static_cast<std::size_t>(i)];
    if (p.Uni == 1 || p.Uni == 2) {
        p.Dtt1_Total = v[1] + irf.Dtt1_i;
        p.Dtt2_Total = v[2] + irf.Dtt2_i;
        if ((p.Res == 1 || p.Res == 5 || p.Res == 6) && irf.TwoThetaBank != 0.0f) v[8] = irf.TwoThetaBank;
        if (v[8] > 2.0f) {
            p.Bank_2Theta = v[8];
            v[8] = 2.0f * sind(v[8] / 2.0f);
        } else {
            p.Bank_2Theta = 2.0f * asind(v[8] / 2.0f);
        }
        c[8] = 0.0f;
        if (p.Uni == 2 && p.Res == 0 && p.Dtt1_Total <= 1.0e-6f && v[8] >= 0.001f) {
            p.Dtt1_Total = 12.398419f / v[8];
            v[1] = p.Dtt1_Total;
        }
        if (p.Npr == 10) {
            if (!in.signature("fffff", {&v[3], &v[4], &v[5], &v[6], &v[7]})) return false;
            if (!in.signature("fffff", {&c[3], &c[4], &c[5], &c[6], &c[7]})) return false;
            rules.vary_then_fix(4, {"Zt"});
            rules.vary_then_fix(5, {"dtt1t"});
            rules.vary_then_fix(6, {"dtt2t"});
            rules.vary_then_fix(7, {"xcross"});
            rules.vary_then_fix(8, {"width"});
            p.Dtt1t_Total = v[4] + irf.Dtt1t_i;
            p.Dtt2t_Total = v[5] + irf.Dtt2t_i;
        }
    }
    // 6. Microabsorption.
    if (p.MORE == 1 || p.MORE == 3) {
        if (!in.signature("ffffff", {&v[9], &c[9], &v[10], &c[10], &v[11], &c[11]})) return false;
        rules.vary(10, {"P0"});
        rules.vary(11, {"Cp"});
        rules.vary(12, {"Tau"});
        for (int slot : {10, 11, 12}) rules.fix(slot, {"Microabs"});
        rules.fix(10, {"P0"});
        rules.fix(11, {"Cp"});
        rules.fix(12, {"Tau"});
    }
    // 7, 8. Additional background profiles.
    p.Back_Profile_Codes.fill(std::string());
    if (p.MORE == 2 || p.MORE == 3) {
        int n = 0;
        std::array<float, 10> scales{};
        if (!in.signature("iffffffffff", {&n, &scales[0], &scales[1], &scales[2], &scales[3], &scales[4], &scales[5],
                                          &scales[6], &scales[7], &scales[8], &scales[9]}))
            return false;
        if (n > 10 || n < 0) {
            Pcr_Lines::fail({" Too many profiles contributing to background of pattern# " + i3(i + 1)});
            return false;
        }
        p.N_Back_Profiles = n;
        for (int k = 0; k < n; ++k) v[290 + k] = scales[k];
        float* cc = &c[290];
        if (!in.signature("ffffffffff", {&cc[0], &cc[1], &cc[2], &cc[3], &cc[4], &cc[5], &cc[6], &cc[7], &cc[8], &cc[9]}))
            return false;
        for (int k = 0; k < n; ++k) rules.vary_then_fix(291 + k, {"add_back"});
        std::string line;
        if (in.direct(line)) {
            if (line.find("Codes") != std::string::npos) {
                std::array<std::string, 10> codes;
                if (!in.signature("9999999999", {&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5],
                                                 &codes[6], &codes[7], &codes[8], &codes[9]}))
                    return false;
                // A code names its file with ".bac", looked for as a data
                // file is; the refinement programs keep the path found.
                const std::string control = trimmed(engine_session().files.Control_Code);
                for (int k = 0; k < n; ++k) {
                    const std::string code(core::trim(codes[k]));
                    const std::string path = code.empty() ? std::string() : Find_Named_File(code, control, ".bac");
                    p.Back_Profile_Codes[k] = editor_read_state().Editor_Read || path.empty() ? codes[k] : path;
                }
            } else {
                in.give_back();
            }
        } else {
            in.give_back();
        }
    }
    // 9. The background by its kind.
    const int written = p.Nba * p.Nba_Sign;
    int coefficients = 0;  // the groups read, for the "back_" key
    switch (written) {
    case 0:
        if (!read_six(in, g, 14)) return false;
        coefficients = 6;
        break;
    case -1:
        if (!read_six(in, g, 14) || !read_six(in, g, 26) || !read_six(in, g, 32)) return false;
        for (int slot : {36, 37})
            if (v[slot - 1] < 1.0e-5f) v[slot - 1] = 1.0f;
        coefficients = 6;
        break;
    case -2:
        if (!in.signature("f", {&p.Revavuz_Window})) return false;
        break;
    case -3:
        if (!read_six(in, g, 14) || !read_six(in, g, 20)) return false;
        coefficients = 12;
        break;
    case -4:
        if (!read_six(in, g, 14) || !read_six(in, g, 20)) return false;
        if (optional_group_present(in) && !read_six(in, g, 26)) return false;
        coefficients = 18;
        break;
    case -5:
        if (!read_six(in, g, 14) || !read_six(in, g, 20)) return false;
        if (optional_group_present(in) && !read_six(in, g, 26)) return false;
        if (optional_group_present(in) && !read_six(in, g, 32)) return false;
        coefficients = 24;
        break;
    case 1: {
        float* vv = &v[13];
        float* cv = &c[13];
        if (!in.signature("ffff", {&vv[0], &vv[1], &vv[2], &vv[3]})) return false;
        if (!in.signature("ffff", {&cv[0], &cv[1], &cv[2], &cv[3]})) return false;
        if (vv[0] < 1.0e-10f) vv[0] = 1.0f;
        break;
    }
    default: break;  // background points, read with the lists
    }
    if (coefficients > 0) {
        for (const auto& [given, text] : {std::pair{rules.k.Vary_Given, &rules.k.Vary_Text},
                                          std::pair{rules.k.Fix_Given, &rules.k.Fix_Text}}) {
            if (!given) continue;
            std::size_t at = text->find("back_");
            if (at == std::string::npos) continue;
            int n = 0;
            if (!list_read(std::string_view(*text).substr(at + 5), {&n}) || n < 1) continue;
            if (n > Max_Back_Count) {
                Pcr_Lines::fail({" The count after back_ of pattern" + i3(i + 1) + " is" + i4(n) +
                                 ": at most" + i4(Max_Back_Count) + " background coefficients"});
                return false;
            }
            for (int slot = First_Background_Slot; slot <= 13 + n; ++slot) {
                if (text == &rules.k.Vary_Text) {
                    if (std::fabs(c[slot - 1]) < Code_Switch_Below) c[slot - 1] = 1.0f;
                } else {
                    c[slot - 1] = 0.0f;
                }
            }
        }
    }
    return true;
}

}  // namespace

void Read_Pcr_Pattern_Parameters(Engine_Job& job) {
    Engine_State& st = job.state;
    Run_Control& run = st.r.run;
    Pcr_Lines in(st.kept.header.Echo_Unit);
    if (!in.signature("i", {&run.Refined_Parameter_Count})) return;
    const int npatt = st.kept.header.NPATT;
    for (int i = 0; i < npatt; ++i) {
        const int job_word = std::abs(st.r.pattern[i].Job);
        if (job_word > 1 && job_word != 4) run.Refined_Parameter_Count = 0;
    }
    if (run.Cry != 0) {
        if (run.Cry == 4) run.Refined_Parameter_Count = run.Nre = 0;
        return;
    }
    for (int i = 0; i < npatt; ++i) {
        if (st.r.pattern[i].Int != 0) continue;
        if (!read_pattern(job, in, i)) return;
    }
    in.flush();
}

void Read_Pcr_Limits_And_Settings(Engine_Job& job) {
    Engine_State& st = job.state;
    Run_Control& run = st.r.run;
    Dynamic_Arrays& a = job.arrays;
    Pcr_Lines in(st.kept.header.Echo_Unit);
    const int max_param = static_cast<int>(a.NAMPAR.size());
    // 3. Limits of selected parameters.
    int largest = 0;
    if (run.Nre != 0) {
        for (int n = 1; n <= std::min(run.Refined_Parameter_Count, max_param); ++n) {
            a.NUMPAR.data[n - 1] = 0;
            a.VLIM1.data[n - 1] = 0.0f;
            a.VLIM2.data[n - 1] = 0.0f;
        }
        Limit_Lines& lim = st.r.limits;
        lim.Step.assign(static_cast<std::size_t>(run.Nre), 0.0f);
        lim.Bound.assign(static_cast<std::size_t>(run.Nre), 0);
        lim.Negative_Step.assign(static_cast<std::size_t>(run.Nre), 0);
        for (int v = 1; v <= run.Nre; ++v) {
            int n = 0, bound = 0;
            float low = 0, high = 0, step = 0;
            std::string name;
            if (!in.signature("ifffi8", {&n, &low, &high, &step, &bound, &name})) return;
            if (n < 1 || n > max_param) {
                Pcr_Lines::fail({" The parameter number of limit line" + i4(v) + " is" + i4(n) +
                                 ": it must be 1 to MaxPARAM =" + i4(max_param),
                                 at_line()});
                return;
            }
            a.ILI.data[v - 1] = n;
            a.VLIM1.data[n - 1] = low;
            a.VLIM2.data[n - 1] = high;
            lim.Step[static_cast<std::size_t>(v - 1)] = std::fabs(step);
            lim.Negative_Step[static_cast<std::size_t>(v - 1)] = step < 0.0f ? 1 : 0;
            lim.Bound[static_cast<std::size_t>(v - 1)] = bound;
            a.NAMPAR.data[n - 1] = name;
            a.NUMPAR.data[n - 1] = 1;
            largest = std::max(largest, n);
        }
    }
    // 4. The settings of the run's kind.
    Anneal_Counters& ac = st.r.anneal;
    Anneal_Settings& as = st.kept.anneal;
    if (run.Cry == 2) {
        run.Refined_Parameter_Count = run.Nre >= 1 ? largest : 0;
        if (!in.signature("iiii", {&ac.NCyclM, &ac.Nsolu, &ac.Num_Ref, &ac.Nscalef})) return;
    } else if (run.Cry == 3) {
        run.Refined_Parameter_Count = run.Nre >= 1 ? largest : 0;
        if (!in.signature("fffiiii", {&as.T_ini, &as.Anneal, &as.Accept, &as.NumTemps, &as.NumThCyc, &as.InitConf,
                                      &as.Seed_Random}))
            return;
        as.Seed_Copies.fill(as.Seed_Random);
        as.Accept_Negative = as.Accept < 0.0f;
        as.Accept = std::fabs(as.Accept);
        if (!in.signature("iiiii", {&ac.NCyclM, &ac.Nsolu, &ac.Num_Ref, &ac.Nscalef, &as.NAlgor})) return;
        int unused1 = 0, unused2 = 0, unused3 = 0;
        if (!in.signature("iiiii", {&ac.ISwap, &ac.Var_Real_Imag, &unused1, &unused2, &unused3})) return;
        if (ac.Var_Real_Imag < 0 || ac.Var_Real_Imag > 12) {
            Pcr_Lines::fail({" Number of real/imaginary switches: " + std::to_string(ac.Var_Real_Imag),
                             " Maximum number of real/imaginary switches:  12",
                             at_line(core::line_reader_state().Line_Counter)});
            return;
        }
        if (ac.Var_Real_Imag != 0 && st.r.phase[0].Isy == -2) {
            std::array<int, 12> sw{};
            if (!in.signature("iiiiiiiiiiii", {&sw[0], &sw[1], &sw[2], &sw[3], &sw[4], &sw[5], &sw[6], &sw[7], &sw[8],
                                               &sw[9], &sw[10], &sw[11]}))
                return;
            for (int k = 0; k < ac.Var_Real_Imag; ++k) ac.Real_Imag_Switch[k] = sw[k];
        }
        // The annealing on profile points reads the groups of the first
        // pattern: from the file the control file names (-2), or from the
        // file under the job's own code that a refinement with -1 wrote
        // (without it no phase could be annealed). The editor, which needs
        // no groups, does not read the second: it still opens a job whose
        // file a refinement has yet to write.
        const int ipr1 = st.r.pattern[0].Ipr;
        if (ipr1 == -2 || (ipr1 == -1 && !editor_read_state().Editor_Read)) {
            // The editor holds the name as written: the file is read by the
            // path found beside the control file or in the current directory.
            std::string& spr = engine_session().files.Spr_Files[0];
            const std::string held = spr;
            if (editor_read_state().Editor_Read)
                spr = Named_File_Path(trimmed(held), trimmed(engine_session().files.Control_Code),
                                      Data_Extension_Dot(trimmed(held)) == std::string::npos ? ".spr" : "");
            Read_Spr_File(job, 1);
            spr = held;
            if (core::line_reader_state().Status != 0) return;
        }
    } else if (run.Cry == 4) {
        Single_Crystal_Settings& sx = st.kept.single_crystal;
        int ub = 0;
        if (!in.signature("fiiffi", {&sx.Lambda, &sx.itypd, &sx.ipow, &sx.Polarp, &sx.Polarm, &ub})) return;
        if (ub != 0) {
            for (auto& row : sx.UB_matrix)
                if (!in.signature("fff", {&row[0], &row[1], &row[2]})) return;
            sx.UB_Given = true;
        }
    }
    // 5. Linear restraints.
    auto& list = st.kept.restraints;
    list.assign(static_cast<std::size_t>(std::clamp(run.NLI, 0, N_LINC)), Linear_Restraint{});
    // A restraint line that does not decode refuses the file, except in the
    // editor, which must open the file for the user to mend it: there the
    // job is read without restraints (the closing scan passes over their
    // lines), and the line is kept for the editor to tell the user, since a
    // Save would then write none.
    if (editor_build) {
        editor_read_state().Unread_Restraint_Line = 0;
        editor_read_state().Unread_Restraint_Text.clear();
    }
    auto restraint_error = [&] {
        if (editor_build) {
            core::Line_Reader_State& lr = core::line_reader_state();
            Editor_Read_State& ed = editor_read_state();
            ed.Unread_Restraint_Line = lr.Line_Counter;
            ed.Unread_Restraint_Text = trimmed(in.last());
            lr.Status = 0;
            lr.Message_Count = 0;
            run.NLI = 0;
            list.clear();
            return;
        }
        Pcr_Lines::fail({" Error reading the" + i3(run.NLI) + " linear restraints# "});
    };
    for (Linear_Restraint& r : list) {
        if (!in.signature("8iff", {&r.Restraint_Id, &r.Restraint_Terms, &r.Restraint_Value, &r.Restraint_Sigma})) {
            restraint_error();
            return;
        }
        if (r.Restraint_Terms < 0 || r.Restraint_Terms > 10) {
            Pcr_Lines::fail({" Number of terms of linear restraint " + r.Restraint_Id + ":" + i4(r.Restraint_Terms),
                             " Maximum number of terms:  10"});
            return;
        }
        std::array<float, 10>& co = r.Restraint_Coeff;
        std::array<int, 10>& pa = r.Restraint_Param;
        if (!in.signature("fifififififififififi", {&co[0], &pa[0], &co[1], &pa[1], &co[2], &pa[2], &co[3], &pa[3],
                                                   &co[4], &pa[4], &co[5], &pa[5], &co[6], &pa[6], &co[7], &pa[7],
                                                   &co[8], &pa[8], &co[9], &pa[9]})) {
            restraint_error();
            return;
        }
        for (int t = r.Restraint_Terms; t < 10; ++t) co[t] = 0.0f, pa[t] = 0;
    }
    in.flush();
}

}  // namespace kestrel::engine
