// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength peak model: a piecewise-linear background plus
// asymmetric pseudo-Voigt peaks, each with an optional K-alpha2 companion,
// Caglioti widths, and the derivatives with respect to every parameter slot;
// the two Thompson-Cox-Hastings residuals and the Brent root finder that
// split a width into its Gaussian and Lorentzian parts. Single precision.
// Depends on lib/crystal's peak shape, lib/optim's records and the store.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "files/store.hpp"
#include "kestrel/optim/fit_records.hpp"

namespace kestrel::tracewell {

// Per-peak quantities of one parameter state, set up at point 1 of a sweep.
struct Cw_Peak_Cache {
    float pos_ka1 = 0, pos_ka2 = 0, dpos_ka2 = 1;
    float int_ka1 = 0, int_ka2 = 0;
    float eta_ka1 = 0, eta_ka2 = 0;
    float fwhm_ka1 = 0, fwhm_ka2 = 0;
    std::array<float, 4> dfwhm_ka1{}, dfwhm_ka2{};  // dH/dU, dH/dV, dH/dW, dH/dZ
    // dH/d(position) and, for the K-alpha2 line, its own: the widths follow
    // the peak's angle, so a position derivative must carry them.
    float dfwhm_dpos_ka1 = 0, dfwhm_dpos_ka2 = 0;
    // The K-alpha2 line does not exist (sin(theta2) above 1), or a width's
    // Caglioti radicand was negative and its root taken as 0: the listing notes them.
    bool ka2_missing = false, radicand_negative = false;
};

struct Cw_Model_State {
    float ka1_fraction = 1.0f;
    int first_peak_slot = 10;  // 1-based
    float lambda_ratio = 1.0f;
    bool asym_on = false, dl_zero = false;
    std::array<Cw_Peak_Cache, Max_Fit_Peaks> cw_cache{};
    int peak_count = 0;  // peaks of the last set-up
    float tch_eta_target = 0, tch_fwhm_target = 0, tch_hl = 0;
};

Cw_Model_State& Cw_Model();

// Whether the fit is a K-alpha doublet: (Jobt AND NOT 2) = 1.
bool Cw_Doublet();

// Calculated intensity at point i (1-based; i = 1 runs the set-up pass) and
// abscissa x (2theta, degrees) of the parameter vector; with with_derivs the
// vector's derivatives are written (slot k at derivatives[k-1]); ypeaks
// receives the peaks' sum, ybackground the background. The background
// points are Calc_Marks()'s first Store().Fit_Run.Nbac points.
void Calc_Peaks_CW(int i, float x, float& ycalc, optim::Fit_Parameter_Vector& vector, bool with_derivs = false,
                   float* ypeaks = nullptr, float* ybackground = nullptr);

// tch_eta_target - eta(q), q = HL/H, the TCH mixing polynomial.
float Tch_Eta_Residual(float q);
// tch_fwhm_target - H(hg, tch_hl), the TCH width.
float Tch_Fwhm_Residual(float hg);

// A root of f in [x1, x2] by Brent's method; bracketed is false when f(x1)
// and f(x2) have the same strict sign (the search runs anyway).
float Find_Root_Brent(const std::function<float(float)>& f, float x1, float x2, float tol, bool& bracketed);

}  // namespace kestrel::tracewell

namespace kestrel::tracewell {

// The Gaussian and Lorentzian widths (HG, HL) whose TCH combination has the
// total width H and mixing eta: q = HL/H from the mixing residual over [0, 1],
// then HG from the width residual over [0, H]. False, HG and HL untouched,
// when H < 1e-6, eta > 1 or eta < 1e-6.
bool Split_Tch_Width(float fwhm, float eta, float& hg, float& hl);

// One line of the resolution list: (1x,f12.6,1x,4f12.6) with the position,
// HG, HL, S_L, D_L, or (1x,f12.6,1x,2a,2f12.6) with "    ******" twice when
// the width cannot be split.
std::string Irf_Resolution_Line(float position, float fwhm, float eta, float s_l, float d_l);

}  // namespace kestrel::tracewell
