// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/lm_fit.hpp"

#include "kestrel/core/units.hpp"
#include "lm_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

namespace {

using namespace kestrel::optim;
using kestrel::core::MatView;
using kestrel::core::Matrix;
using kestrel::core::VecView;
using lm_test::fixture;

using lm_test::jacobian_routine;
using lm_test::residual_routine;

std::string padded(const std::string& s) { return s + std::string(fit_name_length - s.size(), ' '); }

// A vector whose free parameters (linked false) are the given start values,
// with a fixed parameter 7.0 ("fixed") in front of them.
Fit_Parameter_Vector vector_of(const std::vector<float>& start) {
    Fit_Parameter_Vector v;
    v.count = static_cast<int>(start.size()) + 1;
    v.values[0] = 7.0f;
    v.names[0] = padded("fixed");
    for (std::size_t j = 0; j < start.size(); ++j) {
        v.values[j + 1] = start[j];
        v.codes[j + 1] = 1;
        v.names[j + 1] = padded("p" + std::to_string(j + 1));
    }
    return v;
}

Fit_Conditions conditions_for(int n, float tol, int max_cycles) {
    Fit_Conditions c;
    c.free_count = n;
    c.tolerance = tol;
    c.max_cycles = max_cycles;
    return c;
}

// sigma and correlations (percent) from the inverse of the scaled curvature
// matrix the fit leaves in the module storage.
std::vector<double> correlations(int n) {
    std::vector<double> corr(static_cast<std::size_t>(n * n));
    auto cov = [&](int i, int j) {
        const double di = Curvature_Matrix()(i, i), dj = Curvature_Matrix()(j, j);
        return Correlation_Matrix()(i, j) / std::sqrt(di * dj);
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            corr[static_cast<std::size_t>(j * n + i)] = 100.0 * cov(i, j) / std::sqrt(cov(i, i) * cov(j, j));
    return corr;
}

TEST(LmFitJacobian, Misra1aCertifiedValues) {
    ASSERT_FALSE(fixture("misra1a_der_sigma").empty()) << "fixture lm_reference.txt missing";
    const auto& p = lm_test::problems()[0];
    Fit_Parameter_Vector v = vector_of(p.start);
    Fit_Conditions c = conditions_for(2, 1.0e-6f, 1000);
    float chi2 = 0.0f;
    std::string message;
    std::vector<float> residuals(14);
    LM_Fit_Jacobian(jacobian_routine(p.fn), 14, c, v, chi2, true, message, VecView<float>(residuals));
    // NIST certified values of Misra1a: b1 = 2.3894212918E+02, b2 = 5.5015643181E-04,
    // residual sum of squares 1.2455138894E-01, sd 2.7070075241E+00 and 7.2668688436E-06.
    EXPECT_NEAR(v.values[1], 238.94212918, 2e-5 * 238.94212918);
    EXPECT_NEAR(v.values[2], 5.5015643181e-4, 2e-5 * 5.5015643181e-4);
    EXPECT_NEAR(chi2, 1.2455138894e-01 / 12.0, 1e-4 * 1.2455138894e-01 / 12.0);
    // The sigmas are not scaled by chi2: sigma * sqrt(chi2) is the certified
    // sd, up to the ridge 1.00001 amplified by 1/(1 - rho^2) = 400 (rho = -0.99877).
    EXPECT_NEAR(v.sigmas[1] * std::sqrt(chi2), 2.7070075241, 0.01 * 2.7070075241);
    EXPECT_NEAR(v.sigmas[2] * std::sqrt(chi2), 7.2668688436e-06, 0.01 * 7.2668688436e-06);
    // numpy from J^T J at scipy's solution with the ridge 1.00001 (key misra1a_der_sigma).
    EXPECT_NEAR(v.sigmas[1], fixture("misra1a_der_sigma")[0], 2e-3 * fixture("misra1a_der_sigma")[0]);
    EXPECT_NEAR(v.sigmas[2], fixture("misra1a_der_sigma")[1], 2e-3 * fixture("misra1a_der_sigma")[1]);
    EXPECT_EQ(v.values[0], 7.0f);
    EXPECT_EQ(v.sigmas[0], 0.0f);
    EXPECT_TRUE(c.converged);
    // End code 3 (as scipy's ier); chi2_0 = sum (y - 500 (1 - exp(-1e-4 x)))^2 / 12
    // = 898.3493 (numpy), written G12.5 by gfortran as "  898.35    ", and
    // 1e-6 as E12.5 " 0.10000E-05".
    EXPECT_EQ(message,
              "Initial Chi2:  898.35         Convergence reached: The relative error in the sum of squares and the "
              "difference between x and the solution are both at most  0.10000E-05");
    EXPECT_EQ(message.size(), 167u);
    EXPECT_EQ(optim_state().free_names[0], padded("p1"));
    EXPECT_EQ(optim_state().free_names[1], padded("p2"));
    // The residuals returned are those at the refined values; the curvature
    // matrix is J^T J there (in double).
    std::vector<float> f(14);
    Matrix<float> J(14, 2);
    const std::vector<float> x = {v.values[1], v.values[2]};
    p.fn(x, f, J.view(), false);
    p.fn(x, f, J.view(), true);
    p.fn(x, f, J.view(), false);
    EXPECT_EQ(residuals, f);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            double jtj = 0.0;
            for (int i = 0; i < 14; ++i) jtj += double(J(i, a)) * J(i, b);
            EXPECT_NEAR(Curvature_Matrix()(a, b), jtj, 1e-4 * std::fabs(jtj)) << a << "," << b;
        }
}

// The three drivers on the peak model: sigmas and correlations against numpy
// from J^T J at scipy's solution, with the ridge of each driver (1.00001
// with the caller's Jacobian, 1.0001 with differences; keys peak_der_*,
// peak_dif_*); and Rosenbrock to (1, 1).
TEST(LmFitDrivers, SigmasAndCorrelationsAgreeWithNumpy) {
    ASSERT_FALSE(fixture("peak_der_corr").empty()) << "fixture lm_reference.txt missing";
    const auto& p = lm_test::problems()[2];
    for (int driver = 0; driver < 3; ++driver) {
        SCOPED_TRACE(driver);
        Fit_Parameter_Vector v = vector_of(p.start);
        Fit_Conditions c = conditions_for(5, 1.0e-6f, 1000);
        float chi2 = 0.0f;
        std::string message;
        std::vector<float> x = p.start, sx(5);
        if (driver == 0) LM_Fit_Jacobian(jacobian_routine(p.fn), 51, c, v, chi2, true, message);
        if (driver == 1) LM_Fit_Forward_Diff(residual_routine(p.fn), 51, c, v, chi2, message);
        if (driver == 2) LM_Fit_Jacobian_Array(jacobian_routine(p.fn), 51, c, x, sx, chi2, true, message);
        if (driver != 2)
            for (int j = 0; j < 5; ++j) {
                x[j] = v.values[j + 1];
                sx[j] = v.sigmas[j + 1];
            }
        EXPECT_TRUE(c.converged) << message;
        const std::string kind = driver == 1 ? "peak_dif" : "peak_der";
        const auto& xr = fixture(kind + "_x");
        const auto& sr = fixture(kind + "_sigma");
        const auto& cr = fixture(kind + "_corr");
        for (int j = 0; j < 5; ++j) {
            EXPECT_NEAR(x[j], xr[j], 2e-4 * (std::fabs(xr[j]) + 1e-2)) << j;
            EXPECT_NEAR(sx[j], sr[j], 2e-3 * sr[j]) << j;
        }
        const std::vector<double> corr = correlations(5);
        // Differences in single precision move the near-zero correlations by
        // about 0.1 percentage points.
        for (std::size_t k = 0; k < corr.size(); ++k) EXPECT_NEAR(corr[k], cr[k], driver == 1 ? 0.25 : 0.05) << k;
        EXPECT_NEAR(chi2, fixture(kind + "_rss")[0] / 46.0, 1e-4 * fixture(kind + "_rss")[0] / 46.0);
    }
    const auto& r = lm_test::problems()[1];
    for (int driver = 0; driver < 3; ++driver) {
        Fit_Parameter_Vector v = vector_of(r.start);
        Fit_Conditions c = conditions_for(2, 1.0e-6f, 1000);
        float chi2 = 0.0f;
        std::string message;
        std::vector<float> x = r.start, sx(2);
        if (driver == 0) LM_Fit_Jacobian(jacobian_routine(r.fn), 2, c, v, chi2, true, message);
        if (driver == 1) LM_Fit_Forward_Diff(residual_routine(r.fn), 2, c, v, chi2, message);
        if (driver == 2) LM_Fit_Jacobian_Array(jacobian_routine(r.fn), 2, c, x, sx, chi2, true, message);
        if (driver != 2) x = {v.values[1], v.values[2]};
        EXPECT_TRUE(c.converged) << driver << ": " << message;
        EXPECT_NEAR(x[0], 1.0f, 1e-4f) << driver;
        EXPECT_NEAR(x[1], 1.0f, 1e-4f) << driver;
    }
}

// y = 3 + 2 t at t = 0..4, residuals y - (a + b t); a third free parameter,
// when asked for, has no influence.
LM_Jacobian_Routine line_routine() {
    return [](int m, int n, VecView<const float> x, VecView<float> f, MatView<float> J, int& iflag) {
        for (int i = 0; i < m; ++i) {
            const float t = static_cast<float>(i);
            if (iflag == 1) f[i] = 3.0f + 2.0f * t - (x[0] + x[1] * t);
            if (iflag == 2) {
                J(i, 0) = -1.0f;
                J(i, 1) = -t;
                if (n > 2) J(i, 2) = 0.0f;
            }
        }
    };
}
LM_Residual_Routine line_residuals() {
    return [](int m, int, VecView<const float> x, VecView<float> f, int& iflag) {
        if (iflag == 0) return;
        for (int i = 0; i < m; ++i) f[i] = 3.0f + 2.0f * i - (x[0] + x[1] * i);
    };
}

TEST(LmFitJacobian, BindingModes) {
    // linked true, codes 1, 1, 2, multipliers 1, -0.5, 1: free start (1, 0.5)
    // refines to (3, 2), so the values become 1 + (3 - 1) = 3,
    // 10 - 0.5 (3 - 1) = 9 and 0.5 + (2 - 0.5) = 2; parameter 2's sigma is
    // -0.5 times free parameter 1's.
    Fit_Parameter_Vector v;
    v.count = 3;
    v.linked = true;
    v.codes[0] = 1; v.codes[1] = 1; v.codes[2] = 2;
    v.multipliers[0] = 1.0f; v.multipliers[1] = -0.5f; v.multipliers[2] = 1.0f;
    v.values[0] = 1.0f; v.values[1] = 10.0f; v.values[2] = 0.5f;
    v.names[0] = padded("a"); v.names[1] = padded("a-shadow"); v.names[2] = padded("b");
    Fit_Conditions c = conditions_for(2, 1.0e-6f, 1000);
    float chi2 = 0.0f;
    std::string message;
    LM_Fit_Jacobian(line_routine(), 5, c, v, chi2, true, message);
    EXPECT_NEAR(v.values[0], 3.0f, 1e-5f);
    EXPECT_NEAR(v.values[1], 9.0f, 1e-5f);
    EXPECT_NEAR(v.values[2], 2.0f, 1e-5f);
    EXPECT_GT(v.sigmas[0], 0.0f);
    EXPECT_EQ(v.sigmas[1], -0.5f * v.sigmas[0]);
    EXPECT_EQ(optim_state().free_names[0], padded("a"));
    EXPECT_EQ(optim_state().free_names[1], padded("b"));

    // linked false, codes 0, 1, 0, 5: model parameters 2 and 4 are free 1 and 2.
    Fit_Parameter_Vector w;
    w.count = 4;
    w.codes[1] = 1; w.codes[3] = 5;
    w.values[0] = -4.0f; w.values[1] = 0.0f; w.values[2] = -6.0f; w.values[3] = 0.0f;
    w.sigmas[0] = w.sigmas[2] = 123.0f;
    LM_Fit_Jacobian(line_routine(), 5, c, w, chi2, true, message);
    EXPECT_NEAR(w.values[1], 3.0f, 1e-5f);
    EXPECT_NEAR(w.values[3], 2.0f, 1e-5f);
    EXPECT_EQ(w.values[0], -4.0f);
    EXPECT_EQ(w.values[2], -6.0f);
    EXPECT_EQ(w.sigmas[0], 0.0f);
    EXPECT_EQ(w.sigmas[2], 0.0f);
    // Exact data: chi2 is 0 to rounding, converged.
    EXPECT_TRUE(c.converged);
    EXPECT_LT(chi2, 1e-10f);
}

TEST(LmFitDrivers, ParameterWithoutInfluence) {
    // A zero Jacobian column: its scaled diagonal is the ridge alone, so its
    // sigma is sqrt(1/1.00001) = 0.999995 (sqrt(1/1.0001) = 0.99995 with
    // differences), whatever its scale.
    Fit_Conditions c = conditions_for(3, 1.0e-6f, 1000);
    float chi2 = 0.0f;
    std::string message;
    Fit_Parameter_Vector v = vector_of({1.0f, 0.5f, 1000.0f});
    LM_Fit_Jacobian(line_routine(), 5, c, v, chi2, true, message);
    EXPECT_NEAR(v.sigmas[3], 0.999995f, 1e-6f);
    Fit_Parameter_Vector w = vector_of({1.0f, 0.5f, 1000.0f});
    LM_Fit_Forward_Diff(line_residuals(), 5, c, w, chi2, message);
    EXPECT_NEAR(w.sigmas[3], 0.99995f, 1e-6f);
    std::vector<float> x = {1.0f, 0.5f, 1000.0f}, sx(3);
    LM_Fit_Jacobian_Array(line_routine(), 5, c, x, sx, chi2, true, message);
    EXPECT_NEAR(sx[2], 0.999995f, 1e-6f);
}

TEST(LmFitDrivers, ImproperInput) {
    struct Case {
        int n, m;
        float tol;
        const char* message;
    };
    // F10.7 of 1e-5 and -1e-6 as gfortran writes them: " 0.0000100", "-0.0000010".
    const Case cases[] = {
        {0, 5, 1e-5f,
         "Improper input parameters in LM-optimization (n,m,tol): nb of free (refined) parameters:     0, number of "
         "observations:     5, tolerance:  0.0000100"},
        {3, 2, 1e-5f,
         "Improper input parameters in LM-optimization (n,m,tol): nb of free (refined) parameters:     3, number of "
         "observations:     2, tolerance:  0.0000100"},
        {2, 5, -1e-6f,
         "Improper input parameters in LM-optimization (n,m,tol): nb of free (refined) parameters:     2, number of "
         "observations:     5, tolerance: -0.0000010"},
    };
    int calls = 0;
    LM_Jacobian_Routine counted = [&](int, int, VecView<const float>, VecView<float>, MatView<float>, int&) { ++calls; };
    LM_Residual_Routine counted5 = [&](int, int, VecView<const float>, VecView<float>, int&) { ++calls; };
    for (const Case& k : cases)
        for (int driver = 0; driver < 3; ++driver) {
            SCOPED_TRACE(driver);
            Fit_Parameter_Vector v = vector_of({1.0f, 2.0f, 3.0f});
            Fit_Conditions c = conditions_for(k.n, k.tol, 100);
            c.converged = true;
            float chi2 = 0.0f;
            std::string message;
            std::vector<float> x = {1.0f, 2.0f, 3.0f}, sx(3, -1.0f);
            if (driver == 0) LM_Fit_Jacobian(counted, k.m, c, v, chi2, true, message);
            if (driver == 1) LM_Fit_Forward_Diff(counted5, k.m, c, v, chi2, message);
            if (driver == 2) LM_Fit_Jacobian_Array(counted, k.m, c, x, sx, chi2, true, message);
            EXPECT_EQ(message, k.message);
            EXPECT_EQ(chi2, 1.0e35f);
            EXPECT_FALSE(c.converged);
            EXPECT_EQ(v.values[1], 1.0f);
            EXPECT_EQ(sx[0], -1.0f);
        }
    EXPECT_EQ(calls, 0);
}

TEST(LmFitDrivers, CodesAndCapacityCheckedAsImproperInput) {
    struct Case {
        const char* what;
        int n, count, m;
        bool linked;
        std::vector<std::int16_t> codes;
        const char* message;
    };
    const Case cases[] = {
        {"fewer codes than free_count", 3, 3, 10, false, {1, 0, 1},
         "Improper input parameters in LM-optimization: nb of free (refined) parameters:     3, number of non-zero "
         "codes:     2"},
        {"a code beyond free_count", 2, 3, 10, true, {1, 3, 2},
         "Improper input parameters in LM-optimization: code of model parameter #    2:     3 is not a "
         "free-parameter number 1..    2"},
        {"a negative code", 2, 3, 10, true, {1, -1, 2},
         "Improper input parameters in LM-optimization: code of model parameter #    2:    -1 is not a "
         "free-parameter number 1..    2"},
        {"a free parameter no code carries", 2, 3, 10, true, {1, 1, 0},
         "Improper input parameters in LM-optimization: free parameter #    2 is carried by no model parameter"},
        {"free_count above the capacity", 3001, 3, 4000, false, {1, 1, 1},
         "Improper input parameters in LM-optimization: nb of free (refined) parameters:  3001 exceeds 3000"},
        {"count above the capacity", 2, 3001, 10, false, {1, 1},
         "Improper input parameters in LM-optimization: number of model parameters:  3001 outside 0..3000"},
    };
    int calls = 0;
    LM_Jacobian_Routine counted = [&](int, int, VecView<const float>, VecView<float>, MatView<float>, int&) { ++calls; };
    LM_Residual_Routine counted5 = [&](int, int, VecView<const float>, VecView<float>, int&) { ++calls; };
    for (const Case& k : cases)
        for (int driver = 0; driver < 2; ++driver) {
            SCOPED_TRACE(std::string(k.what) + (driver ? " (differences)" : ""));
            Fit_Parameter_Vector v;
            v.count = k.count;
            v.linked = k.linked;
            for (std::size_t i = 0; i < k.codes.size(); ++i) {
                v.codes[i] = k.codes[i];
                v.values[i] = 5.0f;
            }
            optim_state().error.clear();
            Fit_Conditions c = conditions_for(k.n, 1e-5f, 100);
            float chi2 = 0.0f;
            std::string message;
            if (driver == 0) LM_Fit_Jacobian(counted, k.m, c, v, chi2, true, message);
            if (driver == 1) LM_Fit_Forward_Diff(counted5, k.m, c, v, chi2, message);
            EXPECT_EQ(message, k.message);
            EXPECT_TRUE(Optim_Error_Flag());
            EXPECT_EQ(Optim_Error_Message(), std::string(k.message).substr(0, 150));
            EXPECT_EQ(chi2, 1.0e35f);
            EXPECT_EQ(v.values[0], 5.0f);
            EXPECT_EQ(c.max_cycles, 100);
        }
    EXPECT_EQ(calls, 0);

    // The plain-array fit: n above 3000, and arrays shorter than n.
    std::vector<float> x(2), sx(2);
    Fit_Conditions c = conditions_for(3001, 1e-5f, 100);
    float chi2 = 0.0f;
    std::string message;
    optim_state().error.clear();
    LM_Fit_Jacobian_Array(counted, 4000, c, x, sx, chi2, true, message);
    EXPECT_EQ(message, "Improper input parameters in LM-optimization: nb of free (refined) parameters:  3001 exceeds 3000");
    c.free_count = 3;
    LM_Fit_Jacobian_Array(counted, 10, c, x, sx, chi2, true, message);
    EXPECT_EQ(message,
              "Improper input parameters in LM-optimization: the arrays of values and sigmas hold     2 elements, fewer "
              "than the     3 free parameters");
    EXPECT_TRUE(Optim_Error_Flag());
    EXPECT_EQ(calls, 0);
    optim_state().error.clear();
}

TEST(LmFitDrivers, OutcomeMessagesAndLimits) {
    // All-zero residuals: end code 4 at the first Jacobian. G12.5 of 0 is
    // "  0.0000    " (gfortran). Five leading blanks with the caller's Jacobian
    // and the plain array, four with differences.
    const std::string orth = "Convergence reached: Residuals vector is orthogonal to the columns of the Jacobian to machine precision";
    LM_Jacobian_Routine zero = [](int m, int n, VecView<const float>, VecView<float> f, MatView<float> J, int& iflag) {
        for (int i = 0; i < m; ++i) {
            if (iflag == 1) f[i] = 0.0f;
            if (iflag == 2)
                for (int j = 0; j < n; ++j) J(i, j) = static_cast<float>(i == j ? 1 : 0) + 0.5f;
        }
    };
    LM_Residual_Routine zero5 = [](int m, int, VecView<const float>, VecView<float> f, int&) {
        for (int i = 0; i < m; ++i) f[i] = 0.0f;
    };
    Fit_Conditions c = conditions_for(2, 1e-5f, 100);
    float chi2 = -1.0f;
    std::string message;
    Fit_Parameter_Vector v = vector_of({1.0f, 2.0f});
    LM_Fit_Jacobian(zero, 4, c, v, chi2, true, message);
    EXPECT_EQ(message, "Initial Chi2:  0.0000         " + orth);
    EXPECT_TRUE(c.converged);
    EXPECT_EQ(chi2, 0.0f);
    std::vector<float> x = {1.0f, 2.0f}, sx(2);
    LM_Fit_Jacobian_Array(zero, 4, c, x, sx, chi2, true, message);
    EXPECT_EQ(message, "Initial Chi2:  0.0000         " + orth);
    LM_Fit_Forward_Diff(zero5, 4, c, v, chi2, message);
    EXPECT_EQ(message, "Initial Chi2:  0.0000        " + orth);

    // max_cycles: the caller's-Jacobian fit uses it as given (3 evaluations:
    // end code 5); the difference fit raises one below 5n to 200(n + 1), the
    // plain array to 100(n + 1), and both write it back.
    const auto& p = lm_test::problems()[0];
    c = conditions_for(2, 1e-6f, 3);
    Fit_Parameter_Vector m1 = vector_of(p.start);
    LM_Fit_Jacobian(jacobian_routine(p.fn), 14, c, m1, chi2, true, message);
    EXPECT_EQ(message, "Convergence NOT reached: Number of calls to model function with iflag=1 has reached      3");
    EXPECT_FALSE(c.converged);
    EXPECT_EQ(c.max_cycles, 3);
    EXPECT_GT(m1.sigmas[1], 0.0f);  // sigmas are still computed
    c = conditions_for(2, 1e-6f, 0);
    Fit_Parameter_Vector m2 = vector_of(p.start);
    LM_Fit_Forward_Diff(residual_routine(p.fn), 14, c, m2, chi2, message);
    EXPECT_EQ(c.max_cycles, 600);
    EXPECT_TRUE(c.converged);
    c = conditions_for(2, 1e-6f, 9);
    std::vector<float> xm = p.start, sm(2);
    LM_Fit_Jacobian_Array(jacobian_routine(p.fn), 14, c, xm, sm, chi2, true, message);
    EXPECT_EQ(c.max_cycles, 300);
    EXPECT_TRUE(c.converged);
    // Exactly 5n is kept: 10 evaluations for the differences (n + 1 per
    // Jacobian) end with code 5.
    c = conditions_for(2, 1e-6f, 10);
    Fit_Parameter_Vector m3 = vector_of(p.start);
    LM_Fit_Forward_Diff(residual_routine(p.fn), 14, c, m3, chi2, message);
    EXPECT_EQ(c.max_cycles, 10);
    EXPECT_EQ(message, "Convergence NOT reached: Number of calls to model function with iflag=1 has reached     10");

    // A residual norm of 1e15 or more is chi2 unsquared.
    LM_Jacobian_Routine huge = [](int m, int n, VecView<const float>, VecView<float> f, MatView<float> J, int& iflag) {
        for (int i = 0; i < m; ++i) {
            if (iflag == 1) f[i] = 1.0e15f;
            if (iflag == 2)
                for (int j = 0; j < n; ++j) J(i, j) = 0.0f;
        }
    };
    c = conditions_for(1, 1e-5f, 50);
    Fit_Parameter_Vector h = vector_of({1.0f});
    LM_Fit_Jacobian(huge, 4, c, h, chi2, true, message);
    // sqrt(4) * 1e15 = 2e15.
    EXPECT_NEAR(chi2, 2.0e15f, 1.0e9f);
}

TEST(LmFitDrivers, StopsBeforeAFactorisationLeaveSigmasZero) {
    // A stop at the first Jacobian, or max_cycles <= 0 (end code 0): there is
    // no R to take sigmas from; the module matrices keep what they held.
    const auto& p = lm_test::problems()[0];
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        Curvature_Matrix().reserve_order(2);
        Curvature_Matrix()(0, 0) = -42.0f;
        optim_state().error.clear();
        int jacobians = 0;
        const int stop_at = variant == 2 ? 2 : 1;
        LM_Jacobian_Routine f = [&](int, int, VecView<const float> x, VecView<float> fv, MatView<float> J,
                                    int& iflag) {
            if (iflag == 2 && variant != 1 && ++jacobians == stop_at) { iflag = -1; return; }
            if (iflag == 1) p.fn(x, fv, J, false);
            if (iflag == 2) p.fn(x, fv, J, true);
        };
        LM_Residual_Routine g = [&](int, int, VecView<const float> x, VecView<float> fv, int& iflag) {
            if (iflag == 2 && ++jacobians == 1) { iflag = -1; return; }
            if (iflag != 0) p.fn(x, fv, MatView<float>(), false);
        };
        Fit_Parameter_Vector v = vector_of(p.start);
        v.sigmas[1] = v.sigmas[2] = 5.0f;
        Fit_Conditions c = conditions_for(2, 1e-6f, variant == 1 ? 0 : 1000);
        float chi2 = 0.0f;
        std::string message;
        if (variant == 3)
            LM_Fit_Forward_Diff(g, 14, c, v, chi2, message);
        else
            LM_Fit_Jacobian(f, 14, c, v, chi2, true, message);
        EXPECT_EQ(v.sigmas[1], 0.0f);
        EXPECT_EQ(v.sigmas[2], 0.0f);
        EXPECT_EQ(Curvature_Matrix()(0, 0), -42.0f);
        EXPECT_FALSE(Optim_Error_Flag());
        EXPECT_EQ(message, " ");
        EXPECT_FALSE(c.converged);
        if (variant == 2) {
            EXPECT_NE(v.values[1], p.start[0]);  // the point accepted after the first Jacobian
        } else {
            EXPECT_EQ(v.values[1], p.start[0]);
            EXPECT_EQ(v.values[2], p.start[1]);
        }
        EXPECT_LT(chi2, 1.0e35f);
    }
}

TEST(LmFitDrivers, SingularFinalMatrix) {
    // Eleven identical columns and one without influence: the scaled matrix
    // has ten eigenvalues equal to the ridge's excess (1e-5, or 1e-4 with
    // differences), so its determinant, about 11e-50 or 11e-40, is below
    // 1e-36. The sum is taken in double so that every difference column is
    // the same.
    constexpr int n = 12, m = 14;
    auto residual = [](int i, VecView<const float> x) {
        const double t = 1.0 + i;
        double s = 0.0;
        for (int j = 0; j < n - 1; ++j) s += x[j];
        return static_cast<float>(2.0 * t + std::sin(t) - s * t);
    };
    LM_Jacobian_Routine f = [&](int, int, VecView<const float> x, VecView<float> fv, MatView<float> J, int& iflag) {
        for (int i = 0; i < m; ++i) {
            if (iflag == 1) fv[i] = residual(i, x);
            if (iflag == 2)
                for (int j = 0; j < n; ++j) J(i, j) = j < n - 1 ? -(1.0f + static_cast<float>(i)) : 0.0f;
        }
    };
    LM_Residual_Routine g = [&](int, int, VecView<const float> x, VecView<float> fv, int&) {
        for (int i = 0; i < m; ++i) fv[i] = residual(i, x);
    };
    const std::vector<float> start(n, 1.0f);
    optim_state().error.clear();
    Fit_Conditions c = conditions_for(n, 1e-6f, 2000);
    float chi2 = 0.0f;
    std::string message;
    Fit_Parameter_Vector v = vector_of(start);
    LM_Fit_Jacobian(f, m, c, v, chi2, true, message);
    EXPECT_TRUE(Optim_Error_Flag());
    EXPECT_EQ(Optim_Error_Message(), " Singular Matrix at the end of LM_Der for calculating std deviations ...");
    for (int j = 1; j <= n; ++j) EXPECT_EQ(v.sigmas[j], 0.0f) << j;
    // The fit itself stands: the sum of the free values is the least-squares slope.
    double slope = 0.0;
    for (int j = 1; j < n; ++j) slope += v.values[j];
    // sum t (2t + sin t) / sum t^2 over t = 1..14 = 2.0061671 (numpy).
    EXPECT_NEAR(slope, 2.0061671, 1e-4);

    // With differences: the sigma of the parameter whose curvature is 0 is
    // 99999.9, the others come from the LU diagonal, and the message tells.
    optim_state().error.clear();
    Fit_Parameter_Vector w = vector_of(start);
    LM_Fit_Forward_Diff(g, m, c, w, chi2, message);
    EXPECT_TRUE(Optim_Error_Flag());
    EXPECT_EQ(Optim_Error_Message(),
              " => Singular Matrix at the end of LM_Der for calculating std deviations ... provided sigmas are dubious!");
    EXPECT_EQ(w.sigmas[n], 99999.9f);
    for (int j = 1; j < n; ++j) EXPECT_GT(w.sigmas[j], 0.0f) << j;
    EXPECT_TRUE(c.converged) << message;
    optim_state().error.clear();
}

TEST(LmFitForwardDiff, DiagnosticListing) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("lm_listing_" + std::to_string(::getpid()) + ".txt");
    constexpr int unit = 47;
    ASSERT_EQ(kestrel::core::unit_open(unit, file.string(), kestrel::core::Open_Status::Replace,
                                       kestrel::core::Open_Action::Write),
              0);
    Fit_Conditions c = conditions_for(2, 1e-6f, 1000);
    float chi2 = 0.0f;
    std::string message;
    Fit_Parameter_Vector v = vector_of({1.0f, 0.5f});
    optim_state().error.clear();
    LM_Fit_Forward_Diff(line_residuals(), 5, c, v, chi2, message, std::nullopt, unit);
    kestrel::core::unit_close(unit);
    EXPECT_FALSE(Optim_Error_Flag());
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    fs::remove(file);
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "  Output pseudo-Jacobian for     2 free parameters");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].size(), 20u);  // two G10.3 fields a row
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "  Diagonal of the calculated Curvature matrix for     2 free parameters");
    // J^T J of the line at t = 0..4: diagonal 5 and sum t^2 = 30 (hand), G10.3.
    EXPECT_EQ(lines[7], "  5.00      30.0    ");
    // The scaled block holds the ridge 1.0001 on its diagonal and
    // 10 / sqrt(5 * 30) = 0.8165 off it; gfortran writes them G14.4 as
    // "     1.000    " and "    0.8165    ".
    EXPECT_EQ(lines[8], "  Maxvalue of Correl before inversion:      1.000    ");
    EXPECT_EQ(lines[9], "  Minvalue of Correl before inversion:     0.8165    ");
    EXPECT_EQ(lines[11], "  Diagonal of the Inverse Correlation matrix for     2 free parameters");
    EXPECT_EQ(lines[15], "  Variances for     2 free parameters");
    // Variances = inverse(i,i)/curvature(i,i) = sigma^2 here.
    const float var0 = std::stof(lines[17].substr(0, 10)), var1 = std::stof(lines[17].substr(10, 10));
    EXPECT_NEAR(var0, v.sigmas[1] * v.sigmas[1], 0.005f * var0);
    EXPECT_NEAR(var1, v.sigmas[2] * v.sigmas[2], 0.005f * var1);

    // 101 free parameters: every list of 101 values takes a line of 100
    // G10.3 fields and a line of one.
    const std::string file101 = file.string() + ".101";
    ASSERT_EQ(kestrel::core::unit_open(unit, file101, kestrel::core::Open_Status::Replace,
                                       kestrel::core::Open_Action::Write),
              0);
    LM_Residual_Routine diagonal = [](int m, int, VecView<const float> x, VecView<float> f, int&) {
        for (int i = 0; i < m; ++i) f[i] = static_cast<float>(i + 1) - x[i];
    };
    Fit_Conditions c101 = conditions_for(101, 1e-6f, 5000);
    Fit_Parameter_Vector v101 = vector_of(std::vector<float>(101, 0.0f));
    LM_Fit_Forward_Diff(diagonal, 101, c101, v101, chi2, message, std::nullopt, unit);
    kestrel::core::unit_close(unit);
    std::ifstream in101(file101);
    std::vector<std::string> l101;
    for (std::string l; std::getline(in101, l);) l101.push_back(l);
    fs::remove(file101);
    // 2 header lines, 101 rows of 2 lines, then three lists of 3 + 2 lines
    // and the two extreme-value lines.
    ASSERT_EQ(l101.size(), 2u + 202u + 5u + 2u + 5u + 5u);
    EXPECT_EQ(l101[2].size(), 1000u);
    EXPECT_EQ(l101[3].size(), 10u);
    EXPECT_NEAR(v101.values[101], 101.0f, 1e-3f);

    // A unit without a file: the fit stands, the module error says why.
    LM_Fit_Forward_Diff(line_residuals(), 5, c, v, chi2, message, std::nullopt, 48);
    EXPECT_TRUE(Optim_Error_Flag());
    EXPECT_EQ(Optim_Error_Message().rfind(" Error writing the LM-fit listing on unit 48", 0), 0u);
    EXPECT_TRUE(c.converged);
    optim_state().error.clear();
}

}  // namespace
