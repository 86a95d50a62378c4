// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-parameter summary of a phase in a pattern: the summary block in
// both kinds of pattern, the split pseudo-Voigt, time-of-flight Lorentzian,
// second-wavelength and absorption blocks, and the parameter-file lines,
// each layout built here by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine::test {
namespace {

// Builds a job for each table row, fills the parameter slots with recognisable numbers, has
// Profile_Parameter_Summary write its two files, and compares these with lines assembled here from
// the same slots. The row's switches go both into the job and into the conditions that choose the
// expected blocks, so a new switch has to be added on both sides. Expected lines are gathered in
// output order, one list for the summary and one for the parameter file. Both units must be open
// before the call and closed before their files are read back.
std::string f(const char* fmt, double x) {
    char b[64];
    // The format must hold exactly one floating-point conversion. A width is only a minimum to
    // snprintf: 1000000 with %14.9f comes out 17 characters long, so overflow asterisks have to be
    // put in by hand.
    std::snprintf(b, sizeof b, fmt, x);
    return b;
}

// One layout case. The integers are copied unchanged into the job's control fields, while list_sum
// goes into the call and scale replaces slot 1.
struct Row {
    const char* name;
    int uni, str, npr, irf, rpa, ratio_negative;
    bool list_sum;
    float scale;
};

TEST(ProfileSummary, BlocksAndParameterFileLines) {
    const Row rows[] = {
        {"constant wavelength, isotropic strain", 0, 0, 7, 0, 1, 0, true, 1.25f},
        {"time of flight, split pseudo-Voigt, second wavelength", 1, 0, 11, 0, 1, 1, true, 1.25f},
        {"strain model of its own", 0, 2, 11, 0, 1, 0, true, 1.25f},
        {"Npr 5, no parameter file", 0, 0, 5, 0, 0, 0, true, 1.25f},
        {"scale too wide for its fields", 0, 0, 4, 0, 1, 0, true, 1.0e6f},
        {"integrated intensities", 0, 0, 7, 4, 1, 0, true, 1.25f},
        {"cycle not summarised", 0, 0, 7, 0, 1, 0, false, 1.25f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Directory, job and units are made anew for each row, so no lines or settings carry over
        // from the row before.
        Scratch_Dir dir;
        Message_Capture capture;
        auto job = small_job(1, 20, 5, 8);
        Allocate_Dynamic_Arrays(*job);
        core::unit_open(Summary_Unit, "abc.sum", core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(Parameter_Unit, "abc.rpa", core::Open_Status::Replace, core::Open_Action::Write);
        Engine_State& st = job->state;
        st.r.run.Rpa = r.rpa;
        st.r.pattern[0].Uni = r.uni;
        st.r.pattern[0].Ratio_Negative = r.ratio_negative;
        st.r.phase[0].Str = r.str;
        st.r.phase_pattern[0][0].Npr = r.npr;
        st.r.phase_pattern[0][0].Irf = r.irf;
        Cycle_Call call;
        call.list_out = true;
        call.list_sum = r.list_sum;
        Profile_Call pc;
        // These numbers count from 1, so they select the entries at index 0 that are filled here.
        pc.Pattern = pc.Phase = 1;
        auto& value = st.r.phase_params[0].ref().Par_Value[0];
        // Slot i holds i + 0.25 and, except slot 2 (not refined), sigma i / 1000.
        for (int i = 1; i <= 60; ++i) {
            // Quarters are exact in binary, so the values print without rounding, and different
            // slots give different numbers: slot 18 lists as 18.25000 with sigma 0.01800, which
            // exposes a slot taken from the wrong place.
            value[static_cast<std::size_t>(i - 1)] = static_cast<float>(i) + 0.25f;
            pc.Prof_Sigma[static_cast<std::size_t>(i - 1)] = i == 2 ? 0.0f : static_cast<float>(i) * 0.001f;
        }
        // Has to follow the loop, which would otherwise put 1.25 back into slot 1.
        value[0] = r.scale;
        Profile_Parameter_Summary(*job, call, pc);

        auto v = [&](int i) { return static_cast<double>(value[static_cast<std::size_t>(i - 1)]); };
        auto s = [&](int i) { return static_cast<double>(pc.Prof_Sigma[static_cast<std::size_t>(i - 1)]); };
        auto pair = [&](int i) { return f("%10.5f", v(i)) + f("%10.5f", s(i)); };
        // As wide as a label such as the strain one, so the values of slot 19 stand in the same
        // columns as those of slot 18 above them.
        const std::string blank27(27, ' ');
        Lines sum, rpa;
        // A labelled group: the first slot on the label's line, the others
        // on lines of 27 blanks.
        auto group = [&](const char* label, std::initializer_list<int> slots) {
            bool first = true;
            for (int i : slots) {
                sum.push_back((first ? std::string(label) : blank27) + pair(i));
                first = false;
            }
        };
        const bool tof = r.uni == 1, strain = r.str == 0;
        // When either condition fails, both lists stay empty, so the parameter file is expected to
        // have no lines even though Rpa is 1 in those rows.
        if (r.list_sum && r.irf != 4) {
            // F16.9 of 1 000 000 needs 17 columns: sixteen asterisks.
            const std::string scale = r.scale >= 1.0e6f ? std::string(16, '*') : f("%16.9f", v(1));
            sum.push_back((tof ? " => Overall scale factor : " : " => overall scale factor : ") + scale +
                          f("%16.9f", s(1)));
            group(tof ? " => T.O.F. extinction    : " : " => Eta(p-v) or m(p-vii) : ", {17});
            group(" => Overall tem. factor  : ", {2});
            group(tof ? " => T.O.F. FWHM sig-2,1,0: " : " => Halfwidth parameters : ", {3, 4, 5});
            group(" => Preferred orientation: ", {12, 13});
            group(tof ? " => T.O.F.   a0,b0,a1,b1 : " : " => Asymmetry parameters : ", {14, 35, 36, 37});
            group(tof ? " => Xtof and ytof params : " : " => X and y parameters   : ", {15, 16});
            if (strain) group(tof ? " => Strain par. s2,s1,s0 : " : " => Strain parameters    : ", {18, 19, 20});
            group(tof ? " => Size parameters z1,z0: " : " => Size parameters (G,L): ", {34, 51});
            // Npr 11 alone is not enough: the row with Str 2 also has it and expects no split
            // block. Here the label stands on a line of its own, so group does not fit.
            if (strain && r.npr == 11) {
                sum.push_back(" => Split PV parameters (Ur,Vr,Wr,ETAr0,Xr): ");
                for (int i = 46; i <= 50; ++i) sum.push_back(blank27 + pair(i));
            }
            // Slots 46 to 49 are listed a second time under these labels when Npr is 11 as well,
            // as in the time-of-flight row.
            if (strain && tof) {
                sum.push_back("");
                group(" => T.O.F. FWHM gam-2,1,0: ", {46, 47, 48});
                group(" => Strain parameter LSTR: ", {49});
            }
            if (r.rpa) {
                // Value and sigma alternate on a single line in equal widths, with nothing added
                // between them: BOVE gives 2.2500 and 0.0000, each in nine columns.
                auto key = [&](const char* k, const char* fmt, std::initializer_list<int> slots) {
                    std::string l = k;
                    for (int i : slots) l += f(fmt, v(i)) + f(fmt, s(i));
                    rpa.push_back(l);
                };
                key("SCAL ", "%14.9f", {1});
                // The value needs 17 columns and has 14, so only that field turns into asterisks;
                // the sigma after it is still printed.
                if (r.scale >= 1.0e6f) rpa.back() = "SCAL " + std::string(14, '*') + f("%14.9f", s(1));
                key("SHAP ", "%9.5f", {17});
                key("BOVE ", "%9.4f", {2});
                key("HUVW ", "%9.4f", {3, 4, 5});
                key("PREF ", "%9.4f", {12, 13});
                key("ASYM ", "%9.4f", {14, 35, 36, 37});
                key("XYPA ", "%9.4f", {15, 16});
                if (strain) {
                    key("STRA ", "%9.4f", {18, 19, 20});
                    key("SIZE ", "%9.4f", {34, 51});
                } else {
                    // With another strain model the keyword remains without numbers and no SIZE
                    // line follows, although the summary still lists slots 34 and 51.
                    rpa.push_back("STRA ");
                }
            }
            if (r.ratio_negative == 1) {
                sum.push_back(" => U,V,W for Lambda(2)  : ");
                for (int i = 43; i <= 45; ++i) sum.push_back(blank27 + pair(i));
                sum.insert(sum.end(), {"", ""});
            }
            // Npr 5 is the table's one value that leaves this block out. After a second-wavelength
            // block, the two blank lines there and the one here make three in a row.
            if (r.npr == 4 || r.npr >= 7) {
                sum.push_back("");
                sum.push_back(tof ? " => Absorption parameters: " : " => Add. shape parameters: ");
                for (int i = 41; i <= 42; ++i) sum.push_back(blank27 + pair(i));
                sum.insert(sum.end(), {"", ""});
            }
        }
        auto read = [&](int unit, const char* name) {
            // Closing comes first so that writing has ended before the file is read. Blank lines
            // are kept as empty strings, so the trailing ones count in the comparison.
            core::unit_close(unit);
            std::ifstream in(dir.path() / name);
            Lines out;
            for (std::string l; std::getline(in, l);) out.push_back(l);
            return out;
        };
        expect_lines(read(Summary_Unit, "abc.sum"), sum);
        expect_lines(read(Parameter_Unit, "abc.rpa"), rpa);
    }
}

}  // namespace
}  // namespace kestrel::engine::test
