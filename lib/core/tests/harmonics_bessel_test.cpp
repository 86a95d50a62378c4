// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/harmonics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;

namespace {

constexpr int int_max = std::numeric_limits<int>::max();
constexpr int int_min = std::numeric_limits<int>::min();

std::ifstream open_data(const char* name) {
    return std::ifstream(std::string(KESTREL_CORE_TEST_DATA) + "/harmonics/" + name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Slater-Bessel integral

TEST(HarmonicsSlater, MatchesQuadratureOverEveryRow) {
    // tools/harmonics_reference.py: scipy.integrate.quad for n = -1..8, l <= n+1.
    std::ifstream in = open_data("slater.txt");
    ASSERT_TRUE(in) << "missing harmonics/slater.txt";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int n, l;
        double zeta, sv, value;
        ASSERT_TRUE(s >> n >> l >> zeta >> sv >> value) << line;
        ++rows;
        const double got = kc::Slater_Bessel_Integral(n, l, float(zeta), float(sv));
        // Rounding zeta and s to single precision moves the integral by about
        // 1e-7 (n + 3) of its bound (n+2)!/zeta^(n+3), the integral without
        // j_l; near a zero of the integral that is all that is left.
        const double bound = std::exp(std::lgamma(n + 3.0) - (n + 3) * std::log(zeta));
        const double tol = 2e-6 * std::fabs(value) + 1e-7 * (n + 3) * bound;
        EXPECT_NEAR(got, value, tol)
            << "n " << n << " l " << l << " zeta " << zeta << " s " << sv;
    }
    EXPECT_EQ(rows, 495);
}

TEST(HarmonicsSlater, ClosedFormsAndOutOfRange) {
    const float zeta = 1.7f, s = 0.9f;
    const double f = double(zeta) * zeta + double(s) * s;
    // n = -1, l = 0: the integral of r exp(-zeta r) sin(s r)/(s r) is 1/f.
    EXPECT_NEAR(kc::Slater_Bessel_Integral(-1, 0, zeta, s), 1 / f, 1e-7 / f);
    EXPECT_EQ(kc::Slater_Bessel_Integral(0, 2, zeta, s), 0.0f);
    EXPECT_EQ(kc::Slater_Bessel_Integral(-2, 0, zeta, s), 0.0f);
    EXPECT_EQ(kc::Slater_Bessel_Integral(3, -1, zeta, s), 0.0f);
    EXPECT_EQ(kc::Slater_Bessel_Integral(int_max, int_min, zeta, s), 0.0f);
    // l = n + 1 = 40: l! (2s/f)^l / f, with 40! far beyond 32-bit integers.
    const double q = 2.0 * 1.0 / 5.0;  // zeta = 2, s = 1, f = 5
    const double want = std::exp(std::lgamma(41.0) + 40 * std::log(q) - std::log(5.0));
    EXPECT_NEAR(kc::Slater_Bessel_Integral(39, 40, 2.0f, 1.0f), want, 1e-6 * want);
    // A huge n ends once the recurrence overflows: the integral is beyond any real.
    EXPECT_FALSE(std::isfinite(kc::Slater_Bessel_Integral(int_max, 0, 1.0f, 1.0f)));
    // Steep decay: the values vanish and the climb stops.
    EXPECT_EQ(kc::Slater_Bessel_Integral(int_max, 0, 1e30f, 1.0f), 0.0f);
    // Divergent (zeta = s = 0): any value, no failure.
    (void)kc::Slater_Bessel_Integral(4, 1, 0.0f, 0.0f);
    (void)kc::Slater_Bessel_Integral(4, 1, std::nanf(""), 1.0f);
}

// ---------------------------------------------------------------------------
// Spherical Bessel functions

TEST(HarmonicsBessel, ClosedFormsOfTheFirstThreeOrders) {
    // j0 = sin x/x, j1 = sin x/x^2 - cos x/x, j2 = (3/x^2 - 1) sin x/x - 3 cos x/x^2;
    // j0' = -j1, j1' = j0 - 2 j1/x, j2' = j1 - 3 j2/x.
    for (double x : {0.3, 1.0, 2.7, 9.5, 55.0, -4.2, 1.0e3, 3.0e9, 1.0e12}) {
        SCOPED_TRACE(x);
        const double s = std::sin(x), c = std::cos(x);
        const double j0 = s / x, j1 = s / (x * x) - c / x;
        const double j2 = (3 / (x * x) - 1) * s / x - 3 * c / (x * x);
        const double d[3] = {-j1, j0 - 2 * j1 / x, j1 - 3 * j2 / x};
        const double j[3] = {j0, j1, j2};
        double sj[3], dj[3];
        int nm = -5;
        kc::Spherical_Bessel_J(2, x, nm, sj, dj);
        EXPECT_EQ(nm, 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(sj[k], j[k], 1e-12 * std::fabs(j[k]) + 1e-15 / (1 + std::fabs(x))) << k;
            EXPECT_NEAR(dj[k], d[k], 1e-12 * std::fabs(d[k]) + 1e-15 / (1 + std::fabs(x))) << k;
        }
    }
}

TEST(HarmonicsBessel, MatchesScipyOverEveryRow) {
    // tools/harmonics_reference.py: scipy.special.spherical_jn, orders 0..kmax
    // per argument. Orders above nm are those fallen below about 1e-200.
    std::ifstream in = open_data("bessel.txt");
    ASSERT_TRUE(in) << "missing harmonics/bessel.txt";
    std::string line;
    std::vector<double> ref_j, ref_d;
    double x = 0;
    int kmax = -1, blocks = 0;
    auto check = [&]() {
        if (kmax < 0) return;
        ASSERT_EQ(static_cast<int>(ref_j.size()), kmax + 1) << "x " << x;
        ++blocks;
        std::vector<double> sj(kmax + 1, 7.0), dj(kmax + 1, 7.0);
        int nm = -1;
        kc::Spherical_Bessel_J(kmax, x, nm, sj, dj);
        ASSERT_LE(nm, kmax);
        for (int k = 0; k <= kmax; ++k) {
            if (k <= nm) {
                EXPECT_NEAR(sj[k], ref_j[k], 1e-10 * std::fabs(ref_j[k]) + 1e-15)
                    << "j_" << k << "(" << x << ")";
                EXPECT_NEAR(dj[k], ref_d[k], 1e-10 * std::fabs(ref_d[k]) + 1e-15)
                    << "j_" << k << "'(" << x << ")";
            } else {
                EXPECT_LT(std::fabs(ref_j[k]), 1e-150) << "j_" << k << "(" << x << ") skipped";
                EXPECT_EQ(sj[k], 7.0) << "j_" << k << "(" << x << ") written beyond nm";
            }
        }
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        if (line[0] == 'x') {
            check();
            std::string tag;
            ASSERT_TRUE(s >> tag >> x >> kmax) << line;
            ref_j.clear();
            ref_d.clear();
            continue;
        }
        int k;
        double j, d;
        ASSERT_TRUE(s >> k >> j >> d) << line;
        ref_j.push_back(j);
        ref_d.push_back(d);
    }
    check();
    EXPECT_EQ(blocks, 11);
}

TEST(HarmonicsBessel, ZeroArgumentAndStartOrders) {
    double sj[6], dj[6];
    int nm = -1;
    kc::Spherical_Bessel_J(5, 0.0, nm, sj, dj);
    EXPECT_EQ(nm, 5);
    const double want_j[6] = {1, 0, 0, 0, 0, 0}, want_d[6] = {0, 1.0 / 3, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(sj[k], want_j[k]) << k;
        EXPECT_EQ(dj[k], want_d[k]) << k;
    }
    // At x = 1 the magnitude falls to 1e-200 at order 105: of 300 orders asked
    // for only 0..105 are computed; 30 orders are all computed.
    EXPECT_EQ(kc::Bessel_Start_Order_Magnitude(1.0, 200), 105);
    std::vector<double> big_j(301, 7.0), big_d(301, 7.0);
    kc::Spherical_Bessel_J(300, 1.0, nm, big_j, big_d);
    EXPECT_EQ(nm, 105);
    EXPECT_EQ(big_j[106], 7.0);
    EXPECT_EQ(big_d[106], 7.0);
    EXPECT_GT(big_j[105], 0.0);
    kc::Spherical_Bessel_J(30, 1.0, nm, big_j, big_d);
    EXPECT_EQ(nm, 30);
    // The start for 15 digits up to order 30 lies beyond 30, 10 orders of margin in.
    EXPECT_GT(kc::Bessel_Start_Order_Precision(1.0, 30, 15), 40);
    EXPECT_EQ(kc::Bessel_Start_Envelope(0, 1.0), -std::numeric_limits<double>::infinity());
    // 0.5 log10(6.28 * 10) - 10 log10(1.36 * 2 / 10) = 0.89896 + 5.65431.
    EXPECT_NEAR(kc::Bessel_Start_Envelope(10, 2.0),
                0.5 * std::log10(62.8) - 10 * std::log10(0.272), 1e-12);
}

TEST(HarmonicsBessel, HostileArgumentsStayBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double x : {nan, inf, -inf, 1e300, -1e300, 1e-300, 0.0}) {
        SCOPED_TRACE(x);
        for (int mp : {200, 15, 0, -5, int_max, int_min}) {
            const int m = kc::Bessel_Start_Order_Magnitude(x, mp);
            EXPECT_LE(std::abs(static_cast<long long>(m)), (1LL << 30) + 20);
            for (int n : {0, 5, int_max, int_min}) {
                const int p = kc::Bessel_Start_Order_Precision(x, n, mp);
                EXPECT_LE(std::abs(static_cast<long long>(p)), (1LL << 30) + 20);
            }
        }
    }
    double sj[4], dj[4];
    int nm = 0;
    kc::Spherical_Bessel_J(3, nan, nm, sj, dj);
    EXPECT_EQ(nm, 3);
    EXPECT_TRUE(std::isnan(sj[0]) && std::isnan(dj[3]));
    kc::Spherical_Bessel_J(3, inf, nm, sj, dj);
    EXPECT_TRUE(std::isnan(sj[2]));
    // Huge arguments: upward recurrence, no start order of order x.
    kc::Spherical_Bessel_J(3, 1e300, nm, sj, dj);
    EXPECT_EQ(nm, 3);
    for (int k = 0; k < 4; ++k) EXPECT_LT(std::fabs(sj[k]), 1e-299) << k;
    // Tiny but non-zero x: j_k(x) ~ x^k/(2k+1)!!.
    kc::Spherical_Bessel_J(3, 1e-20, nm, sj, dj);
    EXPECT_NEAR(sj[0], 1.0, 1e-15);
    EXPECT_NEAR(sj[1], 1e-20 / 3, 1e-35);
    EXPECT_NEAR(sj[2], 1e-40 / 15, 1e-55);
}

TEST(HarmonicsBessel, ArraysShorterThanTheOrderKeepWhatFits) {
    // n = 0 and n = 1 need arrays of one and two elements only.
    double one_j[1], one_d[1];
    int nm = -1;
    kc::Spherical_Bessel_J(0, 2.0, nm, one_j, one_d);
    EXPECT_EQ(nm, 0);
    EXPECT_NEAR(one_j[0], std::sin(2.0) / 2, 1e-15);
    EXPECT_NEAR(one_d[0], (std::cos(2.0) - std::sin(2.0) / 2) / 2, 1e-15);
    kc::Spherical_Bessel_J(-3, 2.0, nm, one_j, one_d);
    EXPECT_EQ(nm, -3);

    kc::Clear_Harmonics_Error();
    std::vector<double> full_j(11), full_d(11);
    kc::Spherical_Bessel_J(10, 3.3, nm, full_j, full_d);
    EXPECT_FALSE(kc::Harmonics_Error_Flag());
    std::vector<double> sj(6), dj(11, 7.0);
    kc::Spherical_Bessel_J(10, 3.3, nm, sj, dj);
    EXPECT_EQ(nm, 5);
    EXPECT_TRUE(kc::Harmonics_Error_Flag());
    EXPECT_EQ(kc::Harmonics_Error_Message(), "Dimension of SJ or DJ exceeded in Spherical_Bessel_J");
    for (int k = 0; k <= 5; ++k) {
        EXPECT_NEAR(sj[k], full_j[k], 1e-14 * std::fabs(full_j[k])) << k;
        EXPECT_NEAR(dj[k], full_d[k], 1e-14 * std::fabs(full_d[k])) << k;
    }
    EXPECT_EQ(dj[6], 7.0);
    // Empty arrays: nothing stored.
    kc::Spherical_Bessel_J(4, 3.3, nm, kc::VecView<double>(), kc::VecView<double>());
    EXPECT_EQ(nm, -1);
    kc::Clear_Harmonics_Error();
}
