// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's peak shapes (single precision, the literals of the shapes).
#include "kestrel/engine/profile/peak_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <boost/math/special_functions/digamma.hpp>  // the exact derivative of the Pearson VII norm

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/peak_basic.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/crystal/peak_tof.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/job/state.hpp"
#include "peak_shape_tables.hpp"

namespace kestrel::engine {
namespace {

// With x = (Delta/FWHM)^2, exp(-Ln2_4 * x) falls to 1/2 at x = 0.25, half a width from the centre.
constexpr float Ln2_4 = 2.7725887f;      // 4 ln 2
constexpr float Two_Over_Pi = 0.63661975f;
// Gauss_Norm and Two_Over_Pi are the heights of a Gaussian and a Lorentzian of unit area and unit
// FWHM; dividing by the FWHM gives the height for a real width.
constexpr float Gauss_Norm = 0.93943727f;  // 2 sqrt(ln 2 / pi)

// Pattern, phase and table row numbers count from 1. A number of 0 would wrap to the largest
// std::size_t, so callers must pass at least 1.
std::size_t at(int one_based) { return static_cast<std::size_t>(one_based - 1); }

// The first j (0-based) with v[j] <= x < v[j + 1] in an increasing table of
// n entries, by bisection; -1 below v[0], n - 1 at or above v[n - 1].
int locate(const float* v, int n, float x) {
    if (n <= 0 || x < v[0]) return -1;
    if (x >= v[n - 1]) return n - 1;
    int lo = 0, hi = n - 1;  // v[lo] <= x < v[hi]
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x >= v[mid]) lo = mid;
        else hi = mid;
    }
    return lo;
}

// Interpolates a tabulated shape linearly in s = Delta/FWHM, after blending the tables of the two
// positions around pos. The early return of 0 leaves Dlog_Dx as Profile_Function set it, at 0.
float numeric_shape(Peak_Context& c, const Numeric_Shape_Table& t, float pos) {
    const float H = c.Fwhm;
    const float s = c.Delta / H;
    const int K = std::clamp(t.Nshp_Tables, 0, INPR), N = std::clamp(t.Nshp_Points, 0, NPR);
    // The pair of shapes to blend; outside the tabulated positions the
    // nearest shape alone (there is no shape beyond the last one).
    int j = 0;
    float w = 0.0f;
    if (K >= 2) {
        const int l = locate(t.Nshp_Pos.data(), K, pos);
        if (l >= 0 && l < K - 1) {
            j = l;
            // The weight is the fractional distance between the two positions: tables at 20 and 40
            // with pos = 25 give w = 0.25, three parts of the first to one of the second. locate
            // guarantees pos < the upper position, so the divisor is positive.
            w = (pos - t.Nshp_Pos[static_cast<std::size_t>(l)]) /
                (t.Nshp_Pos[static_cast<std::size_t>(l) + 1] - t.Nshp_Pos[static_cast<std::size_t>(l)]);
        } else if (l == K - 1) {
            j = K - 1;
        }
    }
    const int i = locate(t.Nshp_X.data(), N, s);
    // An s at or beyond the last abscissa has no segment to its right, so the shape is cut to 0
    // there as it is below the first one.
    if (i < 0 || i >= N - 1 || K < 1) return 0.0f;
    const auto& Y0 = t.Nshp_Y[static_cast<std::size_t>(j)];
    // With w = 0 the same table serves twice, which keeps j + 1 from running past the last table
    // when j = K - 1.
    const auto& Y1 = t.Nshp_Y[static_cast<std::size_t>(w != 0.0f ? j + 1 : j)];
    const std::size_t u = static_cast<std::size_t>(i);
    const float yi = (1.0f - w) * Y0[u] + w * Y1[u];
    const float yn = (1.0f - w) * Y0[u + 1] + w * Y1[u + 1];
    const float g = (yn - yi) / (t.Nshp_X[u + 1] - t.Nshp_X[u]);
    const float F = yi + (s - t.Nshp_X[u]) * g;
    // The slope g is per unit of s, while Dlog_Dx is -d ln F/dx with x = s^2; since dx = 2 s ds, g
    // is divided by 2 s. Near s = 0 or F = 0 that quotient blows up, so 0 is given.
    c.Dlog_Dx = std::fabs(s) > 1e-5f && F > 1e-5f ? -g / (2.0f * s * F) : 0.0f;
    return F / H;
}

}  // namespace

// x is the squared distance in units of the FWHM, so the result is still to be divided by the
// FWHM. The Lorentzian and Gaussian parts both halve at x = 0.25, so the width does not depend on
// eta.
float PVoigt_Value(float eta, float x) {
    return eta * Two_Over_Pi / (1.0f + 4.0f * x) + (1.0f - eta) * Gauss_Norm * std::exp(-Ln2_4 * x);
}

// This is minus the derivative of PVoigt_Value with respect to x, hence positive for eta in [0,
// 1]. The literals are 4 times 2/pi and Ln2_4 times Gauss_Norm.
float PVoigt_Slope(float eta, float x) {
    const float l = 1.0f + 4.0f * x;
    return eta * 2.546479f / (l * l) + (1.0f - eta) * 2.6046731f * std::exp(-Ln2_4 * x);
}

float PVoigt_Eta_Deriv(float x) { return Two_Over_Pi / (1.0f + 4.0f * x) - Gauss_Norm * std::exp(-Ln2_4 * x); }

// The counterpart for parts that both have height 1 at the centre, as in the split shape of code
// 11; it vanishes at x = 0 and again at x = 0.25.
float PVoigt_Unnorm_Eta_Deriv(float x) { return 1.0f / (1.0f + 4.0f * x) - std::exp(-Ln2_4 * x); }

// Returns the profile value at one point and leaves -d ln F/dx in c.Dlog_Dx for the shapes that
// have it. The reset to 0 matters because the asymmetric and time-of-flight cases never write that
// field. Code 6 needs Pearson_VII_Norm to have filled the PVII tables for this pattern and phase.
float Profile_Function(Peak_Context& c, const Peak_Shape_Tables& t, const Engine_State& st, int pattern, int code,
                       float x, float pos) {
    c.Dlog_Dx = 0.0f;
    const std::size_t kp = at(pattern), ph = at(c.Phase_Index);
    const float eta = t.Eta_Shape[kp][ph];
    const float H = c.Fwhm;
    switch (code) {
    case 0:
        c.Dlog_Dx = Ln2_4;
        return Gauss_Norm * std::exp(-Ln2_4 * x) / H;
    case 1: {
        const float l = 1.0f + 4.0f * x;
        c.Dlog_Dx = 4.0f / l;
        return Two_Over_Pi / (l * H);
    }
    case 2: {
        // The literal is 4 (sqrt(2) - 1): at x = 0.25, l is sqrt(2) and l^2 is 2, so the FWHM
        // stays H. Code 3 does the same with 4 (2^(2/3) - 1) and the power 1.5.
        const float l = 1.0f + 1.6568543f * x;
        c.Dlog_Dx = 3.3137085f / l;
        return 0.81944966f / (l * l * H);
    }
    case 3: {
        const float l = 1.0f + 2.3496041f * x;
        c.Dlog_Dx = 3.5244062f / l;
        return 0.76642096f * std::pow(l, -1.5f) / H;
    }
    case 4: {
        const float s = c.Delta / H, d = c.Tri_Split / H;
        // A is the distance from a satellite at -Tri_Split and B from one at +Tri_Split. Their
        // weights X and Y are taken from the central line, so the three sum to 1 and the area is
        // kept.
        const float A = s + d, B = s - d, X = c.Tri_X, Y = c.Tri_Y;
        const float F = X * PVoigt_Value(eta, A * A) + (1.0f - X - Y) * PVoigt_Value(eta, x) +
                        Y * PVoigt_Value(eta, B * B);
        c.Dlog_Dx = (X * PVoigt_Slope(eta, A * A) + (1.0f - X - Y) * PVoigt_Slope(eta, x) +
                     Y * PVoigt_Slope(eta, B * B)) /
                    F;
        return F / H;
    }
    case 5: {
        const float v = PVoigt_Value(eta, x);
        c.Dlog_Dx = PVoigt_Slope(eta, x) / v;
        return v / H;
    }
    case 6: {
        // For this shape Eta_Shape holds the Pearson exponent m, not a mixing fraction.
        const float u = 1.0f + t.PVII_A[kp][ph] * x;
        c.Dlog_Dx = t.PVII_MA[kp][ph] / u;
        return t.PVII_Norm[kp][ph] * std::pow(u, -eta) / H;
    }
    case 7:
    case 12: {
        float value = 0.0f;
        // Value_Only skips the derivatives; otherwise they go straight into the dF_ fields of c. H
        // is passed in, so the value is not divided by it again here.
        if (c.Value_Only)
            value = c.Asym_Cache ? crystal::PseudoVoigt_Asym_Value(eta, H, c.Asym_SL, c.Asym_DL, c.Point_Pos, c.Peak_Pos,
                                                                  c.Asym_Flag, c.Asym_Pair_Flag, *c.Asym_Cache)
                                 : crystal::PseudoVoigt_Asym_Value(eta, H, c.Asym_SL, c.Asym_DL, c.Point_Pos, c.Peak_Pos,
                                                                  c.Asym_Flag, c.Asym_Pair_Flag);
        else if (c.Asym_Cache)
            crystal::PseudoVoigt_Asym_Derivs(eta, H, c.Asym_SL, c.Asym_DL, c.Point_Pos, c.Peak_Pos, c.dF_dPos,
                                             c.dF_dFwhm, c.dF_dEta, c.dF_dSL, c.dF_dDL, value, c.Asym_Flag,
                                             c.Asym_Pair_Flag, *c.Asym_Cache);
        else
            crystal::PseudoVoigt_Asym_Derivs(eta, H, c.Asym_SL, c.Asym_DL, c.Point_Pos, c.Peak_Pos, c.dF_dPos,
                                         c.dF_dFwhm, c.dF_dEta, c.dF_dSL, c.dF_dDL, value, c.Asym_Flag,
                                         c.Asym_Pair_Flag);
        return value;
    }
    case 8:
        return numeric_shape(c, t.Numeric, pos);
    case 9:
    case 10: {
        float value = 0.0f;
        crystal::Tof_Profile(c.Delta, c.Tof_Alpha, c.Tof_Beta, c.Tof_Fwhm_G, c.Tof_Eta, value);
        return value;
    }
    case 11: {
        // The two halves have height 1 at the centre, so they join there even when eta and width
        // differ from side to side.
        const float el = eta, er = t.Eta_Right[kp][ph];
        const float e = c.Delta <= 0.0f ? el : er;
        const float L = 1.0f / (1.0f + 4.0f * x), G = std::exp(-Ln2_4 * x);
        const float F = e * L + (1.0f - e) * G;
        // N4 is the sum of the two half areas. With both eta at 0 and equal widths H it is
        // 1.064467 H, the area of a Gaussian of height 1.
        const float N4 = 0.25f * ((1.0126586f * el + 2.128934f) * c.Fwhm + (1.0126586f * er + 2.128934f) * c.Fwhm_Right);
        c.Dlog_Dx = std::fabs(F) > 1e-6f ? (4.0f * e * L * L + Ln2_4 * (1.0f - e) * G) / F : 0.0f;
        return F / N4;
    }
    case 13: {
        float value = 0.0f;
        // Slot 9 is the 2 sin(theta) of the bank, the same value Reflection_Lp_Factor reads.
        const float bank = st.r.pattern_params[kp].Glb_Value[8];
        crystal::Tof_Profile_Full(c.Delta, c.Tof_Dspacing, c.Tof_Alpha, c.Tof_Beta, c.Tof_Fwhm_G, c.Tof_Eta,
                                  c.Tof_Kappa, bank, value);
        return value;
    }
    default:
        Stop_Warning_Box(" Illegal profile function request", 1);
        return 0.0f;
    }
}

// Derivatives of the triplet of code 4 before its division by H: kind 1 by eta, 2 by Tri_X, 3 by
// Tri_Y, 4 by Tri_Split. Another kind leaves out untouched.
void Tripled_PVoigt_Derivs(const Peak_Context& c, const Peak_Shape_Tables& t, int pattern, int kind, float& out) {
    const float eta = t.Eta_Shape[at(pattern)][at(c.Phase_Index)];
    const float H = c.Fwhm;
    const float s = c.Delta / H, d = c.Tri_Split / H;
    const float A = s + d, B = s - d, X = c.Tri_X, Y = c.Tri_Y;
    switch (kind) {
    case 1:
        out = X * PVoigt_Eta_Deriv(A * A) + (1.0f - X - Y) * PVoigt_Eta_Deriv(s * s) + Y * PVoigt_Eta_Deriv(B * B);
        break;
    case 2: out = PVoigt_Value(eta, A * A) - PVoigt_Value(eta, s * s); break;
    case 3: out = PVoigt_Value(eta, B * B) - PVoigt_Value(eta, s * s); break;
    // A grows and B shrinks with the split, and PVoigt_Slope is already minus the derivative,
    // hence the opposite signs; the 1/H comes from d = Tri_Split/H.
    case 4: out = 2.0f * (-X * A * PVoigt_Slope(eta, A * A) + Y * B * PVoigt_Slope(eta, B * B)) / H; break;
    default: break;
    }
}

// Fills the PVII entries of one pattern and phase from m in Eta_Shape, and must run again whenever
// m changes. For m = 1 it gives A = 4 and a norm of 2/pi, the Lorentzian.
void Pearson_VII_Norm(const Peak_Context& c, Peak_Shape_Tables& t, int pattern) {
    const std::size_t kp = at(pattern), ph = at(c.Phase_Index);
    const float m = t.Eta_Shape[kp][ph];
    // Written as a negation so that a NaN is refused too.
    if (!(m >= 0.6f)) {
        for (int i = 0; i < 2; ++i) core::unit_write_record(Listing_Unit, "");
        core::unit_write_record(Listing_Unit,
                                " => Unacceptable M value in calculating Pearson VII function" + core::fmt_fixed(m, 6, 2));
        for (int i = 0; i < 2; ++i) core::unit_write_record(Listing_Unit, "");
        Stop_Warning_Box(" Pearson VII M-value unacceptable!", 1);
        return;
    }
    // m is brought into the table's range by whole steps. For m = 3.25, n = 2 and mp = 1.25; e =
    // 33 is the row at 1.24, and o = 0.01 lies halfway to the next row.
    const int n = static_cast<int>(m - 0.6f);
    const float mp = m - static_cast<float>(n);
    int e = static_cast<int>((mp - 0.6f) / 0.02f + 1.0001f);
    const float o = mp - (0.58f + 0.02f * static_cast<float>(e));
    // e + 1 is at most 52: mp stays below 1.6 but for rounding at its top.
    e = std::clamp(e, 1, 51);
    const auto& T = detail::Gamma_Ratio_Table;
    float R = T[at(e)].R + (T[at(e + 1)].R - T[at(e)].R) * o / 0.02f;
    // Gamma(m + 1)/Gamma(m + 1/2) is the ratio at m times m/(m - 1/2); in the example the factors
    // are 1.25/0.75 and 2.25/1.75.
    for (int k = 0; k < n; ++k) {
        const float mu = mp + static_cast<float>(k);
        R = R * mu / (mu - 0.5f);
    }
    const float v = std::pow(2.0f, 1.0f / m);
    const float w = std::sqrt(v - 1.0f);
    t.PVII_Norm[kp][ph] = 2.0f * w * R / 1.7724538f;
    // d ln C/dm = psi(m) - psi(m - 1/2) + d ln w/dm, exactly: the table's
    // interpolated derivative, carried up by the recurrence, is off by a
    // fifth at m near 5. The two terms nearly cancel at large m, so they
    // are formed in double (w^2 = 2^(1/m) - 1 through expm1).
    const double md = m;
    const double w2 = std::expm1(0.6931471805599453 / md);
    t.PVII_DlnNorm[kp][ph] = static_cast<float>(boost::math::digamma(md) - boost::math::digamma(md - 0.5) -
                                                0.6931471805599453 * (1.0 + w2) / (2.0 * w2 * md * md));
    // With A = 4 w^2, the base 1 + A x equals 2^(1/m) at x = 0.25, and its power -m is 1/2.
    t.PVII_A[kp][ph] = 4.0f * w * w;
    t.PVII_MA[kp][ph] = 4.0f * m * w * w;
    // This is -m dA/dm rather than dA/dm: the form that multiplies x/u in the derivative of
    // ln(u^-m) by m.
    t.PVII_DA[kp][ph] = Ln2_4 * v / m;
}

namespace {
// The fifth power of the total FWHM from the Gaussian and Lorentzian widths; with one of them 0 it
// is the fifth power of the other.
float tch_sum(float hg, float hl) {
    const float g2 = hg * hg, l2 = hl * hl;
    return g2 * g2 * hg + 2.69269f * g2 * g2 * hl + 2.42843f * g2 * hg * l2 + 4.47163f * g2 * l2 * hl +
           0.07842f * hg * l2 * l2 + l2 * l2 * hl;
}
// The cubic's coefficients sum to 1, so a pure Lorentzian (q = 1) gets eta = 1; the floor keeps
// eta above 0 for a pure Gaussian.
float tch_eta(float q) { return std::max(1.36603f * q - 0.47719f * q * q + 0.11116f * q * q * q, 1e-6f); }
void tch_dH(float hg, float hl, float H, float& dg, float& dl) {
    // From H = sum^(1/5), dH = d(sum)/(5 H^4). H must therefore be non-zero and belong to the same
    // hg and hl.
    const float f = 0.2f / (H * H * H * H);
    const float g2 = hg * hg, l2 = hl * hl;
    dg = f * (5.0f * g2 * g2 + 10.77076f * g2 * hg * hl + 7.28529f * g2 * l2 + 8.94326f * hg * l2 * hl +
              0.07842f * l2 * l2);
    dl = f * (2.69269f * g2 * g2 + 4.85686f * g2 * hg * hl + 13.41489f * g2 * l2 + 0.31368f * hg * l2 * hl +
              5.0f * l2 * l2);
}
float tch_deta_dq(float q) { return 1.36603f - 0.95438f * q + 0.33348f * q * q; }
}  // namespace

void TCH_pVoigt(float hg, float hl, float& H, float& eta) {
    H = std::pow(tch_sum(hg, hl), 0.2f);
    eta = tch_eta(hl / H);
}

// Modes 1 and 2 read the H and q that mode 0 writes, so mode 0 comes first for each pair of
// widths. Null outputs are skipped, and mode 1 needs both of its pointers.
void TCH_pVoigt_With_Derivs(int mode, float hg, float hl, float& H, float& q, float* eta, float* dH_dhg,
                            float* dH_dhl, float* deta_dq) {
    switch (mode) {
    case 0:
        // A negative width can make the sum negative, and pow with a fractional exponent would
        // then return NaN.
        H = std::pow(std::fabs(tch_sum(hg, hl)), 0.2f);
        q = hl / H;
        if (eta) *eta = tch_eta(q);
        break;
    case 1:
        if (dH_dhg && dH_dhl) tch_dH(hg, hl, H, *dH_dhg, *dH_dhl);
        break;
    case 2:
        if (deta_dq) *deta_dq = tch_deta_dq(q);
        break;
    default: break;
    }
}

void TCH_Derivatives(float hg, float hl, float H, float& dH_dhg, float& dH_dhl, float& deta_dhg, float& deta_dhl) {
    tch_dH(hg, hl, H, dH_dhg, dH_dhl);
    const float q = hl / H;
    const float d = tch_deta_dq(q);
    // Chain rule through q = hl/H: hg acts on q through H alone, while hl acts directly and
    // through H.
    deta_dhg = -d * q * dH_dhg / H;
    deta_dhl = d * (1.0f - q * dH_dhl) / H;
}

void PVoigt_To_Widths(float H, float eta, float& HG, float& HL) {
    // phi is the FWHM divided by the integral breadth, from 2/pi for a Lorentzian to 0.9394 for a
    // Gaussian, which makes beta the breadth.
    const float phi = 2.0f * (eta / 3.1415927f + (1.0f - eta) / 2.1289341f);
    const float beta = H / phi;
    if (phi < Two_Over_Pi) {
        HG = 2.0f * beta / 2.1289341f;
        HL = 0.0f;
        return;
    }
    // An empirical fit, close but not exact at the ends: eta = 0 gives HG about 1.003 H, and eta =
    // 1 gives HL about 0.995 H.
    HG = 2.0f * beta * (0.642f + 1.4187f * std::sqrt(phi - Two_Over_Pi) - 2.2043f * phi + 1.8706f * phi * phi) /
         2.1289341f;
    HL = Two_Over_Pi * beta * (2.0207f - 0.4803f * phi - 1.7756f * phi * phi);
    // The fit dips below zero as eta nears 1, where the Voigt is a Lorentzian.
    if (HG < 0.0f) HG = 0.0f;
}

}  // namespace kestrel::engine
