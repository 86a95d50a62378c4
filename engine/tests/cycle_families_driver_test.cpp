// SPDX-License-Identifier: GPL-3.0-or-later
// The families as the cycle results call them in one cycle: the betas of a
// phase with form-factor parameters (slots 13 to 18, covered by both the
// betas and the form-factor family) move once per cycle, a phase with angle
// restraints but no distance restraints gets its angle report, and the
// background of a pattern whose background word is -2 is filtered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/shift_job.hpp"
#include "engine_checks.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {
namespace {

using test::Shift_Job;

void one_phase(Shift_Job& j) {
    auto& st = j.st();
    st.r.run.Nph = 1;
    st.r.run.NCY = 1;
    st.r.phase[0].Nat = 1;
    st.r.phase_pattern[0][0].Cell_Parameters = {4, 4, 4, 90, 90, 90};
}

// R_an = 0.5, beta11 tied to parameter 1 with VX = 2^-9: one move is 2^-10;
// moved by both families it would be 2^-9.
TEST(Families_In_A_Cycle, BetasOfAFormFactorPhaseMoveOnce) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    one_phase(j);
    auto& st = j.st();
    st.r.run.R_an = 0.5f;
    st.r.codes.phase[0].Phase_Atom_Level = 3;
    Atom_Entry& a = st.r.atoms[0];
    a.Atom = "Nd1";
    a.N_t = 4;
    a.Typ = "ND";
    a.Atom_Value[12] = 0.004f;
    a.Atom_Number[12] = 1;
    a.Atom_Code[12] = 1.0f;
    j.solution(1, 1.0f / 512.0f, 0.0f);
    Cycle_Results(*j.job, 1, 0);
    EXPECT_FLOAT_EQ(a.Atom_Value[12], 0.004f + 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(j.job->arrays.DVX.data[0], 1.0f / 1024.0f);
}

// Dis = 0 and one angle restraint: the cycle's listing holds the angle
// report (and no distance report).
TEST(Families_In_A_Cycle, AngleRestraintsAloneAreReported) {
    Shift_Job j;
    one_phase(j);
    auto& st = j.st();
    st.r.phase[0].Nat = 3;
    const float x[3][3] = {{0.25f, 0, 0}, {0, 0, 0}, {0, 0.25f, 0}};
    for (int i = 0; i < 3; ++i) {
        st.r.atoms[static_cast<std::size_t>(i)].Atom = "A" + std::to_string(i + 1);
        for (int m = 0; m < 3; ++m) st.r.atoms[static_cast<std::size_t>(i)].Atom_Value[static_cast<std::size_t>(m)] = x[i][m];
    }
    Angle_Constraint c;
    c.Atoms = {1, 2, 3};
    c.Labels = {"A1", "A2", "A3"};
    c.Symmetry_Operators = {1, 1};
    c.Angle = 90.0f;
    c.Sigma = 1.0f;
    st.r.atom_tables.Soft[0].Angles.push_back(c);
    st.kept.phase[0].Ang = 1;
    Normal_Equations ne;
    ne.reset(test::Shift_Job_Parameters);
    Distance_Angle_Restraints(*j.job, ne, 1.0f);
    Cycle_Results(*j.job, 1, 0);
    int angle = 0, distance = 0;
    for (const std::string& l : j.lines(Listing_Unit)) {
        if (l.find(" => Angle restraints:") == 0) ++angle;
        if (l.find(" => Distance  restraints:") == 0) ++distance;
        if (l.find("    (A1   - A2   - A3  ):") == 0) EXPECT_EQ(l, "    (A1   - A2   - A3  ):     90.00     90.00     0.00000");
    }
    EXPECT_EQ(angle, 1);
    EXPECT_EQ(distance, 0);
}

// Background word -2 with a window of 0: every filter factor is 1, so the
// residual passes unchanged and BK becomes Y - YC (BK was 1).
TEST(Families_In_A_Cycle, BackgroundWordMinusTwoIsFiltered) {
    Shift_Job j;
    one_phase(j);
    Pattern_Control& p = j.st().r.pattern[0];
    p.Nba = 2;
    p.Nba_Sign = -1;
    p.NPTS = 10;
    p.Thmin = 10.0f;
    p.Step = 0.5f;
    p.Revavuz_Window = 0.0f;
    auto& a = j.job->arrays;
    for (int i = 0; i < 10; ++i) {
        a.TXV.column(0)[i] = 10.0f + 0.5f * float(i);
        a.Y.column(0)[i] = 100.0f + float(i * i);
        a.YC.column(0)[i] = 2.0f * float(i);
        a.BK.column(0)[i] = 1.0f;
    }
    Cycle_Results(*j.job, 1, 0);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(a.BK.column(0)[i], 100.0f + float(i * i) - 2.0f * float(i), 1e-4) << i;
}

}  // namespace
}  // namespace kestrel::engine
