// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/peak_tof.hpp"

#include "kestrel/crystal/crystal_state.hpp"

#include "kestrel/crystal/peak_basic.hpp"

#include <cmath>
#include <complex>

namespace kestrel::crystal {
namespace {

// State of the time-of-flight shapes: the Lorentzian-component flag.
constexpr double two_over_pi = 0.6366197723675814;
constexpr double one_over_pi = 0.3183098861837907;
// With sigma^2 = H^2 / (8 ln 2), d(sigma^2)/dH is this factor times H, so dividing a width
// derivative by it gives the sigma^2 derivative.
constexpr double dsigma2_dfwhm_per_fwhm = 0.36067376022224085;  // 2 / (8 ln 2)
// From here on the asymptotic series of erfc serves.
constexpr double asymptotic_from = 27.0;

// One exponential term convoluted with the Gaussian: exp(e) erfc(y) and,
// when asked, exp(e) erfc'(y). e <= y^2 always (e - y^2 = -dt^2/(2 sigma^2)),
// so the exponents are joined before exponentiation: for y >= 0 erfc(y) is
// t exp(-y^2 + poly(t)) and the product t exp(e - y^2 + poly(t)) neither
// overflows nor passes through denormal values of erfc (below 2e-308 from
// y = 26.6 on); for y < 0, e < 0 and erfc lies in [1, 2]. For y >= 27 the
// asymptotic series of erfc replaces the fit.
struct Gauss_Term {
    // Ed stays zero unless the derivative was asked for.
    double E = 0.0, Ed = 0.0;
};

Gauss_Term gauss_term(double y, double e, bool with_derivative) noexcept {
    Gauss_Term t;
    const double g = e - y * y;
    if (y >= asymptotic_from) {
        // The first term left out of the series is 105 / w^4. At y = 27, w is 1458 and that term
        // is about 2.3e-11; it shrinks further as y grows.
        const double w = 2.0 * y * y;
        t.E = std::exp(g) / (1.7724538509055159 * y) * (1.0 - 1.0 / w + 3.0 / (w * w) - 15.0 / (w * w * w));
    } else {
        t.E = exp_times_erfc(e, y);
    }
    // erfc'(y) is -2/sqrt(pi) exp(-y^2), so the joined exponent serves both ranges of y.
    if (with_derivative) t.Ed = -1.128379167096 * std::exp(g);
    return t;
}

}  // namespace

bool Tof_Lorentz_Component() noexcept { return crystal_state().peaks.Tof_Lorentz_Component; }
// Tof_Profile and Tof_Profile_Full read the flag once for the value and again for the derivatives.
// It must not change during a call, because the Lorentzian sums are filled under the first reading
// and used under the second.
void Set_Tof_Lorentz_Component(bool on) noexcept { crystal_state().peaks.Tof_Lorentz_Component = on; }

// The value is N times a weighted sum of four exponential terms, each convoluted with the peak
// shape. It is written in any case; the derivatives are built from the same stored terms, and only
// when derivs is not null.
void Tof_Profile_Full(float dt_in, float d_in, float alpha_in, float beta_in, float fwhm_in, float eta_in,
                      float kappa_in, float p_in, float& value, Tof_Derivatives* derivs) noexcept {
    // The arithmetic runs in double because the weighted terms nearly cancel: N is 99.75 alpha,
    // while for R = 0 the weights are 1, 1, -2 and 0.
    const double delta = dt_in, alpha = alpha_in, beta = beta_in, H = fwhm_in, eta = eta_in;
    const double kappa = kappa_in;
    const double lambda = static_cast<double>(d_in) * static_cast<double>(p_in);
    constexpr double k = 0.05;
    // 81.799 turns lambda^2 in A^2 into the neutron energy in meV.
    const double R = std::exp(-81.799 / (kappa * lambda * lambda));
    // Terms u, v, s, r.
    const double a[4] = {alpha * (1.0 - k), alpha * (1.0 + k), alpha, beta};
    // These differences are divisors below, so beta must differ from alpha, 0.95 alpha and 1.05
    // alpha.
    const double x = a[0] - beta, y = alpha - beta, z = a[1] - beta;
    const double nr_core = 2.0 * alpha * alpha * beta * k * k / (x * y * z);
    // In exact arithmetic the weights add up to zero whatever R is. For alpha = 1 and beta = 0.5
    // they are 1 - 2.1111 R, 1 - 1.9091 R, -2 + 4 R and 0.0202 R.
    const double Ni[4] = {1.0 - R * a[0] / x, 1.0 - R * a[1] / z, -2.0 * (1.0 - R * alpha / y), R * nr_core};
    const double N = 0.25 * alpha * (1.0 - k * k) / (k * k);
    const double sigma2 = H * H * Tof_Sigma2_Per_Fwhm2;
    const double s2 = std::sqrt(2.0 * sigma2), rs = 1.0 / s2;

    const bool want = derivs != nullptr;
    double yi[4];
    Gauss_Term E[4];
    double SG = 0.0;
    for (int i = 0; i < 4; ++i) {
        yi[i] = (a[i] * sigma2 - delta) * rs;
        const double e = 0.5 * a[i] * (a[i] * sigma2 - 2.0 * delta);
        E[i] = gauss_term(yi[i], e, want);
        SG += Ni[i] * E[i].E;
    }

    const bool lorentz = crystal_state().peaks.Tof_Lorentz_Component;
    double L[4] = {0, 0, 0, 0}, rho[4] = {0, 0, 0, 0}, SL = 0.0;
    if (lorentz) {
        for (int i = 0; i < 4; ++i) {
            // The derivatives below use df/dz = f - 1/z, which is the rule for the scaled function
            // exp(z) E1(z), not for a bare E1. L holds the scaled imaginary part, rho the unscaled
            // real part.
            const std::complex<double> f = Exp_Integral_E1({-a[i] * delta, a[i] * H / 2.0});
            L[i] = -two_over_pi * f.imag();
            rho[i] = f.real();
            SL += Ni[i] * L[i];
        }
        value = static_cast<float>(N * ((1.0 - eta) * SG + eta * SL));
    } else {
        value = static_cast<float>(N * SG);
    }
    if (!want) return;

    const double dNa[4] = {R * beta * (1.0 - k) / (x * x), R * beta * (1.0 + k) / (z * z), -2.0 * R * beta / (y * y),
                           -2.0 * R * alpha * beta * k * k *
                               (alpha * alpha * alpha - 3.0 * alpha * beta * beta - alpha * alpha * alpha * k * k +
                                2.0 * beta * beta * beta) /
                               (x * x * y * y * z * z)};
    // The last weight depends on alpha and beta only through their ratio, so alpha d/dalpha + beta
    // d/dbeta of it is zero, and the beta derivative follows from the alpha one.
    const double dNb[4] = {-R * a[0] / (x * x), -R * a[1] / (z * z), 2.0 * R * alpha / (y * y),
                           -(alpha / beta) * dNa[3]};
    // dN_i/dR for the kappa derivatives, times dR/dkappa.
    const double dR_dkappa = 81.799 / (kappa * kappa * lambda * lambda) * R;
    const double dNR[4] = {-a[0] / x, -a[1] / z, 2.0 * alpha / y, nr_core};
    const double rate_factor[3] = {1.0 - k, 1.0 + k, 1.0};  // d a_i / d alpha for u, v, s

    double gD = 0, gA = 0, gB = 0, gH = 0, gK = 0;
    // Where the Gaussian sum has vanished, or is negative or NaN, its derivatives stay zero.
    if (SG > 1.0e-35) {
        double sum_a = 0, sum_d = 0, sum_h1 = 0, sum_h2 = 0;
        for (int i = 0; i < 4; ++i) {
            sum_a += Ni[i] * a[i] * E[i].E;
            sum_d += Ni[i] * E[i].Ed;
            sum_h1 += Ni[i] * a[i] * a[i] * E[i].E;
            sum_h2 += Ni[i] * (a[i] * sigma2 + delta) * E[i].Ed;
            gA += dNa[i] * E[i].E;
            gB += dNb[i] * E[i].E;
            gK += dNR[i] * E[i].E;
        }
        // Moving dt changes the exponent by -a_i and the erfc argument by -rs, which gives the two
        // sums.
        gD = -sum_a - rs * sum_d;
        // d e/d a_i is s2 y_i and d y_i/d a_i is s2 / 2. The fourth term has rate beta, so it is
        // left out here and enters gB instead.
        for (int i = 0; i < 3; ++i) gA += s2 * Ni[i] * rate_factor[i] * (yi[i] * E[i].E + 0.5 * E[i].Ed);
        gB += s2 * Ni[3] * (yi[3] * E[3].E + 0.5 * E[3].Ed);
        // The first sum comes from the exponent, whose sigma^2 derivative is a_i^2 / 2, the second
        // from the erfc argument, whose sigma^2 derivative is rs^3 (a_i sigma2 + delta).
        gH = Tof_Sigma2_Per_Fwhm2 * H * sum_h1 + dsigma2_dfwhm_per_fwhm * H * rs * rs * rs * sum_h2;
        gK *= dR_dkappa;
    }

    Tof_Derivatives& dv = *derivs;
    if (crystal_state().peaks.Tof_Lorentz_Component) {
        // c = alpha / z_s = a_i / z_i for every term.
        const std::complex<double> c = alpha / std::complex<double>(-alpha * delta, alpha * H / 2.0);
        const double sumN = Ni[0] + Ni[1] + Ni[2] + Ni[3];
        double lD = 0, lA = 0, lB = 0, lH = 0, lK = 0;
        for (int i = 0; i < 4; ++i) {
            lD -= Ni[i] * a[i] * L[i];
            lA += dNa[i] * L[i];
            lB += dNb[i] * L[i];
            lH -= Ni[i] * a[i] * rho[i];
            lK += dNR[i] * L[i];
        }
        lD -= two_over_pi * c.imag() * sumN;
        for (int i = 0; i < 3; ++i) lA += Ni[i] * rate_factor[i] * (-delta * L[i] - H * one_over_pi * rho[i]);
        lB += Ni[3] * (-delta * L[3] - H * one_over_pi * rho[3]);
        lH = one_over_pi * (lH + sumN * c.real());
        lK *= dR_dkappa;
        dv.dt = static_cast<float>(N * ((1.0 - eta) * gD + eta * lD));
        // N is proportional to alpha, so its own derivative contributes value / alpha; gA and lA
        // cover the weights and the rates.
        dv.alpha = static_cast<float>(static_cast<double>(value) / alpha + N * ((1.0 - eta) * gA + eta * lA));
        dv.beta = static_cast<float>(N * ((1.0 - eta) * gB + eta * lB));
        dv.fwhm = static_cast<float>(N * ((1.0 - eta) * gH + eta * lH));
        dv.kappa = static_cast<float>(N * ((1.0 - eta) * gK + eta * lK));
        dv.eta = static_cast<float>(N * (SL - SG));
    } else {
        dv.dt = static_cast<float>(N * gD);
        dv.alpha = static_cast<float>(static_cast<double>(value) / alpha + N * gA);
        dv.beta = static_cast<float>(N * gB);
        dv.fwhm = static_cast<float>(N * gH);
        dv.kappa = static_cast<float>(N * gK);
        dv.eta = 0.0f;
    }
    // Chain rule from the width to sigma^2, taken after dv.fwhm is final so that a Lorentzian
    // share is included. H must not be zero.
    dv.sigma2 = static_cast<float>(static_cast<double>(dv.fwhm) / (dsigma2_dfwhm_per_fwhm * H));
}

namespace {

// The two terms of back-to-back exponentials convoluted with a Gaussian.
struct Back_To_Back {
    double N, s2, rs, y1, y2;
    Gauss_Term E1, E2;
};

Back_To_Back back_to_back(double delta, double alpha, double beta, double sigma2, bool want) noexcept {
    Back_To_Back b;
    b.N = alpha * beta / (2.0 * (alpha + beta));
    b.s2 = std::sqrt(2.0 * sigma2);
    b.rs = 1.0 / b.s2;
    b.y1 = (alpha * sigma2 + delta) * b.rs;
    b.y2 = (beta * sigma2 - delta) * b.rs;
    b.E1 = gauss_term(b.y1, 0.5 * alpha * (alpha * sigma2 + 2.0 * delta), want);
    b.E2 = gauss_term(b.y2, 0.5 * beta * (beta * sigma2 - 2.0 * delta), want);
    return b;
}

// d/d delta, d/d alpha, d/d beta of G = N (E1 + E2), and the derivative
// with respect to sigma^2 divided by N/2 (shared by the width derivatives).
struct Gauss_Part_Derivs {
    double d_delta, d_alpha, d_beta, d_sigma2_core;
};

// G must be the sum formed from this same b, since it stands in for N (E1 + E2) in the rate
// derivatives.
Gauss_Part_Derivs gauss_part_derivs(const Back_To_Back& b, double G, double delta, double alpha, double beta,
                                    double sigma2) noexcept {
    const double rs3 = b.rs * b.rs * b.rs;
    // dN/dalpha equals 2 N^2 / alpha^2, hence the 2 G / alpha^2 inside the factor N; beta is
    // alike. With alpha = beta = 1, N = 0.25 and dN/dalpha = 0.125.
    return {b.N * (alpha * b.E1.E - beta * b.E2.E + (b.E1.Ed - b.E2.Ed) * b.rs),
            b.N * (2.0 * G / (alpha * alpha) + b.s2 * (b.y1 * b.E1.E + 0.5 * b.E1.Ed)),
            b.N * (2.0 * G / (beta * beta) + b.s2 * (b.y2 * b.E2.E + 0.5 * b.E2.Ed)),
            alpha * alpha * b.E1.E + beta * beta * b.E2.E + b.E1.Ed * 2.0 * rs3 * (alpha * sigma2 - delta) +
                b.E2.Ed * 2.0 * rs3 * (beta * sigma2 + delta)};
}

}  // namespace

// Mixes the Gaussian and Lorentzian parts by eta when the flag is on; otherwise eta is ignored and
// its derivative is zero. The kappa derivative is not written.
void Tof_Profile(float dt_in, float alpha_in, float beta_in, float fwhm_in, float eta_in, float& value,
                 Tof_Derivatives* derivs) noexcept {
    const double delta = dt_in, alpha = alpha_in, beta = beta_in, H = fwhm_in, eta = eta_in;
    const double sigma2 = H * H * Tof_Sigma2_Per_Fwhm2;
    const bool want = derivs != nullptr;
    const Back_To_Back b = back_to_back(delta, alpha, beta, sigma2, want);
    const double G = b.N * (b.E1.E + b.E2.E);

    const bool lorentz = crystal_state().peaks.Tof_Lorentz_Component;
    double L = 0.0, L1 = 0.0, L2 = 0.0, rho1 = 0.0, rho2 = 0.0;
    if (lorentz) {
        const std::complex<double> f1 = Exp_Integral_E1({alpha * delta, alpha * H / 2.0});
        const std::complex<double> f2 = Exp_Integral_E1({-beta * delta, beta * H / 2.0});
        L1 = -two_over_pi * f1.imag();
        L2 = -two_over_pi * f2.imag();
        // Unlike rho in Tof_Profile_Full, these real parts already carry the factor -2/pi.
        rho1 = -two_over_pi * f1.real();
        rho2 = -two_over_pi * f2.real();
        L = b.N * (L1 + L2);
        value = static_cast<float>((1.0 - eta) * G + eta * L);
    } else {
        value = static_cast<float>(G);
    }
    if (!want) return;

    Gauss_Part_Derivs g{0, 0, 0, 0};
    if (G > 1.0e-30) g = gauss_part_derivs(b, G, delta, alpha, beta, sigma2);
    // The core lacks a factor N/2 and d(sigma^2)/dH is 2 H Tof_Sigma2_Per_Fwhm2, so the twos
    // cancel.
    const double gH = Tof_Sigma2_Per_Fwhm2 * b.N * H * g.d_sigma2_core;

    Tof_Derivatives& dv = *derivs;
    if (crystal_state().peaks.Tof_Lorentz_Component) {
        // The 1/z parts of the two E1 derivatives cancel here and in lH, because alpha/z1 and
        // beta/z2 have equal imaginary and opposite real parts.
        const double lD = b.N * (alpha * L1 - beta * L2);
        const double lA = b.N * (2.0 * L / (alpha * alpha) + delta * L1 + 0.5 * H * rho1);
        const double lB = b.N * (2.0 * L / (beta * beta) - delta * L2 + 0.5 * H * rho2);
        const double lH = 0.5 * b.N * (alpha * rho1 + beta * rho2);
        dv.dt = static_cast<float>((1.0 - eta) * g.d_delta + eta * lD);
        dv.alpha = static_cast<float>((1.0 - eta) * g.d_alpha + eta * lA);
        dv.beta = static_cast<float>((1.0 - eta) * g.d_beta + eta * lB);
        dv.fwhm = static_cast<float>((1.0 - eta) * gH + eta * lH);
        dv.eta = static_cast<float>(L - G);
    } else {
        dv.dt = static_cast<float>(g.d_delta);
        dv.alpha = static_cast<float>(g.d_alpha);
        dv.beta = static_cast<float>(g.d_beta);
        dv.fwhm = static_cast<float>(gH);
        dv.eta = 0.0f;
    }
    dv.sigma2 = static_cast<float>(static_cast<double>(dv.fwhm) / (dsigma2_dfwhm_per_fwhm * H));
}

// Pure Gaussian variant that takes sigma^2 itself and ignores the Lorentzian flag. It leaves the
// eta and kappa derivatives as the caller had them.
void Tof_BackToBack_Gauss(float dt_in, float alpha_in, float beta_in, float sigma2_in, float& value,
                          Tof_Derivatives* derivs) noexcept {
    const double delta = dt_in, alpha = alpha_in, beta = beta_in, sigma2 = sigma2_in;
    const bool want = derivs != nullptr;
    const Back_To_Back b = back_to_back(delta, alpha, beta, sigma2, want);
    const double G = b.N * (b.E1.E + b.E2.E);
    value = static_cast<float>(G);
    if (!want) return;
    Tof_Derivatives& dv = *derivs;
    // The negated test also catches a NaN, which a plain G <= 1.0e-30 would let through.
    if (!(G > 1.0e-30)) {
        dv.dt = dv.alpha = dv.beta = dv.sigma2 = dv.fwhm = 0.0f;
        return;
    }
    const Gauss_Part_Derivs g = gauss_part_derivs(b, G, delta, alpha, beta, sigma2);
    const double d_sigma2 = 0.5 * b.N * g.d_sigma2_core;
    dv.dt = static_cast<float>(g.d_delta);
    dv.alpha = static_cast<float>(g.d_alpha);
    dv.beta = static_cast<float>(g.d_beta);
    dv.sigma2 = static_cast<float>(d_sigma2);
    // dG/dH is dG/dsigma^2 times 2 H Tof_Sigma2_Per_Fwhm2, with H rewritten as sqrt(sigma2 /
    // Tof_Sigma2_Per_Fwhm2).
    dv.fwhm = static_cast<float>(2.0 * d_sigma2 * std::sqrt(Tof_Sigma2_Per_Fwhm2 * sigma2));
}

}  // namespace kestrel::crystal
