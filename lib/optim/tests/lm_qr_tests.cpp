// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/lm_qr.hpp"

#include "kestrel/core/maths.hpp"  // Safe_Euclid_Length

#include "lm_reference.hpp"

#include <gtest/gtest.h>

#include <bit>  // for std::bit_cast
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace kestrel::optim;
using kestrel::core::MatView;
using kestrel::core::Matrix;
using kestrel::core::VecView;
using lm_test::fixture;

constexpr int M = 7, N = 4;

Matrix<float> fixture_a() {
    const auto& v = fixture("qr_a");  // column by column
    Matrix<float> a(M, N);
    if (v.size() != static_cast<std::size_t>(M * N)) return a;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < M; ++i) a(i, j) = static_cast<float>(v[static_cast<std::size_t>(j * M + i)]);
    return a;
}

std::vector<float> fixture_vec(const char* key) {
    std::vector<float> out;
    for (double v : fixture(key)) out.push_back(static_cast<float>(v));
    return out;
}

// Q^T b from the Householder vectors that QR_Factor_Pivoted leaves in a
// (a(j, j) still holds u_j's leading element), as the iterations form it.
std::vector<float> apply_qt(const Matrix<float>& a, std::vector<float> b, int n) {
    for (int j = 0; j < n; ++j) {
        if (a(j, j) == 0.0f) continue;
        double sum = 0.0;
        for (int i = j; i < M; ++i) sum += a(i, j) * b[i];
        const double t = sum / a(j, j);
        for (int i = j; i < M; ++i) b[i] -= static_cast<float>(t * a(i, j));
    }
    b.resize(static_cast<std::size_t>(n));
    return b;
}

struct Factored {
    Matrix<float> a{M, N};
    std::vector<int> ipvt = std::vector<int>(N, -1);
    std::vector<float> rdiag = std::vector<float>(N), acnorm = std::vector<float>(N);
    std::vector<float> qtb;
    Matrix<float> r{N, N};  // R with its diagonal, as the damped solve takes it
};

Factored factor_fixture() {
    Factored f;
    f.a = fixture_a();
    QR_Factor_Pivoted(M, N, f.a.view(), true, f.ipvt, f.rdiag, f.acnorm);
    f.qtb = apply_qt(f.a, fixture_vec("qr_b"), N);
    for (int j = 0; j < N; ++j)
        for (int i = 0; i <= j; ++i) f.r(i, j) = i == j ? f.rdiag[j] : f.a(i, j);
    return f;
}

TEST(QrFactorPivoted, AgreesWithScipyPivotedQr) {
    ASSERT_EQ(fixture("qr_a").size(), static_cast<std::size_t>(M * N)) << "fixture lm_reference.txt missing";
    const Factored f = factor_fixture();
    // scipy.linalg.qr(A, pivoting=True, mode='economic'): permutation and |diag R|
    // (tools/optim/lm_reference.py, keys qr_ipvt, qr_abs_rdiag, qr_acnorm).
    const auto& p = fixture("qr_ipvt");
    const auto& rd = fixture("qr_abs_rdiag");
    const auto& an = fixture("qr_acnorm");
    for (int j = 0; j < N; ++j) {
        EXPECT_EQ(f.ipvt[j], static_cast<int>(p[j])) << "column " << j;
        EXPECT_NEAR(std::fabs(f.rdiag[j]), rd[j], 2e-6 * rd[0]) << "column " << j;
        EXPECT_NEAR(f.acnorm[j], an[j], 2e-6 * an[j]) << "column " << j;
    }
    // R^T R = P^T A^T A P, in double from the single-precision input.
    const Matrix<float> a0 = fixture_a();
    for (int k = 0; k < N; ++k)
        for (int j = 0; j < N; ++j) {
            double rtr = 0.0, ata = 0.0;
            for (int l = 0; l <= std::min(j, k); ++l) rtr += double(f.r(l, j)) * f.r(l, k);
            for (int i = 0; i < M; ++i) ata += double(a0(i, f.ipvt[j])) * a0(i, f.ipvt[k]);
            EXPECT_NEAR(rtr, ata, 1e-5 * rd[0] * rd[0]) << j << "," << k;
        }
}

TEST(QrFactorPivoted, EdgeCases) {
    // A zero column: norm and rdiag 0 (a negative zero), the column untouched;
    // pivot false keeps the order and leaves ipvt alone.
    Matrix<float> a(3, 2);
    a(0, 0) = 3.0f;
    a(1, 0) = 4.0f;
    std::vector<int> ipvt = {7, 7};
    std::vector<float> rdiag(2), acnorm(2);
    QR_Factor_Pivoted(3, 2, a.view(), false, ipvt, rdiag, acnorm);
    EXPECT_EQ(ipvt, (std::vector<int>{7, 7}));
    // |(3, 4, 0)| = 5, and R's first diagonal is -5 (the sign of a(0,0) flipped).
    EXPECT_FLOAT_EQ(acnorm[0], 5.0f);
    EXPECT_FLOAT_EQ(rdiag[0], -5.0f);
    EXPECT_EQ(acnorm[1], 0.0f);
    EXPECT_EQ(rdiag[1], 0.0f);
    EXPECT_TRUE(std::signbit(rdiag[1]));
    EXPECT_EQ(a(1, 1), 0.0f);
    EXPECT_EQ(a(2, 1), 0.0f);

    // Ties go to the lowest column: the identity's columns all have norm 1,
    // so the order stays (0, 1, 2).
    Matrix<float> e(3, 3);
    for (int i = 0; i < 3; ++i) e(i, i) = 1.0f;
    std::vector<int> p(3);
    std::vector<float> r3(3), n3(3);
    QR_Factor_Pivoted(3, 3, e.view(), true, p, r3, n3);
    EXPECT_EQ(p, (std::vector<int>{0, 1, 2}));

    // A larger second column is chosen first.
    Matrix<float> b(2, 2);
    b(0, 0) = 1.0f;
    b(1, 1) = 2.0f;
    std::vector<int> q(2);
    std::vector<float> r2(2), n2(2);
    QR_Factor_Pivoted(2, 2, b.view(), true, q, r2, n2);
    EXPECT_EQ(q, (std::vector<int>{1, 0}));

    // Views too small for m x n: nothing is written.
    std::vector<float> short_rdiag = {9.0f};
    QR_Factor_Pivoted(2, 2, b.view(), true, q, short_rdiag, n2);
    EXPECT_EQ(short_rdiag[0], 9.0f);
}

TEST(QrSolveDamped, AgreesWithLstsqOfTheAugmentedSystem) {
    ASSERT_FALSE(fixture("qrsolv_x").empty()) << "fixture lm_reference.txt missing";
    Factored f = factor_fixture();
    const std::vector<float> d = fixture_vec("qr_d");
    const Matrix<float> r0 = f.r;
    std::vector<float> x(N), sdiag(N);
    QR_Solve_Damped(N, f.r.view(), f.ipvt, d, f.qtb, x, sdiag);
    // numpy.linalg.lstsq(vstack([A, diag(d)]), r_[b, zeros]) and
    // |diag(cholesky(P^T (A^T A + D^2) P))| (keys qrsolv_x, qrsolv_abs_sdiag).
    const auto& xr = fixture("qrsolv_x");
    const auto& sr = fixture("qrsolv_abs_sdiag");
    for (int j = 0; j < N; ++j) {
        EXPECT_NEAR(x[j], xr[j], 2e-6) << j;
        EXPECT_NEAR(std::fabs(sdiag[j]), sr[j], 2e-6 * sr[0]) << j;
    }
    // The upper triangle of R is unchanged; S^T S = P^T (A^T A + D^2) P with S
    // from sdiag and the transposed strict upper triangle below the diagonal.
    const Matrix<float> a0 = fixture_a();
    for (int j = 0; j < N; ++j)
        for (int i = 0; i <= j; ++i) EXPECT_EQ(f.r(i, j), r0(i, j));
    auto s = [&](int i, int j) -> double { return i == j ? sdiag[i] : (i < j ? f.r(j, i) : 0.0); };
    for (int k = 0; k < N; ++k)
        for (int j = 0; j < N; ++j) {
            double sts = 0.0, rhs = 0.0;
            for (int l = 0; l < N; ++l) sts += s(l, j) * s(l, k);
            for (int i = 0; i < M; ++i) rhs += double(a0(i, f.ipvt[j])) * a0(i, f.ipvt[k]);
            if (j == k) rhs += double(d[f.ipvt[j]]) * d[f.ipvt[j]];
            EXPECT_NEAR(sts, rhs, 1e-5 * sr[0] * sr[0]) << j << "," << k;
        }
}

TEST(QrSolveDamped, SingularBlockSolvesTheLeadingPart) {
    // R = [[2, 1, 1], [0, 0, 1], [0, 0, 3]], D = 0, identity pivots: sdiag is
    // R's diagonal (2, 0, 3), so only z(0) = qtb(0)/2 = 2 is solved, the rest 0.
    Matrix<float> r(3, 3);
    r(0, 0) = 2.0f; r(0, 1) = 1.0f; r(0, 2) = 1.0f;
    r(1, 2) = 1.0f; r(2, 2) = 3.0f;
    const std::vector<int> ipvt = {0, 1, 2};
    const std::vector<float> diag = {0.0f, 0.0f, 0.0f}, qtb = {4.0f, 5.0f, 6.0f};
    std::vector<float> x(3, -1.0f), sdiag(3);
    QR_Solve_Damped(3, r.view(), ipvt, diag, qtb, x, sdiag);
    EXPECT_EQ(sdiag, (std::vector<float>{2.0f, 0.0f, 3.0f}));
    EXPECT_EQ(x, (std::vector<float>{2.0f, 0.0f, 0.0f}));
    // An invalid pivot record is refused: nothing written.
    std::vector<float> y(3, -1.0f);
    const std::vector<int> bad = {0, 0, 2};
    QR_Solve_Damped(3, r.view(), bad, diag, qtb, y, sdiag);
    EXPECT_EQ(y, (std::vector<float>{-1.0f, -1.0f, -1.0f}));
}

TEST(LmDampingParameter, MeetsTheTrustRegionAndTheNormalEquations) {
    ASSERT_FALSE(fixture("qr_d").empty()) << "fixture lm_reference.txt missing";
    const Matrix<float> a0 = fixture_a();
    const std::vector<float> d = fixture_vec("qr_d"), b = fixture_vec("qr_b");
    // delta: far outside the Gauss-Newton step (par = 0), and two inside.
    for (float delta : {100.0f, 0.05f, 0.005f}) {
        Factored f = factor_fixture();
        float par = 0.0f;
        std::vector<float> x(N), sdiag(N);
        LM_Damping_Parameter(N, f.r.view(), f.ipvt, d, f.qtb, delta, par, x, sdiag);
        double dx = 0.0;
        for (int j = 0; j < N; ++j) dx += double(d[j] * x[j]) * (d[j] * x[j]);
        dx = std::sqrt(dx);
        if (delta == 100.0f) {
            EXPECT_EQ(par, 0.0f);
            EXPECT_LE(dx, 1.1 * delta);
        } else {
            EXPECT_GT(par, 0.0f) << delta;
            EXPECT_LE(std::fabs(dx - delta), 0.1 * delta) << delta;
        }
        // (A^T A + par D^2) x = A^T b, in double.
        for (int k = 0; k < N; ++k) {
            double lhs = par * double(d[k]) * d[k] * x[k], rhs = 0.0, scale = 0.0;
            for (int i = 0; i < M; ++i) {
                double ax = 0.0;
                for (int j = 0; j < N; ++j) ax += double(a0(i, j)) * x[j];
                lhs += a0(i, k) * ax;
                rhs += double(a0(i, k)) * b[i];
                scale += std::fabs(a0(i, k) * b[i]);
            }
            EXPECT_NEAR(lhs, rhs, 1e-4 * scale) << "delta " << delta << " row " << k;
        }
    }
}

// The column norms are the library's safe Euclidean length bit for bit,
// whichever way they are taken: plain values; zeros; an element below the
// length's small limit, or above 1e10, or beyond its large limit; all zeros;
// a NaN; and long columns.
TEST(LmQr, ColumnNormsAreTheSafeEuclideanLength) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> columns = {
        {3.0f, -4.0f, 12.0f},     {0.0f, 2.5f, 0.0f, -1e-3f}, {1.0f, 1e-25f, -2.0f}, {5e11f, 1.0f, -3.0f},
        {2e19f, -1.0f, 0.5f},     {0.0f, 0.0f, 0.0f},         {1.0f, nan, 2.0f},     {1e-30f, -2e-30f},
        std::vector<float>(100, 0.37f), std::vector<float>(64, -1.5e9f)};
    for (const std::vector<float>& c : columns) {
        const int m = static_cast<int>(c.size());
        Matrix<float> a(m, 1);
        for (int i = 0; i < m; ++i) a(i, 0) = c[static_cast<std::size_t>(i)];
        std::vector<int> ipvt(1);
        std::vector<float> rdiag(1), acnorm(1);
        QR_Factor_Pivoted(m, 1, a.view(), false, ipvt, rdiag, acnorm);
        const float expected = kestrel::core::Safe_Euclid_Length(m, VecView<const float>(c.data(), m));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(acnorm[0]), std::bit_cast<std::uint32_t>(expected))
            << "column of " << m << " starting " << c[0] << ": " << acnorm[0] << " against " << expected;
    }
}

}  // namespace
