// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/peak_tof.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrel::crystal {
namespace {

using testing::read_fixture;

constexpr double pi = 3.141592653589793;

// Sets the Lorentzian flag for one scope and restores false after it.
struct Lorentz_Flag {
    explicit Lorentz_Flag(bool on) { Set_Tof_Lorentz_Component(on); }
    ~Lorentz_Flag() { Set_Tof_Lorentz_Component(false); }
};

float b2b(float dt, float a, float b, float H, float eta, Tof_Derivatives* d = nullptr) {
    float v = 0.0f;
    Tof_Profile(dt, a, b, H, eta, v, d);
    return v;
}

struct Ic_Params {
    float alpha, beta, H, kappa, d, p;
};

float ic(float dt, const Ic_Params& q, float eta, Tof_Derivatives* d = nullptr) {
    float v = 0.0f;
    Tof_Profile_Full(dt, q.d, q.alpha, q.beta, q.H, eta, q.kappa, q.p, v, d);
    return v;
}

// The closed forms against numerical convolutions by scipy.integrate.quad
// (tests/data/peak_tof_b2b.txt, peak_tof_ic.txt): back-to-back exponentials with a Gaussian of
// variance H^2/(8 ln 2) and with a Lorentzian of FWHM H; the last b2b case
// has alpha sigma = 85, where erfc(y) underflows while exp(e) erfc(y) is
// finite (the asymptotic branch). The erfc fit (1.2e-7) and single
// precision bound the agreement.
TEST(PeakTof, BackToBackMatchesNumericalConvolution) {
    const auto recs = read_fixture("peak_tof_b2b.txt", "b2b");
    int cases = 0;
    for (const auto& r : recs) {
        ++cases;
        const auto& c = r.at("b2b");
        const float a = static_cast<float>(c[0]), b = static_cast<float>(c[1]), H = static_cast<float>(c[2]);
        const auto& pts = r.at("pt");
        double peak = 0.0;
        for (std::size_t i = 0; i < pts.size(); i += 3) peak = std::max(peak, pts[i + 1]);
        for (std::size_t i = 0; i < pts.size(); i += 3) {
            const float dt = static_cast<float>(pts[i]);
            SCOPED_TRACE(::testing::Message() << "alpha " << a << " beta " << b << " H " << H << " dt " << dt);
            const double g = pts[i + 1], l = pts[i + 2];
            EXPECT_NEAR(b2b(dt, a, b, H, 0.7f), g, 1e-6 * g + 1e-9 * peak);  // flag off: eta ignored
            float v = 0.0f;
            Tof_BackToBack_Gauss(dt, a, b, H * H * static_cast<float>(Tof_Sigma2_Per_Fwhm2), v);
            EXPECT_NEAR(v, g, 1e-6 * g + 1e-9 * peak);
            Lorentz_Flag on(true);
            EXPECT_NEAR(b2b(dt, a, b, H, 1.0f), l, 1e-6 * l + 1e-9 * peak);
            EXPECT_NEAR(b2b(dt, a, b, H, 0.25f), 0.75 * g + 0.25 * l, 1e-6 * (g + l) + 1e-9 * peak);
        }
    }
    EXPECT_EQ(cases, 4);
}

// Ikeda-Carpenter: the four exponentials of the moderator function
// convoluted by quad with the Gaussian and the Lorentzian; the exact
// Ikeda-Carpenter function (its (alpha t)^2 term, of which the four
// exponentials are a second difference with k = 0.05) within O(k^2).
TEST(PeakTof, IkedaCarpenterMatchesNumericalConvolution) {
    const auto recs = read_fixture("peak_tof_ic.txt", "ic");
    int cases = 0;
    for (const auto& r : recs) {
        ++cases;
        const auto& c = r.at("ic");
        const Ic_Params q{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                          static_cast<float>(c[3]), static_cast<float>(c[4]), static_cast<float>(c[5])};
        const auto& pts = r.at("pt");
        double peak = 0.0;
        for (std::size_t i = 0; i < pts.size(); i += 4) peak = std::max(peak, pts[i + 1]);
        for (std::size_t i = 0; i < pts.size(); i += 4) {
            const float dt = static_cast<float>(pts[i]);
            SCOPED_TRACE(::testing::Message() << "alpha " << q.alpha << " kappa " << q.kappa << " dt " << dt);
            const double g = pts[i + 1], l = pts[i + 2], exact = pts[i + 3];
            // Three of the terms cancel to a second difference, which
            // magnifies the erfc fit's 1.2e-7 about 2/k^2 = 800 times.
            EXPECT_NEAR(ic(dt, q, 0.4f), g, 1e-4 * g + 1e-6 * peak);
            EXPECT_NEAR(ic(dt, q, 0.0f), exact, 5e-3 * peak);
            Lorentz_Flag on(true);
            EXPECT_NEAR(ic(dt, q, 1.0f), l, 1e-6 * peak);
        }
    }
    EXPECT_EQ(cases, 4);
}

// Trapezoid rule over dt = s sinh(u) from -1e5 H to 1e5 H, with the two
// Lorentzian tails beyond (each (1/pi)(H/2)/X to first order) added when
// the Lorentzian part is on.
double area(const std::function<double(float)>& f, double H, double lorentz_weight) {
    const double s = H / 4.0, U = std::asinh(1e5 * H / s), du = 4e-3;
    double sum = 0.0;
    for (double u = -U; u <= U + 1e-12; u += du) sum += f(static_cast<float>(s * std::sinh(u))) * s * std::cosh(u) * du;
    const double X = s * std::sinh(U);
    return sum + lorentz_weight * 2.0 * (H / 2.0) / (pi * X);
}

TEST(PeakTof, ProfilesHaveUnitArea) {
    struct Case {
        float alpha, beta, H, eta;
    };
    for (const Case& c : {Case{0.2f, 0.03f, 15.0f, 0.3f}, Case{1.5f, 0.1f, 4.0f, 1.0f}, Case{10.0f, 0.05f, 20.0f, 0.5f}}) {
        SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << " beta " << c.beta << " H " << c.H);
        EXPECT_NEAR(area([&](float t) { return b2b(t, c.alpha, c.beta, c.H, 0.0f); }, c.H, 0.0), 1.0, 1e-5);
        EXPECT_NEAR(area(
                        [&](float t) {
                            float v;
                            Tof_BackToBack_Gauss(t, c.alpha, c.beta, 3.0f, v);
                            return static_cast<double>(v);
                        },
                        c.H, 0.0),
                    1.0, 1e-5);
        Lorentz_Flag on(true);
        EXPECT_NEAR(area([&](float t) { return b2b(t, c.alpha, c.beta, c.H, c.eta); }, c.H, c.eta), 1.0, 1e-4);
    }
    // R = 0.48 (kappa 50, lambda 1.5), R = 1 (kappa 1e30) and R = 0 (kappa 1e-3).
    for (const Ic_Params& q : {Ic_Params{0.3f, 0.04f, 10.0f, 50.0f, 1.5f, 1.0f},
                               Ic_Params{0.8f, 0.08f, 6.0f, 1e30f, 2.0f, 1.2f},
                               Ic_Params{0.5f, 0.05f, 8.0f, 1e-3f, 1.0f, 1.0f}}) {
        SCOPED_TRACE(::testing::Message() << "alpha " << q.alpha << " kappa " << q.kappa);
        EXPECT_NEAR(area([&](float t) { return ic(t, q, 0.0f); }, q.H, 0.0), 1.0, 1e-5);
        Lorentz_Flag on(true);
        EXPECT_NEAR(area([&](float t) { return ic(t, q, 0.6f); }, q.H, 0.6), 1.0, 1e-4);
    }
}

// Central difference in one float argument, relative step 1e-3 of scale.
double central(const std::function<double(float)>& f, float p, float scale) {
    const float hi = p + 1e-3f * scale, lo = p - 1e-3f * scale;
    return (f(hi) - f(lo)) / (static_cast<double>(hi) - lo);
}

// Every derivative against central differences, with and without the
// Lorentzian part, on both sides of the peak and beyond the asymptotic
// switch (alpha 10, H 20: y_1 = 60 at dt = 0).
TEST(PeakTof, BackToBackDerivativesMatchCentralDifferences) {
    struct Case {
        float dt, alpha, beta, H, eta;
    };
    const Case cases[] = {{0.0f, 0.2f, 0.03f, 15.0f, 0.3f},  {-20.0f, 0.2f, 0.03f, 15.0f, 0.3f},
                          {35.0f, 0.2f, 0.03f, 15.0f, 0.6f}, {3.0f, 1.5f, 0.1f, 4.0f, 0.5f},
                          {-6.0f, 1.5f, 0.1f, 4.0f, 0.9f},   {5.0f, 10.0f, 0.05f, 20.0f, 0.4f},
                          {-30.0f, 10.0f, 0.05f, 20.0f, 0.4f}};
    for (const bool lorentz : {false, true}) {
        Lorentz_Flag flag(lorentz);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "lorentz " << lorentz << " dt " << c.dt << " alpha " << c.alpha
                                              << " H " << c.H);
            Tof_Derivatives d;
            const double v = b2b(c.dt, c.alpha, c.beta, c.H, c.eta, &d);
            const double peak = b2b(0.0f, c.alpha, c.beta, c.H, c.eta);
            const double tol_t = 2e-3 * peak / c.H;  // a derivative of the size of peak / width
            EXPECT_NEAR(d.dt, central([&](float t) { return b2b(t, c.alpha, c.beta, c.H, c.eta); }, c.dt, c.H),
                        tol_t);
            EXPECT_NEAR(d.alpha, central([&](float t) { return b2b(c.dt, t, c.beta, c.H, c.eta); }, c.alpha, c.alpha),
                        2e-3 * peak / c.alpha);
            EXPECT_NEAR(d.beta, central([&](float t) { return b2b(c.dt, c.alpha, t, c.H, c.eta); }, c.beta, c.beta),
                        2e-3 * peak / c.beta);
            EXPECT_NEAR(d.fwhm, central([&](float t) { return b2b(c.dt, c.alpha, c.beta, t, c.eta); }, c.H, c.H),
                        tol_t);
            if (lorentz) {
                EXPECT_NEAR(d.eta, central([&](float t) { return b2b(c.dt, c.alpha, c.beta, c.H, t); }, c.eta, 1.0f),
                            2e-3 * peak);
            } else {
                EXPECT_EQ(d.eta, 0.0f);
                EXPECT_FLOAT_EQ(static_cast<float>(v), b2b(c.dt, c.alpha, c.beta, c.H, 0.0f));
            }
            // The sigma^2 derivative is the FWHM derivative over dsigma^2/dH.
            EXPECT_FLOAT_EQ(d.sigma2 * 0.36067376f * c.H, d.fwhm);
        }
    }
}

TEST(PeakTof, BackToBackGaussDerivativesMatchCentralDifferences) {
    struct Case {
        float dt, alpha, beta, sigma2;
    };
    for (const Case& c : {Case{0.0f, 0.2f, 0.03f, 40.0f}, Case{-12.0f, 0.2f, 0.03f, 40.0f},
                          Case{25.0f, 0.5f, 0.05f, 9.0f}, Case{2.0f, 10.0f, 0.05f, 72.0f}}) {
        SCOPED_TRACE(::testing::Message() << "dt " << c.dt << " alpha " << c.alpha << " sigma2 " << c.sigma2);
        auto f = [&](float dt, float a, float b, float s2) {
            float v;
            Tof_BackToBack_Gauss(dt, a, b, s2, v);
            return static_cast<double>(v);
        };
        Tof_Derivatives d;
        float v;
        Tof_BackToBack_Gauss(c.dt, c.alpha, c.beta, c.sigma2, v, &d);
        const double peak = f(0.0f, c.alpha, c.beta, c.sigma2), s = std::sqrt(c.sigma2);
        EXPECT_NEAR(d.dt, central([&](float t) { return f(t, c.alpha, c.beta, c.sigma2); }, c.dt, s), 2e-3 * peak / s);
        EXPECT_NEAR(d.alpha, central([&](float t) { return f(c.dt, t, c.beta, c.sigma2); }, c.alpha, c.alpha),
                    2e-3 * peak / c.alpha);
        EXPECT_NEAR(d.beta, central([&](float t) { return f(c.dt, c.alpha, t, c.sigma2); }, c.beta, c.beta),
                    2e-3 * peak / c.beta);
        EXPECT_NEAR(d.sigma2, central([&](float t) { return f(c.dt, c.alpha, c.beta, t); }, c.sigma2, c.sigma2),
                    2e-3 * peak / c.sigma2);
        // FWHM H = sqrt(sigma2 / 0.18033688): d/dH = d/dsigma2 * 2 sqrt(0.18033688 sigma2).
        const auto by_fwhm = [&](float H) { return f(c.dt, c.alpha, c.beta, H * H * 0.18033688f); };
        const float H = std::sqrt(c.sigma2 / 0.18033688f);
        EXPECT_NEAR(d.fwhm, central(by_fwhm, H, H), 2e-3 * peak / H);
    }
    // Below 1e-30 all five are 0 and the last two fields are left alone.
    Tof_Derivatives d{1, 1, 1, 1, 1, 7, 8};
    float v;
    Tof_BackToBack_Gauss(-1000.0f, 1.0f, 0.05f, 4.0f, v, &d);
    EXPECT_LE(v, 1e-30f);
    EXPECT_EQ(d.alpha, 0.0f);
    EXPECT_EQ(d.beta, 0.0f);
    EXPECT_EQ(d.dt, 0.0f);
    EXPECT_EQ(d.sigma2, 0.0f);
    EXPECT_EQ(d.fwhm, 0.0f);
    EXPECT_EQ(d.eta, 7.0f);
    EXPECT_EQ(d.kappa, 8.0f);
}

TEST(PeakTof, IkedaCarpenterDerivativesMatchCentralDifferences) {
    struct Case {
        float dt;
        Ic_Params q;
        float eta;
    };
    const Ic_Params q1{0.3f, 0.04f, 10.0f, 50.0f, 1.5f, 1.0f}, q2{0.8f, 0.08f, 6.0f, 20.0f, 2.0f, 1.2f};
    const Case cases[] = {{0.0f, q1, 0.3f},  {-12.0f, q1, 0.3f}, {10.0f, q1, 0.7f}, {45.0f, q1, 0.5f},
                          {4.0f, q2, 0.5f},  {-5.0f, q2, 0.2f},  {25.0f, q2, 0.8f}};
    for (const bool lorentz : {false, true}) {
        Lorentz_Flag flag(lorentz);
        for (const Case& c : cases) {
            const Ic_Params& q = c.q;
            SCOPED_TRACE(::testing::Message() << "lorentz " << lorentz << " dt " << c.dt << " alpha " << q.alpha);
            Tof_Derivatives d;
            ic(c.dt, q, c.eta, &d);
            double peak = 0.0;
            for (float t = -2 * q.H; t < 3 * q.H; t += q.H / 8) peak = std::max<double>(peak, ic(t, q, c.eta));
            auto with = [&](auto set) {
                return [&, set](float t) {
                    Ic_Params p = q;
                    float dt = c.dt, eta = c.eta;
                    set(p, dt, eta, t);
                    return static_cast<double>(ic(dt, p, eta));
                };
            };
            EXPECT_NEAR(d.dt, central(with([](Ic_Params&, float& dt, float&, float t) { dt = t; }), c.dt, q.H),
                        2e-3 * peak / q.H);
            EXPECT_NEAR(d.alpha,
                        central(with([](Ic_Params& p, float&, float&, float t) { p.alpha = t; }), q.alpha, q.alpha),
                        2e-3 * peak / q.alpha);
            EXPECT_NEAR(d.beta,
                        central(with([](Ic_Params& p, float&, float&, float t) { p.beta = t; }), q.beta, q.beta),
                        2e-3 * peak / q.beta);
            EXPECT_NEAR(d.fwhm, central(with([](Ic_Params& p, float&, float&, float t) { p.H = t; }), q.H, q.H),
                        2e-3 * peak / q.H);
            EXPECT_NEAR(d.kappa,
                        central(with([](Ic_Params& p, float&, float&, float t) { p.kappa = t; }), q.kappa, q.kappa),
                        2e-3 * peak / q.kappa);
            if (lorentz)
                EXPECT_NEAR(d.eta, central(with([](Ic_Params&, float&, float& eta, float t) { eta = t; }), c.eta, 1.0f),
                            2e-3 * peak);
            else
                EXPECT_EQ(d.eta, 0.0f);
            EXPECT_FLOAT_EQ(d.sigma2 * 0.36067376f * q.H, d.fwhm);
        }
    }
}

// The far early side: for y >= 27 erfc(y) is 0 in double precision but
// exp(e) erfc(y) is not; both shapes switch to the asymptotic series there
// and join the direct form smoothly: central differences across the switch
// follow the analytic slope. Before the switch Tof_Profile gave 0 (and its
// split product ran 0.003 e factors) wherever alpha sigma > 37.
TEST(PeakTof, AsymptoticSwitchJoinsSmoothly) {
    // alpha 3, H 30: sigma^2 = 900/(8 ln 2) = 162.30, s2 = sqrt(2 sigma^2) =
    // 18.017. Tof_Profile's y_1 = (alpha sigma^2 + dt)/s2 = 27 at
    // dt = 27 s2 - alpha sigma^2 = 0.0 (the same point where y_s of
    // Tof_Profile_Full, (alpha sigma^2 - dt)/s2, is 27), so scan around 0.
    const Ic_Params q{3.0f, 0.05f, 30.0f, 50.0f, 1.5f, 1.0f};
    const float h = 0.25f;
    // Tolerance: 2e-3 of peak / width, as for the derivatives below (the
    // denormal erfc of the split product made jumps of 3e-5 in the value).
    const double tol_b = 2e-3 * b2b(0.0f, 3.0f, 0.05f, 30.0f, 0.0f) / 30.0;
    // In Tof_Profile_Full the switch of term s from the fit to the series
    // changes N N_s E_s = -12.6 by the fit's 1.2e-7: 1.5e-6 in the value,
    // 3e-6 in a difference over 2h; 5e-3 of peak / width = 3.9e-6.
    const double tol_i = 5e-3 * ic(4.0f, q, 0.0f) / 30.0;
    for (float t = -6.0f; t <= 6.0f; t += 0.5f) {
        Tof_Derivatives d, e;
        b2b(t, 3.0f, 0.05f, 30.0f, 0.0f, &d);
        ic(t, q, 0.0f, &e);
        const double nb = (b2b(t + h, 3.0f, 0.05f, 30.0f, 0.0f) - b2b(t - h, 3.0f, 0.05f, 30.0f, 0.0f)) / (2 * h);
        const double ni = (ic(t + h, q, 0.0f) - ic(t - h, q, 0.0f)) / (2 * h);
        EXPECT_NEAR(nb, d.dt, tol_b) << "dt " << t;
        EXPECT_NEAR(ni, e.dt, tol_i) << "dt " << t;
    }
}

// No finite input with positive rates and width gives a non-finite value or
// derivative, even where the exponents reach 4e11 (alpha 1e4, H 200:
// e = alpha^2 sigma^2 / 2 = 1e8 * 7213 / 2).
TEST(PeakTof, ExtremeArgumentsStayFinite) {
    for (const bool lorentz : {false, true}) {
        Lorentz_Flag flag(lorentz);
        for (const float a : {1e-3f, 1.0f, 1e4f})
            for (const float H : {1e-2f, 1.0f, 200.0f})
                for (const float dt : {-1e6f, -500.0f, 0.0f, 500.0f, 1e6f}) {
                    Tof_Derivatives d;
                    const float v = b2b(dt, a, 0.02f, H, 0.5f, &d);
                    const float w = ic(dt, Ic_Params{a, 0.02f, H, 30.0f, 1.5f, 1.0f}, 0.5f, &d);
                    float g;
                    Tof_BackToBack_Gauss(dt, a, 0.02f, H * H, g, &d);
                    EXPECT_TRUE(std::isfinite(v) && std::isfinite(w) && std::isfinite(g))
                        << "alpha " << a << " H " << H << " dt " << dt;
                    EXPECT_TRUE(std::isfinite(d.dt) && std::isfinite(d.alpha) && std::isfinite(d.fwhm))
                        << "alpha " << a << " H " << H << " dt " << dt;
                }
    }
}

}  // namespace
}  // namespace kestrel::crystal
