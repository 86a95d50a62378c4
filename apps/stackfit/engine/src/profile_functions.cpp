// SPDX-License-Identifier: GPL-3.0-or-later
// Peak-profile shapes: normalised profiles of a distance x from the peak
// centre and, for a fit, their analytic derivatives with respect to x and
// the shape parameters. Everything is single precision with the
// single-precision exponential.
#include <algorithm>
#include <cmath>
#include <span>

#include "engine.hpp"

namespace kestrel::stackfit {

namespace {

// Evaluates peak shapes at a distance x and, where the caller passes a span for them, their
// derivatives. Value-only functions either compute the shape directly or call the matching
// derivative function without a span. Derivative functions return the value through a reference
// and hand put a list ordered as d/dx first, then one entry per parameter in the order of par. The
// Gaussian, Lorentzian and mixed shapes share two helpers, and the TCH shape first turns its two
// widths into one width and one mixing fraction. No state is kept between calls.
constexpr float Four_Ln2 = 2.7725887f;         // 4 ln 2
constexpr float Gauss_Peak = 0.93943727f;      // 2 sqrt(ln 2 / pi): unit-area Gaussian of width 1 at 0
constexpr float Lorentz_Peak = 0.63661975f;    // 2 / pi
constexpr float Gauss_Half_Area = 2.128934f;   // sqrt(pi / ln 2)
constexpr float Lorentz_Extra = 1.0126586f;    // pi - sqrt(pi / ln 2)

// The unit-area Gaussian and Lorentzian of full width H with their x and H
// derivatives.
struct Shape { float v, dx, dH; };

// H must be nonzero, as it is divided by. At half the width the exponential is one half: H = 2, x
// = 1 gives c = 0.693, v = 0.2349 and dx = -0.3257. The -1 in dH comes from the 1/H prefactor, the
// other term from c.
Shape gaussian(float x, float H) {
    const float c = Four_Ln2 / (H * H);
    const float v = (Gauss_Peak / H) * std::exp(-c * x * x);
    return {v, -2.0f * c * x * v, (2.0f * c * x * x - 1.0f) * v / H};
}

Shape lorentzian(float x, float H) {
    const float b = Lorentz_Peak / H;
    const float c = 4.0f / (H * H);
    const float v = b / (1.0f + c * x * x);
    // v / b equals 1 / (1 + c x^2), so both derivatives reuse v instead of forming the denominator
    // again. For H = 2, x = 1 that ratio is 0.5.
    return {v, -2.0f * c * x * v * v / b, (2.0f * c * x * x * v / b - 1.0f) * v / H};
}

// Copies as many derivatives as fit. An empty span receives nothing, a short one gets the leading
// entries, and surplus elements of a long one keep their old contents.
void put(std::span<float> dpar, std::initializer_list<float> values) {
    std::size_t i = 0;
    for (float d : values) {
        if (i >= dpar.size()) return;
        dpar[i++] = d;
    }
}

// TCH total width and mixing, with the derivatives of both with respect to
// Hg and Hl.
struct Tch { float H, eta, dH_dHg, dH_dHl, deta_dHg, deta_dHl; };

Tch tch(float g, float l) {
    const float g2 = g * g, g3 = g2 * g, g4 = g2 * g2, g5 = g4 * g;
    const float l2 = l * l, l3 = l2 * l, l4 = l2 * l2, l5 = l4 * l;
    const float sum = g5 + 2.69269f * g4 * l + 2.42843f * g3 * l2 + 4.47163f * g2 * l3 + 0.07842f * g * l4 + l5;
    // The absolute value keeps pow defined for a negative sum, since a fractional power of a
    // negative number is NaN. With one width zero, H is the magnitude of the other.
    const float H = std::pow(std::fabs(sum), 0.2f);
    const float q = l / H;
    const float eta_raw = 1.36603f * q - 0.47719f * q * q + 0.11116f * q * q * q;
    // The floor keeps eta above zero for a vanishing Lorentzian width: l = 0 gives q = 0 and eta =
    // 1e-6. At the other end, g = 0 with positive l gives q = 1 and eta = 1.
    const bool clamped = eta_raw < 1e-6f;
    const float eta = clamped ? 1e-6f : eta_raw;
    // H = |sum|^0.2, so dH = 0.2 H / sum dsum (the sign of sum included).
    const float ds_dg = 5.0f * g4 + 4.0f * 2.69269f * g3 * l + 3.0f * 2.42843f * g2 * l2 +
                        2.0f * 4.47163f * g * l3 + 0.07842f * l4;
    const float ds_dl = 2.69269f * g4 + 2.0f * 2.42843f * g3 * l + 3.0f * 4.47163f * g2 * l2 +
                        4.0f * 0.07842f * g * l3 + 5.0f * l4;
    const float f = sum != 0.0f ? 0.2f * H / sum : 0.0f;
    const float dH_dg = f * ds_dg, dH_dl = f * ds_dl;
    // On the floor eta is constant, so its slope must be zero to agree with the value returned.
    const float deta_dq = clamped ? 0.0f : 1.36603f - 2.0f * 0.47719f * q + 3.0f * 0.11116f * q * q;
    // Chain rule on q = l / H: g acts only through H, while l also enters directly, hence the
    // extra 1 / H in the next line.
    const float dq_dg = -l / (H * H) * dH_dg;
    const float dq_dl = 1.0f / H - l / (H * H) * dH_dl;
    return {H, eta, dH_dg, dH_dl, deta_dq * dq_dg, deta_dq * dq_dl};
}

}  // namespace

// ---- Values --------------------------------------------------------------------------------------

float Profile_B2B_Exponential(float x, std::span<const float> par) {
    float v = 0;
    Profile_B2B_Exponential_Der(x, par, v);
    return v;
}

float Profile_Exponential(float x, std::span<const float> par) {
    float v = 0;
    Profile_Exponential_Der(x, par, v);
    return v;
}

float Profile_Gaussian(float x, std::span<const float> par) { return gaussian(x, par[0]).v; }

// Both edges count as inside, so H = 2 gives 0.5 from x = -1 to x = 1 inclusive. The derivative
// version repeats this test and must change with it.
float Profile_Hat(float x, std::span<const float> par) {
    const float H = par[0];
    return (x >= -0.5f * H && x <= 0.5f * H) ? 1.0f / H : 0.0f;
}

float Profile_Ikeda_Carpenter(float x, std::span<const float> par) {
    float v = 0;
    Profile_Ikeda_Carpenter_Der(x, par, v);
    return v;
}

float Profile_Lorentzian(float x, std::span<const float> par) { return lorentzian(x, par[0]).v; }

// Writes the mixture out instead of calling the helpers; a change to the formula has to be made in
// the derivative version too.
float Profile_Pseudo_Voigt(float x, std::span<const float> par) {
    const float H = par[0], eta = par[1];
    const float G = (Gauss_Peak / H) * std::exp(-Four_Ln2 * x * x / (H * H));
    const float L = (Lorentz_Peak / H) / (1.0f + 4.0f * x * x / (H * H));
    return (1.0f - eta) * G + eta * L;
}

float Profile_Split_Pseudo_Voigt(float x, std::span<const float> par) {
    float v = 0;
    Profile_Split_Pseudo_Voigt_Der(x, par, v);
    return v;
}

float Profile_TCH_Pseudo_Voigt(float x, std::span<const float> par) {
    float v = 0;
    Profile_TCH_Pseudo_Voigt_Der(x, par, v);
    return v;
}

// ---- Values and derivatives ------------------------------------------------------------------

void Profile_B2B_Exponential_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const float a = par[0], b = par[1];
    // For a = 1, b = 3, N is 0.375, and the logarithmic slopes below are 0.75 for a and 0.0833 for
    // b.
    const float N = 0.5f * a * b / (a + b);
    // ln N = ln a + ln b - ln(a + b) + const.
    const float dlnN_da = b / (a * (a + b)), dlnN_db = a / (b * (a + b));
    // The side of x picks the decay rate, a on the left and b on the right, with x = 0 on the
    // right. Both branches give N there, so the value is continuous. Both rates enter N, so each
    // has a derivative on either side; only the active one gains the x term.
    if (x < 0) {
        value = N * std::exp(a * x);
        put(dpar, {a * value, value * (dlnN_da + x), value * dlnN_db});
    } else {
        value = N * std::exp(-b * x);
        put(dpar, {-b * value, value * dlnN_da, value * (dlnN_db - x)});
    }
}

void Profile_Exponential_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const float a = par[0];
    if (x < 0) {
        value = 0;
        put(dpar, {0.0f, 0.0f});
        return;
    }
    const float e = std::exp(-a * x);
    value = a * e;
    // The rate appears as prefactor and in the exponent, and the two effects cancel at x = 1 / a:
    // a = 2, x = 0.5 gives a zero derivative for a.
    put(dpar, {-a * value, e * (1.0f - a * x)});
}

void Profile_Gaussian_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const Shape g = gaussian(x, par[0]);
    value = g.v;
    put(dpar, {g.dx, g.dH});
}

void Profile_Hat_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const float H = par[0];
    const bool inside = x >= -0.5f * H && x <= 0.5f * H;
    value = inside ? 1.0f / H : 0.0f;
    // The top is flat, so d/dx is reported as zero everywhere, edges included; H acts only through
    // the height.
    put(dpar, {0.0f, inside ? -1.0f / (H * H) : 0.0f});
}

void Profile_Ikeda_Carpenter_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const float a = par[0], b = par[1], R = par[2];
    if (x < 0) {
        value = 0;
        put(dpar, {0.0f, 0.0f, 0.0f, 0.0f});
        return;
    }
    const float d = a - b;
    const float ea = std::exp(-a * x), eb = std::exp(-b * x);
    // Q is the expansion of exp(d x) to second order, and eb = ea exp(d x). E is therefore the
    // remainder, starting at ea (d x)^3 / 6, which offsets the d^3 dividing C.
    const float Q = 1.0f + d * x + 0.5f * d * d * x * x;
    const float T1 = (1.0f - R) * x * x * ea;
    const float C = 2.0f * R * b / (d * d * d);
    const float E = eb - ea * Q;
    const float B = T1 + C * E;
    const float k = 0.5f * a * a * a;
    value = k * B;
    // Value-only callers stop here and skip the derivative work.
    if (dpar.empty()) return;
    const float dT1_dx = (1.0f - R) * (2.0f * x - a * x * x) * ea;
    const float dE_dx = -b * eb + a * ea * Q - ea * (d + d * d * x);
    const float dT1_da = -x * T1;
    const float dC_da = -3.0f * C / d;
    const float dE_da = x * ea * Q - ea * (x + d * x * x);
    const float dC_db = 2.0f * R / (d * d * d) + 6.0f * R * b / (d * d * d * d);
    const float dE_db = -x * eb + ea * (x + d * x * x);
    // a also enters through k, whose derivative 1.5 a^2 gives the first term of the second entry;
    // b and R act only inside B.
    put(dpar, {k * (dT1_dx + C * dE_dx), 1.5f * a * a * B + k * (dT1_da + dC_da * E + C * dE_da),
               k * (dC_db * E + C * dE_db), k * (-x * x * ea + 2.0f * b / (d * d * d) * E)});
}

void Profile_Lorentzian_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const Shape l = lorentzian(x, par[0]);
    value = l.v;
    put(dpar, {l.dx, l.dH});
}

void Profile_Pseudo_Voigt_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const float H = par[0], eta = par[1];
    const Shape g = gaussian(x, H), l = lorentzian(x, H);
    value = (1.0f - eta) * g.v + eta * l.v;
    put(dpar, {(1.0f - eta) * g.dx + eta * l.dx, (1.0f - eta) * g.dH + eta * l.dH, l.v - g.v});
}

void Profile_Split_Pseudo_Voigt_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const float H1 = par[0], H2 = par[1], eta1 = par[2], eta2 = par[3];
    // Each side is a shape of peak height 1; A is the total area of both
    // halves, so the profile has unit area.
    const float A = 0.25f * (H1 * (Lorentz_Extra * eta1 + Gauss_Half_Area) + H2 * (Lorentz_Extra * eta2 + Gauss_Half_Area));
    const bool left = x < 0;
    const float H = left ? H1 : H2, eta = left ? eta1 : eta2;
    const float u = x * x / (H * H);
    const float g = std::exp(-Four_Ln2 * u);
    const float l = 1.0f / (1.0f + 4.0f * u);
    const float S = (1.0f - eta) * g + eta * l;
    value = S / A;
    if (dpar.empty()) return;
    const float dS_dx = (1.0f - eta) * g * (-2.0f * Four_Ln2 * x / (H * H)) + eta * l * l * (-8.0f * x / (H * H));
    const float dS_dH = (1.0f - eta) * g * (2.0f * Four_Ln2 * u / H) + eta * l * l * (8.0f * u / H);
    const float dS_deta = l - g;
    const float dA_dH1 = 0.25f * (Lorentz_Extra * eta1 + Gauss_Half_Area);
    const float dA_dH2 = 0.25f * (Lorentz_Extra * eta2 + Gauss_Half_Area);
    const float dA_deta1 = 0.25f * H1 * Lorentz_Extra, dA_deta2 = 0.25f * H2 * Lorentz_Extra;
    const float w = value / A;  // d(S/A)/dA = -S/A^2
    const float own_H = dS_dH / A, own_eta = dS_deta / A;
    // The parameters of the side not containing x still matter through A, so they keep the -w term
    // while their own shape term is zero.
    put(dpar, {dS_dx / A, (left ? own_H : 0.0f) - w * dA_dH1, (left ? 0.0f : own_H) - w * dA_dH2,
               (left ? own_eta : 0.0f) - w * dA_deta1, (left ? 0.0f : own_eta) - w * dA_deta2});
}

void Profile_TCH_Pseudo_Voigt_Der(float x, std::span<const float> par, float& value, std::span<float> dpar) {
    const Tch t = tch(par[0], par[1]);
    const Shape g = gaussian(x, t.H), l = lorentzian(x, t.H);
    value = (1.0f - t.eta) * g.v + t.eta * l.v;
    if (dpar.empty()) return;
    // The shape is differentiated by H and eta first; the list below then carries both slopes back
    // to the two input widths.
    const float dv_dH = (1.0f - t.eta) * g.dH + t.eta * l.dH;
    const float dv_deta = l.v - g.v;
    put(dpar, {(1.0f - t.eta) * g.dx + t.eta * l.dx, dv_dH * t.dH_dHg + dv_deta * t.deta_dHg,
               dv_dH * t.dH_dHl + dv_deta * t.deta_dHl});
}

}  // namespace kestrel::stackfit
