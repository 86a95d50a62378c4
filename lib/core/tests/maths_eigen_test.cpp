// Symmetric and Hermitian eigen-solvers: numpy reference eigenvalues, residuals
// and orthonormality of the vectors, the decreasing order and its tie rule,
// the lower triangle as the only input, the building blocks and the refusals.
#include "kestrel/core/math3d.hpp"  // for Matrix_Diag_Eigen
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;
using cf = std::complex<float>;

namespace {

struct EigCase {
    std::string kind, name;
    int n = 0;
    std::vector<std::complex<double>> a;  // column-major
    std::vector<double> values;           // decreasing
};

// Rows "SYM name n a... ev..." and "HERM name n (re im)... ev..." of
// tools/eigen_svd_reference.py.
std::vector<EigCase> load_cases() {
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/maths/eigen_svd_reference.txt");
    std::vector<EigCase> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        EigCase c;
        if (!(s >> c.kind) || (c.kind != "SYM" && c.kind != "HERM")) continue;
        s >> c.name >> c.n;
        c.a.resize(std::size_t(c.n * c.n));
        for (auto& z : c.a) {
            double re = 0, im = 0;
            s >> re;
            if (c.kind == "HERM") s >> im;
            z = {re, im};
        }
        c.values.resize(std::size_t(c.n));
        for (double& x : c.values) s >> x;
        if (s) rows.push_back(std::move(c));
    }
    return rows;
}

// max |A v_k - lambda_k v_k| and max |V^H V - I| of n x n A (complex, held in
// double) for the solver's output.
struct Quality {
    double residual = 0, orthonormality = 0;
};
Quality quality(const EigCase& c, const std::vector<float>& lambda,
                const std::vector<std::complex<double>>& vec) {
    const int n = c.n;
    auto A = [&](int i, int j) { return c.a[std::size_t(i + j * n)]; };
    auto V = [&](int i, int k) { return vec[std::size_t(i + k * n)]; };
    Quality q;
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i) {
            std::complex<double> s = 0;
            for (int j = 0; j < n; ++j) s += A(i, j) * V(j, k);
            q.residual = std::max(q.residual, std::abs(s - double(lambda[std::size_t(k)]) * V(i, k)));
        }
        for (int l = 0; l < n; ++l) {
            std::complex<double> s = 0;
            for (int i = 0; i < n; ++i) s += std::conj(V(i, k)) * V(i, l);
            q.orthonormality = std::max(q.orthonormality, std::abs(s - (k == l ? 1.0 : 0.0)));
        }
    }
    return q;
}

}  // namespace

TEST(MathsEigen, AgreesWithNumpyTable) {
    const std::vector<EigCase> cases = load_cases();
    ASSERT_GE(cases.size(), 15u) << "reference table missing or short";
    int sym = 0, herm = 0;
    for (const EigCase& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.name);
        const int n = c.n;
        double norm = 1e-30;
        for (double x : c.values) norm = std::max(norm, std::fabs(x));
        // Single precision: a few units of 6e-8 times n times the norm.
        const double tol = 1e-6 * n * norm;
        std::vector<float> lambda(static_cast<std::size_t>(n)), lambda_only(static_cast<std::size_t>(n));
        std::vector<std::complex<double>> vec(static_cast<std::size_t>(n * n));
        if (c.kind == "SYM") {
            ++sym;
            // The upper triangle holds garbage: it must never be read.
            kc::Matrix<float> a(n, n);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    a(i, j) = i >= j ? float(c.a[std::size_t(i + j * n)].real()) : 1e7f * float(i - 3 * j + 1);
            kc::Matrix<float> v(n, n);
            kc::Diagonalize_SYMM(a.view(), n, lambda, v.view());
            ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
            kc::Diagonalize_SYMM(a.view(), n, lambda_only);
            for (int k = 0; k < n * n; ++k) vec[std::size_t(k)] = v(k % n, k / n);
        } else {
            ++herm;
            // Garbage in the real part above the diagonal only (the imaginary
            // part is read whole).
            kc::Matrix<cf> a(n, n);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const std::complex<double> z = c.a[std::size_t(i + j * n)];
                    a(i, j) = cf(i >= j ? float(z.real()) : -5e6f, float(z.imag()));
                }
            kc::Matrix<cf> v(n, n);
            kc::Diagonalize_HERM(a.view(), n, lambda, v.view());
            ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
            kc::Diagonalize_HERM(a.view(), n, lambda_only);
            for (int k = 0; k < n * n; ++k) vec[std::size_t(k)] = std::complex<double>(v(k % n, k / n));
        }
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(lambda[std::size_t(k)], c.values[std::size_t(k)], tol) << "eigenvalue " << k;
            EXPECT_NEAR(lambda_only[std::size_t(k)], c.values[std::size_t(k)], tol) << "value only " << k;
            if (k > 0) EXPECT_GE(lambda[std::size_t(k - 1)], lambda[std::size_t(k)]);
        }
        const Quality q = quality(c, lambda, vec);
        EXPECT_LE(q.residual, tol) << "|A v - lambda v|";
        EXPECT_LE(q.orthonormality, 1e-5 * n) << "V^H V - I";
    }
    EXPECT_GT(sym, 10);
    EXPECT_GT(herm, 3);
}

TEST(MathsEigen, OrderAndTiesOnDiagonalMatrices) {
    // A diagonal matrix is left as it is by the reduction (identity transform)
    // and converges at once, so the values and vectors are exact; the sort
    // takes the last of equal values first.
    struct Case {
        const char* name;
        std::vector<float> diag, values;
        std::vector<int> unit;  // eigenvector k is e_{unit[k]}
    } const cases[] = {
        {"n=1", {4.5f}, {4.5f}, {0}},
        {"diag(1,3,2)", {1, 3, 2}, {3, 2, 1}, {1, 2, 0}},
        {"diag(2,2)", {2, 2}, {2, 2}, {1, 0}},
        {"diag(5,-1,5,-1)", {5, -1, 5, -1}, {5, 5, -1, -1}, {2, 0, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.diag.size());
        kc::Matrix<float> a(n, n), v(n, n, 7.0f);
        for (int i = 0; i < n; ++i) a(i, i) = c.diag[std::size_t(i)];
        std::vector<float> lambda(std::size_t(n) + 2, 9.0f);  // longer: zeroed over its extent
        kc::Diagonalize_SYMM(a.view(), n, lambda, v.view());
        EXPECT_FALSE(kc::Math_Error_Flag());
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(lambda[std::size_t(k)], c.values[std::size_t(k)]) << k;
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(v(i, k), i == c.unit[std::size_t(k)] ? 1.0f : 0.0f) << i << "," << k;
        }
        EXPECT_EQ(lambda[std::size_t(n)], 0.0f);
        EXPECT_EQ(lambda[std::size_t(n) + 1], 0.0f);
    }
}

TEST(MathsEigen, HermitianDiagonalAndRepeated) {
    // diag(1, 3): the real problem diag(1, 3, 1, 3) sorts to columns e4, e2,
    // e1, e3; positions 1 and 3 give (0, i) for 3 and (1, 0) for 1.
    cf d[2][2] = {{1, 0}, {0, 3}};
    std::vector<float> lambda(2);
    kc::Matrix<cf> v(2, 2);
    kc::Diagonalize_HERM(kc::MatView<const cf>(d), 2, lambda, v.view());
    ASSERT_FALSE(kc::Math_Error_Flag());
    EXPECT_EQ(lambda[0], 3.0f);
    EXPECT_EQ(lambda[1], 1.0f);
    EXPECT_EQ(v(0, 0), cf(0, 0));
    EXPECT_EQ(v(1, 0), cf(0, 1));
    EXPECT_EQ(v(0, 1), cf(1, 0));
    EXPECT_EQ(v(1, 1), cf(0, 0));

    // The identity: the first-of-pair rule alone would give (0, i) and (0, 1),
    // the same direction twice; the vectors must span C^2.
    cf id[2][2] = {{1, 0}, {0, 1}};
    kc::Diagonalize_HERM(kc::MatView<const cf>(id), 2, lambda, v.view());
    EXPECT_EQ(lambda[0], 1.0f);
    EXPECT_EQ(lambda[1], 1.0f);
    const cf overlap = std::conj(v(0, 0)) * v(0, 1) + std::conj(v(1, 0)) * v(1, 1);
    EXPECT_LT(std::abs(overlap), 1e-6f);
    EXPECT_NEAR(std::norm(v(0, 1)) + std::norm(v(1, 1)), 1.0f, 1e-6f);
}

TEST(MathsEigen, RefusesShortArrays) {
    const kc::Matrix<float> a32(3, 2, 1.0f);
    std::vector<float> lambda(3, 9.0f);
    kc::Matrix<float> v(3, 3, 7.0f);
    kc::Diagonalize_SYMM(a32.view(), 3, lambda, v.view());
    EXPECT_TRUE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(),
              " Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n ");
    EXPECT_EQ(lambda, std::vector<float>(3, 0.0f));
    EXPECT_TRUE(v == kc::Matrix<float>(3, 3, 7.0f));

    const kc::Matrix<cf> c32(3, 2);
    kc::Matrix<cf> cv(3, 3);
    kc::Diagonalize_HERM(c32.view(), 3, lambda, cv.view());
    EXPECT_EQ(kc::Math_Error_Message(),
              " Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n ");

    // Outputs too small: refused instead of written past.
    const kc::Matrix<float> a33(3, 3, 1.0f);
    std::vector<float> short_lambda(2, 9.0f);
    kc::Diagonalize_SYMM(a33.view(), 3, short_lambda, v.view());
    EXPECT_EQ(kc::Math_Error_Message(), " Diagonalize_SYMM: Error in dimension of output arguments ");
    kc::Matrix<float> v32(3, 2, 7.0f);
    kc::Diagonalize_SYMM(a33.view(), 3, lambda, v32.view());
    EXPECT_EQ(kc::Math_Error_Message(), " Diagonalize_SYMM: Error in dimension of output arguments ");
    EXPECT_TRUE(v32 == kc::Matrix<float>(3, 2, 7.0f));
    kc::Matrix<cf> cv22(2, 2);
    kc::Diagonalize_HERM(kc::Matrix<cf>(3, 3).view(), 3, lambda, cv22.view());
    EXPECT_EQ(kc::Math_Error_Message(), " Diagonalize_HERM: Error in dimension of output arguments ");

    std::vector<float> d(2), e(3);
    kc::Matrix<float> z(3, 3);
    kc::TQLI2(d, e, 3, z.view());
    EXPECT_EQ(kc::Math_Error_Message(), " TQLI2: Error in dimension of arguments");
    kc::Tridiagonal_Reduce_1(z.view(), 3, d, e);
    EXPECT_EQ(kc::Math_Error_Message(), " Tridiagonal_Reduce_1: Error in dimension of arguments");
    kc::Eigen_Sort(e, v32.view(), 3, 1);
    EXPECT_EQ(kc::Math_Error_Message(), " Eigen_Sort: Error in dimension of arguments");

    // n = 0: nothing computed, the pair cleared.
    kc::Diagonalize_SYMM(a33.view(), 0, lambda);
    EXPECT_FALSE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), "");
}

TEST(MathsEigen, BuildingBlocks) {
    // Tridiagonal_Reduce_2 gives Q with Q^T A Q = tridiag(d, e); TQLI2 on it
    // and TQLI1 on the plain reduction give the same eigenvalues.
    const int n = 5;
    kc::Matrix<float> a(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = float(1 + std::min(i, j)) / float(1 + std::abs(i - j));
    kc::Matrix<float> q = a, p = a;
    std::vector<float> d(n), e(n), d1(n), e1(n);
    kc::Tridiagonal_Reduce_2(q.view(), n, d, e);
    kc::Tridiagonal_Reduce_1(p.view(), n, d1, e1);
    EXPECT_EQ(e[0], 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l) s += double(q(k, i)) * a(k, l) * q(l, j);
            const double want = i == j ? d[std::size_t(i)] : std::abs(i - j) == 1 ? e[std::size_t(std::max(i, j))] : 0.0;
            EXPECT_NEAR(s, want, 1e-5) << i << "," << j;
        }
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(d1[std::size_t(i)], d[std::size_t(i)], 1e-5) << i;
        EXPECT_NEAR(std::fabs(e1[std::size_t(i)]), std::fabs(e[std::size_t(i)]), 1e-5) << i;
    }
    kc::TQLI2(d, e, n, q.view());
    kc::TQLI1(d1, e1, n);
    EXPECT_FALSE(kc::Math_Error_Flag());
    std::vector<float> s1 = d, s2 = d1;
    std::sort(s1.begin(), s1.end());
    std::sort(s2.begin(), s2.end());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(s1[std::size_t(i)], s2[std::size_t(i)], 1e-5) << i;

    // Eigen_Sort: io != 1 reorders d only; io == 1 carries the columns.
    std::vector<float> v = {1, 4, 2, 4};
    kc::Matrix<float> m(4, 4);
    for (int k = 0; k < 16; ++k) m(k % 4, k / 4) = float(k);
    const kc::Matrix<float> m0 = m;
    kc::Eigen_Sort(v, m.view(), 4, 0);
    EXPECT_EQ(v, (std::vector<float>{4, 4, 2, 1}));
    EXPECT_TRUE(m == m0);
    v = {1, 4, 2, 4};
    kc::Eigen_Sort(v, m.view(), 4, 1);
    // i=0: last 4 at 3, swap 0,3 -> (4,4,2,1), columns (3,1,2,0); i=1: k=1;
    // i=2: k=2.
    EXPECT_EQ(v, (std::vector<float>{4, 4, 2, 1}));
    const int order[4] = {3, 1, 2, 0};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m(0, j), m0(0, order[j])) << j;

    // TQLI1 with n = 1: d unchanged, e[0] = 0.
    std::vector<float> d0 = {2.5f}, e0 = {8.0f};
    kc::TQLI1(d0, e0, 1);
    EXPECT_EQ(d0[0], 2.5f);
    EXPECT_EQ(e0[0], 0.0f);
}

TEST(MathsEigen, NoConvergenceIsReportedNotHung) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    kc::Matrix<float> a(3, 3, 1.0f);
    a(2, 0) = nan;
    std::vector<float> lambda(3);
    kc::Matrix<float> v(3, 3);
    kc::Diagonalize_SYMM(a.view(), 3, lambda, v.view());
    EXPECT_TRUE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), " Too many iterations in TQLI2");
    kc::Diagonalize_SYMM(a.view(), 3, lambda);
    EXPECT_EQ(kc::Math_Error_Message(), " Too many iterations in TQLI1");
}

// A sanitizer check: it asserts nothing but that every call returns. Under
// the address and undefined-behaviour sanitizers of the test build it fails
// on any out-of-bounds access, overflow of an index or hang.
TEST(MathsEigen, HostileInputsEndCleanlyUnderSanitizers) {
    // Huge, subnormal, infinite and NaN elements: every call returns, with the
    // eigenvalues written or the iteration failure reported.
    const float specials[] = {0.0f, 1e-40f, 3e38f, -3e38f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), 1.0f, -2.0f};
    unsigned seed = 777;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    for (int trial = 0; trial < 80; ++trial) {
        const int n = int(next() % 6);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
        kc::Matrix<float> a(n, n), v(n, n);
        kc::Matrix<cf> c(n, n), cv(n, n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const unsigned r = next();
                a(i, j) = r % 4 == 0 ? specials[r % 8] : float(int(r % 100) - 50);
                c(i, j) = cf(a(i, j), float(int(next() % 9) - 4));
            }
        std::vector<float> lambda(static_cast<std::size_t>(n));
        kc::Diagonalize_SYMM(a.view(), n, lambda, v.view());
        kc::Diagonalize_SYMM(a.view(), n, lambda);
        kc::Diagonalize_HERM(c.view(), n, lambda, cv.view());
        kc::Diagonalize_HERM(c.view(), n, lambda);
        SUCCEED() << "returned";
    }
}

// Rows "SYM|HERM|JAC name scale n a... ev..." of tools/eigen_scale_reference.py:
// the same base matrices from 1e-12 to 1e30 times their scale. The solvers'
// thresholds must follow the matrix's scale and nothing may overflow.
TEST(MathsEigen, ScaleInvariantFrom1em12To1e30) {
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/maths/eigen_scale_reference.txt");
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind, name;
        double scale = 0;
        int n = 0;
        if (!(s >> kind) || kind[0] == '#') continue;
        s >> name >> scale >> n;
        SCOPED_TRACE(kind + " " + name + " at " + std::to_string(scale));
        std::vector<std::complex<double>> a(std::size_t(n * n));
        for (auto& z : a) {
            double re = 0, im = 0;
            s >> re;
            if (kind == "HERM") s >> im;
            z = {re, im};
        }
        std::vector<double> ref(static_cast<std::size_t>(n));
        for (double& x : ref) s >> x;
        ASSERT_TRUE(s) << line;
        ++rows;
        const double norm = std::max(std::fabs(ref.front()), std::fabs(ref.back()));
        // Single precision: a few units of 6e-8 times n times the norm.
        const double tol = 1e-6 * n * norm;
        std::vector<float> lambda(static_cast<std::size_t>(n)), lambda_only(static_cast<std::size_t>(n));
        std::vector<std::complex<double>> vec(static_cast<std::size_t>(n * n));
        if (kind == "JAC") {
            kc::Mat3<float> m, v;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) m(i, j) = float(a[std::size_t(i + 3 * j)].real());
            kc::Vec3<float> w;
            kc::Matrix_Diag_Eigen(m, w, v);
            ASSERT_FALSE(kc::Math3d_Error_Flag()) << kc::Math3d_Error_Message();
            // Unsorted: sort the values and their columns for the comparison.
            std::array<int, 3> order = {0, 1, 2};
            std::sort(order.begin(), order.end(), [&](int x, int y) { return w[x] > w[y]; });
            for (int k = 0; k < 3; ++k) {
                lambda[std::size_t(k)] = lambda_only[std::size_t(k)] = w[order[k]];
                for (int i = 0; i < 3; ++i) vec[std::size_t(i + 3 * k)] = v(i, order[k]);
            }
        } else if (kind == "SYM") {
            kc::Matrix<float> m(n, n), v(n, n);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) m(i, j) = float(a[std::size_t(i + j * n)].real());
            kc::Diagonalize_SYMM(m.view(), n, lambda, v.view());
            ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
            kc::Diagonalize_SYMM(m.view(), n, lambda_only);
            ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
            for (int k = 0; k < n * n; ++k) vec[std::size_t(k)] = v(k % n, k / n);
        } else {
            kc::Matrix<cf> m(n, n), v(n, n);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) m(i, j) = cf(a[std::size_t(i + j * n)]);
            kc::Diagonalize_HERM(m.view(), n, lambda, v.view());
            ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
            kc::Diagonalize_HERM(m.view(), n, lambda_only);
            ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
            for (int k = 0; k < n * n; ++k) vec[std::size_t(k)] = std::complex<double>(v(k % n, k / n));
        }
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(lambda[std::size_t(k)], ref[std::size_t(k)], tol) << "eigenvalue " << k;
            EXPECT_NEAR(lambda_only[std::size_t(k)], ref[std::size_t(k)], tol) << "value only " << k;
        }
        EigCase c;
        c.n = n;
        c.a = a;
        const Quality q = quality(c, lambda, vec);
        EXPECT_LE(q.residual, tol) << "|A v - lambda v|";
        EXPECT_LE(q.orthonormality, 1e-5 * n) << "V^H V - I";
    }
    // 11 scales x (4 SYM + 2 JAC + 1 HERM).
    EXPECT_EQ(rows, 77);
}
