// SPDX-License-Identifier: GPL-3.0-or-later
// Peak-profile shapes and streaks along a rod.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kestrel::stackfit {
namespace {

using testing::Engine_Test;
using testing::set_one_layer_crystal;
constexpr double Pi = std::numbers::pi;
const double Ln2 = std::log(2.0);

// ---- Independent double-precision shapes, written from their definitions -----------------

double gauss_d(double x, double H) { return 2.0 * std::sqrt(Ln2 / Pi) / H * std::exp(-4.0 * Ln2 * x * x / (H * H)); }
double lorentz_d(double x, double H) { return (2.0 / Pi) / H / (1.0 + 4.0 * x * x / (H * H)); }
double pv_d(double x, double H, double eta) { return (1 - eta) * gauss_d(x, H) + eta * lorentz_d(x, H); }

// Thompson-Cox-Hastings total width and mixing.
void tch_d(double g, double l, double& H, double& eta) {
    const double s = std::pow(g, 5) + 2.69269 * std::pow(g, 4) * l + 2.42843 * std::pow(g, 3) * l * l +
                     4.47163 * g * g * std::pow(l, 3) + 0.07842 * g * std::pow(l, 4) + std::pow(l, 5);
    H = std::pow(std::fabs(s), 0.2);
    const double q = l / H;
    eta = std::max(1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q, 1e-6);
}

using Shape_D = std::function<double(double x, const std::vector<double>& p)>;

const Shape_D B2B_D = [](double x, const std::vector<double>& p) {
    const double a = p[0], b = p[1], N = 0.5 * a * b / (a + b);
    return x < 0 ? N * std::exp(a * x) : N * std::exp(-b * x);
};
const Shape_D Exp_D = [](double x, const std::vector<double>& p) { return x < 0 ? 0.0 : p[0] * std::exp(-p[0] * x); };
const Shape_D Gauss_D = [](double x, const std::vector<double>& p) { return gauss_d(x, p[0]); };
const Shape_D IC_D = [](double x, const std::vector<double>& p) {
    const double a = p[0], b = p[1], R = p[2], d = a - b;
    if (x < 0) return 0.0;
    return 0.5 * a * a * a *
           ((1 - R) * x * x * std::exp(-a * x) +
            (2 * R * b / (d * d * d)) * (std::exp(-b * x) - std::exp(-a * x) * (1 + d * x + 0.5 * d * d * x * x)));
};
const Shape_D Lorentz_D = [](double x, const std::vector<double>& p) { return lorentz_d(x, p[0]); };
const Shape_D PV_D = [](double x, const std::vector<double>& p) { return pv_d(x, p[0], p[1]); };
const Shape_D Split_D = [](double x, const std::vector<double>& p) {
    const double H = x < 0 ? p[0] : p[1], eta = x < 0 ? p[2] : p[3];
    // Half areas of the peak-height-1 shapes: Gaussian H sqrt(pi / ln 2) / 4,
    // Lorentzian pi H / 4.
    const double half = [&](double h, double e) { return h * ((1 - e) * std::sqrt(Pi / Ln2) / 4 + e * Pi / 4); }(p[0], p[2]) +
                        [&](double h, double e) { return h * ((1 - e) * std::sqrt(Pi / Ln2) / 4 + e * Pi / 4); }(p[1], p[3]);
    return ((1 - eta) * std::exp(-4 * Ln2 * x * x / (H * H)) + eta / (1 + 4 * x * x / (H * H))) / half;
};
const Shape_D TCH_D = [](double x, const std::vector<double>& p) {
    double H = 0, eta = 0;
    tch_d(p[0], p[1], H, eta);
    return pv_d(x, H, eta);
};

using Value_Fn = float (*)(float, std::span<const float>);
using Der_Fn = void (*)(float, std::span<const float>, float&, std::span<float>);

struct Profile_Case {
    const char* name;
    Value_Fn value;
    Der_Fn der;
    const Shape_D* reference;
    std::vector<double> par;
    double lo, hi;          // integration range
    double area;            // expected area over [lo, hi]
};

std::vector<float> as_float(const std::vector<double>& p) { return {p.begin(), p.end()}; }

// Expected areas: the shapes' closed-form integrals over the range. Gaussian
// tails beyond 20 H are below 1e-400 and exponential tails are given; the
// Lorentzian over [-X, X] has the area (2/pi) atan(2X/H).
std::vector<Profile_Case> profile_cases() {
    const double X = 50.0;
    const auto lor = [&](double H) { return (2 / Pi) * std::atan(2 * X / H); };
    double Ht = 0, et = 0;
    tch_d(0.8, 0.5, Ht, et);
    const double split_area = [&] {
        // Left: (1-e1) H1 sqrt(pi/ln2)/4 + e1 (H1/2) atan(2X/H1), right alike,
        // divided by the total area of both full halves.
        const double g = std::sqrt(Pi / Ln2) / 4;
        const double H1 = 0.7, H2 = 1.4, e1 = 0.3, e2 = 0.6;
        const double part = (1 - e1) * H1 * g + e1 * 0.5 * H1 * std::atan(2 * X / H1) + (1 - e2) * H2 * g +
                            e2 * 0.5 * H2 * std::atan(2 * X / H2);
        const double whole = H1 * ((1 - e1) * g + e1 * Pi / 4) + H2 * ((1 - e2) * g + e2 * Pi / 4);
        return part / whole;
    }();
    return {
        {"B2B", Profile_B2B_Exponential, Profile_B2B_Exponential_Der, &B2B_D, {2.0, 3.0}, -X, X, 0.5},
        {"Exponential", Profile_Exponential, Profile_Exponential_Der, &Exp_D, {1.5}, -X, X, 1.0},
        {"Gaussian", Profile_Gaussian, Profile_Gaussian_Der, &Gauss_D, {1.3}, -X, X, 1.0},
        {"Ikeda_Carpenter", Profile_Ikeda_Carpenter, Profile_Ikeda_Carpenter_Der, &IC_D, {2.0, 0.5, 0.3}, -X, 2 * X,
         1.0},
        {"Lorentzian", Profile_Lorentzian, Profile_Lorentzian_Der, &Lorentz_D, {0.9}, -X, X, lor(0.9)},
        {"Pseudo_Voigt", Profile_Pseudo_Voigt, Profile_Pseudo_Voigt_Der, &PV_D, {1.1, 0.4}, -X, X,
         0.6 + 0.4 * lor(1.1)},
        {"Split_Pseudo_Voigt", Profile_Split_Pseudo_Voigt, Profile_Split_Pseudo_Voigt_Der, &Split_D,
         {0.7, 1.4, 0.3, 0.6}, -X, X, split_area},
        {"TCH_Pseudo_Voigt", Profile_TCH_Pseudo_Voigt, Profile_TCH_Pseudo_Voigt_Der, &TCH_D, {0.8, 0.5}, -X, X,
         (1 - et) + et * lor(Ht)},
    };
}

// Composite Simpson's rule of the single-precision member, split at 0 where
// the one-sided shapes have their kink or step.
double simpson(Value_Fn f, std::span<const float> par, double lo, double hi) {
    // The left piece ends just below 0, where a one-sided shape jumps.
    auto piece = [&](double a, double b, float fb) {
        const int n = 400000;
        const double h = (b - a) / n;
        double s = f(static_cast<float>(a), par) + f(fb, par);
        for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(static_cast<float>(a + i * h), par);
        return s * h / 3.0;
    };
    return piece(lo, 0.0, -1e-30f) + piece(0.0, hi, static_cast<float>(hi));
}

TEST(Profile_Functions, AreasMatchTheClosedFormIntegrals) {
    for (const Profile_Case& c : profile_cases()) {
        const std::vector<float> p = as_float(c.par);
        EXPECT_NEAR(simpson(c.value, p, c.lo, c.hi), c.area, 2e-5) << c.name;
    }
    // scipy's quad over the same ranges (tools/apps/stackfit_profile_reference.py):
    // the closed forms above, and the members' numeric integrals, agree.
    std::ifstream in(STACKFIT_TEST_DATA "/profile_reference.txt");
    ASSERT_TRUE(in.good());
    const std::vector<Profile_Case> cases = profile_cases();
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.rfind("area ", 0) != 0) continue;
        std::istringstream ls(line.substr(5));
        std::string name;
        double lo = 0, hi = 0;
        ls >> name >> lo >> hi;
        std::vector<double> values;
        for (double v = 0; ls >> v;) values.push_back(v);
        ASSERT_FALSE(values.empty()) << line;
        const double quad_area = values.back();
        values.pop_back();
        ++rows;
        if (name == "Hat") {
            const std::vector<float> p = as_float(values);
            EXPECT_NEAR(simpson(Profile_Hat, p, lo, hi), quad_area, 1e-4);
            continue;
        }
        bool found = false;
        for (const Profile_Case& c : cases) {
            if (name != c.name) continue;
            found = true;
            EXPECT_EQ(values, c.par) << name;
            EXPECT_EQ(lo, c.lo) << name;
            EXPECT_EQ(hi, c.hi) << name;
            EXPECT_NEAR(c.area, quad_area, 1e-9) << name;
            EXPECT_NEAR(simpson(c.value, as_float(c.par), lo, hi), quad_area, 2e-5) << name;
        }
        EXPECT_TRUE(found) << name;
    }
    EXPECT_EQ(rows, 9);
    // The hat's area is its width times its height, both ends included.
    const std::array<float, 1> hat{0.8f};
    EXPECT_FLOAT_EQ(Profile_Hat(0.4f, hat), 1.25f);
    EXPECT_FLOAT_EQ(Profile_Hat(-0.4f, hat), 1.25f);
    EXPECT_EQ(Profile_Hat(0.4001f, hat), 0.0f);
    EXPECT_NEAR(simpson(Profile_Hat, hat, -1.0, 1.0), 1.0, 1e-4);
}

TEST(Profile_Functions, HalfHeightAtHalfTheWidth) {
    // exp(-4 ln 2 / 4) = 1/2 and 1 / (1 + 1) = 1/2 at x = H/2.
    const float H = 1.7f;
    for (float eta : {0.0f, 0.35f, 1.0f}) {
        const std::array<float, 2> p{H, eta};
        const float peak = Profile_Pseudo_Voigt(0, p);
        EXPECT_NEAR(Profile_Pseudo_Voigt(H / 2, p), peak / 2, 1e-6f * peak) << eta;
        EXPECT_NEAR(Profile_Pseudo_Voigt(-H / 2, p), peak / 2, 1e-6f * peak) << eta;
    }
    const std::array<float, 1> h1{H};
    EXPECT_NEAR(Profile_Gaussian(H / 2, h1), Profile_Gaussian(0, h1) / 2, 1e-6);
    EXPECT_NEAR(Profile_Lorentzian(-H / 2, h1), Profile_Lorentzian(0, h1) / 2, 1e-6);
    // Each side of the split profile at its own half width.
    const std::array<float, 4> s{0.7f, 1.4f, 0.3f, 0.6f};
    const float top = Profile_Split_Pseudo_Voigt(0, s);
    EXPECT_NEAR(Profile_Split_Pseudo_Voigt(-0.35f, s), top / 2, 1e-6f * top);
    EXPECT_NEAR(Profile_Split_Pseudo_Voigt(0.7f, s), top / 2, 1e-6f * top);
    // TCH: the total width from the double-precision formula.
    double Ht = 0, et = 0;
    tch_d(0.8, 0.5, Ht, et);
    const std::array<float, 2> t{0.8f, 0.5f};
    const float ttop = Profile_TCH_Pseudo_Voigt(0, t);
    EXPECT_NEAR(Profile_TCH_Pseudo_Voigt(static_cast<float>(Ht / 2), t), ttop / 2, 2e-6f * ttop);
}

TEST(Profile_Functions, PeakValuesAndLimits) {
    // 2 sqrt(ln 2 / pi) / H and (2 / pi) / H.
    const float H = 0.5f;
    EXPECT_NEAR(Profile_Pseudo_Voigt(0, std::array<float, 2>{H, 0.0f}), 2 * std::sqrt(Ln2 / Pi) / H, 1e-6);
    EXPECT_NEAR(Profile_Pseudo_Voigt(0, std::array<float, 2>{H, 1.0f}), 2 / Pi / H, 1e-6);
    // TCH with Hl = 0 is the Gaussian (eta 1e-6), with Hg = 0 the Lorentzian.
    for (float x : {0.0f, 0.2f, -0.7f}) {
        EXPECT_NEAR(Profile_TCH_Pseudo_Voigt(x, std::array<float, 2>{0.6f, 0.0f}), pv_d(x, 0.6, 1e-6), 1e-6) << x;
        EXPECT_NEAR(Profile_TCH_Pseudo_Voigt(x, std::array<float, 2>{0.0f, 0.6f}), lorentz_d(x, 0.6), 1e-5) << x;
    }
}

TEST(Profile_Functions, DerivativesEqualCentralDifferences) {
    // Central differences of the double-precision shapes, step 1e-6 times
    // the scale, against the members' analytic single-precision derivatives.
    const std::vector<double> xs{-1.3, -0.4, -0.05, 0.07, 0.3, 0.9, 2.2};
    for (const Profile_Case& c : profile_cases()) {
        const std::vector<float> p = as_float(c.par);
        for (double x : xs) {
            const float xf = static_cast<float>(x);
            float value = -1;
            std::vector<float> d(1 + p.size(), -7.0f);
            c.der(xf, p, value, d);
            EXPECT_EQ(value, c.value(xf, p)) << c.name << " x=" << x;
            // The reference at the float arguments the member saw.
            const double xd = xf;
            std::vector<double> pd(p.begin(), p.end());
            const double ref = (*c.reference)(xd, pd);
            EXPECT_NEAR(value, ref, 2e-6 * std::max(1.0, std::fabs(ref))) << c.name << " x=" << x;
            const double scale = 1e-6;
            const double dx = ((*c.reference)(xd + scale, pd) - (*c.reference)(xd - scale, pd)) / (2 * scale);
            EXPECT_NEAR(d[0], dx, 1e-4 * std::max(1.0, std::fabs(dx))) << c.name << " d/dx x=" << x;
            for (std::size_t i = 0; i < pd.size(); ++i) {
                std::vector<double> up = pd, dn = pd;
                const double hstep = scale * std::max(1.0, std::fabs(pd[i]));
                up[i] += hstep;
                dn[i] -= hstep;
                const double cd = ((*c.reference)(xd, up) - (*c.reference)(xd, dn)) / (2 * hstep);
                EXPECT_NEAR(d[i + 1], cd, 1e-4 * std::max(1.0, std::fabs(cd))) << c.name << " d/dpar" << i << " x=" << x;
            }
        }
    }
    // The hat: no x dependence, -1/H^2 inside and 0 outside.
    std::array<float, 2> d{};
    float v = 0;
    Profile_Hat_Der(0.1f, std::array<float, 1>{0.5f}, v, d);
    EXPECT_FLOAT_EQ(v, 2.0f);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_FLOAT_EQ(d[1], -4.0f);
    Profile_Hat_Der(0.3f, std::array<float, 1>{0.5f}, v, d);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(d[1], 0.0f);
}

TEST(Profile_Functions, OneSidedShapesAndAbsentDerivatives) {
    for (Der_Fn f : {Profile_Exponential_Der, Profile_Ikeda_Carpenter_Der}) {
        std::array<float, 4> d{9, 9, 9, 9};
        float v = 9;
        const std::array<float, 3> p{2.0f, 0.5f, 0.3f};
        f(-0.25f, p, v, d);
        EXPECT_EQ(v, 0.0f);
        // Exponential: d/dx, d/dalpha; Ikeda-Carpenter: d/dx and three more.
        const std::size_t written = f == Profile_Exponential_Der ? 2 : 4;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d[i], i < written ? 0.0f : 9.0f) << i;
    }
    // Without dpar the value alone.
    float v = 0;
    Profile_Pseudo_Voigt_Der(0.2f, std::array<float, 2>{1.0f, 0.5f}, v);
    EXPECT_EQ(v, Profile_Pseudo_Voigt(0.2f, std::array<float, 2>{1.0f, 0.5f}));
}

// ---- Streaks ----------------------------------------------------------------------------------

// The one-layer crystal's rod (0, 0): I(l) = |f|^2 (1 - r^2) / |1 - r e^(2 pi i l)|^2
// with r = 0.999, whose antiderivative is |f|^2 atan(1999 tan(pi l)) / pi
// (1999 = (1 + r) / (1 - r)), taken on the branch continuous across the
// half-integers.
double rod_antiderivative(double l) {
    const double n = std::round(l);
    return std::atan(1999.0 * std::tan(Pi * (l - n))) / Pi + n;
}

class Streak_Test : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        set_one_layer_crystal(1.5);
        Stack_Model& m = model();
        m.h_streak = 0, m.k_streak = 0, m.l0_streak = 0, m.l1_streak = 2, m.dl_streak = 0.01;
        m.adapt_quad = 1;
        m.broad_u = 0, m.broad_v = 0, m.broad_w = 4.0;  // Gaussian width 2 degrees
        m.broad_x = 0, m.broad_Dg = 1e6f, m.broad_Dl = 1e6f;
    }
    // 2-theta in degrees of (0, 0, l): sin(theta) = lambda l / (2 c).
    static double two_theta(double l) { return 2.0 * std::asin(1.5 * l / (2.0 * 2.04)) * 180.0 / Pi; }
};

TEST_F(Streak_Test, IntervalsFollowTheClosedForm) {
    Stack_Model& m = model();
    m.spectrum_points = 7;  // a count from elsewhere is replaced by the scan's
    bool ok = false;
    Streak_Driver("in", "out", ok);
    ASSERT_TRUE(ok) << console_text();
    ASSERT_EQ(m.spectrum_points, 201);
    for (int p = 1; p <= 201; ++p) {
        const double l = (p - 1) * 0.01;
        const double exact = 2.25 * (rod_antiderivative(l + 0.01) - rod_antiderivative(l));
        EXPECT_NEAR(m.spectrum[p - 1], exact, 5e-4 * exact + 1e-12) << p;
        EXPECT_NEAR(m.streak_two_theta[p - 1], two_theta(l + 0.005), 2e-4) << p;
    }
    // The whole scan [0, 2.01]: two whole units and a little more.
    double sum = 0;
    for (int p = 0; p < 201; ++p) sum += m.spectrum[p];
    EXPECT_NEAR(sum, 2.25 * rod_antiderivative(2.01), 1e-3);
    // A blank line, then progress every nint(2 / 0.2) = 10 intervals at
    // l = (p - 1) dl.
    ASSERT_EQ(console.size(), 21u) << console_text();
    EXPECT_EQ(console[0], " ");
    EXPECT_EQ(console[1], "  => Reached l =    0.09000");
    EXPECT_EQ(console[20], "  => Reached l =    1.99000");
}

TEST_F(Streak_Test, BroadeningPreservesTheArea) {
    Stack_Model& m = model();
    bool ok = false;
    Streak_Driver("in", "out", ok);
    ASSERT_TRUE(ok);
    const int n = m.spectrum_points;
    // Each source spreads a Gaussian of FWHM sqrt(w + KG / cos^2) (the
    // Lorentzian share is below 1e-4) over 2-theta. Between the angles of
    // l = 0.5 and l = 1.5, far from the peaks at the ends, the broadened curve
    // (trapezoids over the uneven angles) must hold each source's share of
    // its Gaussian inside that window.
    const double KG = 4 * Ln2 * 1.5 * 1.5 * std::pow(180 / Pi, 2) / (Pi * 1e12);
    const int ja = 50, jb = 150;  // midpoints of [0.50, 0.51] and [1.50, 1.51]
    const double t_lo = m.streak_two_theta[ja], t_hi = m.streak_two_theta[jb];
    double expected = 0, raw_inside = 0;
    for (int i = 0; i < n; ++i) {
        const double c = std::cos(m.streak_two_theta[i] * Pi / 360);
        const double sigma = std::sqrt(4.0 + KG / (c * c)) / (2 * std::sqrt(2 * Ln2));
        const double a = m.streak_two_theta[i];
        expected += m.spectrum[i] * 0.5 *
                    (std::erf((t_hi - a) / (std::sqrt(2.0) * sigma)) - std::erf((t_lo - a) / (std::sqrt(2.0) * sigma)));
        if (i >= ja && i <= jb) raw_inside += m.spectrum[i];
    }
    double area = 0;
    for (int j = ja + 1; j <= jb; ++j)
        area += 0.5 * (m.broadened_spectrum[j] + m.broadened_spectrum[j - 1]) *
                (m.streak_two_theta[j] - m.streak_two_theta[j - 1]);
    EXPECT_NEAR(area, expected, 1e-3 * expected) << "raw " << raw_inside;
    // The window holds the whole peak at l = 1: the share is most of the
    // raw intensity inside it.
    EXPECT_GT(expected, 0.9 * raw_inside);
}

TEST_F(Streak_Test, TwoWavelengthsScaleByThePatternStep) {
    Stack_Model& m = model();
    bool ok = false;
    Streak_Driver("in", "out", ok);
    const std::vector<double> single(m.broadened_spectrum.begin(), m.broadened_spectrum.begin() + 201);
    // The second wavelength equal to the first: no shift, so every profile
    // value counts Delta (1 + ratio) times, Delta = 2 d_theta in degrees.
    m.lambda2 = m.lambda;
    m.ratio = 0.5;
    m.d_theta = 0.01 * Pi / 180;
    console.clear();
    Streak_Driver("in", "out", ok);
    ASSERT_TRUE(ok);
    for (int j = 0; j < 201; ++j) EXPECT_NEAR(m.broadened_spectrum[j], single[j] * 0.02 * 1.5, 1e-6 * single[j] * 0.03) << j;
}

TEST_F(Streak_Test, XraysCarryThePolarisationOfTheMidpoint) {
    Stack_Model& m = model();
    m.l1_streak = 1;
    bool ok = false;
    Calc_Streak(AGLQ16, ok);
    ASSERT_TRUE(ok);
    const std::vector<double> neutron(m.spectrum.begin(), m.spectrum.begin() + 101);
    // The same constant form factor 1.5 for X-rays (the last coefficient).
    m.radiation_kind = Radiation_Xray;
    m.xray_sf_coeffs[0] = {0, 0, 0, 0, 0, 0, 0, 0, 1.5};
    Calc_Streak(AGLQ16, ok);
    ASSERT_TRUE(ok) << console_text();
    for (int p = 1; p <= 101; ++p) {
        const double c = std::cos(two_theta((p - 1) * 0.01 + 0.005) * Pi / 180);
        EXPECT_NEAR(m.spectrum[p - 1], neutron[p - 1] * 0.5 * (1 + c * c), 1e-9 * neutron[p - 1]) << p;
    }
}

// An integrator that records the intervals asked for and fails from l = 0.5 on.
std::vector<std::array<double, 2>> asked;
double failing_integrator(int, int, double l0, double l1, bool& ok) {
    asked.push_back({l0, l1});
    ok = l0 < 0.5 - 1e-9;
    return ok ? 1.0 : 0.0;
}

TEST_F(Streak_Test, FailureStopsTheScanAndOnlyItsIntervalsAreBroadened) {
    Stack_Model& m = model();
    for (int p = 0; p < 201; ++p) m.spectrum[p] = 99.0, m.streak_two_theta[p] = 50.0f;  // an earlier scan
    asked.clear();
    bool ok = true;
    Calc_Streak(failing_integrator, ok);
    EXPECT_FALSE(ok);
    // Intervals [0, 0.01], ..., [0.49, 0.50] succeed; [0.50, 0.51] fails.
    ASSERT_EQ(asked.size(), 51u);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_NEAR(asked[i][0], 0.01 * static_cast<double>(i), 1e-12);
        EXPECT_NEAR(asked[i][1] - asked[i][0], 0.01, 1e-12);
    }
    EXPECT_EQ(m.spectrum_points, 50);
    EXPECT_EQ(console.back(), "  => ERROR encountered in streak integration at l =    0.50000");
    EXPECT_EQ(m.spectrum[50], 99.0);  // later points are not written
    Broaden_Streak(m.streak_two_theta, m.broadened_spectrum, m.broad_u, m.broad_v, m.broad_w, m.broad_x,
                   m.broad_Dg, m.broad_Dl);
    // Fifty unit intensities: the stale 99s at 50 degrees never enter, and
    // nothing is written past the scan.
    EXPECT_EQ(m.broadened_spectrum[50], 0.0);
    double peak = 0;
    for (int j = 0; j < 50; ++j) peak = std::max(peak, m.broadened_spectrum[j]);
    EXPECT_LT(peak, 50.0 * 2 * std::sqrt(Ln2 / Pi) / 2.0 + 1e-9);  // at most 50 peaks of width 2 degrees
    EXPECT_GT(peak, 0.0);
}

TEST_F(Streak_Test, ComplexWidthLeavesThePointsUnbroadenedWithAWarning) {
    Stack_Model& m = model();
    // w = -100 deg^2: the Gaussian width's square is negative at every angle.
    m.broad_w = -100;
    m.broadened_spectrum[3] = 5;
    bool ok = false;
    Streak_Driver("in", "out", ok);
    EXPECT_TRUE(ok);  // the integration itself succeeded
    for (int j = 0; j < 201; ++j) ASSERT_EQ(m.broadened_spectrum[j], 0.0) << j;
    EXPECT_EQ(console.back(),
              " => WARNING: the profile width is not a real positive number at 201 streak points; they are not "
              "broadened.");
}

struct Message_Case {
    const char* name;
    int h, k, l0, l1;
    double dl;
    int radiation;
    bool ok;
    int points;
    std::vector<std::string> first_lines;
};

TEST_F(Streak_Test, MessagesAndCorrectedSteps) {
    const std::vector<Message_Case> cases = {
        {"equal ends", 0, 0, 1, 1, 0.01, Radiation_Neutron, false, 0,
         {" => Illegal input: l0 equals l1", "  => ERROR encountered in streak integration at l =    1.00000"}},
        // (2 - 0) / 500 = 0.004: 501 intervals.
        {"zero step", 0, 0, 0, 2, 0.0, Radiation_Neutron, true, 501,
         {" => Illegal zero value of dl entered", "  => A value of    0.00400 is assumed"}},
        // Progress every nint(2 / 0.2) = 10 intervals, at l = 9 dl first.
        {"negative step", 0, 0, 0, 2, -0.01, Radiation_Neutron, true, 201,
         {" => l1 is greater than l0. +ve dl assumed", "  => Reached l =    0.09000"}},
        // A descending scan asks for an interval whose upper end is below
        // its lower end, which the integrator refuses.
        {"descending", 0, 0, 2, 0, 0.01, Radiation_Neutron, false, 0,
         {" => l0 is greater than l1. -ve dl assumed", " GLQ16: Illegal integration interval!"}},
        {"electron origin", 0, 0, -1, 1, 0.01, Radiation_Electron, true, 201,
         {" => Cannot scan the origin with electron radiation", " => Origin will be skipped."}},
        // Q(3) = 9 / 2.04^2 = 2.163 > 4 / 1.5^2 = 1.778.
        {"beyond 180 degrees", 0, 0, 0, 3, 0.01, Radiation_Neutron, true, 301,
         {"   0  0   3.00000 exceeds 180 degree scattering angle!"}},
        // (1 - 0) / 1e-6 + 1 = 1000001 intervals, beyond the 200001 points.
        {"too many points", 1, 0, 0, 1, 1e-6, Radiation_Neutron, false, 0,
         {" => ERROR: the streak needs more than 200001 points. Increase dl."}},
    };
    Stack_Model& m = model();
    for (const Message_Case& c : cases) {
        console.clear();
        m.h_streak = c.h, m.k_streak = c.k, m.l0_streak = c.l0, m.l1_streak = c.l1, m.dl_streak = c.dl;
        m.radiation_kind = c.radiation;
        m.adapt_quad = 0;
        m.spectrum_points = 99;
        bool ok = !c.ok;
        Calc_Streak(GLQ16, ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(m.spectrum_points, c.points) << c.name;
        ASSERT_GE(console.size(), c.first_lines.size()) << c.name << "\n" << console_text();
        for (std::size_t i = 0; i < c.first_lines.size(); ++i) EXPECT_EQ(console[i], c.first_lines[i]) << c.name;
    }
}

TEST_F(Streak_Test, BeyondTheLimitingSphereStaysFinite) {
    Stack_Model& m = model();
    m.l1_streak = 3;
    bool ok = false;
    Streak_Driver("in", "out", ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(m.spectrum_points, 301);
    // l = 2.72 is the limit (sin theta = 1.5 l / 4.08): beyond it 180 degrees.
    EXPECT_FLOAT_EQ(m.streak_two_theta[300], 180.0f);
    for (int j = 0; j < 301; ++j) ASSERT_TRUE(std::isfinite(m.broadened_spectrum[j])) << j;
}

TEST_F(Streak_Test, TooManyPointsBroadensNothing) {
    Stack_Model& m = model();
    m.dl_streak = 2.0 / 200001.0;  // (2 - 0) / dl + 1 = 200002 intervals
    m.broadened_spectrum[0] = 42;
    bool ok = true;
    Streak_Driver("in", "out", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m.spectrum_points, 0);
    EXPECT_EQ(m.broadened_spectrum[0], 42);
    EXPECT_EQ(console.back(), " => ERROR: the streak needs more than 200001 points. Increase dl.");
}

}  // namespace
}  // namespace kestrel::stackfit
