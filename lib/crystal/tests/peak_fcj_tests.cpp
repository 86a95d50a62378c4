// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/peak_fcj.hpp"

#include "kestrel/crystal/peak_basic.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>  // for std::bit_cast
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::read_fixture;

struct Asym_Result {
    float d_tt0, d_fwhm, d_eta, d_a1, d_a2, P;
};

Asym_Result asym(float tt, float tt0, float eta, float H, float a1, float a2, bool use_asym = true,
                 bool sum_difference = false) {
    Asym_Result r{};
    PseudoVoigt_Asym_Derivs(eta, H, a1, a2, tt, tt0, r.d_tt0, r.d_fwhm, r.d_eta, r.d_a1, r.d_a2, r.P, use_asym,
                            sum_difference);
    return r;
}

float asym_array_at(float tt, float tt0, float eta, float H, float a1, float a2) {
    const float x[1] = {tt};
    float y[1] = {-1.0f};
    PseudoVoigt_Asym_Array(x, y, tt0, eta, H, a1, a2);
    return y[0];
}

// Distance in units in the last place between two floats of one sign.
std::int64_t ulps(float a, float b) {
    return std::abs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) -
                    static_cast<std::int64_t>(std::bit_cast<std::int32_t>(b)));
}

// P_n(x) and P_n'(x) by the three-term recurrence, extended precision.
void legendre(int n, long double x, long double& p, long double& dp) {
    long double p0 = 1.0L, p1 = x;
    for (int j = 2; j <= n; ++j) {
        const long double p2 = ((2 * j - 1) * x * p1 - (j - 1) * p0) / j;
        p0 = p1;
        p1 = p2;
    }
    p = p1;
    dp = n * (x * p1 - p0) / (x * x - 1.0L);
}

// Every node and weight of the 14 orders equals numpy's leggauss rounded to
// float32 (tests/data/peak_gauss_legendre.txt, written by the oracle apart
// from the table's generator), and lies within one float step of the roots
// of P_n found here by Newton's method in long double, with the weights
// 2/((1 - x^2) P_n'(x)^2) (numpy's own weight for n = 1000 at the last node
// is 8e-9 low, one float step below the correctly rounded 7.4133386e-6).
TEST(PeakFcj, GaussLegendreTablesEqualNumpy) {
    Init_Gauss_Legendre_Tables();
    ASSERT_TRUE(GL_Tables_Ready());
    const auto nodes = GL_Nodes();
    const auto weights = GL_Weights();
    EXPECT_EQ(nodes[0], 0.0f);
    EXPECT_EQ(weights[0], 0.0f);
    const auto recs = read_fixture("peak_gauss_legendre.txt", "order");
    ASSERT_EQ(recs.size(), GL_Order_Count.size());
    for (std::size_t j = 0; j < recs.size(); ++j) {
        const int n = static_cast<int>(recs[j].at("order")[0]);
        ASSERT_EQ(n, GL_Order_Count[j]);
        const auto& xn = recs[j].at("nodes");
        const auto& wn = recs[j].at("weights");
        ASSERT_EQ(xn.size(), static_cast<std::size_t>(n / 2));
        double half_sum = 0.0;
        for (int m = 0; m < n / 2; ++m) {
            const std::size_t i = static_cast<std::size_t>(GL_First_Index[j] + 1 + m);
            const std::size_t k = static_cast<std::size_t>(m);
            EXPECT_EQ(ulps(nodes[i], static_cast<float>(xn[k])), 0) << "n " << n << " m " << m;
            EXPECT_EQ(ulps(weights[i], static_cast<float>(wn[k])), 0) << "n " << n << " m " << m;
            half_sum += weights[i];
            // Root n/2 + 1 - (m + 1) counted from the largest.
            long double x = std::cos(3.141592653589793238L * (n / 2 - m - 0.25L) / (n + 0.5L)), p, dp;
            for (int it = 0; it < 50; ++it) {
                legendre(n, x, p, dp);
                x -= p / dp;
                if (std::fabs(p / dp) < 1e-19L) break;
            }
            legendre(n, x, p, dp);
            EXPECT_LE(ulps(nodes[i], static_cast<float>(x)), 1) << "n " << n << " m " << m;
            EXPECT_LE(ulps(weights[i], static_cast<float>(2.0L / ((1.0L - x * x) * dp * dp))), 1)
                << "n " << n << " m " << m;
        }
        // The weights of one half sum to 1.
        EXPECT_NEAR(half_sum, 1.0, 1e-6) << "n " << n;
    }
    // Order 6 (A&S table 25.4): 0.2386192 0.6612094 0.9324695, weights
    // 0.4679139 0.3607616 0.1713245; the last entry of order 1000.
    EXPECT_FLOAT_EQ(nodes[1], 0.2386192f);
    EXPECT_FLOAT_EQ(nodes[3], 0.9324695f);
    EXPECT_FLOAT_EQ(weights[2], 0.3607616f);
    EXPECT_FLOAT_EQ(nodes[1883], 0.9999971f);
    EXPECT_FLOAT_EQ(weights[1883], 7.413338e-6f);
}

// The closed forms of the normalisation against numerical integrals of the
// weight's two parts (angles in radians, b = 2theta0 and a = 2phi below it):
//   int_a^b |cos b| / (sqrt(cos^2 p - cos^2 b) |cos p|) dp = pi/2 - Asym_Angle_Integral(a, b)
//   int_a^b dp / |cos p| = 2 (Asym_Log_Integral(b) - Asym_Log_Integral(a))
// (the second is ln|sec + tan|; p = b - u^2 removes the singularity of the
// first at b; midpoint rule over 20000 steps).
TEST(PeakFcj, NormalisationIntegralsMatchQuadrature) {
    struct Case {
        double a, b;
    };
    for (const Case& c : {Case{0.40, 0.52}, Case{0.05, 0.14}, Case{1.20, 1.35}, Case{0.30, 0.3001}}) {
        const double cb = std::cos(c.b), U = std::sqrt(c.b - c.a);
        const int steps = 20000;
        double singular = 0.0, secant = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double u = (i + 0.5) * U / steps, p = c.b - u * u;
            const double cp = std::cos(p);
            singular += std::fabs(cb) / (std::sqrt(cp * cp - cb * cb) * std::fabs(cp)) * 2.0 * u * (U / steps);
            const double q = c.a + (i + 0.5) * (c.b - c.a) / steps;
            secant += (c.b - c.a) / steps / std::fabs(std::cos(q));
        }
        const float a = static_cast<float>(c.a), b = static_cast<float>(c.b);
        EXPECT_NEAR(1.5707963267948966 - Asym_Angle_Integral(a, b), singular, 2e-4 + 1e-3 * singular)
            << "a " << c.a << " b " << c.b;
        EXPECT_NEAR(2.0 * (Asym_Log_Integral(b) - Asym_Log_Integral(a)), secant, 1e-5 + 1e-4 * secant)
            << "a " << c.a << " b " << c.b;
    }
    // Equal arguments (within 1e-5): pi/2.
    EXPECT_FLOAT_EQ(Asym_Angle_Integral(0.7f, 0.700005f), 1.5707964f);
}

struct Fcj_Case {
    float tt0, eta, H, S, D, range;
    std::vector<std::pair<float, double>> points;
};

std::vector<Fcj_Case> fcj_cases() {
    std::vector<Fcj_Case> out;
    for (const auto& r : read_fixture("peak_fcj.txt", "fcj")) {
        const auto& c = r.at("fcj");
        Fcj_Case f{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                   static_cast<float>(c[3]), static_cast<float>(c[4]), static_cast<float>(c[5]), {}};
        const auto& p = r.at("pt");
        for (std::size_t i = 0; i < p.size(); i += 2) f.points.emplace_back(static_cast<float>(p[i]), p[i + 1]);
        out.push_back(f);
    }
    return out;
}

// The quadrature against scipy.integrate.quad of the same weight
// (tests/data/peak_fcj.txt), in the three ways of passing the parameters:
// S/L, D/L to both routines, and (D+S)/L, (D-S)/L with the pair flag.
// Gauss-Legendre nodes do not absorb the inverse square root of the weight
// at 2theta0: the largest difference is 0.36% of the peak (15 degrees,
// order 40). Above 90 degrees the range lies above 2theta0 and its width
// sets the order as below (at 150 degrees order 6 was off by 2.1%).
TEST(PeakFcj, AsymmetricProfileMatchesQuad) {
    const auto cases = fcj_cases();
    ASSERT_EQ(cases.size(), 7u);
    for (const Fcj_Case& c : cases) {
        double peak = 0.0;
        for (const auto& [tt, v] : c.points) peak = std::max(peak, v);
        for (const auto& [tt, v] : c.points) {
            SCOPED_TRACE(::testing::Message() << "2theta0 " << c.tt0 << " S " << c.S << " D " << c.D << " 2theta "
                                              << tt);
            const double tol = 5e-3 * peak;
            EXPECT_NEAR(asym(tt, c.tt0, c.eta, c.H, c.S, c.D).P, v, tol);
            EXPECT_NEAR(asym(tt, c.tt0, c.eta, c.H, c.D + c.S, c.D - c.S, true, true).P, v, tol);
            EXPECT_NEAR(asym_array_at(tt, c.tt0, c.eta, c.H, c.S, c.D), v, tol);
        }
    }
}

// Central difference in one float argument, step rel times scale.
double central(const std::function<double(float)>& f, float p, float scale, float rel = 1e-3f) {
    const float hi = p + rel * scale, lo = p - rel * scale;
    return (f(hi) - f(lo)) / (static_cast<double>(hi) - lo);
}

// Richardson's extrapolation of central differences over steps rel scale and
// rel scale / 2: error of order step^4, so the steps can be long against
// the float rounding of the argument.
double richardson(const std::function<double(float)>& f, float p, float scale, float rel) {
    return (4.0 * central(f, p, scale, rel / 2) - central(f, p, scale, rel)) / 3.0;
}

// Derivatives against central differences of the routine itself, for every
// fixture case at points across the peak, with the parameters passed as
// S/L, D/L and as the pair (D+S)/L, (D-S)/L. The position derivative is the
// shift of the peak with its weight held (sum of w g dpV/d2theta0), so it
// equals minus the slope in 2theta (2theta + 2theta0 is rounded to float on
// the way to the offset, a step of 1.5e-5 at 240: extrapolated differences
// over 0.1 H and 0.05 H, within 2e-3 of peak / H).
TEST(PeakFcj, DerivativesMatchCentralDifferences) {
    for (const Fcj_Case& c : fcj_cases()) {
        const float lo = std::min(c.tt0, c.tt0 - c.range), hi = std::max(c.tt0, c.tt0 - c.range);
        double peak = 0.0;
        for (const auto& pt : c.points) peak = std::max(peak, pt.second);
        for (const float tt : {lo - c.H, lo + 0.3f * (hi - lo), 0.5f * (lo + hi), hi, hi + 0.5f * c.H, hi + 2 * c.H}) {
            for (const bool pair : {false, true}) {
                const bool equal = std::fabs(c.S - c.D) < 1e-5f;
                if (equal && !pair) continue;  // S = D is a kink for either parameter alone
                const float a1 = pair ? c.D + c.S : c.S, a2 = pair ? c.D - c.S : c.D;
                SCOPED_TRACE(::testing::Message() << "2theta0 " << c.tt0 << " a1 " << a1 << " a2 " << a2 << " pair "
                                                  << pair << " 2theta " << tt);
                const Asym_Result r = asym(tt, c.tt0, c.eta, c.H, a1, a2, true, pair);
                auto P = [&](float t, float eta, float H, float b1, float b2) {
                    return static_cast<double>(asym(t, c.tt0, eta, H, b1, b2, true, pair).P);
                };
                const double slope = peak / c.H;  // the scale of a position or width derivative
                EXPECT_NEAR(r.d_tt0, -richardson([&](float t) { return P(t, c.eta, c.H, a1, a2); }, tt, c.H, 0.1f),
                            2e-3 * slope);
                EXPECT_NEAR(r.d_fwhm, central([&](float t) { return P(tt, c.eta, t, a1, a2); }, c.H, c.H),
                            1e-3 * slope);
                EXPECT_NEAR(r.d_eta, central([&](float t) { return P(tt, t, c.H, a1, a2); }, c.eta, 1.0f),
                            1e-3 * peak);
                const float scale = std::fabs(a1) + std::fabs(a2);
                EXPECT_NEAR(r.d_a1, central([&](float t) { return P(tt, c.eta, c.H, t, a2); }, a1, scale),
                            1e-2 * peak / scale);
                EXPECT_NEAR(r.d_a2, central([&](float t) { return P(tt, c.eta, c.H, a1, t); }, a2, scale),
                            1e-2 * peak / scale);
            }
        }
    }
}

// Without asymmetry both routines return PseudoVoigt_Derivs itself. Both
// parameters 0 with use_asym would divide 0 by 0 in the normalisation (NaN
// value and derivatives) if taken through it; it is the symmetric peak, as
// in the array form.
TEST(PeakFcj, NoAsymmetryIsThePseudoVoigt) {
    struct Case {
        float a1, a2;
        bool use_asym;
    };
    for (const Case& c : {Case{0.02f, 0.03f, false}, Case{0.0f, 0.0f, true}, Case{3e-6f, -4e-6f, true}}) {
        for (const float tt : {19.8f, 19.97f, 20.0f, 20.04f, 20.5f}) {
            SCOPED_TRACE(::testing::Message() << "a1 " << c.a1 << " a2 " << c.a2 << " use " << c.use_asym << " 2theta "
                                              << tt);
            float d0, dH, de, P;
            PseudoVoigt_Derivs(tt, 20.0f, 0.4f, 0.07f, d0, dH, de, P);
            const Asym_Result r = asym(tt, 20.0f, 0.4f, 0.07f, c.a1, c.a2, c.use_asym);
            EXPECT_EQ(r.P, P);
            EXPECT_EQ(r.d_tt0, d0);
            EXPECT_EQ(r.d_fwhm, dH);
            EXPECT_EQ(r.d_eta, de);
            EXPECT_EQ(r.d_a1, 0.0f);
            EXPECT_EQ(r.d_a2, 0.0f);
            if (c.use_asym) EXPECT_EQ(asym_array_at(tt, 20.0f, 0.4f, 0.07f, c.a1, c.a2), P);
        }
    }
}

// The symmetric peak is taken when S/L and D/L themselves, after the
// conversion from the sum-and-difference pair, are both negligible
// (|S/L| + |D/L| < 1e-5), not only the two numbers given: with the pair
// (6e-6, -6e-6), D/L = 0 and the set-up would divide by it. The array form
// takes the same values (its conversion rule holds for these pairs too).
TEST(PeakFcj, NegligibleConvertedParametersGiveThePseudoVoigt) {
    struct Case {
        float a1, a2;
        bool sum_difference;
    };
    // S/L, D/L: (6e-6, 0); (5e-7, 7.5e-6); (-4e-6, 4e-6) as the pair (0, -8e-6)
    // read by asym2 < 1e-6.
    const Case cases[] = {{6e-6f, -6e-6f, true}, {8e-6f, 7e-6f, true}, {0.0f, -8e-6f, false}};
    for (const Case& c : cases) {
        for (const float tt : {19.8f, 19.97f, 20.0f, 20.04f, 20.5f}) {
            SCOPED_TRACE(::testing::Message() << "a1 " << c.a1 << " a2 " << c.a2 << " pair "
                                              << c.sum_difference << " 2theta " << tt);
            float d0, dH, de, P;
            PseudoVoigt_Derivs(tt, 20.0f, 0.4f, 0.07f, d0, dH, de, P);
            const Asym_Result r = asym(tt, 20.0f, 0.4f, 0.07f, c.a1, c.a2, true, c.sum_difference);
            EXPECT_EQ(r.P, P);
            EXPECT_EQ(r.d_tt0, d0);
            EXPECT_EQ(r.d_fwhm, dH);
            EXPECT_EQ(r.d_eta, de);
            EXPECT_EQ(r.d_a1, 0.0f);
            EXPECT_EQ(r.d_a2, 0.0f);
            if (c.sum_difference && c.a2 < 1e-5f)
                EXPECT_EQ(asym_array_at(tt, 20.0f, 0.4f, 0.07f, c.a1, c.a2), P);
        }
    }
}

// As S/L = D/L go to 0 the profile tends to the symmetric one: the range
// 2theta0 - 2phi_min shrinks as (S + D)^2 / 2 cot 2theta0.
TEST(PeakFcj, TendsToSymmetricAsAsymmetryVanishes) {
    double last = 1e30;
    for (const float a : {1e-2f, 3e-3f, 1e-3f, 3e-4f, 1e-4f}) {
        double worst = 0.0;
        for (float tt = 9.7f; tt < 10.3f; tt += 0.01f) {
            float d0, dH, de, P;
            PseudoVoigt_Derivs(tt, 10.0f, 0.5f, 0.05f, d0, dH, de, P);
            worst = std::max(worst, std::fabs(static_cast<double>(asym(tt, 10.0f, 0.5f, 0.05f, a, a).P) - P));
        }
        EXPECT_LT(worst, last) << "S/L = D/L = " << a;
        last = worst;
    }
    // The peak, 0.5 (0.93944 + 0.63662) / 0.05 = 15.76, moves by less than
    // 2e-3 (1.3e-4 of it) at S/L = D/L = 1e-4.
    EXPECT_LT(last, 2e-3);
}

// The set-up cache is keyed on the conversion rule as well: the array form
// reads asym2 = 5e-6 as the pair (|asym2| < 1e-5), PseudoVoigt_Asym_Derivs
// as S/L, D/L (asym2 >= 1e-6); a call of the one must not serve the other.
TEST(PeakFcj, SetUpCacheKeepsTheConversionRule) {
    const float tt0 = 12.0f, a1 = 0.03f, a2 = 5e-6f;
    asym(11.9f, 40.0f, 0.5f, 0.05f, 0.02f, 0.02f);  // another reflection
    const Asym_Result fresh = asym(11.99f, tt0, 0.5f, 0.05f, a1, a2);
    const float from_array = asym_array_at(11.99f, tt0, 0.5f, 0.05f, a1, a2);
    const Asym_Result after = asym(11.99f, tt0, 0.5f, 0.05f, a1, a2);
    EXPECT_EQ(after.P, fresh.P);
    EXPECT_EQ(after.d_a1, fresh.d_a1);
    EXPECT_EQ(after.d_a2, fresh.d_a2);
    // The two readings are different peaks: S/L = 0.03, D/L = 5e-6 puts
    // nearly all of the range in the flat part, of weight 2 min(S, D) F/|cos|
    // (about 0), the pair S/L = D/L = 0.015 all of it in the inner part.
    EXPECT_GT(std::fabs(from_array - fresh.P), 1e-3f * fresh.P);
    EXPECT_EQ(asym_array_at(11.99f, tt0, 0.5f, 0.05f, a1, a2), from_array);
    // asym2 below 1e-6 is the pair form in both.
    const Asym_Result zero = asym(11.99f, tt0, 0.5f, 0.05f, a1, 0.0f, true, false);
    const Asym_Result pair = asym(11.99f, tt0, 0.5f, 0.05f, a1, 0.0f, true, true);
    EXPECT_EQ(zero.P, pair.P);
    EXPECT_EQ(zero.d_a1, pair.d_a1);
    EXPECT_EQ(asym_array_at(11.99f, tt0, 0.5f, 0.05f, a1, 0.0f), pair.P);
}

// The profile keeps unit area: trapezoid rule over 2theta0 +- 400 H, with
// the Lorentzian tails beyond added ((2/pi) (pi/2 - atan(2X/H)) of eta).
TEST(PeakFcj, UnitArea) {
    struct Case {
        float tt0, eta, H, S, D;
    };
    for (const Case& c : {Case{8.0f, 0.0f, 0.05f, 0.02f, 0.03f}, Case{30.0f, 0.5f, 0.08f, 0.01f, 0.02f},
                          Case{150.0f, 0.3f, 0.15f, 0.02f, 0.03f}}) {
        const double X = 400.0 * c.H, step = c.H / 25.0;
        std::vector<float> x, y;
        for (double t = -X; t <= X; t += step) x.push_back(static_cast<float>(c.tt0 + t));
        y.resize(x.size());
        PseudoVoigt_Asym_Array(x, y, c.tt0, c.eta, c.H, c.S, c.D);
        double sum = 0.0;
        for (std::size_t i = 1; i < x.size(); ++i) sum += 0.5 * (y[i] + y[i - 1]) * (static_cast<double>(x[i]) - x[i - 1]);
        sum += c.eta * (2.0 / 3.141592653589793) * (1.5707963267948966 - std::atan(2.0 * X / c.H));
        EXPECT_NEAR(sum, 1.0, 2e-4) << "2theta0 " << c.tt0;
    }
}

// Where the closed forms of the normalisation fail the profile and its
// derivatives stay finite: 2theta0 = 90 (zero range, ln 0 in the log
// integral), and beyond 90 with cos 2theta0 sqrt(1 + (S+D)^2) < -1
// (2phi_min = 180, the range above 2theta0: the peak's weight moves up).
TEST(PeakFcj, DegenerateGeometryStaysFinite) {
    for (const float tt0 : {90.0f, 175.0f}) {
        double first_moment = 0.0, area = 0.0;
        for (float tt = tt0 - 0.5f; tt < tt0 + 0.5f; tt += 0.005f) {
            const Asym_Result r = asym(tt, tt0, 0.5f, 0.1f, 0.1f, 0.2f);
            for (const float v : {r.P, r.d_tt0, r.d_fwhm, r.d_eta, r.d_a1, r.d_a2})
                EXPECT_TRUE(std::isfinite(v)) << "2theta0 " << tt0 << " 2theta " << tt;
            first_moment += r.P * (tt - tt0);
            area += r.P;
        }
        if (tt0 > 90.0f) EXPECT_GT(first_moment / area, 0.02) << "2theta0 " << tt0;
        else EXPECT_NEAR(first_moment / area, 0.0, 1e-3);
    }
}

// The quadrature runs over the set-up's angles in blocks; it must give what
// the plain loop of the Part gives, bit for bit: per angle the pseudo-Voigt
// at (2theta + 2theta0 - 2phi) - 2theta0, its terms added in the order of the
// angles, the sums divided as in the derivative rules. Orders 6 to 1000
// (angle counts that are not a multiple of any block), points inside the
// range, beyond six widths (no Gaussian part) and in the far tail, pure
// Gaussian and pure Lorentzian peaks, both parameter forms.
TEST(PeakFcj, QuadratureEqualsThePlainLoopBitForBit) {
    struct Case {
        float tt0, eta, H, a1, a2;
        bool pair;
    };
    const Case cases[] = {{60.0f, 0.4f, 0.08f, 0.002f, 0.002f, false}, {30.0f, 0.0f, 0.08f, 0.01f, 0.01f, false},
                          {10.0f, 1.0f, 0.08f, 0.01f, 0.012f, false},  {4.0f, 0.3f, 0.05f, 0.03f, 0.04f, false},
                          {20.0f, 0.6f, 0.1f, 0.05f, 0.01f, true},     {150.0f, 0.2f, 0.3f, 0.02f, 0.03f, false}};
    std::set<int> orders;
    for (const Case& c : cases) {
        Asym_Setup_Cache cache;
        const float H = c.H;
        for (const float off : {-1.5f, -0.45f, -0.1f, -0.01f, 0.0f, 0.02f, 0.3f, 0.49f, 0.5f, 2.0f}) {
            const float tt = c.tt0 + off;
            SCOPED_TRACE(::testing::Message() << "2theta0 " << c.tt0 << " eta " << c.eta << " 2theta " << tt);
            Asym_Result r{};
            PseudoVoigt_Asym_Derivs(c.eta, H, c.a1, c.a2, tt, c.tt0, r.d_tt0, r.d_fwhm, r.d_eta, r.d_a1, r.d_a2, r.P,
                                    true, c.pair, cache);
            ASSERT_GT(cache.angle_count, 0);
            orders.insert(cache.order);
            float sV = 0, sT = 0, sG = 0, sE = 0, sS = 0, sD = 0;
            for (int a = 0; a < cache.angle_count; ++a) {
                const std::size_t i = static_cast<std::size_t>(a);
                const Pseudo_Voigt_Value v = pseudo_voigt_at((tt + c.tt0 - cache.two_phi[i]) - c.tt0, c.eta, H);
                sV += cache.wg[i] * v.pv;
                sT += cache.wg[i] * v.d_x0;
                sG += cache.wg[i] * v.d_H;
                sE += cache.wg[i] * v.d_eta;
                sS += cache.w_S[i] * v.pv;
                sD += cache.w_D[i] * v.pv;
            }
            const float sW = cache.sum_weights, P = sV / sW;
            const float dD = sD / sW - P * cache.sum_w_D / sW, dS = sS / sW - P * cache.sum_w_S / sW;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.P), std::bit_cast<std::uint32_t>(P));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.d_tt0), std::bit_cast<std::uint32_t>(sT / sW));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.d_fwhm), std::bit_cast<std::uint32_t>(sG / sW));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.d_eta), std::bit_cast<std::uint32_t>(sE / sW));
            const float d1 = c.pair ? (dS + dD) / 2.0f : dS, d2 = c.pair ? (dD - dS) / 2.0f : dD;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.d_a1), std::bit_cast<std::uint32_t>(d1));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.d_a2), std::bit_cast<std::uint32_t>(d2));
            if (!c.pair) {
                const float x[1] = {tt};
                float y[1] = {0.0f};
                PseudoVoigt_Asym_Array(x, y, c.tt0, c.eta, H, c.a1, c.a2);
                EXPECT_EQ(std::bit_cast<std::uint32_t>(y[0]), std::bit_cast<std::uint32_t>(P));
            }
            // The value alone: on the set-up just used, on a fresh one, and
            // on one left by another reflection (set up again).
            EXPECT_EQ(std::bit_cast<std::uint32_t>(
                          PseudoVoigt_Asym_Value(c.eta, H, c.a1, c.a2, tt, c.tt0, true, c.pair, cache)),
                      std::bit_cast<std::uint32_t>(P));
            Asym_Setup_Cache fresh;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(
                          PseudoVoigt_Asym_Value(c.eta, H, c.a1, c.a2, tt, c.tt0, true, c.pair, fresh)),
                      std::bit_cast<std::uint32_t>(P));
            (void)PseudoVoigt_Asym_Value(c.eta, H, c.a1, c.a2, tt, c.tt0 + 1.0f, true, c.pair, fresh);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(
                          PseudoVoigt_Asym_Value(c.eta, H, c.a1, c.a2, tt, c.tt0, true, c.pair, fresh)),
                      std::bit_cast<std::uint32_t>(P));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(PseudoVoigt_Asym_Value(c.eta, H, c.a1, c.a2, tt, c.tt0, true, c.pair)),
                      std::bit_cast<std::uint32_t>(P));
        }
    }
    EXPECT_EQ(orders, (std::set<int>{6, 20, 80, 150, 200, 1000})) << "the cases cover orders 6 to 1000";
}

// The value alone without asymmetry (or with a negligible one) is the
// symmetric pseudo-Voigt, as the value of the derivative routine is.
TEST(PeakFcj, ValueAloneOfASymmetricPeak) {
    Asym_Setup_Cache cache;
    for (const float tt : {29.5f, 30.0f, 30.04f}) {
        const float sym = pseudo_voigt_at(tt - 30.0f, 0.3f, 0.1f).pv;
        EXPECT_EQ(PseudoVoigt_Asym_Value(0.3f, 0.1f, 0.02f, 0.01f, tt, 30.0f, false, false, cache), sym);
        EXPECT_EQ(PseudoVoigt_Asym_Value(0.3f, 0.1f, 2.0e-6f, 2.0e-6f, tt, 30.0f, true, false, cache), sym);
        EXPECT_EQ(asym(tt, 30.0f, 0.3f, 0.1f, 0.02f, 0.01f, false).P, sym);
    }
}

// The quadrature's exponential is the C library's single-precision exp on
// [-104, 0] (the quadrature's Gaussian terms were formed with it), one
// value at a time and in blocks of every length up to a few vectors. The
// library's copies with and without FMA differ at -0x1.f8cbb2p+5: the
// quadrature takes the copy the library takes.
TEST(PeakFcj, QuadratureExpIsTheLibraryExpOnItsRange) {
    std::vector<float> x;
    for (std::uint64_t b = 0x80000000u; b <= 0xC2D00000u; b += 4099)
        x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    x.push_back(-104.0f);
    x.push_back(0.0f);
    x.push_back(-87.33655f);  // results below the smallest normal float from here
    x.push_back(-100.0f);
    x.push_back(-0x1.f8cbb2p+5f);
    std::vector<float> e(x.size(), -1.0f);
    Quadrature_Exp(x, e);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::uint32_t want = std::bit_cast<std::uint32_t>(std::exp(x[i]));
        if (std::bit_cast<std::uint32_t>(Quadrature_Exp(x[i])) != want || std::bit_cast<std::uint32_t>(e[i]) != want) {
            if (++bad <= 5) ADD_FAILURE() << "exp(" << x[i] << "): " << Quadrature_Exp(x[i]) << ", " << e[i];
        }
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(Quadrature_Exp(0.0f), 1.0f);
    // Blocks of 1 to 70 values, from every start within a vector.
    for (std::size_t start = 0; start < 4; ++start)
        for (std::size_t n = 1; n <= 70; ++n) {
            std::vector<float> in(x.begin() + 1000 + static_cast<std::ptrdiff_t>(start),
                                  x.begin() + 1000 + static_cast<std::ptrdiff_t>(start + n));
            std::vector<float> out(n + 1, -1.0f);
            Quadrature_Exp(in, std::span<float>(out.data(), n));
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], std::exp(in[i])) << "block of " << n;
            EXPECT_EQ(out[n], -1.0f) << "nothing written past the block";
        }
}

// ---- The copies of the quadrature's exponential ----

// The floats of [-104, 0] sampled across the whole range (every 1021st
// bit pattern, with the ends), and every float near the points where the
// copies are delicate: 0, the float where Plain and Fused differ, the start
// of the subnormal results (-87.3365) and the smallest result (-103.97).
std::vector<float> exp_range_sample() {
    std::vector<float> x;
    for (std::uint64_t b = 0x80000000u; b <= 0xC2D00000u; b += 1021)
        x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    for (const float centre : {-0.0f, -0x1.f8cbb2p+5f, -87.33655f, -103.97f}) {
        const auto c = std::bit_cast<std::uint32_t>(centre);
        for (std::uint32_t d = 0; d < 2048; ++d) {
            if (c + d <= 0xC2D00000u) x.push_back(std::bit_cast<float>(c + d));
            if (d > 0 && c >= 0x80000000u + d) x.push_back(std::bit_cast<float>(c - d));
        }
    }
    x.push_back(-104.0f);
    x.push_back(0.0f);
    return x;
}

const char* copy_name(Quadrature_Exp_Copy copy) {
    switch (copy) {
        case Quadrature_Exp_Copy::Plain: return "Plain";
        case Quadrature_Exp_Copy::Fused: return "Fused (FMA)";
        case Quadrature_Exp_Copy::Fused_Avx2: return "Fused_Avx2 (AVX2 and FMA)";
        case Quadrature_Exp_Copy::Fused_Avx512: return "Fused_Avx512 (AVX-512F)";
    }
    return "?";
}

constexpr Quadrature_Exp_Copy All_Exp_Copies[] = {Quadrature_Exp_Copy::Plain, Quadrature_Exp_Copy::Fused,
                                                  Quadrature_Exp_Copy::Fused_Avx2,
                                                  Quadrature_Exp_Copy::Fused_Avx512};

class QuadratureExpCopy : public ::testing::TestWithParam<Quadrature_Exp_Copy> {};

// Each copy the processor runs, whatever the host selects, against exp in
// double precision: within 0.502 units in the last place of the exact
// value's binade (2^-149 for subnormal results), the bound the library
// states; one value at a time and in blocks of every length up to a few
// vectors from every start within a vector, nothing written past them.
TEST_P(QuadratureExpCopy, WithinItsBoundOfExpOnItsRange) {
    const Quadrature_Exp_Copy copy = GetParam();
    if (!Quadrature_Exp_Copy_Runs(copy)) GTEST_SKIP() << copy_name(copy) << ": this processor cannot run it";
    const std::vector<float> x = exp_range_sample();
    std::vector<float> e(x.size(), -1.0f);
    ASSERT_TRUE(Quadrature_Exp_By(copy, x, e));
    std::size_t bad = 0;
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double exact = std::exp(static_cast<double>(x[i]));
        const double ulp = exact < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, std::ilogb(exact) - 23);
        const double err = std::fabs(static_cast<double>(e[i]) - exact) / ulp;
        worst = std::max(worst, err);
        if (!(err <= 0.502) && ++bad <= 5)
            ADD_FAILURE() << copy_name(copy) << ": exp(" << std::hexfloat << x[i] << ") = " << e[i] << ", "
                          << std::defaultfloat << err << " units from " << exact;
    }
    EXPECT_EQ(bad, 0u) << copy_name(copy) << ", the largest error " << worst << " units";
    // Above the half-unit of a correct rounding somewhere: the sample reaches
    // the values where the bound is needed.
    EXPECT_GT(worst, 0.5) << copy_name(copy);
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t n = 1; n <= 70; ++n) {
            const std::span<const float> in(x.data() + 1000 + start, n);
            std::vector<float> out(n + 1, -1.0f), one(1);
            ASSERT_TRUE(Quadrature_Exp_By(copy, in, std::span<float>(out.data(), n)));
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(e[1000 + start + i]))
                    << copy_name(copy) << ", block of " << n << " from " << start;
            EXPECT_EQ(out[n], -1.0f) << copy_name(copy) << ": nothing written past the block";
        }
}

INSTANTIATE_TEST_SUITE_P(PeakFcj, QuadratureExpCopy, ::testing::ValuesIn(All_Exp_Copies),
                         [](const ::testing::TestParamInfo<Quadrature_Exp_Copy>& info) {
                             switch (info.param) {
                                 case Quadrature_Exp_Copy::Plain: return std::string("Plain");
                                 case Quadrature_Exp_Copy::Fused: return std::string("Fused");
                                 case Quadrature_Exp_Copy::Fused_Avx2: return std::string("FusedAvx2");
                                 case Quadrature_Exp_Copy::Fused_Avx512: return std::string("FusedAvx512");
                             }
                             return std::string("Unknown");
                         });

// The copies against each other: the vector copies have the bits of Fused
// everywhere; Plain has them but on -0x1.f8cbb2p+5, where the fused and the
// rounded steps end one unit apart (found by running both over every float
// of [-104, 0]). The copy Quadrature_Exp takes is one the processor runs.
TEST(PeakFcj, QuadratureExpCopiesAgreeBitForBit) {
    EXPECT_TRUE(Quadrature_Exp_Copy_Runs(Quadrature_Exp_Copy_Taken()));
    if (!Quadrature_Exp_Copy_Runs(Quadrature_Exp_Copy::Fused))
        GTEST_SKIP() << "Fused (FMA): this processor cannot run it, so there is no copy to compare with";
    const std::vector<float> x = exp_range_sample();
    std::vector<float> fused(x.size()), other(x.size());
    ASSERT_TRUE(Quadrature_Exp_By(Quadrature_Exp_Copy::Fused, x, fused));
    constexpr float Differs = -0x1.f8cbb2p+5f;
    std::vector<std::string> skipped;
    for (const Quadrature_Exp_Copy copy : All_Exp_Copies) {
        if (copy == Quadrature_Exp_Copy::Fused) continue;
        if (!Quadrature_Exp_By(copy, x, other)) {
            skipped.push_back(copy_name(copy));
            continue;
        }
        std::vector<float> differing;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::bit_cast<std::uint32_t>(other[i]) != std::bit_cast<std::uint32_t>(fused[i])) {
                differing.push_back(x[i]);
                EXPECT_EQ(std::abs(static_cast<long>(std::bit_cast<std::uint32_t>(other[i])) -
                                   static_cast<long>(std::bit_cast<std::uint32_t>(fused[i]))),
                          1L)
                    << copy_name(copy) << " at " << std::hexfloat << x[i];
            }
        const std::vector<float> want =
            copy == Quadrature_Exp_Copy::Plain ? std::vector<float>{Differs} : std::vector<float>{};
        EXPECT_EQ(differing, want) << copy_name(copy) << " against Fused";
    }
    // The sample holds the float where they differ.
    EXPECT_NE(std::find(x.begin(), x.end(), Differs), x.end());
    for (const auto& name : skipped) std::printf("[  SKIPPED ] %s: this processor cannot run it\n", name.c_str());
}

}  // namespace
}  // namespace kestrel::crystal
