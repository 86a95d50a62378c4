// SPDX-License-Identifier: GPL-3.0-or-later
// The flipping-ratio simulation of a pattern without derivatives: each
// phase's ratio of the observed to the calculated sums, with a group whose
// members precede the reflection carrying its value, a reflection without a
// calculation and one below the threshold (hand values).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

TEST(IntensitySimulation, FlippingRatioSumsOfAPhase) {
    test::Scratch_Dir dir;
    test::Message_Capture cap;
    constexpr int MaxR = 12;
    auto job = test::small_job(1, 30, MaxR, 2, 4);
    Allocate_Dynamic_Arrays(*job);
    auto& st = job->state;
    st.r.run.Nph = 1;
    auto& pp = st.r.phase_pattern[0][0];
    pp.Irf = 4;
    pp.Contribution = 1;
    pp.Rmub = 1.0f;
    st.r.phase_params[0].ref().Par_Value[0][0] = 2.0f;  // scale 1
    auto& a = job->arrays;
    int count = 0;
    auto add = [&](int h, int k, int l, float fobs, int icod) {
        const int r0 = MaxR - 1 - count++;
        Reflection_At(a.IREFS, r0, 0) = *Encode_Reflection_Code(h, k, l, 0, 1);
        Reflection_At(a.FOBS, r0, 0) = fobs;
        Reflection_At(a.SIGM, r0, 0) = 1.0f;
        Reflection_At(a.ICOD, r0, 0) = icod;
        st.r.reflections.Phase_Reflection_Count[0][0] = count;
        return r0;
    };
    // F^2 = 100 / (1 + h^2 + k^2 + l^2), no extinction (CORR 1), scale 2:
    //   (1 0 0) -1, (2 0 0) -1, (3 0 0) 400: one term, Sobs 400, Scalc 2 (50 + 20 + 10) = 160;
    //   (0 1 0) 50 without a calculation: Sobs 450, nothing calculated;
    //   (0 0 1) 0.5 below RMub sigma = 1: dropped.
    add(1, 0, 0, -1.0f, 1);
    add(2, 0, 0, -1.0f, 1);
    add(3, 0, 0, 400.0f, 1);
    const int r4 = add(0, 1, 0, 50.0f, 0);
    const int r5 = add(0, 0, 1, 0.5f, 1);
    Intensity_Kernels ks;
    ks.Jbt0 = [](Engine_Job&, const Strf_Call& c, Strf_Scratch&, std::span<float>) {
        return 100.0f / (1.0f + c.Hkl[0] * c.Hkl[0] + c.Hkl[1] * c.Hkl[1] + c.Hkl[2] * c.Hkl[2]);
    };
    std::array<float, NPHT> ratio{};
    ratio.fill(-1.0f);
    Simulate_Flipping_Ratios(*job, 1, ratio, ks);
    EXPECT_NEAR(ratio[0], 450.0f / 160.0f, 1e-5);
    EXPECT_FLOAT_EQ(ratio[1], -1.0f);  // a phase not simulated keeps its entry
    EXPECT_FLOAT_EQ(Reflection_At(a.FF, r4, 0), 0.0f);
    EXPECT_FLOAT_EQ(Reflection_At(a.CORR, r4, 0), 1.0f);
    EXPECT_FLOAT_EQ(Reflection_At(a.FF, r5, 0), 50.0f);
    // A phase without reflections gets 0.
    st.r.reflections.Phase_Reflection_Count[0][0] = 0;
    Simulate_Flipping_Ratios(*job, 1, ratio, ks);
    EXPECT_FLOAT_EQ(ratio[0], 0.0f);
}

}  // namespace
}  // namespace kestrel::engine
