// SPDX-License-Identifier: GPL-3.0-or-later
// Special functions of the peak shapes (erfc in both precisions, the scaled
// complex exponential integral) and the normalised Gaussian, Lorentzian and
// pseudo-Voigt with analytic derivatives. Pure, stateless. Depends on nothing.
#pragma once

#include <cmath>
#include <complex>

namespace kestrel::crystal {

// erfc(x) as t exp(poly(t)), t = 1/(1 + |x|/2): fractional error below 1.2e-7.
double Erfc_dp(double x) noexcept;
// The same ten constants and all arithmetic in single precision.
float Erfc_sp(float x) noexcept;
// d erfc/dx = -2/sqrt(pi) exp(-x^2).
double Erfc_Deriv_dp(double x) noexcept;
// exp(a) Erfc_dp(x), the exponent of the fit joined to a for x >= 0 so that
// neither factor under- or overflows on its own (a - x^2 <= 0 keeps the
// product finite).
double exp_times_erfc(double a, double x) noexcept;
float Erfc_Deriv_sp(float x) noexcept;

// exp(z) E1(z), principal branch (Im = -pi exp(z) on the negative real axis):
// the power series for |z| <= 10 or (Re z <= 0 and |z| < 20), else a
// continued fraction of 120 terms. z = 0 gives (1e300, 0).
std::complex<double> Exp_Integral_E1(std::complex<double> z) noexcept;

// Derivatives are with respect to the peak position x0 (not x); H is the
// FWHM, eta the Lorentzian fraction.
// Gaussian, cut to zero beyond six FWHM from x0.
void Gauss_Derivs(float x, float x0, float H, float& dG_dx0, float& dG_dH, float& G) noexcept;
void Lorentz_Derivs(float x, float x0, float H, float& dL_dx0, float& dL_dH, float& L) noexcept;
void PseudoVoigt_Derivs(float x, float x0, float eta, float H, float& dPV_dx0, float& dPV_dH,
                        float& dPV_deta, float& PV) noexcept;

// The pseudo-Voigt at offset delta = x - x0 with its derivatives (position,
// width, eta), inline for the quadrature loops of the asymmetric profile.
struct Pseudo_Voigt_Value {
    float pv, d_x0, d_H, d_eta;
};

inline Pseudo_Voigt_Value pseudo_voigt_at(float delta, float eta, float H) noexcept {
    float g = 0.0f, g_x0 = 0.0f, g_H = 0.0f;
    if (!(std::fabs(delta) / H > 6.0f)) {
        const float a = 1.6651093f * delta / H;  // 2 sqrt(ln 2) delta / H
        const float u = a * a;
        g = 0.93943727f * std::exp(-u) / H;  // 2 sqrt(ln 2 / pi)
        g_H = (2.0f * u - 1.0f) * g / H;
        g_x0 = 5.545178f * delta * g / (H * H);  // 8 ln 2
    }
    const float b = 4.0f * delta * delta + H * H;
    const float l = 0.63661975f * H / b;  // 2/pi
    const float l_x0 = 5.092958f * H * delta / (b * b);  // 16/pi
    const float l_H = 0.63661975f * (4.0f * delta * delta - H * H) / (b * b);
    const float ge = 1.0f - eta;
    return {ge * g + eta * l, ge * g_x0 + eta * l_x0, ge * g_H + eta * l_H, l - g};
}

}  // namespace kestrel::crystal
