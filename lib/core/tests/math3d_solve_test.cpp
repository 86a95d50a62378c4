// SPDX-License-Identifier: GPL-3.0-or-later
// Checked inverse, Jacobi diagonalisation and the small parametric solvers.
#include "kestrel/core/math3d.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>  // for std::size
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;
using kc::Mat3;
using kc::Vec3;

namespace {

std::string data_path(const char* name) {
    return std::string(KESTREL_CORE_TEST_DATA) + "/math3d/" + name;
}

std::vector<std::string> data_lines(const char* name) {
    std::ifstream in(data_path(name));
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') rows.push_back(line);
    return rows;
}

Eigen::Matrix3d to_eigen(const Mat3<float>& m) {
    Eigen::Matrix3d e;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e(i, j) = m(i, j);
    return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Invert_Matrix_Checked

TEST(Math3dInvertChecked, InvertsAgainstEigenAndReportsSingular) {
    const Mat3<float> a = Mat3<float>::from_rows({{2, -1, 0.5f}, {0.25f, 3, 1}, {-1, 0, 4}});
    Mat3<float> inv;
    int ifail = -7;
    kc::Invert_Matrix_Checked(a, inv, ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    const Eigen::Matrix3d ref = to_eigen(a).inverse();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv(i, j), ref(i, j), 1e-6) << i << "," << j;

    // det = 1e-19 (1e-7 * 1e-6 * 1e-6) is above the 1e-20 threshold.
    kc::Invert_Matrix_Checked(Mat3<float>::from_rows({{1e-7f, 0, 0}, {0, 1e-6f, 0}, {0, 0, 1e-6f}}),
                              inv, ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_NEAR(inv(0, 0), 1e7, 10);
    EXPECT_NEAR(inv(2, 2), 1e6, 1);

    // det = 1e-21: refused, the undivided adjugate diag(1e-14) is left.
    kc::Invert_Matrix_Checked(Mat3<float>::from_rows({{1e-7f, 0, 0}, {0, 1e-7f, 0}, {0, 0, 1e-7f}}),
                              inv, ifail);
    EXPECT_EQ(ifail, 1);
    EXPECT_TRUE(kc::Math3d_Error_Flag());
    EXPECT_EQ(kc::Math3d_Error_Message(), "Singular Matrix: inversion imposible");
    EXPECT_NEAR(inv(1, 1), 1e-14, 1e-20);
    EXPECT_EQ(inv(0, 1), 0.0f);

    // A NaN determinant is refused too rather than spread through the result.
    Mat3<float> bad = Mat3<float>::identity();
    bad(1, 2) = std::numeric_limits<float>::quiet_NaN();
    kc::Invert_Matrix_Checked(bad, inv, ifail);
    EXPECT_EQ(ifail, 1);

    // Entry clears an earlier error.
    kc::Invert_Matrix_Checked(Mat3<float>::identity(), inv, ifail);
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    EXPECT_EQ(kc::Math3d_Error_Message(), "");
    EXPECT_EQ(inv, Mat3<float>::identity());
}

// ---------------------------------------------------------------------------
// Matrix_Diag_Eigen

namespace {

// |A v_j - lambda_j v_j| and |V^T V - I| for the full symmetric matrix.
void expect_eigensystem(const Eigen::Matrix3d& a, const Vec3<float>& values,
                        const Mat3<float>& vectors, double tol) {
    const Eigen::Matrix3d v = to_eigen(vectors);
    for (int j = 0; j < 3; ++j) {
        const Eigen::Vector3d r = a * v.col(j) - values[j] * v.col(j);
        EXPECT_LE(r.norm(), tol) << "eigenpair " << j;
    }
    EXPECT_LE((v.transpose() * v - Eigen::Matrix3d::Identity()).norm(), 1e-6);
}

}  // namespace

TEST(Math3dJacobi, AgreesWithNumpyEigh) {
    const auto rows = data_lines("jacobi.txt");
    ASSERT_EQ(rows.size(), 73u);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        SCOPED_TRACE("jacobi.txt row " + std::to_string(n + 1) + ": " + rows[n]);
        std::istringstream s(rows[n]);
        double u[6], ref[3];
        for (double& x : u) s >> x;
        for (double& x : ref) s >> x;
        ASSERT_TRUE(s);
        const Mat3<float> a = Mat3<float>::from_rows({{float(u[0]), float(u[1]), float(u[2])},
                                                      {float(u[1]), float(u[3]), float(u[4])},
                                                      {float(u[2]), float(u[4]), float(u[5])}});
        Vec3<float> values;
        Mat3<float> vectors;
        kc::Matrix_Diag_Eigen(a, values, vectors);
        EXPECT_FALSE(kc::Math3d_Error_Flag()) << kc::Math3d_Error_Message();
        // Single-precision rotations: errors of a few ulps of the largest value.
        const double scale = std::max({std::fabs(ref[0]), std::fabs(ref[2]), 1e-30});
        const double tol = 4e-6 * scale;
        Vec3<float> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(sorted[j], ref[j], tol) << "value " << j;
        expect_eigensystem(to_eigen(a), values, vectors, tol);
    }
}

TEST(Math3dJacobi, PinnedOrderAndEdgeCases) {
    Vec3<float> values;
    Mat3<float> vectors;

    // Already diagonal: no rotation, the values stay where they are.
    kc::Matrix_Diag_Eigen(Mat3<float>::from_rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 3}}), values,
                          vectors);
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    EXPECT_EQ(values, (Vec3<float>{2, 1, 3}));
    EXPECT_EQ(vectors, Mat3<float>::identity());

    // Equal diagonal elements take the 45-degree reflections whatever the
    // off-diagonal elements: the values stay, the vectors turn.
    kc::Matrix_Diag_Eigen(Mat3<float>::from_rows({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}), values,
                          vectors);
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    for (float x : values) EXPECT_NEAR(x, 2.0f, 1e-6f);
    EXPECT_NE(vectors, Mat3<float>::identity());
    expect_eigensystem(2.0 * Eigen::Matrix3d::Identity(), values, vectors, 1e-6);

    // Only the upper triangle is read: A(1,0) = 5 is ignored, A(0,1) = 1 used.
    // [[3,1],[1,3]] has 4 and 2; the reflection of equal diagonals puts
    // 3 + 1 first.
    kc::Matrix_Diag_Eigen(Mat3<float>::from_rows({{3, 1, 0}, {5, 3, 0}, {0, 0, 7}}), values,
                          vectors);
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    EXPECT_NEAR(values[0], 4.0f, 1e-6f);
    EXPECT_NEAR(values[1], 2.0f, 1e-6f);
    EXPECT_NEAR(values[2], 7.0f, 1e-6f);
    Eigen::Matrix3d sym;
    sym << 3, 1, 0, 1, 3, 0, 0, 0, 7;
    expect_eigensystem(sym, values, vectors, 1e-5);

    // The zero matrix is diagonal: converged, all values 0.
    kc::Matrix_Diag_Eigen(Mat3<float>{}, values, vectors);
    EXPECT_FALSE(kc::Math3d_Error_Flag()) << kc::Math3d_Error_Message();
    EXPECT_EQ(values, (Vec3<float>{0, 0, 0}));
    expect_eigensystem(Eigen::Matrix3d::Zero(), values, vectors, 0.0);

    // A NaN never converges: 50 sweeps, then the report.
    Mat3<float> bad = Mat3<float>::identity();
    bad(0, 2) = std::numeric_limits<float>::quiet_NaN();
    kc::Matrix_Diag_Eigen(bad, values, vectors);
    EXPECT_TRUE(kc::Math3d_Error_Flag());
    EXPECT_EQ(kc::Math3d_Error_Message(), " Convergence not reached in diagonalization ");
}

// ---------------------------------------------------------------------------
// The small solvers

namespace {

struct Par3 {
    Vec3<float> base, slope;
    Vec3<int> index;
};

Par3 solve3(const Mat3<int>& a, const Vec3<float>& t) {
    Par3 p;
    p.base = {9, 9, 9};  // the solver must reset them
    p.slope = {9, 9, 9};
    p.index = {9, 9, 9};
    kc::Solve_System_3x3(a, t, p.base, p.slope, p.index);
    return p;
}

}  // namespace

TEST(Math3dSolve, OneEquationCases) {
    std::array<float, 2> b2, s2;
    std::array<int, 2> i2;
    struct Case2 {
        std::array<int, 2> a;
        float t;
        std::array<float, 2> base, slope;
        std::array<int, 2> index;
    } const cases2[] = {
        // 2x + 4y = 2: x free, y = 1/2 - x/2.
        {{2, 4}, 2, {0, 0.5f}, {1, -0.5f}, {0, 0}},
        {{0, 4}, 2, {0, 0.5f}, {1, 0}, {0, -1}},
        {{-2, 0}, 3, {-1.5f, 0}, {0, 1}, {-1, 1}},
        {{0, 0}, 0, {0, 0}, {1, 1}, {0, 1}},
    };
    for (const auto& c : cases2) {
        SCOPED_TRACE(testing::Message() << c.a[0] << "x + " << c.a[1] << "y = " << c.t);
        kc::Solve_System_1x2(c.a, c.t, b2, s2, i2);
        EXPECT_FALSE(kc::Math3d_Error_Flag());
        EXPECT_EQ(b2, c.base);
        EXPECT_EQ(s2, c.slope);
        EXPECT_EQ(i2, c.index);
    }
    // 1e-5 is not below the tolerance.
    kc::Solve_System_1x2({0, 0}, 1e-5f, b2, s2, i2);
    EXPECT_EQ(kc::Math3d_Error_Message(), "Inconsistent solution (1x2)");

    std::array<float, 3> b3, s3;
    std::array<int, 3> i3;
    // y + 2z = 4: x, y free, z = 2 - y/2 (index of y).
    kc::Solve_System_1x3({0, 1, 2}, 4, b3, s3, i3);
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    EXPECT_EQ(i3, (std::array<int, 3>{0, 1, 1}));
    EXPECT_EQ(b3, (std::array<float, 3>{0, 0, 2}));
    EXPECT_EQ(s3, (std::array<float, 3>{1, 1, -0.5f}));
    // -4y = 1: y fixed at -1/4, x and z free.
    kc::Solve_System_1x3({0, -4, 0}, 1, b3, s3, i3);
    EXPECT_EQ(i3, (std::array<int, 3>{0, -1, 2}));
    EXPECT_EQ(b3[1], -0.25f);
    EXPECT_EQ(s3[1], 0.0f);
    kc::Solve_System_1x3({0, 0, 0}, 0, b3, s3, i3);
    EXPECT_EQ(i3, (std::array<int, 3>{0, 1, 2}));
    kc::Solve_System_1x3({0, 0, 0}, 0.5f, b3, s3, i3);
    EXPECT_EQ(kc::Math3d_Error_Message(), "Inconsistent solution (1 x 3)");
    kc::Solve_System_1x3({1, 1, 1}, 1, b3, s3, i3);
    EXPECT_EQ(kc::Math3d_Error_Message(), "Inconsistent case ax+by+cz=t (1x3)");
}

TEST(Math3dSolve, TwoEquationCases) {
    std::array<float, 2> b2, s2;
    std::array<int, 2> i2;
    using M2 = kc::Mat2<int>;
    // Regular: x + 2y = 5, 3x - y = 1 -> x = 1, y = 2.
    kc::Solve_System_2x2(M2::from_rows({{1, 2}, {3, -1}}), {5, 1}, b2, s2, i2);
    EXPECT_EQ(i2, (std::array<int, 2>{-1, -1}));
    EXPECT_NEAR(b2[0], 1.0f, 1e-6f);
    EXPECT_NEAR(b2[1], 2.0f, 1e-6f);
    // Zero column: y free, x from the first row (the second is not tested).
    kc::Solve_System_2x2(M2::from_rows({{1, 0}, {2, 0}}), {0.5f, 3}, b2, s2, i2);
    EXPECT_EQ(i2, (std::array<int, 2>{-1, 1}));
    EXPECT_EQ(b2[0], 0.5f);
    // Proportional rows: the first one alone.
    kc::Solve_System_2x2(M2::from_rows({{1, -1}, {-2, 2}}), {0.5f, -1}, b2, s2, i2);
    EXPECT_EQ(i2, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(b2[1], -0.5f);
    EXPECT_EQ(s2[1], 1.0f);
    kc::Solve_System_2x2(M2{}, {0, 0.1f}, b2, s2, i2);
    EXPECT_EQ(kc::Math3d_Error_Message(), "Inconsistent solution (2x2)");

    std::array<float, 3> b3, s3;
    std::array<int, 3> i3;
    using M23 = kc::Mat2x3<int>;
    kc::Solve_System_2x3(M23{}, {0, 0.1f}, b3, s3, i3);
    EXPECT_EQ(kc::Math3d_Error_Message(), "Inconsistent solution in (2x3)");
    kc::Solve_System_2x3(M23{}, {0, 0}, b3, s3, i3);
    EXPECT_EQ(i3, (std::array<int, 3>{0, 1, 2}));
    // No zero coefficient at all: refused by the one-equation step.
    kc::Solve_System_2x3(M23::from_rows({{1, 1, 1}, {1, 2, 3}}), {1, 2}, b3, s3, i3);
    EXPECT_EQ(kc::Math3d_Error_Message(), "Inconsistent case ax+by+cz=t (1x3)");

    // The elimination cases: every returned line must solve both equations.
    struct Case23 {
        const char* what;
        int a[2][3];
        float t[2];
        int free_count;
    } const cases[] = {
        {"P with two zeros", {{0, 2, 0}, {1, 1, -1}}, {1, 0.25f}, 1},
        {"P one zero at 3, Q none, r != 0", {{1, -1, 0}, {1, 1, 2}}, {0.5f, 1}, 1},
        {"P one zero at 1, Q none, r != 0", {{0, 1, 2}, {1, 1, 1}}, {0.5f, 1}, 1},
        {"P one zero at 3, Q none, r = 0", {{1, -1, 0}, {2, -2, 1}}, {0.5f, 1}, 1},
        {"P one zero at 1, Q none, r = 0", {{0, 1, -1}, {1, 2, -2}}, {0.5f, 1}, 1},
        {"one zero in each row", {{-1, 0, 1}, {1, -1, 0}}, {0.25f, -0.5f}, 1},
        {"one zero in each row, inexact quotients", {{2, 0, 3}, {5, 4, 0}}, {1, -2}, 1},
        {"a zero column beside a zero row", {{0, 0, 0}, {0, 3, 2}}, {0, 1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kc::Solve_System_2x3(M23::from_rows(c.a), {c.t[0], c.t[1]}, b3, s3, i3);
        ASSERT_FALSE(kc::Math3d_Error_Flag()) << kc::Math3d_Error_Message();
        int count = 0;
        for (int k = 0; k < 3; ++k) count += i3[k] == k;
        EXPECT_EQ(count, c.free_count);
        for (float tau : {0.0f, 1.0f, -2.5f}) {
            float x[3];
            for (int k = 0; k < 3; ++k) x[k] = b3[k] + (i3[k] >= 0 ? s3[k] * tau : 0.0f);
            for (int r = 0; r < 2; ++r)
                EXPECT_NEAR(c.a[r][0] * x[0] + c.a[r][1] * x[1] + c.a[r][2] * x[2], c.t[r], 1e-5)
                    << "row " << r << " tau " << tau;
        }
    }
}

TEST(Math3dSolve, ThreeEquationPinnedCases) {
    const Mat3<int> d = Mat3<int>::from_rows({{-2, 0, 0}, {0, -2, 0}, {0, 0, 0}});
    Par3 p = solve3(d, {1, 1, 0});
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    EXPECT_EQ(p.index, (Vec3<int>{-1, -1, 2}));
    EXPECT_EQ(p.base, (Vec3<float>{-0.5f, -0.5f, 0}));
    EXPECT_EQ(p.slope, (Vec3<float>{0, 0, 1}));
    // The zero row's right side is not tested: same result, no error.
    const Par3 q = solve3(d, {1, 1, 0.3f});
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    EXPECT_EQ(q.index, p.index);
    EXPECT_EQ(q.base, p.base);

    p = solve3(Mat3<int>{}, {0, 0, 0});
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    EXPECT_EQ(p.index, (Vec3<int>{0, 1, 2}));
    p = solve3(Mat3<int>{}, {0, 0, 1});
    EXPECT_TRUE(kc::Math3d_Error_Flag());
    EXPECT_EQ(kc::Math3d_Error_Message(), "Inconsistent system (3 x 3)");

    // Regular: Cramer's rule. [[2,1,0],[0,1,-1],[1,0,1]] x = (3, 0, 2) has
    // x = (1, 1, 1) (det = 2*1 - 1*(0+1) = 1).
    p = solve3(Mat3<int>::from_rows({{2, 1, 0}, {0, 1, -1}, {1, 0, 1}}), {3, 0, 2});
    EXPECT_EQ(p.index, (Vec3<int>{-1, -1, -1}));
    for (float x : p.base) EXPECT_NEAR(x, 1.0f, 1e-6f);

    // Entries whose 32-bit products overflow: decided in 64 bits, no UB.
    const int big = std::numeric_limits<int>::max();
    p = solve3(Mat3<int>::from_rows({{big, big, 0}, {big, big, 0}, {0, 0, 1}}), {1, 1, 1});
    EXPECT_FALSE(kc::Math3d_Error_Flag());
    EXPECT_EQ(p.index[2], -1);
}

// Every operation of a set of space groups: (R - I) x = -t gives the fixed
// points. Rank and consistency come from numpy (tools/math3d_reference.py).
TEST(Math3dSolve, FixedPointsOfSpaceGroupOperations) {
    const auto rows = data_lines("fixed_points.txt");
    ASSERT_EQ(rows.size(), 1018u);
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        std::istringstream s(row);
        std::string group, triplet, kind;
        int r[9], t24[3], rank, consistent;
        s >> group >> triplet >> kind;
        for (int& x : r) s >> x;
        for (int& x : t24) s >> x;
        s >> rank >> consistent;
        ASSERT_TRUE(s);
        Mat3<int> a;
        Eigen::Matrix3d ad;
        Vec3<float> rhs;
        for (int i = 0; i < 3; ++i) {
            rhs[i] = -static_cast<float>(t24[i]) / 24.0f;
            for (int j = 0; j < 3; ++j) {
                a(i, j) = r[3 * i + j] - (i == j ? 1 : 0);
                ad(i, j) = a(i, j);
            }
        }
        const Par3 p = solve3(a, rhs);
        if (!consistent && rank == 0) {  // a pure translation
            EXPECT_TRUE(kc::Math3d_Error_Flag());
            EXPECT_EQ(kc::Math3d_Error_Message(), "Inconsistent system (3 x 3)");
            continue;
        }
        ASSERT_FALSE(kc::Math3d_Error_Flag()) << kc::Math3d_Error_Message();

        // Free directions: one per parameter, in the kernel, independent.
        std::vector<Eigen::Vector3d> dirs;
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(p.index[k], -1);
            ASSERT_LE(p.index[k], 2);
            bool used = false;
            Eigen::Vector3d dk = Eigen::Vector3d::Zero();
            for (int i = 0; i < 3; ++i) {
                if (p.index[i] == k) {
                    used = true;
                    dk(i) = p.slope[i];
                }
            }
            if (!used) continue;
            EXPECT_EQ(p.index[k], k) << "parameter " << k << " is named after a dependent unknown";
            EXPECT_LE((ad * dk).norm(), 1e-6) << "direction " << k << " not in the kernel";
            dirs.push_back(dk);
        }
        EXPECT_EQ(static_cast<int>(dirs.size()), 3 - rank) << "free-parameter count";
        if (!dirs.empty()) {
            Eigen::MatrixXd dm(3, dirs.size());
            for (std::size_t c = 0; c < dirs.size(); ++c)
                dm.col(static_cast<Eigen::Index>(c)) = dirs[c];
            EXPECT_EQ(Eigen::FullPivLU<Eigen::MatrixXd>(dm).rank(),
                      static_cast<Eigen::Index>(dirs.size()));
        }

        Eigen::Vector3d x;
        for (int i = 0; i < 3; ++i) x(i) = p.base[i];
        const Eigen::Vector3d resid = ad * x - Eigen::Vector3d(rhs[0], rhs[1], rhs[2]);
        if (consistent) {
            EXPECT_LE(resid.cwiseAbs().maxCoeff(), 1e-6) << "particular solution";
        } else {
            // A screw or glide part: the rows that the solver drops are not
            // tested, the others are solved; they must still carry the full rank.
            std::vector<int> kept;
            for (int i = 0; i < 3; ++i)
                if (std::fabs(resid(i)) <= 1e-6) kept.push_back(i);
            Eigen::MatrixXd sub(kept.size(), 3);
            for (std::size_t c = 0; c < kept.size(); ++c)
                sub.row(static_cast<Eigen::Index>(c)) = ad.row(kept[c]);
            const Eigen::Index sub_rank =
                kept.empty() ? 0 : Eigen::FullPivLU<Eigen::MatrixXd>(sub).rank();
            EXPECT_EQ(sub_rank, rank) << "solved rows do not carry the rank of R - I";
            EXPECT_GT(resid.cwiseAbs().maxCoeff(), 1e-3) << "an inconsistent system solved exactly";
        }
    }
}

// Extreme coefficients and non-finite right sides: no trap, no UB, outputs
// within their ranges (run under the sanitizers).
TEST(Math3dSolve, SurvivesExtremeInput) {
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    const int coef[] = {lo, hi, -1, 0, 1, 2, lo + 1};
    const float rhs[] = {nan, inf, -inf, 3e38f, 0.0f};
    std::mt19937 gen(5);
    std::uniform_int_distribution<std::size_t> pc(0, std::size(coef) - 1),
        pt(0, std::size(rhs) - 1);
    for (int n = 0; n < 3000; ++n) {
        Mat3<int> a;
        for (int& x : a.e) x = coef[pc(gen)];
        const Vec3<float> t{rhs[pt(gen)], rhs[pt(gen)], rhs[pt(gen)]};
        const Par3 p = solve3(a, t);
        for (int i : p.index) {
            EXPECT_GE(i, -1);
            EXPECT_LE(i, 2);
        }
        kc::Mat2x3<int> b;
        for (int& x : b.e) x = coef[pc(gen)];
        std::array<float, 3> b3, s3;
        std::array<int, 3> i3;
        kc::Solve_System_2x3(b, {t[0], t[1]}, b3, s3, i3);
        for (int i : i3) EXPECT_TRUE(i >= -1 && i <= 2);
    }
    Vec3<float> values;
    Mat3<float> vectors;
    Mat3<float> huge;
    for (float& x : huge.e) x = 3e38f;
    // Solved at the scale of 1: the eigenvalues are 9e38 (beyond the single
    // range, so +inf) and 0 twice (all-equal matrix: rank one, trace 9e38);
    // the vectors stay finite and orthonormal.
    kc::Matrix_Diag_Eigen(huge, values, vectors);
    EXPECT_FALSE(kc::Math3d_Error_Flag()) << kc::Math3d_Error_Message();
    std::array<float, 3> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 0.0f, 1e32f);
    EXPECT_NEAR(sorted[1], 0.0f, 1e32f);
    EXPECT_EQ(sorted[2], inf);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float dot = 0;
            for (int k = 0; k < 3; ++k) dot += vectors(k, i) * vectors(k, j);
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-6f) << i << "," << j;
        }
}
