// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;

namespace {

constexpr double eps_f = 5.9604644775390625e-08;  // 2^-24

class MathsLU : public ::testing::Test {
protected:
    void SetUp() override { kc::Clear_Math_Error(); }
    void TearDown() override { kc::Clear_Math_Error(); }
};

// Column-major square matrix from rows written as in the text.
kc::Matrix<float> from_rows(std::initializer_list<std::initializer_list<double>> rows) {
    const auto n = static_cast<std::ptrdiff_t>(rows.size());
    kc::Matrix<float> m(n, static_cast<std::ptrdiff_t>(rows.begin()->size()));
    std::ptrdiff_t i = 0;
    for (const auto& r : rows) {
        std::ptrdiff_t j = 0;
        for (double v : r) m(i, j++) = static_cast<float>(v);
        ++i;
    }
    return m;
}

struct RefCase {
    std::string name;
    int n = 0;
    bool singular = false;
    double cond = 0, det = 0, sign = 0, logabs = 0;
    kc::Matrix<float> a;
    std::vector<double> inv;  // column-major, empty when singular
};

// tools/lu_spline_reference.py: numpy inv, det and slogdet of each matrix.
std::vector<RefCase> load_reference() {
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/maths/lu_reference.txt");
    std::vector<RefCase> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        RefCase c;
        int sing = 0;
        std::string cond;
        s >> c.name >> c.n >> sing >> cond >> c.det >> c.sign >> c.logabs;
        c.singular = sing != 0;
        c.cond = c.singular ? std::numeric_limits<double>::infinity() : std::stod(cond);
        c.a = kc::Matrix<float>(c.n, c.n);
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.n; ++i) {
                double v = 0;
                s >> v;
                c.a(i, j) = static_cast<float>(v);
            }
        if (!c.singular) {
            c.inv.resize(static_cast<std::size_t>(c.n * c.n));
            for (double& v : c.inv) s >> v;
        }
        if (s) rows.push_back(std::move(c));
    }
    return rows;
}

double max_abs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

}  // namespace

// Inverse and determinant against numpy on well- and ill-conditioned cases.
// A backward-stable single-precision solve errs by about cond * eps relative
// to the largest element; the determinant adds the rounding of the n
// logarithms summed in single precision.
TEST_F(MathsLU, InverseAndDeterminantMatchNumpy) {
    const std::vector<RefCase> cases = load_reference();
    ASSERT_EQ(cases.size(), 9u);
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.name);
        const kc::Matrix<float> original = c.a;
        kc::Matrix<float> b(c.n, c.n);
        bool singular = false;
        kc::Invert_Matrix_LU(c.a, b, singular);
        EXPECT_EQ(c.a, original) << "a must be unchanged";
        float det = -1;
        kc::Determinant_Matrix(c.a, c.n, det);
        EXPECT_FALSE(kc::Math_Error_Flag());
        EXPECT_EQ(singular, c.singular);
        if (c.singular) {
            EXPECT_EQ(det, 0.0f);
            continue;
        }
        const double tol = 4 * c.cond * eps_f * max_abs(c.inv);
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.n; ++i)
                EXPECT_NEAR(b(i, j), c.inv[static_cast<std::size_t>(i + j * c.n)], tol)
                    << "(" << i << "," << j << ")";
        const double det_rel = 4 * c.cond * eps_f + 4 * c.n * eps_f * (1 + std::fabs(c.logabs));
        EXPECT_NEAR(det, c.det, det_rel * std::fabs(c.det));
        EXPECT_EQ(det < 0 ? -1.0 : 1.0, c.sign);
        EXPECT_NEAR(std::log(std::fabs(det)), c.logabs, det_rel);

        // Gauss-Jordan is an independent second method on the same table.
        kc::Matrix<float> g = c.a;
        bool gj_singular = true;
        kc::Gauss_Jordan_Invert(g, c.n, &gj_singular);
        EXPECT_FALSE(gj_singular);
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.n; ++i)
                EXPECT_NEAR(g(i, j), c.inv[static_cast<std::size_t>(i + j * c.n)], tol)
                    << "Gauss-Jordan (" << i << "," << j << ")";
    }
}

// The weighted cyclic permutation a(i, i+1) = w_i: the only non-zero of
// column j always sits in the last row, so each of the first n-1 steps
// exchanges with row n-1; d = (-1)^(n-1).
TEST_F(MathsLU, CyclicPermutationExchangesAtEveryStep) {
    const int n = 6;
    kc::Matrix<float> a(n, n);
    const float w[n] = {2, -3, 5, 0.5f, 7, -1.25f};
    for (int i = 0; i < n; ++i) a(i, (i + 1) % n) = w[i];
    float d = 0;
    bool singular = true;
    std::vector<int> indx(n, -7);
    kc::LU_Factorize(a, d, singular, kc::VecView<int>(indx));
    EXPECT_FALSE(singular);
    EXPECT_EQ(d, -1.0f);
    EXPECT_EQ(indx, (std::vector<int>{5, 5, 5, 5, 5, 5}));
}

// Scaled pivoting against plain partial pivoting. Rows (1, 1000, 0),
// (2, 1, 0), (3, 0, 10000): row scales 1/1000, 1/2, 1/10000, scaled first
// column 0.001, 1, 0.0003, so row 1 pivots where the largest element (3, row
// 2) would. Step 0: multipliers 1/2 and 3/2; the trailing rows become
// (999.5, 0) and (-1.5, 10000); scaled 0.9995 against 0.00015 keeps row 1.
// Step 1: multiplier -1.5/999.5; u22 = 10000. indx = (1, 1, 2), d = -1.
TEST_F(MathsLU, PivotOrderFollowsScaledValues) {
    const kc::Matrix<float> a0 = from_rows({{1, 1000, 0}, {2, 1, 0}, {3, 0, 10000}});
    kc::Matrix<float> a = a0;
    float d = 0;
    bool singular = true;
    std::vector<int> indx(3, -7);
    kc::LU_Factorize(a, d, singular, kc::VecView<int>(indx));
    EXPECT_FALSE(singular);
    EXPECT_EQ(d, -1.0f);
    EXPECT_EQ(indx, (std::vector<int>{1, 1, 2}));
    const kc::Matrix<float> expect =
        from_rows({{2, 1, 0}, {0.5, 999.5, 0}, {1.5, -1.5 / 999.5, 10000}});
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a(i, j), expect(i, j), 1e-6 * std::fabs(expect(i, j)) + 1e-9);

    // The case discriminates: plain partial pivoting picks the other row.
    Eigen::Matrix3f e;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) e(i, j) = a0(i, j);
    Eigen::PartialPivLU<Eigen::Matrix3f> plain(e);
    EXPECT_EQ(plain.permutationP().indices()(2), 0) << "largest-element pivoting puts row 2 first";

    // Two rows: scaled 0.001 for (1, 1000) against 1 for (2, 1) pivots row 1.
    kc::Matrix<float> b = from_rows({{1, 1000}, {2, 1}});
    std::vector<int> ib(2, -7);
    kc::LU_Factorize(b, d, singular, kc::VecView<int>(ib));
    EXPECT_EQ(ib, (std::vector<int>{1, 1}));
    EXPECT_EQ(d, -1.0f);
}

TEST_F(MathsLU, FactorisationEdgeCases) {
    float d = 0;
    bool singular = false;
    std::vector<int> indx(2, -7);

    // One exchange at step 0; indx = (1, 1) as 0-based rows.
    kc::Matrix<float> swap = from_rows({{0, 1}, {1, 0}});
    kc::LU_Factorize(swap, d, singular, kc::VecView<int>(indx));
    EXPECT_FALSE(singular);
    EXPECT_EQ(d, -1.0f);
    EXPECT_EQ(indx, (std::vector<int>{1, 1}));

    // Equal scaled values 0.5 and 0.5: the first row stays; the second pivot
    // 4 - 2*2 = 0 becomes 1e-20 and ends the factorisation as singular.
    kc::Matrix<float> tie = from_rows({{1, 2}, {2, 4}});
    indx.assign(2, -7);
    kc::LU_Factorize(tie, d, singular, kc::VecView<int>(indx));
    EXPECT_TRUE(singular);
    EXPECT_EQ(d, 1.0f);
    EXPECT_EQ(indx, (std::vector<int>{0, 1}));
    EXPECT_EQ(tie(1, 1), 1.0e-20f);
    EXPECT_EQ(tie(1, 0), 2.0f);

    // A zero row: singular before any step, a unchanged, d = 1, no record.
    const kc::Matrix<float> zr0 = from_rows({{1, 2, 3}, {0, 0, 0}, {4, 5, 7}});
    kc::Matrix<float> zr = zr0;
    std::vector<int> i3(3, -7);
    kc::LU_Factorize(zr, d, singular, kc::VecView<int>(i3));
    EXPECT_TRUE(singular);
    EXPECT_EQ(d, 1.0f);
    EXPECT_EQ(zr, zr0);
    EXPECT_EQ(i3, (std::vector<int>(3, -7)));

    float det = -1;
    kc::Determinant_Matrix(zr0, 3, det);
    EXPECT_EQ(det, 0.0f);
    kc::Determinant_Matrix(from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 3, det);
    EXPECT_FLOAT_EQ(det, 1.0f);
    kc::Determinant_Matrix(from_rows({{0, 1}, {1, 0}}), 2, det);
    EXPECT_FLOAT_EQ(det, -1.0f);
    // Leading block only: the 2 x 2 of (1, 2; 3, 4) is -2, whatever follows.
    kc::Determinant_Matrix(from_rows({{1, 2, 9}, {3, 4, 9}, {9, 9, 0}}), 2, det);
    EXPECT_FLOAT_EQ(det, -2.0f);
    EXPECT_FALSE(kc::Math_Error_Flag());
}

// |det A|^2: 3 + 4i gives 25; (1+i, 2; 3, 4-i) has det (1+i)(4-i) - 6 =
// -1 + 3i, so 10.
TEST_F(MathsLU, ComplexDeterminantIsSquaredModulus) {
    using C = std::complex<float>;
    float det = 0;
    C one[1][1] = {{C(3, 4)}};
    kc::Determinant_Matrix_Cmplx(kc::MatView<const C>(one), 1, det);
    EXPECT_FLOAT_EQ(det, 25.0f);
    C two[2][2] = {{C(1, 1), C(2, 0)}, {C(3, 0), C(4, -1)}};
    kc::Determinant_Matrix_Cmplx(kc::MatView<const C>(two), 2, det);
    EXPECT_NEAR(det, 10.0f, 1e-5);
    C sing[2][2] = {{C(1, 1), C(2, 2)}, {C(1, 0), C(2, 0)}};
    kc::Determinant_Matrix_Cmplx(kc::MatView<const C>(sing), 2, det);
    EXPECT_NEAR(det, 0.0f, 1e-6);
}

// diag(1e-13): the factorisation succeeds, but det = 1e-39 <= 1e-36, so the
// inverse is declined and b holds the factors (here the matrix itself).
TEST_F(MathsLU, TinyDeterminantIsDeclined) {
    const kc::Matrix<float> a = from_rows({{1e-13, 0, 0}, {0, 1e-13, 0}, {0, 0, 1e-13}});
    kc::Matrix<float> b(3, 3, 99.0f);
    bool singular = false;
    std::vector<int> indx(3, -7);
    kc::Invert_Matrix_LU(a, b, singular, kc::VecView<int>(indx));
    EXPECT_TRUE(singular);
    EXPECT_EQ(b, a);
    EXPECT_EQ(indx, (std::vector<int>{0, 1, 2}));
}

// Solutions by substitution reproduce b; the inverse also serves strided
// views (a row-major block of a larger array) with the same result.
TEST_F(MathsLU, SubstitutionAndStridedViews) {
    const kc::Matrix<float> a0 = from_rows({{4, -2, 1}, {3, 6, -4}, {2, 1, 8}});
    kc::Matrix<float> f = a0;
    float d = 0;
    bool singular = true;
    std::vector<int> indx(3);
    kc::LU_Factorize(f, d, singular, kc::VecView<int>(indx));
    ASSERT_FALSE(singular);
    // x = (1, -2, 0.5): b = a0 x = (8.5, -11, 4).
    std::vector<float> b = {8.5f, -11.0f, 4.0f};
    kc::LU_Back_Substitute(f, indx, b);
    EXPECT_NEAR(b[0], 1.0f, 1e-6);
    EXPECT_NEAR(b[1], -2.0f, 1e-6);
    EXPECT_NEAR(b[2], 0.5f, 1e-6);

    float big[4][5] = {};  // row-major; the 3 x 3 block at (1, 1)
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) big[i + 1][j + 1] = a0(i, j);
    float out[3][4] = {};
    kc::MatView<float> bigv(big), outv(out);
    kc::MatView<const float> av(&big[1][1], 3, 3, bigv.row_stride(), bigv.col_stride());
    kc::MatView<float> bv(&out[0][1], 3, 3, outv.row_stride(), outv.col_stride());
    kc::Invert_Matrix_LU(av, bv, singular);
    ASSERT_FALSE(singular);
    kc::Matrix<float> dense(3, 3);
    kc::Invert_Matrix_LU(a0, dense, singular);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i][0], 0.0f) << "outside the block";
        for (int j = 0; j < 3; ++j) {
            EXPECT_FLOAT_EQ(bv(i, j), dense(i, j));
            double s = 0;  // (a0 * inverse)(i, j)
            for (int k = 0; k < 3; ++k) s += a0(i, k) * dense(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-6);
        }
    }
}

// (4, 7; 2, 6) has det 10 and inverse (0.6, -0.7; -0.2, 0.4).
TEST_F(MathsLU, GaussJordanInvertsAndReportsSingular) {
    kc::Matrix<float> a = from_rows({{4, 7}, {2, 6}});
    bool singular = true;
    kc::Gauss_Jordan_Invert(a, 2, &singular);
    EXPECT_FALSE(singular);
    EXPECT_NEAR(a(0, 0), 0.6f, 1e-6);
    EXPECT_NEAR(a(0, 1), -0.7f, 1e-6);
    EXPECT_NEAR(a(1, 0), -0.2f, 1e-6);
    EXPECT_NEAR(a(1, 1), 0.4f, 1e-6);
    // The classical form without the flag: inverting twice gives (4, 7; 2, 6)
    // back, and a singular input is still left as it was.
    kc::Gauss_Jordan_Invert(a, 2);
    EXPECT_NEAR(a(0, 0), 4.0f, 1e-5);
    EXPECT_NEAR(a(0, 1), 7.0f, 1e-5);
    EXPECT_NEAR(a(1, 0), 2.0f, 1e-5);
    EXPECT_NEAR(a(1, 1), 6.0f, 1e-5);
    kc::Matrix<float> zero(2, 2);
    kc::Gauss_Jordan_Invert(zero, 2);
    EXPECT_EQ(zero, kc::Matrix<float>(2, 2));

    // Singular inputs: the first has a zero pivot after one step, the second
    // none at all; a third overflows to infinity. All leave a as it was.
    struct Case {
        const char* name;
        kc::Matrix<float> a;
    } const cases[] = {
        {"rank one", from_rows({{1, 2, 3}, {2, 4, 6}, {3, 6, 9}})},
        {"zero", kc::Matrix<float>(3, 3)},
        {"overflow", from_rows({{1, 0}, {0, 1e-39}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kc::Matrix<float> m = c.a;
        singular = false;
        kc::Gauss_Jordan_Invert(m, static_cast<int>(m.rows()), &singular);
        EXPECT_TRUE(singular);
        EXPECT_EQ(m, c.a);
    }
    // Only the leading n x n block is touched.
    kc::Matrix<float> blk = from_rows({{4, 7, 5}, {2, 6, 5}, {5, 5, 5}});
    kc::Gauss_Jordan_Invert(blk, 2, &singular);
    EXPECT_FALSE(singular);
    EXPECT_NEAR(blk(1, 1), 0.4f, 1e-6);
    EXPECT_EQ(blk(2, 2), 5.0f);
    EXPECT_EQ(blk(0, 2), 5.0f);
}

// Operands of inconsistent shape are refused with the error pair and nothing
// written beyond the scalar outputs.
TEST_F(MathsLU, InconsistentShapesAreRefused) {
    kc::Matrix<float> rect(3, 2, 1.0f);
    const kc::Matrix<float> rect0 = rect;
    kc::Matrix<float> sq = from_rows({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}});
    const kc::Matrix<float> sq0 = sq;
    kc::Matrix<float> small(2, 2, 7.0f);
    std::vector<int> short_indx(2, -7);
    float d = 0, det = 5;
    bool singular = false;

    struct Case {
        const char* message;
        std::function<void()> call;
        bool sets_singular;
    };
    const std::vector<Case> cases = {
        {" Matrix A is not square in LU_Factorize", [&] { kc::LU_Factorize(rect, d, singular); }, true},
        {" Dimension of INDX too small in LU_Factorize",
         [&] { kc::LU_Factorize(sq, d, singular, kc::VecView<int>(short_indx)); }, true},
        {" Matrix A is not square in Invert_Matrix_LU",
         [&] { kc::Invert_Matrix_LU(rect, small, singular); }, true},
        {" Matrix B is not of the shape of A in Invert_Matrix_LU",
         [&] { kc::Invert_Matrix_LU(sq, small, singular); }, true},
        {" Dimension of INDX too small in Invert_Matrix_LU",
         [&] {
             kc::Matrix<float> b(3, 3);
             kc::Invert_Matrix_LU(sq, b, singular, kc::VecView<int>(short_indx));
         },
         true},
        {" N exceeds the dimension of A in Determinant_Matrix",
         [&] {
             kc::Determinant_Matrix(sq, 4, det);
             EXPECT_EQ(det, 0.0f);
         },
         false},
        {" N exceeds the dimension of A in Determinant_Matrix_Cmplx",
         [&] {
             kc::Matrix<std::complex<float>> c(2, 2);
             kc::Determinant_Matrix_Cmplx(c, 3, det);
             EXPECT_EQ(det, 0.0f);
         },
         false},
        {" N exceeds the dimension of A in Gauss_Jordan_Invert",
         [&] { kc::Gauss_Jordan_Invert(rect, 3, &singular); }, true},
        {" Dimension of INDX or B too small in LU_Back_Substitute",
         [&] {
             std::vector<float> b(2, 1.0f);
             const std::vector<int> ix = {0, 1, 2};
             kc::LU_Back_Substitute(sq, ix, b);
             EXPECT_EQ(b, std::vector<float>(2, 1.0f));
         },
         false},
        {" Pivot record out of range in LU_Back_Substitute",
         [&] {
             std::vector<float> b(3, 1.0f);
             const std::vector<int> ix = {0, 3, 2};
             kc::LU_Back_Substitute(sq, ix, b);
             EXPECT_EQ(b, std::vector<float>(3, 1.0f));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        kc::Clear_Math_Error();
        singular = false;
        det = 5;
        c.call();
        EXPECT_TRUE(kc::Math_Error_Flag());
        EXPECT_EQ(kc::Math_Error_Message(), c.message);
        EXPECT_EQ(rect, rect0);
        EXPECT_EQ(sq, sq0);
        EXPECT_EQ(small, kc::Matrix<float>(2, 2, 7.0f));
        EXPECT_EQ(short_indx, std::vector<int>(2, -7));
        if (c.sets_singular) {
            EXPECT_TRUE(singular);
        }
    }
}

// Non-finite entries run through without fault: no crash, no read or write
// outside the operands (checked under the sanitizers).
TEST_F(MathsLU, NonFiniteEntriesAreSurvived) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        kc::Matrix<float> a = from_rows({{1, 2, 0}, {0, 1, 3}, {4, 0, 1}});
        a(1, 1) = bad;
        kc::Matrix<float> f = a, b(3, 3), g = a;
        float d = 0, det = 0;
        bool singular = false;
        std::vector<int> indx(3, 0);
        kc::LU_Factorize(f, d, singular, kc::VecView<int>(indx));
        for (int p : indx) EXPECT_TRUE(p >= 0 && p < 3);
        kc::Invert_Matrix_LU(a, b, singular);
        kc::Determinant_Matrix(a, 3, det);
        kc::Gauss_Jordan_Invert(g, 3, &singular);
        if (singular) {
            EXPECT_EQ(g(0, 1), 2.0f);
        }
    }
    EXPECT_FALSE(kc::Math_Error_Flag());
}

namespace {

// The outer-product form step by step, as the factorisation is specified:
// scaled partial pivoting, exchanges over all columns, stop at the first
// pivot of magnitude 1e-20 or less (which becomes 1e-20). Returns the steps
// reached.
int reference_lu(kc::Matrix<float>& a, float& d, bool& singular, std::vector<int>& indx) {
    const std::ptrdiff_t n = a.rows();
    d = 1;
    singular = false;
    std::vector<float> s(static_cast<std::size_t>(n), 0.0f);
    for (std::ptrdiff_t i = 0; i < n; ++i)
        for (std::ptrdiff_t k = 0; k < n; ++k) s[i] = std::max(s[i], std::fabs(a(i, k)));
    for (float& x : s) x = 1 / x;
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        std::ptrdiff_t p = j;
        for (std::ptrdiff_t i = j + 1; i < n; ++i)
            if (s[i] * std::fabs(a(i, j)) > s[p] * std::fabs(a(p, j))) p = i;
        if (p != j) {
            for (std::ptrdiff_t k = 0; k < n; ++k) std::swap(a(p, k), a(j, k));
            d = -d;
            s[p] = s[j];
        }
        indx[j] = static_cast<int>(p);
        if (std::fabs(a(j, j)) <= 1e-20f) {
            a(j, j) = 1e-20f;
            singular = true;
            return static_cast<int>(j) + 1;
        }
        for (std::ptrdiff_t i = j + 1; i < n; ++i) a(i, j) /= a(j, j);
        for (std::ptrdiff_t k = j + 1; k < n; ++k)
            for (std::ptrdiff_t i = j + 1; i < n; ++i) a(i, k) -= a(i, j) * a(j, k);
    }
    return static_cast<int>(n);
}

}  // namespace

// Orders that span several panels of the factorisation, with exchanges at
// most steps (a random matrix), against the step-by-step form: the same
// pivots and parity, factors within single-precision rounding of the
// accumulated updates; the inverse against Eigen's in double precision.
// A zero column 100 stops the factorisation at step 100 inside a panel: the
// other columns still hold the exchanges of steps 0..100 and the updates of
// steps 0..99, and the inverse declines with that factorised matrix.
TEST_F(MathsLU, LargeOrdersAgreeWithTheStepByStepForm) {
    struct Case {
        int n;
        int zero_column;  // -1 for none
    };
    for (const Case& c : {Case{37, -1}, Case{150, -1}, Case{300, -1}, Case{150, 100}, Case{97, 64}}) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " zero column " << c.zero_column);
        std::mt19937 gen(static_cast<unsigned>(c.n));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        kc::Matrix<float> a(c.n, c.n);
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.n; ++i) a(i, j) = j == c.zero_column ? 0.0f : u(gen);
        kc::Matrix<float> want = a, got = a;
        float d_want = 0, d_got = 0;
        bool s_want = false, s_got = false;
        std::vector<int> i_want(static_cast<std::size_t>(c.n), -1), i_got(static_cast<std::size_t>(c.n), -1);
        const int reached = reference_lu(want, d_want, s_want, i_want);
        kc::LU_Factorize(got, d_got, s_got, kc::VecView<int>(i_got));
        EXPECT_EQ(s_got, c.zero_column >= 0);
        EXPECT_EQ(s_got, s_want);
        EXPECT_EQ(d_got, d_want);
        EXPECT_EQ(i_got, i_want);
        EXPECT_EQ(reached, c.zero_column >= 0 ? c.zero_column + 1 : c.n);
        float largest = 0;
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.n; ++i) largest = std::max(largest, std::fabs(want(i, j)));
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.n; ++i)
                ASSERT_NEAR(got(i, j), want(i, j), 2e-4f * largest) << "(" << i << "," << j << ")";

        kc::Matrix<float> b(c.n, c.n);
        bool singular = false;
        std::vector<int> record(static_cast<std::size_t>(c.n), -1);
        kc::Invert_Matrix_LU(a, b, singular, kc::VecView<int>(record));
        EXPECT_EQ(singular, c.zero_column >= 0);
        EXPECT_EQ(record, i_want);
        if (singular) {
            for (int j = 0; j < c.n; ++j)
                for (int i = 0; i < c.n; ++i)
                    ASSERT_NEAR(b(i, j), want(i, j), 2e-4f * largest) << "(" << i << "," << j << ")";
            continue;
        }
        Eigen::MatrixXd ad(c.n, c.n);
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.n; ++i) ad(i, j) = a(i, j);
        const Eigen::MatrixXd inv = ad.fullPivLu().inverse();
        const double cond = ad.norm() * inv.norm();
        const double scale = inv.cwiseAbs().maxCoeff();
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.n; ++i)
                ASSERT_NEAR(b(i, j), inv(i, j), 4 * cond * eps_f * scale) << "(" << i << "," << j << ")";
    }
}
