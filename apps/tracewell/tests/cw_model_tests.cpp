// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength model: every derivative slot against central
// differences (taken in double precision over the model's values), for a
// K-alpha doublet with asymmetry and for a single line; the background
// segments; the degenerate angles and widths; the TCH width split against
// scipy.optimize.brentq and the resolution line's asterisks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "peakfit/cw_model.hpp"
#include "plot/calc_marks.hpp"

namespace kestrel::tracewell {
namespace {

// Three background points, two peaks (slots 13-16 and 17-20).
optim::Fit_Parameter_Vector model_state(bool doublet) {
    Store().Fit_Run.Nbac = 3;
    Store().Fit_Run.Jobt = doublet ? 1 : 0;
    Calculation_Marks& m = Calc_Marks();
    m.Background_Count = 3;
    m.Background_Points[0] = {20.0f, 0.0f};
    m.Background_Points[1] = {35.0f, 0.0f};
    m.Background_Points[2] = {50.0f, 0.0f};
    Cw_Model_State& cw = Cw_Model();
    cw.lambda_ratio = doublet ? 1.544390f / 1.540560f : 1.0f;
    cw.asym_on = true;
    cw.dl_zero = false;
    optim::Fit_Parameter_Vector v;
    const float values[] = {doublet ? 0.5f : 0.0f, 0.02f, 0.03f, 0.01f, -0.005f, 0.004f, 0.002f, 0.3f, 0.002f,
                            100.0f, 120.0f, 90.0f, 30.0f, 1000.0f, 0.01f, 0.02f, 42.0f, 500.0f, -0.005f, 0.05f};
    v.count = 20;
    for (std::size_t k = 0; k < 20; ++k) v.values[k] = values[k];
    return v;
}

float value_at(optim::Fit_Parameter_Vector v, float x) {
    float y = 0;
    Calc_Peaks_CW(1, x, y, v);
    return y;
}

void check_derivatives(bool doublet) {
    const optim::Fit_Parameter_Vector base = model_state(doublet);
    // Points on both peaks' flanks and tops, and on the K-alpha2 lines
    // (30.075 and 42.11 degrees for these wavelengths).
    for (float x : {29.93f, 30.0f, 30.04f, 30.09f, 30.15f, 41.9f, 42.02f, 42.12f, 42.3f}) {
        optim::Fit_Parameter_Vector v = base;
        float y = 0;
        Calc_Peaks_CW(1, x, y, v, true);
        // A single-line fit never refines slot 1 (the run sets it to 0 with
        // code 0): its derivative is 0 by rule, tested on its own below.
        for (int k = doublet ? 0 : 1; k < v.count; ++k) {
            // Steps: linear slots (intensities, background) large, the
            // positions 1e-3 degree, the shape parameters 1e-4.
            const bool linear = k == 13 || k == 17 || (k >= 9 && k < 12);
            const double step = linear ? 1.0e-2 * std::max(1.0, std::fabs(static_cast<double>(base.values[k])))
                                : (k == 12 || k == 16) ? 1.0e-3 : 1.0e-4;
            optim::Fit_Parameter_Vector up = base, down = base;
            up.values[k] = static_cast<float>(base.values[k] + step);
            down.values[k] = static_cast<float>(base.values[k] - step);
            const double dstep = static_cast<double>(up.values[k]) - static_cast<double>(down.values[k]);
            const double fd = (static_cast<double>(value_at(up, x)) - static_cast<double>(value_at(down, x))) / dstep;
            const double an = v.derivatives[k];
            // Slots 2 and 3 are the library's asymmetry derivatives passed
            // through (its quadrature's own, checked by lib/crystal): 3 %.
            const double rel = (k == 1 || k == 2) ? 3e-2 : 1e-2;
            EXPECT_NEAR(an, fd, rel * std::fabs(fd) + 1.0)
                << (doublet ? "doublet" : "singlet") << " x " << x << " slot " << k + 1;
        }
    }
}

TEST(Cw_Model, DerivativesOfADoubletWithAsymmetry) { check_derivatives(true); }
TEST(Cw_Model, DerivativesOfASingleLine) { check_derivatives(false); }

TEST(Cw_Model, SingleLineHasNoRatioDerivativeAndNoCompanion) {
    optim::Fit_Parameter_Vector v = model_state(false);
    float y = 0, peaks = 0, bg = 0;
    Calc_Peaks_CW(1, 30.0f, y, v, true, &peaks, &bg);
    EXPECT_EQ(v.derivatives[0], 0.0f);
    EXPECT_EQ(Cw_Model().cw_cache[0].int_ka2, 0.0f);
    EXPECT_FLOAT_EQ(y, peaks + bg);
}

TEST(Cw_Model, BackgroundSegments) {
    optim::Fit_Parameter_Vector v = model_state(true);
    v.count = 12;  // no peaks: the background alone
    struct {
        float x, want, d1, d2, d3;
    } cases[] = {
        // 27.5 is half-way along 20..35: 100 + 0.5 * (120 - 100).
        {27.5f, 110.0f, 0.5f, 0.5f, 0.0f},
        // 35 lies on both segments: the first (the point at its end) wins.
        {35.0f, 120.0f, 0.0f, 1.0f, 0.0f},
        // 45: two thirds along 35..50, 120 - (2/3) * 30.
        {45.0f, 100.0f, 0.0f, 1.0f / 3.0f, 2.0f / 3.0f},
    };
    for (const auto& c : cases) {
        float y = 0, peaks = 1;
        Calc_Peaks_CW(1, c.x, y, v, true, &peaks);
        EXPECT_NEAR(y, c.want, 1e-4) << c.x;
        EXPECT_EQ(peaks, 0.0f);
        EXPECT_NEAR(v.derivatives[9], c.d1, 1e-6) << c.x;
        EXPECT_NEAR(v.derivatives[10], c.d2, 1e-6) << c.x;
        EXPECT_NEAR(v.derivatives[11], c.d3, 1e-6) << c.x;
    }
}

TEST(Cw_Model, DegenerateAnglesAndWidthsGiveNumbers) {
    // sin(theta2) = sin(89.5 deg) * 1.01 > 1: there is no K-alpha2 line.
    optim::Fit_Parameter_Vector v = model_state(true);
    Cw_Model().lambda_ratio = 1.01f;
    Calc_Marks().Background_Points[2].x = 180.0f;
    v.values[16] = 179.0f;
    // A negative Caglioti radicand (W < 0 with U = V = 0): root taken as 0,
    // the width is Z/cos(theta) + the shift.
    v.values[3] = v.values[4] = 0.0f;
    v.values[5] = -0.01f;
    for (float x : {30.0f, 178.9f, 179.0f}) {
        float y = 0;
        Calc_Peaks_CW(1, x, y, v, true);
        EXPECT_TRUE(std::isfinite(y)) << x;
        for (int k = 0; k < v.count; ++k) EXPECT_TRUE(std::isfinite(v.derivatives[k])) << x << " " << k;
    }
    const Cw_Peak_Cache& far = Cw_Model().cw_cache[1];
    EXPECT_TRUE(far.ka2_missing);
    EXPECT_EQ(far.int_ka2, 0.0f);
    EXPECT_TRUE(Cw_Model().cw_cache[0].radicand_negative);
    // 0.002 / cos(15 deg) + 0.01
    EXPECT_NEAR(Cw_Model().cw_cache[0].fwhm_ka1, 0.002 / std::cos(15.0 * M_PI / 180.0) + 0.01, 1e-6);
}

TEST(Cw_Model, PointAtFortyWidthsGetsNothing) {
    optim::Fit_Parameter_Vector v = model_state(false);
    v.count = 16;  // the first peak only
    v.values[2] = 0.0f;
    Cw_Model().asym_on = false;
    float y = 0, peaks = 0;
    Calc_Peaks_CW(1, 30.0f, y, v, false, &peaks);
    const float h = Cw_Model().cw_cache[0].fwhm_ka1;
    // 40 widths (a hair beyond, as single precision cannot hit 80 exactly).
    Calc_Peaks_CW(2, 30.0f + 40.001f * h, y, v, false, &peaks);
    EXPECT_EQ(peaks, 0.0f);
    Calc_Peaks_CW(2, 30.0f + 39.9f * h, y, v, false, &peaks);
    EXPECT_GT(peaks, 0.0f);
}

TEST(Cw_Model, BrentOnTheMixingPolynomial) {
    bool bracketed = false;
    Cw_Model().tch_eta_target = 1.0f;  // 1.36603 - 0.47719 + 0.11116 = 1.00000
    EXPECT_NEAR(Find_Root_Brent(Tch_Eta_Residual, 0.0f, 1.0f, 1e-6f, bracketed), 1.0f, 1e-5);
    EXPECT_TRUE(bracketed);
    Cw_Model().tch_eta_target = 0.0f;
    EXPECT_NEAR(Find_Root_Brent(Tch_Eta_Residual, 0.0f, 1.0f, 1e-6f, bracketed), 0.0f, 1e-6);
    Cw_Model().tch_eta_target = 2.0f;  // no root in [0, 1]
    Find_Root_Brent(Tch_Eta_Residual, 0.0f, 1.0f, 1e-6f, bracketed);
    EXPECT_FALSE(bracketed);
}

TEST(Cw_Model, WidthSplitMatchesBrentq) {
    // /usr/bin/python3 tools/apps/tracewell_cwfit_reference.py split
    // {H, eta, HG, HL}: (H, eta) from the TCH formulas at (HG, HL), and the
    // split that scipy.optimize.brentq finds on the two residuals.
    const struct {
        float h, eta;
        double hg, hl;
    } cases[] = {
        {0.128828031f, 0.464794060f, 0.100000000, 0.050000000},  // (HG, HL) = (0.1, 0.05)
        {0.326928570f, 0.682539192f, 0.200000000, 0.200000000},  // (HG, HL) = (0.2, 0.2)
        {0.308543225f, 0.979255625f, 0.050000000, 0.300000000},  // (HG, HL) = (0.05, 0.3)
    };
    for (const auto& c : cases) {
        float hg = 0, hl = 0;
        ASSERT_TRUE(Split_Tch_Width(c.h, c.eta, hg, hl));
        EXPECT_NEAR(hg, c.hg, 1e-6) << c.h;
        EXPECT_NEAR(hl, c.hl, 1e-6) << c.h;
    }
    // (1x,f12.6,1x,4f12.6): 30.5, 0.1, 0.05, 0.02, 0.0
    EXPECT_EQ(Irf_Resolution_Line(30.5f, cases[0].h, cases[0].eta, 0.02f, 0.0f),
              "    30.500000     0.100000    0.050000    0.020000    0.000000");
    // (1x,f12.6,1x,2a,2f12.6) with the asterisks when eta <= 1e-6, eta >= 1
    // (above 1, or exactly 1 where the split still runs) or H < 1e-6.
    for (const auto& [h, eta] : std::vector<std::pair<float, float>>{{0.1f, 1.0e-7f}, {0.1f, 1.2f}, {1e-7f, 0.5f}})
        EXPECT_EQ(Irf_Resolution_Line(30.5f, h, eta, 0.02f, 0.0f),
                  "    30.500000     ******    ******    0.020000    0.000000")
            << h << " " << eta;
}

}  // namespace
}  // namespace kestrel::tracewell
