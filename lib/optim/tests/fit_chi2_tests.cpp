// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/fit_chi2.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace kestrel::optim;
namespace core = kestrel::core;

// The first argument is the divisor and the second the number of points, so the sum 3 over 2 gives
// 1.5.
TEST(FitChi2, WeightedChi2) {
    const std::vector<float> a = {1.0f, 2.0f, 3.0f}, b = {0.0f, 2.0f, 5.0f}, w = {1.0f, 2.0f, 0.5f};
    // 1*1^2 + 2*0^2 + 0.5*2^2 = 3.
    EXPECT_FLOAT_EQ(Weighted_Chi2(2, 3, a, w, b), 1.5f);
    // With n = 0 no point is summed and the result is 0, whatever the divisor.
    EXPECT_FLOAT_EQ(Weighted_Chi2(5, 0, a, w, b), 0.0f);
    // No degree of freedom: the sum itself, never a division by zero.
    EXPECT_FLOAT_EQ(Weighted_Chi2(0, 3, a, w, b), 3.0f);
    // n beyond the arrays: reported, and the three points summed.
    optim_state().error.clear();
    // The divisor 1 leaves the sum as it is, so 3 means that exactly the indices 0 to 2
    // contributed.
    EXPECT_FLOAT_EQ(Weighted_Chi2(1, 5, a, w, b), 3.0f);
    EXPECT_EQ(Optim_Error_Message(), " => Improper input in Weighted_Chi2: the arrays are shorter than n");
}

// Each case puts one free parameter at model index 2, behind two with code 0, and checks both
// outcomes: a restore rewrites x, the shift, the name and the module's model arrays, while an
// accepted change leaves x, the shift and those arrays alone.
TEST(FitChi2, RestoreDivergingParametersByRelativeChange) {
    struct Case {
        const char* what;
        float stored, free_value;
        bool restored;
    };
    // change_limit_percent = 10: limit 0.1 of |stored|.
    const Case cases[] = {
        {"2.0 -> 2.3 (15%)", 2.0f, 2.3f, true},
        {"2.0 -> 2.1 (5%)", 2.0f, 2.1f, false},
        {"-2.0 -> -2.6 (30%)", -2.0f, -2.6f, true},
        {"-2.0 -> -1.9 (5%)", -2.0f, -1.9f, false},
        {"-2.0 -> +2.0 (200%)", -2.0f, 2.0f, true},
        {"1e-8 -> 5 (never checked)", 1.0e-8f, 5.0f, false},
        {"0 -> 5 (never checked)", 0.0f, 5.0f, false},
    };
    for (const Case& c : cases) {
        Fit_Parameter_Vector v;
        v.count = 3;
        v.codes = {};
        v.codes[0] = 0;  // fixed: does not advance the free index
        // The code 7 cannot be an index into x, which has one element: this parameter is the first
        // with a nonzero code, hence free index 0 but model index 2.
        v.codes[2] = 7;
        v.values[0] = 100.0f;
        v.values[2] = c.stored;
        Fit_Conditions cond;
        cond.change_limit_percent = 10.0f;
        Optim_State& st = optim_state();
        // The name is set again for each case because a restore writes its mark into this shared
        // state.
        st.free_names[0] = std::string("Zero") + std::string(36, ' ');
        // The -99 markers match no expected result, so an unwanted write to the model arrays shows
        // up.
        st.model_new_values[2] = -99.0f;
        st.model_shifts[2] = -99.0f;
        std::vector<float> x = {c.free_value}, shifts = {0.25f};
        bool restored = false;
        Restore_Diverging_Parameters(x, shifts, restored, cond, v);
        // For 2.0 -> 2.3 the change 0.3 exceeds 0.1 * 2.0 = 0.2 and is undone; for 2.0 -> 2.1 the
        // change 0.1 does not.
        EXPECT_EQ(restored, c.restored) << c.what;
        if (c.restored) {
            EXPECT_EQ(x[0], c.stored) << c.what;
            EXPECT_EQ(shifts[0], 0.0f) << c.what;
            // The mark takes the place of trailing blanks, so the length holds: 4 + 2 + 34 = 40.
            EXPECT_EQ(st.free_names[0], std::string("Zero-*") + std::string(34, ' ')) << c.what;
            EXPECT_EQ(st.model_new_values[2], c.stored) << c.what;
            EXPECT_EQ(st.model_shifts[2], 0.0f) << c.what;
        } else {
            EXPECT_EQ(x[0], c.free_value) << c.what;
            EXPECT_EQ(shifts[0], 0.25f) << c.what;
            EXPECT_EQ(st.model_new_values[2], -99.0f) << c.what;
        }
    }
}

TEST(FitChi2, RestoredMarkIsKeptTo40Characters) {
    Optim_State& st = optim_state();
    // Only one blank is left after 39 letters, so of the two-character mark "-*" just the dash
    // fits.
    st.free_names[0] = std::string(39, 'n') + " ";
    Fit_Parameter_Vector v;
    v.count = 1;
    v.codes[0] = 1;
    v.values[0] = 1.0f;
    Fit_Conditions cond;
    cond.change_limit_percent = 1.0f;
    std::vector<float> x = {2.0f}, shifts = {1.0f};
    bool restored = false;
    Restore_Diverging_Parameters(x, shifts, restored, cond, v);
    ASSERT_TRUE(restored);
    EXPECT_EQ(st.free_names[0], std::string(39, 'n') + "-");
}

TEST(FitChi2, ForwardDiffJacobian) {
    // f = (x1^2, x1 x2) at x = (0, 2).
    auto residual = [](int, int, core::VecView<float> x, core::VecView<float> f, int&) {
        f[0] = x[0] * x[0];
        f[1] = x[0] * x[1];
    };
    // fvec has to hold the residuals at the starting x, since the differences are taken from it:
    // f(0, 2) = (0, 0).
    std::vector<float> x = {0.0f, 2.0f}, fvec = {0.0f, 0.0f};
    core::Matrix<float> fjac(2, 2);
    int iflag = 1;
    Forward_Diff_Jacobian(residual, 2, 2, x, fvec, fjac, iflag, 0.0f);
    // x1 = 0: the step is sqrt(2^-23) = 3.4527e-4 itself; d(x1^2) = h, d(x1 x2) = x2 = 2.
    const float h = std::sqrt(1.1920929e-7f);
    // (h^2 - 0) / h = h: the forward difference keeps its truncation error, where the exact
    // derivative is 0.
    EXPECT_NEAR(fjac(0, 0), h, 1e-7f);
    EXPECT_NEAR(fjac(1, 0), 2.0f, 1e-5f);
    EXPECT_NEAR(fjac(0, 1), 0.0f, 1e-7f);
    EXPECT_NEAR(fjac(1, 1), 0.0f, 1e-7f);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 2.0f);

    // A stop asked for at the second column leaves x2 perturbed by 2h.
    int calls = 0;
    auto stopping = [&](int, int, core::VecView<float>, core::VecView<float>, int& flag) {
        if (++calls == 2) flag = -3;
    };
    // The 42 marks the second column, which must stay unwritten when the routine stops there.
    fjac(0, 1) = 42.0f;
    iflag = 1;
    Forward_Diff_Jacobian(stopping, 2, 2, x, fvec, fjac, iflag, 0.0f);
    EXPECT_EQ(iflag, -3);
    // For a nonzero parameter the step is relative: h * |2| = 2h.
    EXPECT_FLOAT_EQ(x[1], 2.0f + 2.0f * h);
    EXPECT_EQ(fjac(0, 1), 42.0f);

    // A Jacobian of two columns cannot take three parameters.
    std::vector<float> x3 = {1.0f, 2.0f, 3.0f};
    optim_state().error.clear();
    // The count restarts so that 0 proves the sizes are checked before the residual routine is
    // called.
    calls = 0;
    Forward_Diff_Jacobian(stopping, 2, 3, x3, fvec, fjac, iflag, 0.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Optim_Error_Message(),
              " => Improper input in Forward_Diff_Jacobian: x, fvec or fjac is smaller than m and n ask");
}

}  // namespace
