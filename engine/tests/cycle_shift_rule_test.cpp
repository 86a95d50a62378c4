// SPDX-License-Identifier: GPL-3.0-or-later
// The shift rule: the move, standard deviation and record of a value tied to
// a refined parameter, the box limits of limited parameters and the report
// of the clamped ones.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "engine_checks.hpp"

namespace kestrel::engine::test {
namespace {

// A job of four refined parameters; parameter p's shift and variance set
// directly in VX and RJAC as the solution leaves them.
struct Shift_Fixture {
    Scratch_Dir dir;
    std::unique_ptr<Engine_Job> job = small_job(1, 10, 5, 4);
    Cycle_Call call;
    Shift_Fixture() {
        Allocate_Dynamic_Arrays(*job);
        job->state.r.run.Refined_Parameter_Count = 4;
        call.Param_Done.assign(4, 0);
    }
    void solution(int p, float shift, float variance) {
        job->arrays.VX.data[static_cast<std::size_t>(p - 1)] = shift;
        job->arrays.RJAC.data[static_cast<std::size_t>((p - 1) * (1 + job->arrays.RJAC.extent[0]))] = variance;
    }
    void limits(int p, float low, float high) {
        job->state.r.run.Nre = 1;
        job->arrays.NUMPAR.data[static_cast<std::size_t>(p - 1)] = 1;
        job->arrays.VLIM1.data[static_cast<std::size_t>(p - 1)] = low;
        job->arrays.VLIM2.data[static_cast<std::size_t>(p - 1)] = high;
    }
};

TEST(CycleShiftRule, RelaxationFactorsByFamily) {
    Shift_Fixture f;
    Run_Control& run = f.job->state.r.run;
    run.R_at = 0.1f, run.R_an = 0.2f, run.R_pr = 0.3f, run.R_gl = 0.4f;
    EXPECT_EQ(Relaxation_Factor(*f.job, Relaxation_Family::Atoms), 0.1f);
    EXPECT_EQ(Relaxation_Factor(*f.job, Relaxation_Family::Anisotropic), 0.2f);
    EXPECT_EQ(Relaxation_Factor(*f.job, Relaxation_Family::Profile), 0.3f);
    EXPECT_EQ(Relaxation_Factor(*f.job, Relaxation_Family::Global), 0.4f);
}

TEST(CycleShiftRule, PlainRuleAndRecords) {
    Shift_Fixture f;
    f.job->state.r.run.R_pr = 0.5f;
    f.solution(2, 0.3f, 0.04f);
    // m = 2, R = 0.5: shift 2 x 0.5 x 0.3 = 0.3; sigma 2 x sqrt(0.04) = 0.4.
    float v = 1.0f;
    const Shift_Record r = Shift_Value(*f.job, f.call, v, 2, 2.0f, Relaxation_Family::Profile);
    EXPECT_FLOAT_EQ(v, 1.3f);
    EXPECT_FLOAT_EQ(r.Shift, 0.3f);
    EXPECT_FLOAT_EQ(r.Sigma, 0.4f);
    EXPECT_FLOAT_EQ(f.job->arrays.VALX.data[2], 1.3f);  // VALX and SVALX: p at [p]
    EXPECT_FLOAT_EQ(f.job->arrays.SVALX.data[2], 0.4f);
    EXPECT_FLOAT_EQ(f.job->arrays.DVX.data[1], 0.3f);
    // A second value of the parameter moves but does not replace the record.
    float w = 5.0f;
    Shift_Value(*f.job, f.call, w, 2, -1.0f, Relaxation_Family::Profile);
    EXPECT_FLOAT_EQ(w, 4.85f);
    EXPECT_FLOAT_EQ(f.job->arrays.VALX.data[2], 1.3f);
    // A first value with a negative multiplier moves without a record.
    f.solution(3, 1.0f, 1.0f);
    float u = 0.0f;
    const Shift_Record n = Shift_Value(*f.job, f.call, u, 3, -1.0f, Relaxation_Family::Profile);
    EXPECT_FLOAT_EQ(u, -0.5f);
    EXPECT_FLOAT_EQ(n.Sigma, 1.0f);
    EXPECT_EQ(f.call.Param_Done[2], 0);
    EXPECT_EQ(f.job->arrays.VALX.data[3], 0.0f);
    // A fixed value does not move; its shift and sigma are 0.
    float fixed = 7.0f;
    const Shift_Record z = Shift_Value(*f.job, f.call, fixed, 0, 1.0f, Relaxation_Family::Profile);
    EXPECT_EQ(fixed, 7.0f);
    EXPECT_EQ(z.Shift, 0.0f);
    EXPECT_EQ(z.Sigma, 0.0f);
}

TEST(CycleShiftRule, DoneFlagsFollowTheRefinedCount) {
    // The caller's flags shorter than the refined parameters: recording the
    // last parameter grows them instead of writing past their end.
    Shift_Fixture f;
    f.call.Param_Done.clear();
    f.solution(4, 1.0f, 1.0f);
    float v = 0.0f;
    Shift_Value(*f.job, f.call, v, 4, 1.0f, Relaxation_Family::Global);
    ASSERT_EQ(f.call.Param_Done.size(), 4u);
    EXPECT_EQ(f.call.Param_Done[3], 1);
    EXPECT_FLOAT_EQ(f.job->arrays.VALX.data[4], 1.0f);
}

TEST(CycleShiftRule, BoxLimits) {
    // Parameter 1 limited to [0, 1]; each row moves the values tied to it in
    // one cycle, in order (old value, shift, multiplier) and gives the new
    // values and the clamped list.
    struct Move {
        float old_value, shift, multiplier, value;
    };
    struct Row {
        const char* what;
        bool limited;
        std::vector<Move> moves;
        std::vector<int> clamped;
    };
    const std::vector<Row> table = {
        {"no limits line: plain rule", false, {{0.5f, 0.75f, 1.0f, 1.25f}}, {}},
        {"inside", true, {{0.5f, 0.25f, 1.0f, 0.75f}, {0.5f, 0.5f, 2.0f, 1.0f}}, {}},
        {"above: clamped, later values follow", true, {{0.5f, 0.75f, 1.0f, 1.0f}, {0.25f, -0.75f, -1.0f, -0.25f}}, {1}},
        {"below", true, {{0.5f, -0.75f, 1.0f, 0.0f}}, {-1}},
        {"exactly at the upper limit", true, {{0.5f, 0.5f, 1.0f, 1.0f}}, {}},
        {"exactly at the lower limit", true, {{0.5f, -0.5f, 1.0f, 0.0f}}, {}},
        {"outside already, zero shift", true, {{1.5f, 0.0f, 1.0f, 1.0f}, {3.0f, 0.0f, 2.0f, 2.0f}}, {1}},
        // Multiplier 0 first: no stored shift can come from it; the next
        // value fixes it (0.25 / 0.5 = 0.5, so the third moves 0.5 x 2).
        {"multiplier 0 first", true, {{0.5f, 0.0f, 0.0f, 0.5f}, {0.5f, 0.25f, 0.5f, 0.75f}, {0.0f, 9.0f, 2.0f, 1.0f}}, {}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.what);
        Shift_Fixture f;
        if (r.limited) f.limits(1, 0.0f, 1.0f);
        else f.job->state.r.run.Nre = 1;
        int out = 0;
        for (const Move& m : r.moves) {
            float v = m.old_value;
            Apply_Shift(*f.job, v, m.shift, m.multiplier, 1, out);
            EXPECT_FLOAT_EQ(v, m.value);
        }
        ASSERT_EQ(out, static_cast<int>(r.clamped.size()));
        for (int k = 0; k < out; ++k) EXPECT_EQ(f.job->arrays.JPOUT.data[static_cast<std::size_t>(k)], r.clamped[static_cast<std::size_t>(k)]);
        EXPECT_EQ(f.job->arrays.IANA.data[0], r.limited ? 1 : 0);
    }
}

TEST(CycleShiftRule, LimitedParameterThroughTheRule) {
    // With limits in use the rule goes through the box; without (Nre 0) the
    // limits of the arrays are not looked at.
    for (const int nre : {0, 1}) {
        SCOPED_TRACE(nre);
        Shift_Fixture f;
        f.limits(1, 0.0f, 1.0f);
        f.job->state.r.run.Nre = nre;
        f.solution(1, 2.0f, 1.0f);
        float v = 0.5f;
        const Shift_Record r = Shift_Value(*f.job, f.call, v, 1, 1.0f, Relaxation_Family::Atoms);
        EXPECT_FLOAT_EQ(v, nre ? 1.0f : 2.5f);
        EXPECT_FLOAT_EQ(r.Shift, 2.0f);  // the listed shift is the rule's, clamped or not
        EXPECT_EQ(f.call.out_of_limits, nre);
        EXPECT_EQ(f.job->arrays.IANA.data[0], nre);
    }
}

Lines unit_lines(Scratch_Dir& dir, int unit, const std::string& name) {
    core::unit_close(unit);
    std::istringstream in(dir.read(name));
    Lines v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

TEST(CycleShiftRule, OutOfLimitsReport) {
    for (const bool list_sum : {false, true}) {
        SCOPED_TRACE(list_sum);
        Shift_Fixture f;
        f.limits(3, -0.5f, 1.0f);
        f.limits(1, -0.5f, 2.25f);
        f.job->arrays.JPOUT.data[0] = 3;
        f.job->arrays.JPOUT.data[1] = -1;
        core::unit_open(Listing_Unit, "r.out", core::Open_Status::Unknown, core::Open_Action::Write);
        core::unit_open(Summary_Unit, "r.sum", core::Open_Status::Unknown, core::Open_Action::Write);
        Check_Parameter_Limits(*f.job, list_sum, 2, 4);
        const Lines want = {"", " => WARNING!! the following parameters have gone out of limits!", "",
                            "  -> Parameter no.:   3 Fixed to:     1.0000", "  -> Parameter no.:   1 Fixed to:    -0.5000",
                            " "};
        expect_lines(unit_lines(f.dir, Listing_Unit, "r.out"), want);
        expect_lines(unit_lines(f.dir, Summary_Unit, "r.sum"), list_sum ? want : Lines{});
    }
}

}  // namespace
}  // namespace kestrel::engine::test
