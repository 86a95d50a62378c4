// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength model, its set-up pass and its derivatives, and
// the TCH width split.
#include "peakfit/cw_model.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "plot/calc_marks.hpp"

namespace kestrel::tracewell {

// Evaluates a calculated powder pattern point by point from one flat parameter vector, and splits
// peak widths into Gaussian and Lorentzian parts. The vector holds nine global values, then the
// background values, then four values per peak. Calc_Peaks_CW at point 1 runs setup, which turns
// the vector into per-peak positions, widths, mixings and intensities in the shared state returned
// here; later points read that cache. The caller must therefore sweep from point 1 after each
// change of values, with lambda_ratio, asym_on and dl_zero already set. The width split passes its
// targets to the residual functions through the same state, so two splits cannot run at once.
Cw_Model_State& Cw_Model() {
    static Cw_Model_State state;
    return state;
}

// Bit 2 of Jobt is masked out first: 1 and 3 both give 1 and count as a doublet, while 0 and 2
// give 0.
bool Cw_Doublet() { return (Store().Fit_Run.Jobt & ~2) == 1; }

namespace {

constexpr float Deg_Per_Rad = 57.29578f;
// Twice Deg_Per_Rad: it turns theta in radians into 2theta in degrees, and dividing a derivative
// by theta with it gives the derivative by 2theta.
constexpr float Two_Theta_Per_Rad = 114.59156f;

// The Caglioti root and its derivatives at theta (radians): the width H of
// a line, dH/dU..dZ, and dH/dtheta.
struct Line_Width {
    float h = 0, dh_dtheta = 0;
    std::array<float, 4> d{};
    bool negative = false;
};

// H = sqrt((U tan + V) tan + W) + Z/cos + shift. With tan = 0.5, U = 0.04, V = 0 and W = 0.01 the
// radicand is 0.02 and the root about 0.141. The shift is added after the root, so its own
// derivative is 1 and is not stored.
Line_Width line_width(float theta, float u, float v, float w, float z, float shift, bool derivs) {
    Line_Width r;
    const float t = std::tan(theta), c = std::cos(theta), s = std::sin(theta);
    float rad = (u * t + v) * t + w;
    // A negative radicand has no real root: the Caglioti part is taken as 0
    // (and noted) rather than letting a not-a-number width into the fit.
    if (!(rad >= 0.0f)) {
        rad = 0.0f;
        r.negative = true;
    }
    const float h0 = std::sqrt(rad);
    r.h = (z / c + h0) + shift;
    if (derivs) {
        // The root's derivatives divide by h0, so below this width they stay 0 instead of growing
        // without limit.
        if (h0 > 1.0e-4f) {
            r.d[0] = 0.5f * t * t / h0;
            r.d[1] = 0.5f * t / h0;
            r.d[2] = 0.5f / h0;
            r.dh_dtheta = (2.0f * u * t + v) * (1.0f + t * t) / (2.0f * h0);
        }
        r.d[3] = z > 1.0e-6f ? 1.0f / c : 0.0f;
        r.dh_dtheta += z * s / (c * c);
    }
    return r;
}

// Fills one cache entry per peak. If the vector is too short to hold a peak, the early return
// leaves peak_count at 0 and the model is background alone.
void setup(const optim::Fit_Parameter_Vector& v, bool derivs) {
    Cw_Model_State& m = Cw_Model();
    const int nbac = Store().Fit_Run.Nbac;
    const float r = v.values[0];
    m.ka1_fraction = 1.0f / (1.0f + r);
    m.first_peak_slot = nbac + 10;
    m.peak_count = 0;
    if (v.count < nbac + 10) return;
    const float u = v.values[3], vv = v.values[4], w = v.values[5], z = v.values[6], eta0 = v.values[7],
                x = v.values[8];
    const bool doublet = Cw_Doublet();
    // The integer division absorbs the remainder: with 3 background values and 2 peaks the count
    // is 20, and (20 - 3 - 6) / 4 = 11 / 4 = 2.
    const int npk = std::min(Max_Fit_Peaks, std::max(0, (v.count - nbac - 6) / 4));
    m.peak_count = npk;
    for (int j = 0; j < npk; ++j) {
        const std::size_t p = static_cast<std::size_t>(nbac + 9 + 4 * j);
        Cw_Peak_Cache& k = m.cw_cache[static_cast<std::size_t>(j)];
        const float pos = v.values[p], inten = v.values[p + 1], sw = v.values[p + 2], se = v.values[p + 3];
        const float theta = pos * 0.5f / Deg_Per_Rad;
        const Line_Width l1 = line_width(theta, u, vv, w, z, sw, derivs);
        // The refined intensity is the sum of both lines. With a ratio of 0.5 an intensity of 300
        // becomes 200 here and 100 for K-alpha2.
        k.int_ka1 = inten * m.ka1_fraction;
        k.eta_ka1 = x * pos + eta0 + se;
        k.fwhm_ka1 = l1.h;
        k.pos_ka1 = pos;
        k.dfwhm_ka1 = l1.d;
        k.dfwhm_dpos_ka1 = l1.dh_dtheta / Two_Theta_Per_Rad;
        k.radicand_negative = l1.negative;
        k.ka2_missing = false;
        // Bragg's law for the second wavelength: both lines share one lattice spacing, so
        // sin(theta2) is sin(theta) times the wavelength ratio.
        const float s2 = std::sin(theta) * m.lambda_ratio;
        if (doublet && s2 < 1.0f) {
            const float theta2 = std::asin(s2);
            k.pos_ka2 = Two_Theta_Per_Rad * theta2;
            const Line_Width l2 = line_width(theta2, u, vv, w, z, sw, derivs);
            // Rate at which the K-alpha2 position follows the K-alpha1 position, from
            // differentiating the arcsine. The test s2 < 1 above keeps the root from being zero.
            k.dpos_ka2 = std::cos(theta) * m.lambda_ratio / std::sqrt(1.0f - s2 * s2);
            k.eta_ka2 = x * k.pos_ka2 + eta0 + se;
            k.int_ka2 = k.int_ka1 * r;
            k.fwhm_ka2 = l2.h;
            k.dfwhm_ka2 = l2.d;
            // Already contains dpos_ka2, so Calc_Peaks_CW must not multiply this term by it again.
            k.dfwhm_dpos_ka2 = l2.dh_dtheta * k.dpos_ka2 / Two_Theta_Per_Rad;
            k.radicand_negative = k.radicand_negative || l2.negative;
        } else {
            // A single line, or a K-alpha2 line beyond 180 degrees (sin above
            // 1): no companion.
            k.ka2_missing = doublet;
            k.pos_ka2 = pos;
            k.int_ka2 = 0.0f;
            k.dpos_ka2 = 1.0f;
            k.fwhm_ka2 = 0.0f;
        }
    }
}

// One line's profile value and its derivatives at a point. All stay 0 when the point is out of
// reach, so sums may use them without testing the flag.
struct Shape {
    float p = 0, d_pos = 0, d_h = 0, d_eta = 0, d_s = 0, d_d = 0;
    bool in = false;
};

Shape shape(float x, float pos, float h, float eta, float s_l, float d_l, bool inclusive) {
    Shape r;
    if (!(h > 0.0f)) return r;
    const float u = std::fabs(2.0f * (x - pos) / h);
    if (inclusive ? !(u <= 80.0f) : !(u < 80.0f)) return r;
    const Cw_Model_State& m = Cw_Model();
    crystal::PseudoVoigt_Asym_Derivs(eta, h, s_l, d_l, x, pos, r.d_pos, r.d_h, r.d_eta, r.d_s, r.d_d, r.p, m.asym_on,
                                     m.dl_zero);
    r.in = true;
    return r;
}

}  // namespace

void Calc_Peaks_CW(int i, float x, float& ycalc, optim::Fit_Parameter_Vector& v, bool with_derivs, float* ypeaks,
                   float* ybackground) {
    // The width derivatives are cached here too, so with_derivs must be the same for the whole
    // sweep; turned on later, it would find them still 0.
    if (i == 1) setup(v, with_derivs);
    const Cw_Model_State& m = Cw_Model();
    const int n = std::clamp(v.count, 0, optim::max_fit_parameters);
    std::fill_n(v.derivatives.begin(), n, 0.0f);
    auto add = [&](int slot0, float d) {
        if (slot0 >= 0 && slot0 < n) v.derivatives[static_cast<std::size_t>(slot0)] += d;
    };

    // Background.
    const int nbac = std::clamp(Store().Fit_Run.Nbac, 0, Max_Calc_Points);
    const auto& pts = Calc_Marks().Background_Points;
    float b = 0.0f;
    if (nbac >= 2) {
        // Takes the first segment that contains x, so a point shared by two segments belongs to
        // the lower one.
        int k = -1;
        for (int q = 0; q + 1 < nbac; ++q)
            if (pts[static_cast<std::size_t>(q)].x <= x && x <= pts[static_cast<std::size_t>(q + 1)].x) {
                k = q;
                break;
            }
        float x0, x1;
        if (k >= 0) {
            x0 = pts[static_cast<std::size_t>(k)].x;
            x1 = pts[static_cast<std::size_t>(k + 1)].x;
        } else {
            // Outside the list: segment 1's values over the whole list's span.
            k = 0;
            x0 = pts[0].x;
            x1 = pts[static_cast<std::size_t>(nbac - 1)].x;
        }
        // Between points at 10 and 20, x = 12.5 gives tau = 0.25; values 100 and 200 then give
        // 125, with derivatives 0.75 and 0.25. Coinciding points give tau = 0 rather than a
        // division by zero.
        const float tau = x1 != x0 ? (x - x0) / (x1 - x0) : 0.0f;
        const float b0 = v.values[static_cast<std::size_t>(9 + k)], b1 = v.values[static_cast<std::size_t>(10 + k)];
        b = b0 + (b1 - b0) * tau;
        if (with_derivs) {
            add(9 + k, 1.0f - tau);
            add(10 + k, tau);
        }
    } else if (nbac == 1) {
        b = v.values[9];
        if (with_derivs) add(9, 1.0f);
    }

    const float r = v.values[0], s_l = v.values[1], d_l = v.values[2], xpar = v.values[8];
    const bool doublet = Cw_Doublet();
    float sum = 0.0f;
    for (int j = 0; j < m.peak_count; ++j) {
        const Cw_Peak_Cache& k = m.cw_cache[static_cast<std::size_t>(j)];
        // With 3 background values first_peak_slot is 13, so the peaks start at slots 12, 16, 20
        // and so on.
        const int p = m.first_peak_slot - 1 + 4 * j;  // 0-based slot of the position
        const Shape a = shape(x, k.pos_ka1, k.fwhm_ka1, std::max(1.0e-6f, k.eta_ka1), s_l, d_l, false);
        Shape a2;
        if (doublet && !k.ka2_missing) a2 = shape(x, k.pos_ka2, k.fwhm_ka2, k.eta_ka2, s_l, d_l, true);
        if (!a.in && !a2.in) continue;
        sum += k.int_ka1 * a.p + k.int_ka2 * a2.p;
        if (!with_derivs) continue;
        const float i1 = k.int_ka1, i2 = k.int_ka2;
        // Chain rule: moving the peak also changes its width through the angle and its mixing
        // through X, and drags the K-alpha2 line along at the rate dpos_ka2.
        add(p, i1 * (a.d_pos + a.d_h * k.dfwhm_dpos_ka1 + a.d_eta * xpar) +
                   i2 * k.dpos_ka2 * (a2.d_pos + a2.d_eta * xpar) + i2 * a2.d_h * k.dfwhm_dpos_ka2);
        add(p + 1, m.ka1_fraction * (a.p + r * a2.p));
        add(p + 2, i1 * a.d_h + i2 * a2.d_h);
        add(p + 3, i1 * a.d_eta + i2 * a2.d_eta);
        if (doublet) {
            const float inten = v.values[static_cast<std::size_t>(p + 1)];
            // Derivative of I (p1 + r p2) / (1 + r) by r, which is I (p2 - p1) / (1 + r)^2:
            // raising the ratio moves intensity from one line to the other at a constant total.
            add(0, inten * (a2.p - a.p) * m.ka1_fraction * m.ka1_fraction);
        }
        add(1, i1 * a.d_s + i2 * a2.d_s);
        add(2, i1 * a.d_d + i2 * a2.d_d);
        // U, V, W and Z act on the profile through the width alone, so each gradient is the width
        // derivative times the cached dH/d(parameter).
        for (int q = 0; q < 4; ++q)
            add(3 + q, i1 * a.d_h * k.dfwhm_ka1[static_cast<std::size_t>(q)] +
                           i2 * a2.d_h * k.dfwhm_ka2[static_cast<std::size_t>(q)]);
        add(7, i1 * a.d_eta + i2 * a2.d_eta);
        add(8, i1 * a.d_eta * k.pos_ka1 + i2 * a2.d_eta * k.pos_ka2);
    }
    ycalc = b + sum;
    if (ypeaks) *ypeaks = sum;
    if (ybackground) *ybackground = b;
}

// The polynomial is 0 at q = 0 and 1 at q = 1, so a mixing between those values is bracketed by
// [0, 1].
float Tch_Eta_Residual(float q) {
    return Cw_Model().tch_eta_target - ((0.11116f * q - 0.47719f) * q + 1.36603f) * q;
}

// Needs tch_hl set beforehand. At hg = 0 the residual is H - HL, not below 0; at hg = H it is not
// above 0, which brackets the root.
float Tch_Fwhm_Residual(float hg) {
    const float hl = Cw_Model().tch_hl;
    const float hl2 = hl * hl, hg2 = hg * hg;
    const float sum = hl2 * hl2 * hl + 0.07842f * hl2 * hl2 * hg + 4.47163f * hl2 * hl * hg2 +
                      2.42843f * hl2 * hg2 * hg + 2.69269f * hl * hg2 * hg2 + hg2 * hg2 * hg;
    return Cw_Model().tch_fwhm_target - std::pow(sum, 0.2f);
}

// b is the best estimate, a the previous one and c the point on the other side of the root. After
// 100 steps the last b is returned without any sign that the tolerance was missed.
float Find_Root_Brent(const std::function<float(float)>& f, float x1, float x2, float tol, bool& bracketed) {
    float a = x1, b = x2, fa = f(a), fb = f(b);
    bracketed = !((fa > 0.0f && fb > 0.0f) || (fa < 0.0f && fb < 0.0f));
    float c = b, fc = fb, d = 0.0f, e = 0.0f;
    for (int iter = 0; iter < 100; ++iter) {
        // When b and c lie on the same side, c is set back to a to restore the bracket. This also
        // initialises c, d and e on the first pass.
        if ((fb > 0.0f && fc > 0.0f) || (fb < 0.0f && fc < 0.0f)) {
            c = a;
            fc = fa;
            d = b - a;
            e = d;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const float tol1 = 6.0e-8f * std::fabs(b) + 0.5f * tol;
        const float xm = 0.5f * (c - b);
        if (tol1 > std::fabs(xm) || std::fabs(fb) < 3.0e-8f) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const float s = fb / fa;
            float p, q;
            // With two distinct points a secant step is made; with three, inverse quadratic
            // interpolation.
            if (std::fabs(a - c) < 3.0e-8f) {
                p = 2.0f * xm * s;
                q = 1.0f - s;
            } else {
                q = fa / fc;
                const float r = fb / fc;
                p = s * (2.0f * xm * q * (q - r) - (b - a) * (r - 1.0f));
                q = (q - 1.0f) * (r - 1.0f) * (s - 1.0f);
            }
            if (p > 0.0f) q = -q;
            p = std::fabs(p);
            // The interpolated step is taken if it stays well inside the bracket and is less than
            // half the step before last; otherwise the interval is bisected.
            if (2.0f * p < std::min(3.0f * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        // Moves by at least tol1, so that the search cannot stall on steps too small to change b.
        b += std::fabs(d) > tol1 ? d : std::copysign(tol1, xm);
        fb = f(b);
    }
    return b;
}

bool Split_Tch_Width(float fwhm, float eta, float& hg, float& hl) {
    if (fwhm < 1.0e-6f || eta > 1.0f || eta < 1.0e-6f) return false;
    Cw_Model_State& m = Cw_Model();
    m.tch_eta_target = eta;
    m.tch_fwhm_target = fwhm;
    bool bracketed = false;
    // HL has to come first, because the width residual reads it. A width of 0.1 with mixing 0.5
    // gives q of about 0.422 and HL of about 0.042.
    const float q = Find_Root_Brent(Tch_Eta_Residual, 0.0f, 1.0f, 1.0e-6f, bracketed);
    hl = fwhm * q;
    m.tch_hl = hl;
    hg = Find_Root_Brent(Tch_Fwhm_Residual, 0.0f, fwhm, 1.0e-6f, bracketed);
    return true;
}

// A mixing outside the range that can be split, such as 1.2, still yields a line, so the list
// keeps one entry per peak.
std::string Irf_Resolution_Line(float position, float fwhm, float eta, float s_l, float d_l) {
    using V = core::Fmt_Value;
    float hg = 0, hl = 0;
    std::vector<std::string> out;
    if (Split_Tch_Width(fwhm, eta, hg, hl)) {
        const V v[] = {static_cast<double>(position), static_cast<double>(hg), static_cast<double>(hl),
                       static_cast<double>(s_l), static_cast<double>(d_l)};
        core::format_write(core::Format("(1x,f12.6,1x,4f12.6)"), v, out);
    } else {
        const V v[] = {static_cast<double>(position), std::string_view("    ******"), std::string_view("    ******"),
                       static_cast<double>(s_l), static_cast<double>(d_l)};
        core::format_write(core::Format("(1x,f12.6,1x,2a,2f12.6)"), v, out);
    }
    return out.empty() ? std::string() : out.front();
}

}  // namespace kestrel::tracewell
