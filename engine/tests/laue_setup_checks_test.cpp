// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up's rescaling of the scale factors of an integrated-intensity
// phase by its ratio of observed to calculated values: the 50 % threshold,
// the refined-scale rule, purely magnetic phases, and a ratio of 0 (nothing
// calculated) that leaves the scale alone.
#include <gtest/gtest.h>

#include "laue_fixture.hpp"
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {
namespace {

using test::Laue_Job;

TEST(FlippingRescale, ScaleFactorsOfPhasesFarFromTheirRatio) {
    struct Case {
        float ratio;
        int jbt;
        bool scale_refined;
        int refined_total;
        float want;  // scale factor 1 after the rescaling (from 2.0)
    };
    const Case cases[] = {
        {2.0f, 0, true, 3, 4.0f},   // refined scale, 100 % off: multiplied
        {1.4f, 0, true, 3, 2.0f},   // 40 % off: left alone
        {0.4f, 0, true, 3, 0.8f},   // 60 % off
        {2.0f, 1, true, 3, 2.0f},   // a purely magnetic phase keeps its scale
        {2.0f, 0, false, 3, 2.0f},  // a fixed scale among refined parameters
        {0.0f, 0, true, 3, 2.0f},   // nothing calculated: no factor
    };
    for (const Case& c : cases) {
        Laue_Job j;
        j.job->state.r.pattern[0].Uni = 0;
        j.job->state.r.phase[0].Jbt = c.jbt;
        j.job->state.r.run.Refined_Parameter_Count = c.refined_total;
        auto& block = j.job->state.r.phase_params[0].ref();
        block.Par_Value[0][0] = 2.0f;
        block.Par_Value[0][1] = 7.0f;  // scale factor 2 (slot 2), no code: kept
        if (c.scale_refined) {
            block.Par_Code[0][0] = 1.0f;
            block.Par_Number[0][0] = 1;
        }
        Rescale_Flipping_Phases(*j.job, 1, {c.ratio});
        EXPECT_FLOAT_EQ(block.Par_Value[0][0], c.want) << c.ratio << " " << c.jbt;
        EXPECT_FLOAT_EQ(block.Par_Value[0][1], 7.0f);
    }
}

TEST(FlippingRescale, NoCalculatedValueGivesRatioZero) {
    Laue_Job j;
    j.job->state.r.pattern[0].Uni = 0;
    j.job->state.r.phase[0].Jbt = 2;  // no intensity kernel for this kind
    j.files({{"obs.int", "t\n 1 0 0 500 20 0 4 0 0 1.2 0 0\n"}});
    Read_Laue_Intensities(*j.job, 1, 1);
    const auto r = Simulate_Flipping_Ratios(*j.job, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], 0.0f);
}

}  // namespace
}  // namespace kestrel::engine
