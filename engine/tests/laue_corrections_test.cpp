// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue spectrum and corrections: the Chebyshev polynomials and the
// exponential Chebyshev flux against numpy.polynomial.chebyshev (|x| > 1
// included, where cos(n acos x) has no value), and the factors of one spot
// (tabulated and histogram spectra, detector efficiency, extinction, the
// geometric factor) against hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "laue_fixture.hpp"

namespace kestrel::engine {
namespace {

using test::Laue_Job;

std::ifstream reference() {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "laue" / "reference.txt");
    EXPECT_TRUE(in) << "missing laue/reference.txt";
    return in;
}

std::istringstream section(std::ifstream& in, const std::string& key) {
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::istringstream(line.substr(key.size()));
    ADD_FAILURE() << "no section " << key;
    return std::istringstream();
}

TEST(LaueChebyshev, PolynomialsAgreeWithNumpyAlsoBeyondOne) {
    auto in = reference();
    int n = 0;
    section(in, "chebyshev") >> n;
    ASSERT_GT(n, 0);
    for (int c = 0; c < n; ++c) {
        std::string line;
        std::getline(in, line);
        std::istringstream s(line);
        double x = 0;
        s >> x;
        std::array<double, 8> t{};
        Chebyshev_T(x, t);
        for (int i = 0; i < 8; ++i) {
            double want = 0;
            s >> want;
            EXPECT_TRUE(std::isfinite(t[static_cast<std::size_t>(i)]));
            EXPECT_NEAR(t[static_cast<std::size_t>(i)], want, 1e-9 * std::max(1.0, std::abs(want)))
                << "x " << x << " T" << i + 1;
        }
    }
}

TEST(LaueChebyshev, FluxAgreesWithNumpy) {
    auto in = reference();
    int n = 0;
    section(in, "flux") >> n;
    ASSERT_GT(n, 0);
    Laue_Job j;
    for (int c = 0; c < n; ++c) {
        std::string line;
        std::getline(in, line);
        std::istringstream s(line);
        auto& k = j.job->state.kept.pattern[0];
        float lambda = 0;
        int N = 0;
        s >> k.Lambda_min >> k.Lambda_max >> k.Lambda_norm >> lambda >> N;
        std::vector<float> coef(static_cast<std::size_t>(N)), t(static_cast<std::size_t>(N)),
            deriv(static_cast<std::size_t>(N));
        for (auto& x : coef) s >> x;
        std::string bar;
        double S = 0, flux = 0;
        s >> bar >> S >> flux;
        float gotS = 0, gotFlux = 0;
        Chebyshev_Flux_Deriv(*j.job, 1, lambda, coef, gotS, t);
        Chebyshev_Flux(*j.job, 1, lambda, coef, gotFlux, deriv);
        SCOPED_TRACE("case " + std::to_string(c + 1));
        EXPECT_NEAR(gotS, S, 2e-5 * std::max(1.0, std::abs(S)));
        EXPECT_NEAR(gotFlux, flux, 2e-5 * flux);
        for (int i = 0; i < N; ++i) {
            double ti = 0;
            s >> ti;
            EXPECT_NEAR(t[static_cast<std::size_t>(i)], ti, 2e-5 * std::max(1.0, std::abs(ti)));
            EXPECT_NEAR(deriv[static_cast<std::size_t>(i)], -ti * flux, 2e-5 * std::max(1.0, std::abs(ti * flux)));
        }
    }
}

// One spot at slot 24 with its geometric factor and obliquity.
struct Spot_Job : Laue_Job {
    std::vector<float> deriv = std::vector<float>(6);
    Spot_Job(float G, float nu) {
        auto& a = job->arrays;
        REFS_at(a.REFS, 23, 2, 0) = G;
        at(a.BETI, 24) = nu;
    }
    float& glb(int slot) { return job->state.r.pattern_params[0].Glb_Value[static_cast<std::size_t>(slot - 1)]; }
    void refine_glb(int slot, int q) { job->state.r.pattern_params[0].Glb_Number[static_cast<std::size_t>(slot - 1)] = q; }
    void models(int inc, int abs, int eff) {
        auto& k = job->state.kept.pattern[0];
        k.Inc_Spect = inc;
        k.Abs_Model = abs;
        k.Det_Eff = eff;
    }
    float corr(const std::array<float, 3>& H, float s, float lambda, float F2 = 1000.0f) {
        std::fill(deriv.begin(), deriv.end(), 0.0f);
        Laue_Spectrum_Corrections(*job, 1, 24, 1, H, s, lambda, F2, 1, deriv);
        return at(job->arrays.CORR, 24);
    }
    const Laue_Factor& factor() { return job->state.r.laue.Laue_Factors[0].at(0); }
};

TEST(LaueCorrections, GeometryAndDetectorEfficiency) {
    const std::array<float, 3> H{1, 2, 0};
    {
        // No model: monochromatic data, no factor at all.
        Spot_Job j(4.0f, 60.0f);
        EXPECT_FLOAT_EQ(j.corr(H, 0.2f, 1.0f), 1.0f);
    }
    {
        // Det_Eff 0 alone is no wavelength model: no obliquity factor either.
        Spot_Job j(4.0f, 60.0f);
        j.models(0, 0, 0);
        EXPECT_FLOAT_EQ(j.corr(H, 0.2f, 1.0f), 1.0f);
    }
    {
        // A flat Chebyshev spectrum with Det_Eff 0 at 60 degrees: G / cos(60) = 8.
        Spot_Job j(4.0f, 60.0f);
        j.models(1, 0, 0);
        EXPECT_NEAR(j.corr(H, 0.2f, 1.0f), 8.0f, 1e-5);
        EXPECT_NEAR(j.factor().Efficiency, 2.0f, 1e-6);
        EXPECT_FLOAT_EQ(j.factor().Flux, 1.0f);
        EXPECT_FLOAT_EQ(j.factor().Absorption, 1.0f);
        EXPECT_EQ(j.factor().H, (std::array<int, 3>{1, 2, 0}));
    }
    {
        // Det_Eff 1: F_e = 1 + (e1 (T1(x) - T1(x0)) + e2 (T2(x) - T2(x0))) / cos(nu);
        // lambda 2.5 over 0.5 .. 3.0, norm 1.5: x = 0.6, x0 = -0.2;
        // T1: 0.8; T2: (2 0.36 - 1) - (2 0.04 - 1) = 0.64; nu = 0.
        Spot_Job j(1.0f, 0.0f);
        j.models(0, 0, 1);
        j.glb(1) = 0.2f;
        j.glb(2) = 0.1f;
        j.refine_glb(2, 3);
        const float Fe = 1.0f + 0.2f * 0.8f + 0.1f * 0.64f;
        EXPECT_NEAR(j.corr(H, 0.2f, 2.5f), Fe, 1e-5);
        EXPECT_NEAR(j.deriv[2], 0.64f / Fe, 1e-5);
    }
    {
        // An obliquity of 90 degrees: no efficiency factor rather than a
        // division by zero.
        Spot_Job j(4.0f, 90.0f);
        j.models(1, 0, 0);
        EXPECT_FLOAT_EQ(j.corr(H, 0.2f, 1.0f), 4.0f);
    }
    {
        // A spot at the origin: the base factor alone, no factor entry.
        Spot_Job j(4.0f, 60.0f);
        j.models(1, 0, 0);
        EXPECT_FLOAT_EQ(j.corr({0, 0, 0}, 0.0f, 1.0f), 4.0f);
        EXPECT_TRUE(j.job->state.r.laue.Laue_Factors[0].empty());
    }
}

TEST(LaueCorrections, ExponentialChebyshevFlux) {
    Spot_Job j(1.0f, 0.0f);
    j.models(1, 0, 2);  // Det_Eff 2: no efficiency factor
    j.glb(41) = 0.5f;
    j.refine_glb(41, 1);
    // At Lambda_norm the flux is 1 and its derivative 0.
    EXPECT_NEAR(j.corr({1, 0, 0}, 0.2f, 1.5f), 1.0f, 1e-6);
    EXPECT_NEAR(j.deriv[0], 0.0f, 1e-7);
    // At 2.5: x - x0 = 0.8, flux exp(-0.4), relative derivative -0.8.
    EXPECT_NEAR(j.corr({1, 0, 0}, 0.2f, 2.5f), std::exp(-0.4f), 1e-6);
    EXPECT_NEAR(j.deriv[0], -0.8f, 1e-6);
    // Beyond Lambda_max (x = 1.8): a value, not NaN.
    j.glb(42) = 0.1f;
    const float c = j.corr({1, 0, 0}, 0.2f, 4.0f);
    // x = 2 (4 - 1.75) / 2.5 = 1.8, x0 = -0.2: S = 0.5 (2.0) + 0.1 ((2 3.24 - 1) - (2 0.04 - 1)) = 1.64.
    EXPECT_NEAR(c, std::exp(-1.64f), 1e-5);
    // Only the leading non-zero coefficients count: a zero stops the series.
    j.glb(42) = 0.0f;
    j.glb(43) = 5.0f;
    EXPECT_NEAR(j.corr({1, 0, 0}, 0.2f, 2.5f), std::exp(-0.4f), 1e-6);
}

TEST(LaueCorrections, TabulatedAndHistogramSpectra) {
    Spot_Job j(1.0f, 0.0f);
    j.models(5, 0, 2);
    const std::array<float, 5> X{0.5f, 1.0f, 1.5f, 2.0f, 3.0f}, Y{2.0f, 4.0f, 5.0f, 3.0f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        j.job->state.r.pattern[0].Bkg_Position[static_cast<std::size_t>(i)] = X[static_cast<std::size_t>(i)];
        j.glb(41 + i) = Y[static_cast<std::size_t>(i)];
        j.refine_glb(41 + i, i + 1);
    }
    // At X(3) the flux is Y3 and only Y3 has a derivative (1 / Y3).
    EXPECT_FLOAT_EQ(j.corr({1, 0, 0}, 0.2f, 1.5f), 5.0f);
    EXPECT_EQ(j.deriv, (std::vector<float>{0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f}));
    // X(5) exactly gives Y5.
    EXPECT_FLOAT_EQ(j.corr({1, 0, 0}, 0.2f, 3.0f), 1.0f);
    // Half way between X(2) and X(3): 4.5, derivatives 0.5 / 4.5 each.
    EXPECT_FLOAT_EQ(j.corr({1, 0, 0}, 0.2f, 1.25f), 4.5f);
    EXPECT_NEAR(j.deriv[1], 0.5f / 4.5f, 1e-6);
    EXPECT_NEAR(j.deriv[2], 0.5f / 4.5f, 1e-6);
    // Outside the table: 1, no derivative.
    EXPECT_FLOAT_EQ(j.corr({1, 0, 0}, 0.2f, 3.5f), 1.0f);
    EXPECT_EQ(j.deriv, std::vector<float>(6));

    // The fixed histogram: L = 0.5, 1.0, 2.0 with heights 1, 3, 2.
    Spot_Job h(1.0f, 0.0f);
    h.models(2, 0, 2);
    h.job->state.r.setup.laue_histogram[0] = {0.5f, 1.0f, 2.0f};
    float* bk = h.job->arrays.BK.column(0);
    bk[0] = 1.0f;
    bk[1] = 3.0f;
    bk[2] = 2.0f;
    EXPECT_FLOAT_EQ(h.corr({1, 0, 0}, 0.2f, 1.5f), 2.5f);
    // Below the first point: extrapolated from the first interval.
    EXPECT_NEAR(h.corr({1, 0, 0}, 0.2f, 0.4f), 0.6f, 1e-6);
}

TEST(LaueCorrections, Extinction) {
    // lambda 1, s = 0.25: sin(theta) 0.25, sin(2 theta) = 0.5 sqrt(0.9375);
    // E = 0.001 lambda^3 F^2 / sin(2 theta) with F^2 = 1000.
    const double sin2t = 0.5 * std::sqrt(0.9375);
    const double E = 1.0 / sin2t;
    {
        Spot_Job j(1.0f, 0.0f);
        j.job->state.r.intensities.Data[0][0].Ext = Ext_Shelx_Isotropic;
        j.par(1, 13) = 0.3f;
        j.refine(1, 13, 2);
        const double y = 1.0 / std::sqrt(1.0 + 0.3 * E);
        EXPECT_NEAR(j.corr({1, 0, 0}, 0.25f, 1.0f), y, 1e-6);
        EXPECT_NEAR(j.deriv[1], -0.5 * E * y * y, 1e-5);
        EXPECT_NEAR(j.factor().Extinction, y, 1e-6);
        // A negative parameter becomes 1e-5 in the phase parameters.
        j.par(1, 13) = -0.2f;
        EXPECT_NEAR(j.corr({1, 0, 0}, 0.25f, 1.0f), 1.0 / std::sqrt(1.0 + 1e-5 * E), 1e-6);
        EXPECT_FLOAT_EQ(j.par(1, 13), 1.0e-5f);
        // sin(theta) > 1: 1 with the stored warning.
        EXPECT_FLOAT_EQ(j.corr({1, 0, 0}, 0.6f, 2.0f), 1.0f);
        EXPECT_TRUE(j.job->state.r.intensities.Ext_Warning_Pending);
    }
    {
        // Anisotropic, Jtyp 0: A = 1e-6 lambda^3 F^2 / sin(2 theta) / (4 s^2), Q = x11 h^2.
        Spot_Job j(1.0f, 0.0f);
        j.job->state.r.intensities.Data[0][0].Ext = Ext_Shelx_Anisotropic;
        j.par(1, 13) = 1000.0f;
        j.refine(1, 13, 1);
        const double A = 1e-6 * 1000.0 / sin2t / 0.25;
        const double y = 1.0 / std::sqrt(1.0 + A * 1000.0);
        EXPECT_NEAR(j.corr({1, 0, 0}, 0.25f, 1.0f), y, 1e-5);
        EXPECT_NEAR(j.deriv[0], -0.5 * A * y * y, 1e-7);
    }
}

}  // namespace
}  // namespace kestrel::engine
