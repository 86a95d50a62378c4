// SPDX-License-Identifier: GPL-3.0-or-later
// The weight fractions of the phases of a pattern against hand values
// (W_i = 100 u_i / sum u, u_i = S_i V_i ATZ_i / t_i, sigW_i = W_i
// sqrt(q_i + sum_j u_j^2 q_j / (sum u)^2), q = varS/S^2 + varV/V^2), and the
// block of Bragg R-factors and weight fractions on the listing, the summary
// and the parameter file byte-exact against hand-written lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cycle_order_fixture.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"

namespace kestrel::engine {
namespace {

using cyclet::Pattern_Job;

struct Phase_Setup {
    const char* name;
    int jbt, irf;
    float scale, var_s, volume, var_v, atz, brindley, r_bragg, r_f;
};

// Phase 1: u = 0.002 x 100 x 500 / 1 = 100, q = 4e-8/0.002^2 + 1/100^2 = 0.0101.
// Phase 2: u = 0.001 x 200 x 1500 / 2 = 150, q = 2.5e-9/0.001^2 + 4/200^2 = 0.0026.
// Phase 3: magnetic only; phase 4: profile matching (no mass), Brindley 0.
const Phase_Setup Phases[] = {
    {"Phase one   ", 0, 0, 0.002f, 4e-8f, 100.0f, 1.0f, 500.0f, 1.0f, 5.12f, 3.21f},
    {"Phase two", 0, 0, 0.001f, 2.5e-9f, 200.0f, 4.0f, 1500.0f, 2.0f, 8.25f, 6.5f},
    {"Magnetic part", -1, 0, 0.003f, 0.0f, 100.0f, 0.0f, 0.0f, 1.0f, 7.5f, 0.0f},
    {"Le Bail", 2, 0, 0.004f, 0.0f, 50.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f},
};

void set_phase(Pattern_Job& j, int k, const Phase_Setup& p) {
    auto& st = j.job->state;
    const std::size_t f = static_cast<std::size_t>(k - 1);
    st.r.phase[f].Phase_Name = p.name;
    st.r.phase[f].Jbt = p.jbt;
    st.r.phase[f].ATZ = p.atz;
    auto& php = st.r.phase_pattern[0][f];
    php.Contribution = 1;
    php.Irf = p.irf;
    php.Cell_Volume = p.volume;
    php.Cell_Volume_Var = p.var_v;
    php.Scale_Var = p.var_s;
    php.Brind = p.brindley;
    j.phase_par(phase_slot::Scale, k) = p.scale;
    auto& g = st.r.final_records.Agreement[0][f];
    g.R_Bragg = p.r_bragg;
    g.R_F = p.r_f;
}

TEST(Final_Weight_Fractions, AgainstHandValues) {
    struct Case {
        const char* name;
        int nph;
        std::function<void(Pattern_Job&)> extra;
        std::vector<double> w, sigw;
    };
    // Two phases: sum u = 250, W = 40 and 60; sum u^2 q = 100^2 0.0101 +
    // 150^2 0.0026 = 159.5, / 250^2 = 0.002552; sigW1 = 40 sqrt(0.012652) =
    // 4.49924, sigW2 = 60 sqrt(0.005152) = 4.30665.
    const std::vector<double> w = {40.0, 60.0, 0.0, 0.0, 0.0}, sigw = {4.499244, 4.306646, 0.0, 0.0, 0.0};
    const std::vector<Case> table = {
        // One phase alone: W = 100 and sigW = 100 sqrt(2 q) = 14.21267.
        {"one phase", 1, nullptr, {100.0}, {14.212670}},
        {"mixture with a magnetic and a profile-matching phase", 4, nullptr, w, sigw},
        // A contributing phase without scale and without its variance has
        // no part in the sums: 0/0 must not spoil the others.
        {"a phase without scale", 5,
         [](Pattern_Job& j) {
             set_phase(j, 5, {"Empty", 0, 4, 0.0f, 0.0f, 10.0f, 0.0f, 10.0f, 1.0f, 0.0f, 0.0f});
         },
         w, sigw},
    };
    for (const Case& t : table) {
        SCOPED_TRACE(t.name);
        Pattern_Job j(10, 20.0f, 0.1f, 2);
        j.job->state.r.run.Nph = t.nph;
        for (int k = 1; k <= std::min(t.nph, 4); ++k) set_phase(j, k, Phases[k - 1]);
        if (t.extra) t.extra(j);
        Final_Weight_Fractions(*j.job, 1);
        const auto& fr = j.job->state.r.final_records;
        for (std::size_t k = 0; k < t.w.size(); ++k) {
            EXPECT_NEAR(fr.Weight_Fraction[k], t.w[k], 1e-5 * std::max(1.0, t.w[k])) << "phase " << k + 1;
            EXPECT_TRUE(std::isfinite(fr.Weight_Fraction_Sigma[k])) << "phase " << k + 1;
            EXPECT_NEAR(fr.Weight_Fraction_Sigma[k], t.sigw[k], 1e-5 * std::max(1.0, t.sigw[k])) << "phase " << k + 1;
        }
        // A Brindley coefficient below 1e-4 becomes 1 and stays.
        if (t.nph >= 4) EXPECT_EQ(j.job->state.r.phase_pattern[0][3].Brind, 1.0f);
    }
}

TEST(Final_Agreement_Block, ListingSummaryAndParameterFile) {
    Pattern_Job j(10, 20.0f, 0.1f, 2);
    auto& st = j.job->state;
    st.r.run.Nph = 5;
    st.r.run.Rpa = 1;
    for (int k = 1; k <= 4; ++k) set_phase(j, k, Phases[k - 1]);
    // Integrated intensities: no entry (and without mass, no share of the
    // fractions).
    set_phase(j, 5, {"Intensities", 0, -4, 0.001f, 0.0f, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
    core::unit_open(Parameter_Unit, "unit2.out", core::Open_Status::Unknown, core::Open_Action::Write);
    Final_Weight_Fractions(*j.job, 1);
    Final_Agreement_Block(*j.job, 1);
    const std::string dashes = "     " + std::string(53, '-');
    // (/,' => Phase:',I3,5X,A,/,' => Bragg R-factor: ',E10.3,'   Vol:',F9.3,'(',F6.3,')  Fract(%): ',
    //  F7.2,'(',F5.2,')',/,' => Rf-factor=',E10.3,'         ATZ:',F16.3,'   Brindley: ',F7.4)
    const std::vector<std::string> block = {
        "",
        dashes,
        "     BRAGG R-Factors and weight fractions for Pattern #  1",
        dashes,
        "",
        " => Phase:  1     Phase one",
        " => Bragg R-factor:  0.512E+01   Vol:  100.000( 1.000)  Fract(%):   40.00( 4.50)",
        " => Rf-factor= 0.321E+01         ATZ:         500.000   Brindley:  1.0000",
        "",
        " => Phase:  2     Phase two",
        " => Bragg R-factor:  0.825E+01   Vol:  200.000( 2.000)  Fract(%):   60.00( 4.31)",
        " => Rf-factor= 0.650E+01         ATZ:        1500.000   Brindley:  2.0000",
        "",
        " => Phase:  3     Magnetic part",
        " => Magnetic R-factor:  0.750E+01",
        "",
        " => Phase:  4     Le Bail",
        " => Bragg R-factor:  0.000E+00   Vol:   50.000( 0.500)  Fract(%):    0.00( 0.00)",
        " => Rf-factor= 0.000E+00         ATZ:           0.000   Brindley:  1.0000",
    };
    test::expect_lines(j.lines(Listing_Unit), block);
    test::expect_lines(j.lines(Summary_Unit), block);
    // ('BRAG',I1,2F9.3,4F12.3): k, R_Bragg, R_F, V, W, ATZ, Brindley.
    test::expect_lines(j.lines(Parameter_Unit), {
                                                    "BRAG1    5.120    3.210     100.000      40.000     500.000       1.000",
                                                    "BRAG2    8.250    6.500     200.000      60.000    1500.000       2.000",
                                                    "BRAG3    7.500    0.000     100.000       0.000       0.000       1.000",
                                                    "BRAG4    0.000    0.000      50.000       0.000       0.000       1.000",
                                                });
}

}  // namespace
}  // namespace kestrel::engine
