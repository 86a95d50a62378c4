// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/peak_basic.hpp"

namespace kestrel::crystal {

namespace {

// erfc(z) = t exp(-z^2 - 1.26551223 + erfc_fit_tail(t)) for z >= 0,
// t = 1/(1 + z/2).
double erfc_fit_tail(double t) noexcept {
    return t * (1.00002368 +
                t * (0.37409196 +
                     t * (0.09678418 +
                          t * (-0.18628806 +
                               t * (0.27886807 +
                                    t * (-1.13520398 + t * (1.48851587 + t * (-0.82215223 + t * 0.17087277))))))));
}

}  // namespace

double Erfc_dp(double x) noexcept {
    const double z = std::fabs(x);
    const double t = 1.0 / (1.0 + 0.5 * z);
    const double r = t * std::exp(-z * z - 1.26551223 + erfc_fit_tail(t));
    return x < 0.0 ? 2.0 - r : r;  // a NaN keeps r
}

double exp_times_erfc(double a, double x) noexcept {
    if (x < 0.0) return std::exp(a) * Erfc_dp(x);
    const double t = 1.0 / (1.0 + 0.5 * x);
    return t * std::exp(a - x * x - 1.26551223 + erfc_fit_tail(t));
}

float Erfc_sp(float x) noexcept {
    const float z = std::fabs(x);
    const float t = 1.0f / (1.0f + 0.5f * z);
    const float r =
        t * std::exp(-z * z - 1.26551223f +
                     t * (1.00002368f +
                          t * (0.37409196f +
                               t * (0.09678418f +
                                    t * (-0.18628806f +
                                         t * (0.27886807f +
                                              t * (-1.13520398f +
                                                   t * (1.48851587f + t * (-0.82215223f + t * 0.17087277f)))))))));
    return x < 0.0f ? 2.0f - r : r;
}

double Erfc_Deriv_dp(double x) noexcept { return -1.128379167096 * std::exp(-x * x); }

float Erfc_Deriv_sp(float x) noexcept { return -1.1283792f * std::exp(-x * x); }

namespace {

// 1/w by the conjugate over the squared modulus (the library division
// guards infinities on every call). Beyond |w| = 1e150 the squared modulus
// would overflow, and the library division serves.
std::complex<double> reciprocal(std::complex<double> w) noexcept {
    const double n = std::norm(w);
    if (!(n < 1.0e300) || n == 0.0) return 1.0 / w;
    const double r = 1.0 / n;
    return {w.real() * r, -w.imag() * r};
}

}  // namespace

std::complex<double> Exp_Integral_E1(std::complex<double> z) noexcept {
    constexpr double euler_gamma = 0.5772156649015328;
    constexpr double pi = 3.141592653589793;
    const double az = std::abs(z);
    if (az == 0.0) return {1.0e300, 0.0};
    if (az <= 10.0 || (z.real() <= 0.0 && az < 20.0)) {
        std::complex<double> s = 1.0, c = 1.0;
        for (int k = 1; k <= 150; ++k) {
            const double kp1 = k + 1.0;
            c = (c * z) * (-static_cast<double>(k) / (kp1 * kp1));  // the real factor stays off the chain
            s += c;
            if (std::norm(c) <= 1.0e-30 * std::norm(s)) break;  // |c| <= 1e-15 |s|
        }
        return std::exp(z) * (-euler_gamma - std::log(z) + z * s);
    }
    // t = k/(1 + k/(z + t)) from k = 120 down to 1, f = 1/(z + t). Below
    // |z| = 1e40 t is carried as p/q: t' = k(z q + p) / ((z + k) q + p) needs
    // no division, and q is rescaled by powers of ten when its modulus
    // leaves [1e-100, 1e100] (one step grows it at most |z| + 121 times).
    std::complex<double> f;
    if (az < 1.0e40) {
        std::complex<double> p = 0.0, q = 1.0;
        for (int k = 120; k >= 1; --k) {
            const double kd = k;
            const std::complex<double> zq_p = z * q + p;
            p = kd * zq_p;
            q = zq_p + kd * q;
            const double nq = std::norm(q);
            if (nq > 1.0e200) {
                p *= 1.0e-100;
                q *= 1.0e-100;
            } else if (nq < 1.0e-200) {
                p *= 1.0e100;
                q *= 1.0e100;
            }
        }
        f = q * reciprocal(z * q + p);
    } else {
        std::complex<double> t = 0.0;
        for (int k = 120; k >= 1; --k) {
            const double kd = k;
            t = kd * reciprocal(1.0 + kd * reciprocal(z + t));
        }
        f = reciprocal(z + t);
    }
    if (z.real() <= 0.0 && std::fabs(z.imag()) <= 1.0e-9) f -= std::complex<double>(0.0, pi) * std::exp(z);
    return f;
}

void Gauss_Derivs(float x, float x0, float H, float& dG_dx0, float& dG_dH, float& G) noexcept {
    const float delta = x - x0;
    if (std::fabs(delta) / H > 6.0f) {
        dG_dx0 = dG_dH = G = 0.0f;
        return;
    }
    const float a = 1.6651093f * delta / H;
    const float u = a * a;
    G = 0.93943727f * std::exp(-u) / H;
    dG_dH = (2.0f * u - 1.0f) * G / H;
    dG_dx0 = 5.545178f * delta * G / (H * H);
}

void Lorentz_Derivs(float x, float x0, float H, float& dL_dx0, float& dL_dH, float& L) noexcept {
    const float delta = x - x0;
    const float b = 4.0f * delta * delta + H * H;
    L = 0.63661975f * H / b;
    dL_dx0 = 5.092958f * H * delta / (b * b);
    dL_dH = 0.63661975f * (4.0f * delta * delta - H * H) / (b * b);
}

void PseudoVoigt_Derivs(float x, float x0, float eta, float H, float& dPV_dx0, float& dPV_dH,
                        float& dPV_deta, float& PV) noexcept {
    const Pseudo_Voigt_Value v = pseudo_voigt_at(x - x0, eta, H);
    dPV_dx0 = v.d_x0;
    dPV_dH = v.d_H;
    dPV_deta = v.d_eta;
    PV = v.pv;
}

}  // namespace kestrel::crystal
