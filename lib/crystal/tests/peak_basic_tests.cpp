// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/peak_basic.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kestrel::crystal {
namespace {

using testing::read_fixture;

// erfc against scipy.special.erfc (tests/data/peak_erfc.txt). The fit has a
// fractional error below 1.2e-7; in single precision the rounding of x^2 in
// the exponent adds about 6e-8 x^2.
TEST(PeakBasic, ErfcMatchesScipy) {
    const auto rows = read_fixture("peak_erfc.txt", "x");
    ASSERT_GE(rows.size(), 20u);
    for (const auto& r : rows) {
        const double x = r.at("x")[0], ref = r.at("x")[1], dref = r.at("x")[2];
        EXPECT_LE(std::fabs(Erfc_dp(x) - ref), 1.2e-7 * ref) << "x = " << x;
        EXPECT_NEAR(Erfc_Deriv_dp(x), dref, 1e-12 * std::fabs(dref) + 1e-300) << "x = " << x;
        const float xf = static_cast<float>(x);
        if (ref > 1e-37) {
            EXPECT_LE(std::fabs(Erfc_sp(xf) - ref), (1.2e-7 + 2.4e-7 * (1.0 + x * x)) * ref) << "x = " << x;
            EXPECT_NEAR(Erfc_Deriv_sp(xf), dref, 4e-7 * (1.0 + x * x) * std::fabs(dref)) << "x = " << x;
        }
    }
    // -2/sqrt(pi), the constant of the derivative.
    EXPECT_DOUBLE_EQ(Erfc_Deriv_dp(0.0), -1.128379167096);
}

TEST(PeakBasic, ErfcUnderflowsSmoothly) {
    double last_dp = 2.0;
    float last_sp = 2.0f;
    for (double x = -10.0; x <= 40.0; x += 0.125) {
        const double v = Erfc_dp(x);
        const float w = Erfc_sp(static_cast<float>(x));
        ASSERT_TRUE(std::isfinite(v) && std::isfinite(w)) << x;
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, last_dp) << x;
        EXPECT_LE(w, last_sp) << x;
        last_dp = v;
        last_sp = w;
    }
    EXPECT_EQ(Erfc_dp(40.0), 0.0);
    EXPECT_EQ(Erfc_sp(20.0f), 0.0f);
}

// exp(z) E1(z) against scipy.special.exp1(z) * exp(z) (tests/data/peak_e1.txt):
// both branches of the evaluation, the imaginary axis inside the series
// region (10 < |z| < 20), the negative real axis on either side of |z| = 20.
// The worst cases are the series at z = 9.9 (its terms reach 275 against a
// sum of 4e-6 before scaling: 1.3e-8) and the 120-term continued fraction
// just past |z| = 20 on the negative axis (8.5e-8 at z = -20.5), well inside
// the single precision of the callers.
TEST(PeakBasic, ScaledExponentialIntegralMatchesScipy) {
    const auto rows = read_fixture("peak_e1.txt", "z");
    ASSERT_GE(rows.size(), 30u);
    for (const auto& r : rows) {
        const auto& v = r.at("z");
        const std::complex<double> z(v[0], v[1]), ref(v[2], v[3]);
        const std::complex<double> f = Exp_Integral_E1(z);
        EXPECT_LE(std::abs(f - ref), 1e-7 * std::abs(ref)) << "z = " << z << " got " << f << " want " << ref;
    }
    // e E1(1) = 0.596347362323194 (A&S 5.1; scipy.special.exp1(1)*e).
    EXPECT_NEAR(Exp_Integral_E1({1.0, 0.0}).real(), 0.596347362323194, 1e-12);
    // z = -25 lies beyond the series region: the continued fraction gives the
    // real part and Im = -pi e^-25 = -4.3606e-11 comes from the branch term.
    EXPECT_NEAR(Exp_Integral_E1({-25.0, 0.0}).imag(), -3.141592653589793 * std::exp(-25.0), 1e-20);
    EXPECT_EQ(Exp_Integral_E1({0.0, 0.0}), std::complex<double>(1e300, 0.0));
}

// Central difference of f at p with relative step 1e-3 of scale, in the
// float arguments the routines take.
double central(const std::function<double(float)>& f, float p, float scale) {
    const float hi = p + 1e-3f * scale, lo = p - 1e-3f * scale;
    return (f(hi) - f(lo)) / (static_cast<double>(hi) - lo);
}

struct Shape_Case {
    float x, x0, H, eta;
};

// x offsets from the centre to the far tail, and widths from 0.01 to 2.5.
const Shape_Case shape_cases[] = {
    {10.0f, 10.0f, 0.1f, 0.3f},  {10.03f, 10.0f, 0.1f, 0.3f}, {9.9f, 10.0f, 0.1f, 0.5f},
    {10.2f, 10.0f, 0.1f, 0.9f},  {31.0f, 30.0f, 2.5f, 0.8f},  {27.2f, 30.0f, 2.5f, 0.1f},
    {5.005f, 5.0f, 0.01f, 0.0f}, {4.99f, 5.0f, 0.01f, 1.0f},  {60.0f, 60.3f, 0.25f, 0.6f},
};

TEST(PeakBasic, DerivativesMatchCentralDifferences) {
    for (const Shape_Case& c : shape_cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " x0 " << c.x0 << " H " << c.H << " eta " << c.eta);
        float a, b, d, v;
        auto pv = [&](float x0, float H, float eta) {
            PseudoVoigt_Derivs(c.x, x0, eta, H, a, b, d, v);
            return static_cast<double>(v);
        };
        float dx0, dH, deta, P;
        PseudoVoigt_Derivs(c.x, c.x0, c.eta, c.H, dx0, dH, deta, P);
        const double scale = 1.0 / (c.H * c.H);  // derivatives of a unit-area peak of width H
        EXPECT_NEAR(dx0, central([&](float t) { return pv(t, c.H, c.eta); }, c.x0, c.H), 2e-3 * scale);
        EXPECT_NEAR(dH, central([&](float t) { return pv(c.x0, t, c.eta); }, c.H, c.H), 2e-3 * scale);
        EXPECT_NEAR(deta, central([&](float t) { return pv(c.x0, c.H, t); }, c.eta, 1.0f), 2e-3 / c.H);

        auto g = [&](float x0, float H) {
            Gauss_Derivs(c.x, x0, H, a, b, v);
            return static_cast<double>(v);
        };
        auto l = [&](float x0, float H) {
            Lorentz_Derivs(c.x, x0, H, a, b, v);
            return static_cast<double>(v);
        };
        float gx0, gH, G, lx0, lH, L;
        Gauss_Derivs(c.x, c.x0, c.H, gx0, gH, G);
        Lorentz_Derivs(c.x, c.x0, c.H, lx0, lH, L);
        EXPECT_NEAR(gx0, central([&](float t) { return g(t, c.H); }, c.x0, c.H), 2e-3 * scale);
        EXPECT_NEAR(gH, central([&](float t) { return g(c.x0, t); }, c.H, c.H), 2e-3 * scale);
        EXPECT_NEAR(lx0, central([&](float t) { return l(t, c.H); }, c.x0, c.H), 2e-3 * scale);
        EXPECT_NEAR(lH, central([&](float t) { return l(c.x0, t); }, c.H, c.H), 2e-3 * scale);
        // The mixture and its eta derivative.
        EXPECT_NEAR(P, (1 - c.eta) * G + c.eta * L, 1e-6f * (G + L));
        EXPECT_FLOAT_EQ(deta, L - G);
    }
}

// Trapezoid rule over x = x0 + s sinh(u), dense at the centre and reaching
// 1e5 widths; the Lorentzian tail beyond X, (2/pi)(pi/2 - atan(2X/H)), is
// added for each side.
double area(const std::function<double(float)>& f, float x0, float H, double eta) {
    const double s = H / 4.0, U = std::asinh(1e5 * H / s), du = 2e-3;
    double sum = 0.0;
    for (double u = -U; u <= U + 1e-12; u += du) {
        const double wt = (std::fabs(u) > U - 1e-9) ? 0.5 : 1.0;
        sum += wt * f(static_cast<float>(x0 + s * std::sinh(u))) * s * std::cosh(u) * du;
    }
    const double X = s * std::sinh(U);
    return sum + eta * (2.0 / 3.141592653589793) * (1.5707963267948966 - std::atan(2.0 * X / H));
}

TEST(PeakBasic, ShapesHaveUnitArea) {
    for (const float H : {0.01f, 0.3f, 4.0f}) {
        for (const float eta : {0.0f, 0.35f, 1.0f}) {
            const float x0 = 20.0f;
            float a, b, c, v;
            const double A = area(
                [&](float x) {
                    PseudoVoigt_Derivs(x, x0, eta, H, a, b, c, v);
                    return static_cast<double>(v);
                },
                x0, H, eta);
            EXPECT_NEAR(A, 1.0, 2e-5) << "H " << H << " eta " << eta;
        }
    }
}

TEST(PeakBasic, EdgeValues) {
    float a, b, v;
    // Beyond six FWHM the Gaussian is cut; exactly six is still evaluated:
    // 0.93943727 exp(-(1.6651093*6)^2) = 4.3e-44, a float denormal, not 0.
    Gauss_Derivs(6.0f, 0.0f, 1.0f, a, b, v);
    EXPECT_GT(v, 0.0f);
    Gauss_Derivs(6.0001f, 0.0f, 1.0f, a, b, v);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(v, 0.0f);
    // At the centre: G = 0.93943727/H, dG/dx0 = 0, dG/dH = -G/H.
    Gauss_Derivs(3.0f, 3.0f, 0.5f, a, b, v);
    EXPECT_FLOAT_EQ(v, 0.93943727f / 0.5f);
    EXPECT_EQ(a, 0.0f);
    EXPECT_FLOAT_EQ(b, -v / 0.5f);
    // Lorentzian at the centre: 2/(pi H).
    Lorentz_Derivs(3.0f, 3.0f, 0.5f, a, b, v);
    EXPECT_FLOAT_EQ(v, 0.63661975f / 0.5f);
    // eta = 0 is the Gaussian, eta = 1 the Lorentzian, and beyond six FWHM
    // only eta L remains.
    float p[4], g[3], l[3];
    for (const float x : {0.02f, 0.2f, 0.7f}) {
        Gauss_Derivs(x, 0.0f, 0.1f, g[0], g[1], g[2]);
        Lorentz_Derivs(x, 0.0f, 0.1f, l[0], l[1], l[2]);
        PseudoVoigt_Derivs(x, 0.0f, 0.0f, 0.1f, p[0], p[1], p[2], p[3]);
        EXPECT_FLOAT_EQ(p[3], g[2]);
        EXPECT_FLOAT_EQ(p[0], g[0]);
        PseudoVoigt_Derivs(x, 0.0f, 1.0f, 0.1f, p[0], p[1], p[2], p[3]);
        EXPECT_FLOAT_EQ(p[3], l[2]);
        EXPECT_FLOAT_EQ(p[1], l[1]);
    }
    PseudoVoigt_Derivs(0.7f, 0.0f, 0.4f, 0.1f, p[0], p[1], p[2], p[3]);
    Lorentz_Derivs(0.7f, 0.0f, 0.1f, l[0], l[1], l[2]);
    EXPECT_FLOAT_EQ(p[3], 0.4f * l[2]);
}

}  // namespace
}  // namespace kestrel::crystal
