// SPDX-License-Identifier: GPL-3.0-or-later
// The least-squares cycles with a straight line as the pattern's model:
// y = Zero + SyCos x, the two global parameters of the pattern refined. The
// line is fitted exactly in one cycle (the normal equations of a linear model
// are its least-squares solution), so the second cycle has zero shifts and
// converges; every way out of the loop is taken: convergence with its
// closing call, the cycle limit, strong divergence, a singular matrix, the
// stop on a rising chi-square, no refined parameter and a simulation pass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

constexpr int Points = 21;

struct Line_Job {
    std::unique_ptr<Engine_Job> job = small_job(1, Points, 5, 4, 4);
    // The observed line and what the model does in each cycle.
    float a_true = 3.0f, b_true = 0.5f;
    int calls = 0;
    std::function<float(int cycle, float model)> distort = [](int, float m) { return m; };
    bool singular = false;  // the second derivative column vanishes

    float& zero() { return job->state.r.pattern_params[0].Glb_Value[0]; }
    float& slope() { return job->state.r.pattern_params[0].Glb_Value[1]; }

    explicit Line_Job(int nref = 2, int ncy = 10) {
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        auto& a = job->arrays;
        st.kept.header.Pattern_Flag[0] = 1;
        st.r.run.Nph = 0;
        st.r.run.NCY = ncy;
        st.r.run.Eps = 0.1f;
        st.r.run.Refined_Parameter_Count = nref;
        st.r.run.Convergence_Test = 1;
        auto& pc = st.r.pattern[0];
        pc.Job = 0;
        pc.NPTS = Points;
        pc.Nba = 2;
        auto& pp = st.r.pattern_params[0];
        if (nref >= 1) pp.Glb_Number[0] = 1, pp.Glb_Code[0] = 1.0f;
        if (nref >= 2) pp.Glb_Number[1] = 2, pp.Glb_Code[1] = 1.0f;
        zero() = 1.0f;
        slope() = 0.0f;
        for (int i = 0; i < Points; ++i) {
            const float x = static_cast<float>(i);
            a.TXV.data[static_cast<std::size_t>(i)] = x;
            a.Y.data[static_cast<std::size_t>(i)] = a_true + b_true * x;
            a.VAR.data[static_cast<std::size_t>(i)] = 1.0f;
            a.BK.data[static_cast<std::size_t>(i)] = 0.0f;
            a.KR.data[static_cast<std::size_t>(i)] = job->dims.MaxREFLX + 1;  // reflection 1 reaches it
        }
        for (int p = 1; p <= 4; ++p) a.NAMPAR.data[static_cast<std::size_t>(p - 1)] = p == 1 ? "Zero" : "SyCos";
        job->routines.Profile_Pattern = [this](Engine_Job& j, int k, Normal_Equations& ne) {
            ++calls;
            auto& ar = j.arrays;
            auto& cy = j.state.r.cycle;
            const int c = cy.Current_Cycle;
            for (int i = 0; i < Points; ++i) {
                const double x = ar.TXV.data[static_cast<std::size_t>(i)];
                const float m = distort(c, zero() + slope() * static_cast<float>(x));
                ar.YC.data[static_cast<std::size_t>(i)] = m;
                const double r = ar.Y.data[static_cast<std::size_t>(i)] - m;
                const double d[2] = {1.0, singular ? 0.0 : x};
                for (int p = 0; p < ne.Npar; ++p) {
                    ne.VX[static_cast<std::size_t>(p)] += d[p] * r;
                    for (int q = p; q < ne.Npar; ++q) ne.RJAC[static_cast<std::size_t>(p * ne.Npar + q)] += d[p] * d[q];
                }
                ne.Chi2 += r * r;
            }
            cy.Points_Not_Excluded[static_cast<std::size_t>(k - 1)] += Points;
            cy.Points_With_Reflections[static_cast<std::size_t>(k - 1)] += Points;
            return true;
        };
    }
};

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

TEST(LsqCycles, StraightLineConvergesInTheSecondCycleWithTheClosingCall) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Line_Job t;
    int abort = 0;
    LSQ_Cycles(*t.job, abort, 2);
    EXPECT_EQ(abort, 0);
    EXPECT_NEAR(t.zero(), 3.0f, 1e-5f);
    EXPECT_NEAR(t.slope(), 0.5f, 1e-6f);
    // Cycle 1 solves, cycle 2 finds zero shifts: two calculations, converged.
    EXPECT_EQ(t.calls, 2);
    EXPECT_TRUE(has_line(cap.lines, "Convergence reached at this CYCLE !!!!"));
    EXPECT_TRUE(has_line(cap.lines, "Normal end, final calculations and writing..."));
    EXPECT_EQ(t.job->state.r.cycle.Current_Cycle, 10);  // NCY at convergence
    EXPECT_NEAR(t.job->state.r.cycle.Chi2, 0.0f, 1e-8f);
}

TEST(LsqCycles, CycleLimitEndsWithoutTheClosingCall) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Line_Job t(2, 1);
    int abort = 0;
    LSQ_Cycles(*t.job, abort, 2);
    EXPECT_EQ(abort, 0);
    EXPECT_EQ(t.calls, 1);
    // The first shift is far above eps x sigma.
    EXPECT_TRUE(has_line(cap.lines, " Conv. not yet reached -> [Max] Shift("));
    EXPECT_FALSE(has_line(cap.lines, "Convergence reached at this CYCLE"));
}

TEST(LsqCycles, StrongDivergenceAbortsBeforeTheShiftsOfThatCycle) {
    Scratch_Dir dir;
    Stop_Capture cap;
    core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
    Line_Job t;
    // Cycle 1 is fitted exactly from a start whose chi-square is small;
    // cycle 2's model is far off.
    t.distort = [](int c, float m) { return c >= 2 ? m + 1.0e4f : m; };
    int abort = 0;
    LSQ_Cycles(*t.job, abort, 2);
    core::unit_close(Listing_Unit);
    EXPECT_EQ(abort, 1);
    EXPECT_EQ(t.calls, 2);
    EXPECT_NEAR(t.zero(), 3.0f, 1e-5f);  // cycle 1's values stay
    EXPECT_TRUE(has_line(cap.lines, "==> Strong DIVERGENCE!!, at cycle no.:"));
    const std::string out = dir.read("job.out");
    EXPECT_NE(out.find(" ==> Strong DIVERGENCE!!, at cycle no.:  2"), std::string::npos) << out;
    EXPECT_NE(out.find(" => Chi2_Previous: "), std::string::npos);
}

TEST(LsqCycles, VanishingDiagonalAbortsTheCycles) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Line_Job t;
    t.singular = true;
    int abort = 0;
    LSQ_Cycles(*t.job, abort, 2);
    EXPECT_EQ(abort, 1);
    EXPECT_EQ(t.calls, 1);
    EXPECT_TRUE(has_line(cap.lines, "Singular matrix!!, problem with"));
}

TEST(LsqCycles, RisingChiSquareWithDum2StopsTheProgram) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Line_Job t;
    t.job->state.r.run.Dum = 2;
    // The model in cycle 2 is worse than cycle 1's start, without diverging.
    t.distort = [](int c, float m) { return c >= 2 ? m + 20.0f : m; };
    int abort = 0;
    EXPECT_THROW(LSQ_Cycles(*t.job, abort, 2), Stopped);
    EXPECT_TRUE(has_line(cap.lines, " because of divergence"));
}

TEST(LsqCycles, NoRefinedParameterConvergesAtTheEndOfTheFirstCycle) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Line_Job t(0, 5);
    int abort = 0;
    LSQ_Cycles(*t.job, abort, 0);
    EXPECT_EQ(abort, 0);
    EXPECT_EQ(t.calls, 1);
    EXPECT_TRUE(has_line(cap.lines, "Convergence reached at this CYCLE"));
    EXPECT_FALSE(has_line(cap.lines, " Solving L.S. equations..."));
}

TEST(LsqCycles, SimulationMakesOnePassWithoutSolving) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Line_Job t;
    t.job->state.r.pattern[0].Job = 2;
    int abort = 0;
    LSQ_Cycles(*t.job, abort, 2);
    EXPECT_EQ(abort, 0);
    EXPECT_EQ(t.calls, 1);
    EXPECT_FLOAT_EQ(t.zero(), 1.0f);  // nothing moved
    EXPECT_FALSE(has_line(cap.lines, " Solving L.S. equations..."));
    EXPECT_TRUE(has_line(cap.lines, "Normal end, final calculations and writing..."));
}

// The screen line of an integrated-intensity pass: a refinement pass of a
// control file in the single-pattern layout names what it calculates; the
// multi-pattern layout and a simulation (which names its own kind) do not.
TEST(LsqCycles, IntegratedIntensityPassIsNamedInTheSinglePatternLayout) {
    const std::string line = " Calculation of Integrated intensities/Flipping ratios + Normal Matrix & vector...";
    struct Case {
        int cry;
        bool single;
        bool named;
    };
    for (const Case k : {Case{1, true, true}, Case{1, false, false}, Case{4, true, false}}) {
        Scratch_Dir dir;
        Stop_Capture cap;
        Line_Job t(0, 1);
        t.job->state.r.run.Cry = k.cry;
        t.job->state.r.run.Integrated_Phase_Met = true;
        t.job->state.kept.header.Single_Pattern_Layout = k.single;
        int passes = 0;
        t.job->routines.Integrated_Intensities = [&](Engine_Job&, int, Normal_Equations&, int) { ++passes; };
        int abort = 0;
        LSQ_Cycles(*t.job, abort, 0);
        EXPECT_EQ(abort, 0);
        EXPECT_EQ(passes, 1) << k.cry;
        EXPECT_EQ(has_line(cap.lines, line), k.named) << "Cry " << k.cry << " single " << k.single;
        EXPECT_EQ(t.calls, 0);  // no profile pass with Cry not 0
    }
}

}  // namespace
}  // namespace kestrel::engine
