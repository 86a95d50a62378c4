// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/lm_fit.hpp"

#include "lm_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace kestrel::optim;
using kestrel::core::MatView;
using kestrel::core::Matrix;
using kestrel::core::VecView;
using lm_test::fixture;

using lm_test::jacobian_routine;
using lm_test::residual_routine;

struct Lm_Run {
    std::vector<float> x;
    int info = -99, nfev = 0, njev = 0;
    std::vector<int> ipvt;
    Matrix<float> fjac;
    std::vector<float> fvec;
};

Lm_Run run_problem(const lm_test::Problem& p, bool analytic, float tol) {
    Lm_Run r;
    r.x = p.start;
    r.ipvt.assign(static_cast<std::size_t>(p.n), -1);
    r.fjac = Matrix<float>(p.m, p.n);
    r.fvec.assign(static_cast<std::size_t>(p.m), 0.0f);
    if (analytic)
        LM_Iterate_Jacobian(jacobian_routine(p.fn), p.m, p.n, r.x, r.fvec, r.fjac.view(), tol, tol, 0.0f, 1000, 1,
                            100.0f, 0, r.info, r.nfev, r.njev, r.ipvt);
    else
        LM_Iterate_Forward_Diff(residual_routine(p.fn), p.m, p.n, r.x, r.fvec, tol, tol, 0.0f, 1000, 1.1920929e-7f,
                                1, 100.0f, 0, r.info, r.nfev, r.fjac.view(), r.ipvt);
    return r;
}

// Every problem with both iterations against scipy.optimize.leastsq (MINPACK
// lmder / lmdif in double) with the same ftol = xtol = 1e-6, gtol 0, factor
// 100, maxfev 1000 (tools/optim/lm_reference.py, keys <problem>_<der|dif>_*):
// the solution within single-precision accuracy, the end code (with
// differences the same or another convergence code, since the single-precision
// difference quotient carries twice the error of the double one at the same
// step), the pivot order and |diag R|.
TEST(LmIterate, AgreesWithScipyLeastsq) {
    ASSERT_FALSE(fixture("misra1a_der_x").empty()) << "fixture lm_reference.txt missing";
    for (const auto& p : lm_test::problems())
        for (bool analytic : {true, false}) {
            const std::string key = std::string(p.name) + (analytic ? "_der" : "_dif");
            SCOPED_TRACE(key);
            const Lm_Run r = run_problem(p, analytic, 1e-6f);
            const auto& x = fixture(key + "_x");
            const auto& ipvt = fixture(key + "_ipvt");
            const auto& rd = fixture(key + "_abs_rdiag");
            ASSERT_EQ(x.size(), static_cast<std::size_t>(p.n));
            // Forward differences in single precision carry about sqrt(eps)
            // relative error into the solution.
            const double xtol = analytic ? 2e-5 : 2e-4;
            for (int j = 0; j < p.n; ++j) EXPECT_NEAR(r.x[j], x[j], xtol * (std::fabs(x[j]) + 1e-3)) << j;
            const int ier = static_cast<int>(fixture(key + "_ier")[0]);
            if (analytic) {
                EXPECT_EQ(r.info, ier);
            } else {
                EXPECT_TRUE(r.info == ier || (r.info >= 1 && r.info <= 3 && ier >= 1 && ier <= 3))
                    << r.info << " vs " << ier;
            }
            for (int j = 0; j < p.n; ++j) {
                EXPECT_EQ(r.ipvt[j], static_cast<int>(ipvt[j])) << j;
                EXPECT_NEAR(std::fabs(r.fjac(j, j)), rd[j], (analytic ? 1e-4 : 2e-3) * rd[j]) << j;
            }
            EXPECT_LE(r.nfev, 1000);
        }
}

TEST(LmIterate, ImproperInputEvaluatesNothing) {
    int calls = 0, monitor_calls = 0;
    LM_Jacobian_Routine f = [&](int, int, VecView<const float>, VecView<float>, MatView<float>, int& iflag) {
        (iflag == 0 ? monitor_calls : calls)++;
    };
    struct Case {
        int m, n;
        float ftol;
        int maxfev;
        float factor;
    };
    const Case cases[] = {{3, 0, 1e-5f, 100, 100.0f}, {1, 2, 1e-5f, 100, 100.0f}, {3, 2, -1e-5f, 100, 100.0f},
                          {3, 2, 1e-5f, 0, 100.0f},   {3, 2, 1e-5f, 100, 0.0f}};
    for (const Case& c : cases) {
        std::vector<float> x(2, 1.0f), fvec(3);
        Matrix<float> fjac(3, 2);
        std::vector<int> ipvt(2, -1);
        int info = -9, nfev = -9, njev = -9;
        LM_Iterate_Jacobian(f, c.m, c.n, x, fvec, fjac.view(), c.ftol, c.ftol, 0.0f, c.maxfev, 1, c.factor, 1, info,
                            nfev, njev, ipvt);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(nfev, 0);
        EXPECT_EQ(njev, 0);
        EXPECT_EQ(x, (std::vector<float>{1.0f, 1.0f}));
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(monitor_calls, 5);  // the closing monitoring call is still made with nprint > 0

    // Views smaller than m and n: refused without any call at all.
    std::vector<float> x(1), fvec(3);
    Matrix<float> fjac(3, 2);
    std::vector<int> ipvt(2);
    int info = -9, nfev = 0, njev = 0;
    LM_Iterate_Jacobian(f, 3, 2, x, fvec, fjac.view(), 1e-5f, 1e-5f, 0.0f, 100, 1, 100.0f, 1, info, nfev, njev,
                        ipvt);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(monitor_calls, 5);
}

TEST(LmIterateForwardDiff, StepsCountsAndMonitoring) {
    // Residuals all zero at the start: gnorm = 0, info 4 after the first
    // difference Jacobian, n + 1 evaluations; a zero x(j) is perturbed by
    // sqrt(epsmch) = sqrt(1.1920929e-7) = 3.4526698e-4 (hand).
    std::vector<float> steps;
    int monitors = 0;
    LM_Residual_Routine zero = [&](int m, int, VecView<const float> x, VecView<float> f, int& iflag) {
        if (iflag == 0) ++monitors;
        if (iflag == 2) steps.push_back(x[0] != 0.0f ? x[0] : x[1]);
        for (int i = 0; i < m; ++i) f[i] = 0.0f;
    };
    std::vector<float> x = {0.0f, 0.0f}, fvec(3);
    Matrix<float> fjac(3, 2);
    std::vector<int> ipvt(2);
    int info = 0, nfev = 0;
    LM_Iterate_Forward_Diff(zero, 3, 2, x, fvec, 1e-5f, 1e-5f, 0.0f, 100, 0.0f, 1, 100.0f, 1, info, nfev,
                            fjac.view(), ipvt);
    EXPECT_EQ(info, 4);
    EXPECT_EQ(nfev, 3);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NEAR(steps[0], 3.4526698e-4f, 1e-10f);
    EXPECT_NEAR(steps[1], 3.4526698e-4f, 1e-10f);
    EXPECT_EQ(monitors, 2);  // iteration 1 and the closing call

    // nprint = 1 on Misra1a: one monitoring call per outer iteration (one per
    // difference Jacobian) and one at the end.
    const auto& p = lm_test::problems()[0];
    int jac_points = 0, mon = 0;
    LM_Residual_Routine counted = [&](int, int, VecView<const float> xx, VecView<float> f, int& iflag) {
        if (iflag == 0) { ++mon; return; }
        if (iflag == 2) ++jac_points;
        p.fn(xx, f, MatView<float>(), false);
    };
    std::vector<float> xm = p.start, fm(14);
    Matrix<float> jm(14, 2);
    std::vector<int> pm(2);
    LM_Iterate_Forward_Diff(counted, 14, 2, xm, fm, 1e-6f, 1e-6f, 0.0f, 1000, 0.0f, 1, 100.0f, 1, info, nfev,
                            jm.view(), pm);
    EXPECT_GE(info, 1);
    EXPECT_EQ(mon, jac_points / 2 + 1);
}

TEST(LmIterate, StopsAskedForByTheRoutine) {
    // A stop in the second Jacobian (Jacobian evaluation) ends with that iflag;
    // x and fvec are those of the last accepted point.
    const auto& p = lm_test::problems()[0];
    int jacobians = 0;
    std::vector<float> accepted;
    LM_Jacobian_Routine f = [&](int, int, VecView<const float> x, VecView<float> fv, MatView<float> J, int& iflag) {
        if (iflag == 2 && ++jacobians == 3) {
            accepted.assign(x.data(), x.data() + 2);
            iflag = -7;
            return;
        }
        if (iflag == 1) p.fn(x, fv, J, false);
        if (iflag == 2) p.fn(x, fv, J, true);
    };
    std::vector<float> x = p.start, fvec(14);
    Matrix<float> fjac(14, 2);
    std::vector<int> ipvt(2);
    int info = 0, nfev = 0, njev = 0;
    LM_Iterate_Jacobian(f, 14, 2, x, fvec, fjac.view(), 1e-6f, 1e-6f, 0.0f, 1000, 1, 100.0f, 0, info, nfev, njev,
                        ipvt);
    EXPECT_EQ(info, -7);
    EXPECT_EQ(njev, 3);
    EXPECT_EQ(x, accepted);
    std::vector<float> f_at_x(14);
    p.fn(x, f_at_x, MatView<float>(), false);
    EXPECT_EQ(fvec, f_at_x);

    // A stop inside the difference Jacobian gives back the unperturbed point.
    int calls = 0;
    LM_Residual_Routine g = [&](int, int, VecView<const float> xx, VecView<float> fv, int& iflag) {
        if (iflag == 2 && ++calls == 2) { iflag = -1; return; }
        p.fn(xx, fv, MatView<float>(), false);
    };
    std::vector<float> y = p.start;
    int nf = 0;
    LM_Iterate_Forward_Diff(g, 14, 2, y, fvec, 1e-6f, 1e-6f, 0.0f, 1000, 0.0f, 1, 100.0f, 0, info, nf, fjac.view(),
                            ipvt);
    EXPECT_EQ(info, -1);
    EXPECT_EQ(y, p.start);
}

TEST(LmSimpleDrivers, DefaultLimits) {
    // m = n is accepted; m = n - 1 gives info 0 with x unchanged and no call.
    int calls = 0;
    LM_Residual_Routine line = [&](int, int, VecView<const float> x, VecView<float> f, int& iflag) {
        if (iflag != 0) ++calls;
        f[0] = x[0] + x[1] - 3.0f;  // solution set x0 + x1 = 3, x0 - x1 = 1: (2, 1)
        if (f.size() > 1) f[1] = x[0] - x[1] - 1.0f;
    };
    std::vector<float> x = {0.0f, 0.0f}, fvec(2);
    std::vector<int> ipvt(2);
    int info = -1;
    LM_Simple_Forward_Diff(line, 1, 2, x, fvec, 1e-6f, 0, info, ipvt);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(x, (std::vector<float>{0.0f, 0.0f}));
    LM_Simple_Forward_Diff(line, 2, 2, x, fvec, 1e-6f, 0, info, ipvt);
    EXPECT_GE(info, 1);
    EXPECT_LE(info, 4);
    EXPECT_NEAR(x[0], 2.0f, 1e-4f);
    EXPECT_NEAR(x[1], 1.0f, 1e-4f);

    // Rosenbrock from (-1.2, 1) with the caller's Jacobian converges to (1, 1).
    const auto& p = lm_test::problems()[1];
    std::vector<float> r = p.start, fr(2);
    Matrix<float> jr(2, 2);
    LM_Simple_Jacobian(jacobian_routine(p.fn), 2, 2, r, fr, jr.view(), 1e-6f, 0, info, ipvt);
    EXPECT_GE(info, 1);
    EXPECT_LE(info, 4);
    EXPECT_NEAR(r[0], 1.0f, 1e-5f);
    EXPECT_NEAR(r[1], 1.0f, 1e-5f);
}

}  // namespace
