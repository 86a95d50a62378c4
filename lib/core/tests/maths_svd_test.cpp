// Singular value decomposition and rank: numpy reference table (singular
// values, reconstruction, orthogonality, rank), the pinned signs and order on
// small matrices, refusals and the safe hypotenuse.
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;

namespace {

struct SvdCase {
    std::string name;
    int m = 0, n = 0;
    std::vector<double> a;   // column-major
    std::vector<double> sv;  // min(m, n), decreasing
    double tol = 0;
    int rank = -1;
};

// Rows "SVD name m n a... sv... tol rank" of tools/eigen_svd_reference.py.
std::vector<SvdCase> load_svd_cases() {
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/maths/eigen_svd_reference.txt");
    std::vector<SvdCase> rows;
    std::string line, kind;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        if (!(s >> kind) || kind != "SVD") continue;
        SvdCase c;
        s >> c.name >> c.m >> c.n;
        c.a.resize(static_cast<std::size_t>(c.m * c.n));
        for (double& x : c.a) s >> x;
        c.sv.resize(static_cast<std::size_t>(std::min(c.m, c.n)));
        for (double& x : c.sv) s >> x;
        s >> c.tol >> c.rank;
        if (s) rows.push_back(std::move(c));
    }
    return rows;
}

template <class T>
kc::Matrix<T> to_matrix(const SvdCase& c) {
    kc::Matrix<T> a(c.m, c.n);
    for (int j = 0; j < c.n; ++j)
        for (int i = 0; i < c.m; ++i) a(i, j) = static_cast<T>(c.a[static_cast<std::size_t>(i + j * c.m)]);
    return a;
}

template <class T>
void svdcmp(kc::MatView<T> a, kc::VecView<T> w, kc::MatView<T> v) {
    if constexpr (std::is_same_v<T, double>)
        kc::SVDcmp_dp(a, w, v);
    else
        kc::SVDcmp_sp(a, w, v);
}

// Largest |x| of a matrix.
template <class T>
double max_abs(const kc::Matrix<T>& a) {
    double r = 0;
    for (std::ptrdiff_t j = 0; j < a.cols(); ++j)
        for (std::ptrdiff_t i = 0; i < a.rows(); ++i) r = std::max(r, std::fabs(double(a(i, j))));
    return r;
}

// Decomposes the case in precision T and checks the identities the
// factorisation promises, at relative accuracy eps.
template <class T>
void check_case(const SvdCase& c, double eps) {
    SCOPED_TRACE(c.name + (std::is_same_v<T, double> ? " (dp)" : " (sp)"));
    const kc::Matrix<T> a0 = to_matrix<T>(c);
    kc::Matrix<T> u = a0, v(c.n, c.n);
    std::vector<T> w(static_cast<std::size_t>(c.n), T(-7));
    svdcmp<T>(u.view(), kc::VecView<T>(w), v.view());
    ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
    const double scale = c.sv.empty() ? 0.0 : c.sv.front();
    const double tol = eps * std::max(scale, std::numeric_limits<double>::min());

    // Singular values as a set: numpy's min(m, n), then zeros.
    std::vector<double> got(w.begin(), w.end());
    for (double x : got) EXPECT_GE(x, 0.0);
    std::sort(got.rbegin(), got.rend());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double want = i < c.sv.size() ? c.sv[i] : 0.0;
        EXPECT_NEAR(got[i], want, tol) << "singular value " << i;
    }
    // A = U diag(w) V^T.
    double worst = 0;
    for (int i = 0; i < c.m; ++i)
        for (int j = 0; j < c.n; ++j) {
            double s = 0;
            for (int k = 0; k < c.n; ++k) s += double(u(i, k)) * w[std::size_t(k)] * double(v(j, k));
            worst = std::max(worst, std::fabs(s - double(a0(i, j))));
        }
    EXPECT_LE(worst, tol) << "reconstruction";
    // V^T V = I, and U^T U = I when m >= n.
    auto gram = [](const kc::Matrix<T>& q) {
        double dev = 0;
        for (std::ptrdiff_t p = 0; p < q.cols(); ++p)
            for (std::ptrdiff_t r = 0; r < q.cols(); ++r) {
                double s = 0;
                for (std::ptrdiff_t i = 0; i < q.rows(); ++i) s += double(q(i, p)) * double(q(i, r));
                dev = std::max(dev, std::fabs(s - (p == r ? 1.0 : 0.0)));
            }
        return dev;
    };
    const double orth = 50 * std::numeric_limits<T>::epsilon() * std::max(c.m, c.n);
    EXPECT_LE(gram(v), orth) << "V orthogonality";
    if (c.m >= c.n) {
        EXPECT_LE(gram(u), orth) << "U orthogonality";
    }
}

}  // namespace

TEST(MathsSvd, AgreesWithNumpyTable) {
    const std::vector<SvdCase> cases = load_svd_cases();
    ASSERT_GE(cases.size(), 15u) << "reference table missing or short";
    for (const SvdCase& c : cases) {
        check_case<double>(c, 1e-12);
        const double smax = c.sv.empty() ? 0.0 : c.sv.front();
        // Single precision only where the matrix is representable in it.
        if (smax == 0 || (smax < 1e30 && smax > 1e-30)) check_case<float>(c, 1e-5);
    }
}

TEST(MathsSvd, RankAgreesWithNumpy) {
    int checked = 0;
    for (const SvdCase& c : load_svd_cases()) {
        if (c.rank < 0) continue;
        SCOPED_TRACE(c.name);
        const kc::Matrix<double> a = to_matrix<double>(c);
        int r = -1;
        kc::Matrix_Rank_dp(a.view(), c.tol, r);
        EXPECT_EQ(r, c.rank);
        EXPECT_TRUE(a == to_matrix<double>(c)) << "matrix changed";
        ++checked;
    }
    EXPECT_GE(checked, 12);
}

// The signs and the order of the classical scheme, worked by hand for the 1x1
// case: [5] is scaled to 1, g = -1, h = -2, the stored column 10; w = -5;
// U = 1 + 10 * (1 / -5) = -1; w(1) < 0 is made positive by negating V.
template <class T>
class MathsSvdPinned : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MathsSvdPinned, Precisions);

TYPED_TEST(MathsSvdPinned, SignsAndOrder) {
    using T = TypeParam;
    struct Case {
        const char* name;
        int m, n;
        std::vector<double> a, u, w, v;  // column-major; empty u/v: not pinned
        // The order depends on rounding: in double the second diagonal value
        // of the bidiagonal form is exactly 0, in single a rounding residue.
        bool order_in_double_only = false;
    };
    const std::vector<Case> cases = {
        {"[5]", 1, 1, {5}, {-1}, {5}, {-1}},
        {"[-5]", 1, 1, {-5}, {-1}, {5}, {1}},
        {"diag(-2,3)", 2, 2, {-2, 0, 0, 3}, {-1, 0, 0, -1}, {2, 3}, {1, 0, 0, -1}},
        {"ones 2x2", 2, 2, {1, 1, 1, 1}, {}, {2, 0}, {}, true},
        // numpy: svd([[1,2],[3,4]]) = 5.4649857, 0.36596619; this scheme
        // leaves the small one first.
        {"[[1,2],[3,4]]", 2, 2, {1, 3, 2, 4}, {}, {0.365966190626258, 5.464985704219043}, {}},
        {"zero 2x3", 2, 3, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"zero 3x2", 3, 2, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {0, 0}, {1, 0, 0, 1}},
    };
    const double tol = 20 * std::numeric_limits<T>::epsilon();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kc::Matrix<T> a(c.m, c.n), v(c.n, c.n);
        for (int j = 0; j < c.n; ++j)
            for (int i = 0; i < c.m; ++i) a(i, j) = T(c.a[std::size_t(i + j * c.m)]);
        std::vector<T> w(std::size_t(c.n));
        svdcmp<T>(a.view(), kc::VecView<T>(w), v.view());
        ASSERT_FALSE(kc::Math_Error_Flag());
        if (c.order_in_double_only && !std::is_same_v<T, double>) std::sort(w.rbegin(), w.rend());
        for (int i = 0; i < c.n; ++i) EXPECT_NEAR(w[std::size_t(i)], c.w[std::size_t(i)], tol * 6) << "w " << i;
        if (!c.u.empty())
            for (int j = 0; j < c.n; ++j)
                for (int i = 0; i < c.m; ++i)
                    EXPECT_NEAR(a(i, j), c.u[std::size_t(i + j * c.m)], tol) << "U " << i << "," << j;
        if (!c.v.empty())
            for (int j = 0; j < c.n; ++j)
                for (int i = 0; i < c.n; ++i)
                    EXPECT_NEAR(v(i, j), c.v[std::size_t(i + j * c.n)], tol) << "V " << i << "," << j;
    }
}

TYPED_TEST(MathsSvdPinned, RefusesMismatchedExtents) {
    using T = TypeParam;
    const std::string msg = std::is_same_v<T, double>
        ? " => Physical dimensions of arguments in SVDcmp_dp are not compatible "
        : " => Physical dimensions of arguments in SVDcmp_sp are not compatible ";
    const kc::Matrix<T> a0(3, 2, T(1.5));
    struct Shape {
        const char* name;
        int nw, vr, vc;
    } const shapes[] = {{"w of n+1", 3, 2, 2}, {"w of n-1", 1, 2, 2}, {"v of n-1 columns", 2, 2, 1},
                        {"v of n+1 rows", 2, 3, 2}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        kc::Matrix<T> a = a0, v(s.vr, s.vc, T(9));
        std::vector<T> w(std::size_t(s.nw), T(9));
        svdcmp<T>(a.view(), kc::VecView<T>(w), v.view());
        EXPECT_TRUE(kc::Math_Error_Flag());
        EXPECT_EQ(kc::Math_Error_Message(), msg);
        EXPECT_TRUE(a == a0);
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](T x) { return x == T(9); }));
        EXPECT_TRUE(v == kc::Matrix<T>(s.vr, s.vc, T(9)));
    }
    // n = 0: nothing to do, and the earlier error is cleared.
    kc::Matrix<T> e(4, 0), v0(0, 0);
    std::vector<T> w0;
    svdcmp<T>(e.view(), kc::VecView<T>(w0), v0.view());
    EXPECT_FALSE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), "");
}

TYPED_TEST(MathsSvdPinned, NonFiniteInputFailsWithoutOverrun) {
    using T = TypeParam;
    const std::string msg = std::is_same_v<T, double> ? " => SVDcmp_dp: convergence not reached ! "
                                                      : " => SVDcmp_sp: convergence not reached ! ";
    const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
    for (const T bad : {nan, inf}) {
        SCOPED_TRACE(bad);
        kc::Matrix<T> a(4, 3, T(1)), v(3, 3);
        a(1, 2) = bad;
        a(3, 0) = T(2);
        std::vector<T> w(3);
        svdcmp<T>(a.view(), kc::VecView<T>(w), v.view());
        EXPECT_TRUE(kc::Math_Error_Flag());
        EXPECT_EQ(kc::Math_Error_Message(), msg);
    }
}

TEST(MathsSvd, StridedSectionsGiveTheSameFactors) {
    // Sections of larger arrays (a block with a longer column stride, and a
    // row-major section), w as every other element: the same bits as
    // contiguous storage, and nothing outside the sections written.
    const double vals[12] = {2, -1, 0.5, 3, 1, 4, -2, 0, 0.25, 1, 1, -3};
    kc::Matrix<double> a(4, 3), v(3, 3);
    for (int k = 0; k < 12; ++k) a(k % 4, k / 4) = vals[k];
    std::vector<double> w(3);
    kc::SVDcmp_dp(a.view(), kc::VecView<double>(w), v.view());
    ASSERT_FALSE(kc::Math_Error_Flag());

    struct Layout {
        const char* name;
        std::ptrdiff_t a_rs, a_cs, v_rs, v_cs;
    } const layouts[] = {{"column blocks", 1, 7, 1, 5}, {"row-major", 5, 1, 4, 1}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        std::vector<double> big(40, 99.0), wbig(6, 99.0), vbig(20, 99.0);
        kc::MatView<double> as(big.data() + 8, 4, 3, l.a_rs, l.a_cs);
        for (int k = 0; k < 12; ++k) as(k % 4, k / 4) = vals[k];
        kc::VecView<double> ws(wbig.data(), 3, 2);
        kc::MatView<double> vs(vbig.data() + 1, 3, 3, l.v_rs, l.v_cs);
        kc::SVDcmp_dp(as, ws, vs);
        ASSERT_FALSE(kc::Math_Error_Flag());
        int untouched = 0;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(ws[j], w[std::size_t(j)]);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(as(i, j), a(i, j));
            for (int i = 0; i < 3; ++i) EXPECT_EQ(vs(i, j), v(i, j));
        }
        for (double x : big) untouched += x == 99.0;
        for (double x : vbig) untouched += x == 99.0;
        EXPECT_EQ(untouched, 40 - 12 + 20 - 9);
        EXPECT_EQ(wbig[1], 99.0);
    }
}

TEST(MathsSvd, RankOfDiagonal) {
    // diag(-2, 3) has singular values 2 and 3; a value equal to tol does not
    // count, a negative tol counts all.
    const double d[2][2] = {{-2, 0}, {0, 3}};
    struct Case {
        double tol;
        int rank;
    } const cases[] = {{2, 1}, {1.9, 2}, {3, 0}, {-1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tol);
        int r = -1;
        kc::Matrix_Rank_dp(kc::MatView<const double>(d), c.tol, r);
        EXPECT_EQ(r, c.rank);
        float fd[2][2] = {{-2, 0}, {0, 3}};
        kc::Matrix_Rank_sp(kc::MatView<const float>(fd), float(c.tol), r);
        EXPECT_EQ(r, c.rank);
        EXPECT_EQ(fd[0][0], -2.0f);
    }
    EXPECT_EQ(d[0][0], -2.0);
    // A failed decomposition counts 0 and leaves its message.
    double bad[2][2] = {{std::numeric_limits<double>::quiet_NaN(), 1}, {1, 1}};
    int r = -1;
    kc::Matrix_Rank_dp(kc::MatView<const double>(bad), 0.5, r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(kc::Math_Error_Message(), " => SVDcmp_dp: convergence not reached ! ");
}

TEST(MathsSvd, SafeHypotenuseAndRoot) {
    const double sub = std::numeric_limits<double>::denorm_min() * 8;
    EXPECT_EQ(kc::Hypot_Safe_dp(3, 4), 5.0);
    EXPECT_EQ(kc::Hypot_Safe_dp(4, 3), 5.0);
    EXPECT_EQ(kc::Hypot_Safe_dp(0, 0), 0.0);
    EXPECT_EQ(kc::Hypot_Safe_dp(-7, 0), 7.0);
    EXPECT_EQ(kc::Hypot_Safe_dp(0, sub), 0.0);  // larger second magnitude below the normals
    EXPECT_EQ(kc::Hypot_Safe_dp(sub, 0), sub);
    EXPECT_DOUBLE_EQ(kc::Hypot_Safe_dp(3e300, 4e300), 5e300);
    EXPECT_FLOAT_EQ(kc::Hypot_Safe_sp(3e30f, -4e30f), 5e30f);
    EXPECT_EQ(kc::Sqrt_One_Plus_Sq_dp(0), 1.0);
    EXPECT_DOUBLE_EQ(kc::Sqrt_One_Plus_Sq_dp(1e200), 1e200);
    EXPECT_FLOAT_EQ(kc::Sqrt_One_Plus_Sq_sp(-1e30f), 1e30f);
    EXPECT_DOUBLE_EQ(kc::Sqrt_One_Plus_Sq_dp(0.75), 1.25);

    const std::vector<double> x = {1, -2}, y = {3, 0.5, 4};
    const kc::Matrix<double> p = kc::Outer_Product_dp(x, y);
    ASSERT_EQ(p.rows(), 2);
    ASSERT_EQ(p.cols(), 3);
    EXPECT_EQ(p(1, 2), -8.0);
    EXPECT_EQ(p(0, 1), 0.5);
}

TEST(MathsSvd, HostileInputsEndCleanly) {
    // Shapes from empty to wide and tall, filled with a mix of normal,
    // subnormal, huge, infinite and NaN values: each call returns, and either
    // reports failure or gives non-negative singular values.
    const double specials[] = {0.0, -0.0, 1.0, -3.5, 1e-310, 1e308, -1e308,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 1e-200};
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    for (int trial = 0; trial < 120; ++trial) {
        const int m = int(next() % 7), n = int(next() % 7);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << m << "x" << n);
        kc::Matrix<double> a(m, n);
        kc::Matrix<float> af(m, n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) {
                const unsigned r = next();
                a(i, j) = r % 3 == 0 ? specials[r % 10] : double(int(r % 200) - 100) / 7.0;
                af(i, j) = float(a(i, j));
            }
        kc::Matrix<double> v(n, n);
        kc::Matrix<float> vf(n, n);
        std::vector<double> w(static_cast<std::size_t>(n));
        std::vector<float> wf(static_cast<std::size_t>(n));
        kc::SVDcmp_dp(a.view(), kc::VecView<double>(w), v.view());
        if (!kc::Math_Error_Flag())
            for (double x : w) EXPECT_FALSE(x < 0);
        kc::SVDcmp_sp(af.view(), kc::VecView<float>(wf), vf.view());
        if (!kc::Math_Error_Flag())
            for (float x : wf) EXPECT_FALSE(x < 0);
        int r = -1;
        kc::Matrix_Rank_dp(a.view(), 1e-6, r);
        EXPECT_GE(r, 0);
        EXPECT_LE(r, n);
    }
}

// Orders far above the eight-fold partial sums of the dot products, tall,
// square and wide: singular values against Eigen's JacobiSVD in double
// precision, and the identities of the factorisation.
TEST(MathsSvd, LargeOrdersAgreeWithEigen) {
    struct Shape {
        int m, n;
    };
    for (const Shape& sh : {Shape{170, 150}, Shape{150, 150}, Shape{90, 130}}) {
        SCOPED_TRACE(::testing::Message() << sh.m << " x " << sh.n);
        std::mt19937_64 gen(static_cast<unsigned>(sh.m * 1000 + sh.n));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        kc::Matrix<double> a0(sh.m, sh.n);
        Eigen::MatrixXd e(sh.m, sh.n);
        for (int j = 0; j < sh.n; ++j)
            for (int i = 0; i < sh.m; ++i) e(i, j) = a0(i, j) = u(gen);
        kc::Matrix<double> a = a0, v(sh.n, sh.n);
        std::vector<double> w(static_cast<std::size_t>(sh.n), -1.0);
        kc::SVDcmp_dp(a.view(), kc::VecView<double>(w), v.view());
        ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
        const Eigen::VectorXd want = Eigen::JacobiSVD<Eigen::MatrixXd>(e).singularValues();
        std::vector<double> got(w);
        std::sort(got.rbegin(), got.rend());
        const double tol = 1e-12 * want(0) * sh.n;
        for (int i = 0; i < sh.n; ++i)
            EXPECT_NEAR(got[static_cast<std::size_t>(i)], i < want.size() ? want(i) : 0.0, tol) << i;
        double worst = 0, orth = 0;
        for (int i = 0; i < sh.m; ++i)
            for (int j = 0; j < sh.n; ++j) {
                double s = 0;
                for (int k = 0; k < sh.n; ++k) s += a(i, k) * w[static_cast<std::size_t>(k)] * v(j, k);
                worst = std::max(worst, std::fabs(s - a0(i, j)));
            }
        for (int p = 0; p < sh.n; ++p)
            for (int q = 0; q < sh.n; ++q) {
                double s = 0;
                for (int i = 0; i < sh.n; ++i) s += v(i, p) * v(i, q);
                orth = std::max(orth, std::fabs(s - (p == q ? 1.0 : 0.0)));
            }
        EXPECT_LE(worst, tol);
        EXPECT_LE(orth, 1e-12 * sh.n);
    }
}

// Orders from 128 up accumulate U and V in blocks of reflectors. A diagonal
// matrix keeps the signs of the scheme exactly, worked by hand as for
// diag(-2, 3): column i holds the one value d, scaled to sign(d); g = -sign(d),
// h = -2, the stored column 2d e_i; w(i) = |d| g = -d. U = 1 + 2d / -d = -1;
// V(i, i) = -1 where -d < 0 is made positive (d > 0) and 1 where d < 0. A zero
// d leaves w(i) = 0, the column of U zero before its 1 is added, and V(i, i)
// = 1. The rows have nothing right of the diagonal, so no row reflector and
// no rotation: every w stays at its place. Tall and wide shapes as well; a
// wide U has zero columns beyond its rows.
TYPED_TEST(MathsSvdPinned, BlockedOrdersKeepTheSignsOfDiagonals) {
    using T = TypeParam;
    struct Shape {
        int m, n;
    };
    for (const Shape& sh : {Shape{150, 150}, Shape{170, 150}, Shape{130, 150}, Shape{300, 129}}) {
        SCOPED_TRACE(::testing::Message() << sh.m << " x " << sh.n);
        const int mn = std::min(sh.m, sh.n);
        auto d = [](int i) { return i % 7 == 3 ? 0.0 : (i % 2 ? -1.0 : 1.0) * (1 + i % 11); };
        kc::Matrix<T> a(sh.m, sh.n, T(0)), v(sh.n, sh.n, T(5));
        for (int i = 0; i < mn; ++i) a(i, i) = T(d(i));
        std::vector<T> w(static_cast<std::size_t>(sh.n), T(-1));
        svdcmp<T>(a.view(), kc::VecView<T>(w), v.view());
        ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
        int wrong = 0;
        for (int i = 0; i < sh.n; ++i) {
            const double di = i < mn ? d(i) : 0.0;
            wrong += w[std::size_t(i)] != T(std::fabs(di));
            for (int r = 0; r < sh.m; ++r) {
                const double want = r != i || i >= mn ? 0.0 : di == 0 ? 1.0 : -1.0;
                wrong += a(r, i) != T(want);
            }
            for (int r = 0; r < sh.n; ++r) {
                const double want = r != i ? 0.0 : di > 0 ? -1.0 : 1.0;
                wrong += v(r, i) != T(want);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Blocked orders at the edges of the blocks (128 = four whole blocks, 129 and
// 161 one reflector over), tall and wide, one with two zero columns (zero
// singular values, so reflectors that are the identity inside a block) and
// one with repeated columns: singular values against Eigen's JacobiSVD,
// U diag(w) V^T = A, orthogonal U and V, and each singular vector of a value
// well apart from the others against Eigen's up to its sign. The vectors are
// determined to about n eps smax / gap (Wedin's bound), so that is their
// tolerance.
TEST(MathsSvd, BlockedOrdersAgreeWithEigen) {
    struct Shape {
        int m, n;
        const char* kind;
    };
    const Shape shapes[] = {{128, 128, "random"}, {161, 129, "random"}, {129, 200, "random"},
                            {300, 140, "random"}, {200, 160, "zero columns"}, {180, 150, "repeated columns"}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(::testing::Message() << sh.m << " x " << sh.n << " " << sh.kind);
        std::mt19937_64 gen(static_cast<unsigned>(sh.m * 1000 + sh.n));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        Eigen::MatrixXd e(sh.m, sh.n);
        for (int j = 0; j < sh.n; ++j)
            for (int i = 0; i < sh.m; ++i) e(i, j) = u(gen);
        if (std::string(sh.kind) == "zero columns") e.col(7).setZero(), e.col(140).setZero();
        if (std::string(sh.kind) == "repeated columns")
            for (int j = 100; j < sh.n; ++j) e.col(j) = e.col(j - 100);
        kc::Matrix<double> a(sh.m, sh.n), v(sh.n, sh.n);
        for (int j = 0; j < sh.n; ++j)
            for (int i = 0; i < sh.m; ++i) a(i, j) = e(i, j);
        std::vector<double> w(static_cast<std::size_t>(sh.n), -1.0);
        kc::SVDcmp_dp(a.view(), kc::VecView<double>(w), v.view());
        ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
        const Eigen::JacobiSVD<Eigen::MatrixXd> ref(e, Eigen::ComputeThinU | Eigen::ComputeThinV);
        const Eigen::VectorXd sv = ref.singularValues();
        const double smax = sv(0), eps = std::numeric_limits<double>::epsilon();
        Eigen::Map<const Eigen::MatrixXd> um(a.data(), sh.m, sh.n), vm(v.data(), sh.n, sh.n);
        const Eigen::Map<const Eigen::VectorXd> wm(w.data(), sh.n);

        std::vector<double> got(w);
        std::sort(got.rbegin(), got.rend());
        for (int i = 0; i < sh.n; ++i)
            EXPECT_NEAR(got[std::size_t(i)], i < sv.size() ? sv(i) : 0.0, 1e-13 * smax * sh.n) << i;
        EXPECT_LE((um * wm.asDiagonal() * vm.transpose() - e).cwiseAbs().maxCoeff(), 1e-13 * smax * sh.n);
        EXPECT_LE((vm.transpose() * vm - Eigen::MatrixXd::Identity(sh.n, sh.n)).cwiseAbs().maxCoeff(), 1e-13 * sh.n);
        if (sh.m >= sh.n) {
            EXPECT_LE((um.transpose() * um - Eigen::MatrixXd::Identity(sh.n, sh.n)).cwiseAbs().maxCoeff(), 1e-13 * sh.n);
        }
        // Vectors of the values at least 1e-3 smax from every other value.
        int compared = 0;
        for (int r = 0; r < sv.size(); ++r) {
            double gap = smax;
            for (int q = 0; q < sh.n; ++q)
                if (q != r) gap = std::min(gap, std::fabs(sv(r) - (q < sv.size() ? sv(q) : 0.0)));
            if (gap < 1e-3 * smax) continue;
            int k = 0;
            for (int q = 1; q < sh.n; ++q)
                if (std::fabs(w[std::size_t(q)] - sv(r)) < std::fabs(w[std::size_t(k)] - sv(r))) k = q;
            const double sign = vm.col(k).dot(ref.matrixV().col(r)) < 0 ? -1.0 : 1.0;
            const double tol = 10 * sh.n * eps * smax / gap;
            EXPECT_LE((vm.col(k) - sign * ref.matrixV().col(r)).cwiseAbs().maxCoeff(), tol) << "V column of " << sv(r);
            EXPECT_LE((um.col(k) - sign * ref.matrixU().col(r)).cwiseAbs().maxCoeff(), tol) << "U column of " << sv(r);
            ++compared;
        }
        EXPECT_GE(compared, std::min(sh.m, sh.n) / 4);
    }
}

// The blocked accumulations in single precision: values against Eigen's in
// double, reconstruction and orthogonality to single-precision rounding.
TEST(MathsSvd, BlockedOrdersInSinglePrecision) {
    struct Shape {
        int m, n;
    };
    for (const Shape& sh : {Shape{160, 130}, Shape{130, 160}}) {
        SCOPED_TRACE(::testing::Message() << sh.m << " x " << sh.n);
        std::mt19937_64 gen(static_cast<unsigned>(sh.m * 1000 + sh.n));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        Eigen::MatrixXf e(sh.m, sh.n);
        for (int j = 0; j < sh.n; ++j)
            for (int i = 0; i < sh.m; ++i) e(i, j) = float(u(gen));
        kc::Matrix<float> a(sh.m, sh.n), v(sh.n, sh.n);
        for (int j = 0; j < sh.n; ++j)
            for (int i = 0; i < sh.m; ++i) a(i, j) = e(i, j);
        std::vector<float> w(static_cast<std::size_t>(sh.n), -1.0f);
        kc::SVDcmp_sp(a.view(), kc::VecView<float>(w), v.view());
        ASSERT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
        const Eigen::MatrixXd ed = e.cast<double>();
        const Eigen::VectorXd sv = Eigen::JacobiSVD<Eigen::MatrixXd>(ed).singularValues();
        const double tol = 10 * sh.n * double(std::numeric_limits<float>::epsilon()) * sv(0);
        std::vector<float> got(w);
        std::sort(got.rbegin(), got.rend());
        for (int i = 0; i < sh.n; ++i) EXPECT_NEAR(got[std::size_t(i)], i < sv.size() ? sv(i) : 0.0, tol) << i;
        const Eigen::MatrixXd um = Eigen::Map<const Eigen::MatrixXf>(a.data(), sh.m, sh.n).cast<double>();
        const Eigen::MatrixXd vm = Eigen::Map<const Eigen::MatrixXf>(v.data(), sh.n, sh.n).cast<double>();
        const Eigen::VectorXd wm = Eigen::Map<const Eigen::VectorXf>(w.data(), sh.n).cast<double>();
        EXPECT_LE((um * wm.asDiagonal() * vm.transpose() - ed).cwiseAbs().maxCoeff(), tol);
        EXPECT_LE((vm.transpose() * vm - Eigen::MatrixXd::Identity(sh.n, sh.n)).cwiseAbs().maxCoeff(),
                  10 * sh.n * double(std::numeric_limits<float>::epsilon()));
    }
}
