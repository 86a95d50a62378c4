// SPDX-License-Identifier: GPL-3.0-or-later
// The job's forms of the broadening and correction routines: the inputs
// taken from the job's records, CORR and DERIV written back.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.hpp"
#include "kestrel/engine/profile/broadening.hpp"
#include "kestrel/engine/profile/corrections.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

TEST(ProfileJobInputs, CorrectionStoresCorrAndDerivatives) {
    auto job = test::small_job(2, 10, 8, 4, 4);
    Allocate_Dynamic_Arrays(*job);
    auto& st = job->state;
    const int n0 = 1, p0 = 2;  // pattern 2, phase 3
    st.r.pattern[n0].Uni = 0;
    st.r.pattern[n0].Nor = 0;
    st.r.run.Refined_Parameter_Count = 3;
    auto& structure = st.kept.structure[p0];
    crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, structure.Cell);
    symmetry::Set_SpaceGroup("P m -3 m", structure.Group);
    auto& block = st.r.phase_params[n0].ref();
    block.Par_Value[p0][phase_slot::Bov - 1] = 0.5f;
    block.Par_Number[p0][phase_slot::Bov - 1] = 2;  // parameter 2
    st.r.phase_pattern[n0][p0].Profile_Values = {0.0f, 0.0f, 1.0f};

    Correction_Reflection r;
    r.Hkl = {1, 0, 0};
    r.Metric = structure.Cell.GR;
    r.Q = 1.0f / 16.0f;
    r.S2 = r.Q / 4.0f;
    r.Sin2_Theta = 1.5406f * 1.5406f * r.Q / 4.0f;
    auto& deriv = job->arrays.DERIV.data;
    deriv = {2.0f, 0.0f, 1.0f, 9.0f};  // the fourth entry is beyond the refined parameters
    float I = 3.0f;
    Pref_Orientation(*job, 2, 5, 3, r, I, true);
    // C = exp(-2 Bov s^2) with s^2 = 1/64.
    const float C = std::exp(-2.0f * 0.5f / 64.0f);
    EXPECT_NEAR(Reflection_At(job->arrays.CORR, 4, n0), C, 1e-6f);
    EXPECT_NEAR(I, 3.0f * C, 1e-6f);
    EXPECT_NEAR(deriv[0], 2.0f * C, 1e-6f);
    EXPECT_NEAR(deriv[1], -2.0f / 64.0f * 3.0f * C, 1e-6f);  // dI/dBov = -2 s^2 I
    EXPECT_NEAR(deriv[2], C, 1e-6f);
    EXPECT_EQ(deriv[3], 9.0f);
    // Without the derivative switch DERIV stays as it is.
    I = 1.0f;
    Pref_Orientation(*job, 2, 6, 3, r, I, false);
    EXPECT_NEAR(deriv[0], 2.0f * C, 1e-6f);
    EXPECT_NEAR(Reflection_At(job->arrays.CORR, 5, n0), C, 1e-6f);

    // March-Dollase with G1 = 0: the limit M = 0 (no reflections along the
    // axis), so P = G2, never 0 x infinity.
    st.r.pattern[n0].Nor = 1;
    block.Par_Value[p0][phase_slot::Bov - 1] = 0.0f;
    block.Par_Value[p0][phase_slot::Pref2 - 1] = 0.3f;
    block.Par_Number[p0][phase_slot::Pref1 - 1] = 1;
    deriv = {0.0f, 0.0f, 0.0f, 0.0f};
    I = 1.0f;
    r.Hkl = {1, 1, 0};
    r.Q = 2.0f / 16.0f;
    Pref_Orientation(*job, 2, 1, 3, r, I, true);
    EXPECT_NEAR(Reflection_At(job->arrays.CORR, 0, n0), 0.3f, 1e-6f);
    for (float d : deriv) EXPECT_TRUE(std::isfinite(d));
}

TEST(ProfileJobInputs, BroadeningReadsThePhaseInThePattern) {
    auto job = test::small_job(2);
    auto& st = job->state;
    const int n0 = 1, p0 = 0;
    st.r.pattern[n0].Uni = 0;
    st.r.pattern[n0].Lambda1 = 1.5f;
    st.r.pattern[n0].Lambda2 = 2.0f;
    st.r.phase[p0].Size_Model = -11;  // isotropic
    crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[p0].Cell);
    st.r.phase_params[n0].ref().Par_Value[p0][phase_slot::Size_First - 1] = 2.0f;
    const auto& g = st.kept.structure[p0].Cell.GR;
    for (int w : {1, 2}) {
        const auto in = Microstructure_Input_Of(*job, n0, p0, w);
        // L = 0.036475625 lambda p.
        EXPECT_FLOAT_EQ(Size_Broadening(in, {}, {1, 0, 0}, 1.0f / 16.0f, g),
                        0.036475625f * (w == 1 ? 1.5f : 2.0f) * 2.0f);
    }
}

}  // namespace
}  // namespace kestrel::engine
