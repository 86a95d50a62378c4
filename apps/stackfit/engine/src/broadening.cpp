// SPDX-License-Identifier: GPL-3.0-or-later
// Instrumental broadening of the powder pattern: the powder entry GOSPEC, the
// cut-off near the origin, the constant-width Gaussian and Lorentzian and the
// angle-dependent pseudo-Voigt (Thompson-Cox-Hastings widths), and the
// message-only spectrum announcement. Depends on engine.hpp and lib/core's
// format layer.
//
// A failed broadening prints its message and returns false; it changes
// neither broadening_kind nor broadened_spectrum nor broad_gamma, so the
// caller sees the failure and the next call (with repaired parameters)
// broadens again.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/fft.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {
namespace {

// 4 ln 2 as the single-precision constant of the profiles.
constexpr float Four_Ln2 = 2.7725887298583984f;
// expf(x) is exactly 0 for x below -103.972 (e^x then lies under half the
// smallest subnormal, 2^-150 = e^-103.97, and rounds to 0); a pseudo-Voigt's
// Gaussian member is evaluated where its exponent may be -104 or more, and
// is exactly 0 elsewhere.
constexpr float Exp_Underflow_Argument = -104.0f;

// With one wavelength a pseudo-Voigt is summed point by point only within
// Near_Width of its source, where Near_Width covers its Gaussian member and
// makes 4 k m^2 at least Series_Start; beyond, its Lorentzian member
// AL / (1 + 4 k m^2) is the series AL / (4 k m^2) - AL / (4 k m^2)^2 +
// AL / (4 k m^2)^3 (the next term below 1e-7 of the tail), whose sums over
// all sources are three convolutions with fixed kernels, taken by FFT. So
// the work per point no longer grows with the number of points.
constexpr double Series_Start = 215.0;
// Up to this many points the pseudo-Voigt is summed over every pair of
// points (a few tens of milliseconds; the transforms' set-up costs more).
constexpr long long Direct_Sum_Points = 8192;

// The targets (0-based, inclusive) where a source point's Gaussian members
// of the first and the second line may be non-zero, and the targets it
// spreads over point by point.
struct Window {
    int lo1 = 0, hi1 = -1, lo2 = 0, hi2 = -1;
    int reach_lo = 0, reach_hi = -1;
};

// Scratch of the sweeps, kept between calls (the engine is single-threaded
// and not re-entrant): a zero-padded copy of the raw spectrum for the
// constant-width kernels, and per-source-point profile values, windows and
// per-target members of the pseudo-Voigt.
struct Broadening_Scratch {
    std::vector<double> padded;
    std::vector<float> AL, AG, k, s, r, delta;
    std::vector<float> line1, line2;
    std::vector<Window> window;
    std::vector<std::complex<double>> far_sum, far_a, far_kernel;
};

Broadening_Scratch& scratch() {
    static Broadening_Scratch s;
    return s;
}

std::string g12_5(double x) { return core::fmt_general(x, 12, 5); }

// int() of a real (truncation toward zero), clamped so that an absurd angle
// or a zero step cannot overflow the conversion.
long long truncate_index(double x) {
    if (!(x == x)) return 0;
    constexpr double big = 1e15;
    return static_cast<long long>(std::clamp(x, -big, big));
}

// nint(): to the nearest whole number, halves away from zero, clamped.
long long round_index(double x) {
    if (!(x == x)) return 0;
    constexpr double big = 1e15;
    return static_cast<long long>(std::llround(std::clamp(x, -big, big)));
}

// The checks every sweep needs before it indexes the arrays: a positive,
// finite step and a point count within the capacity.
bool sweep_limits_ok(const char* routine) {
    const Stack_Model& m = stack_model();
    if (!(m.d_theta > 0) || !std::isfinite(m.d_theta)) {
        console_line(std::string(" => ERROR: ") + routine +
                     ": the angle step is not positive; instrumental broadening not added");
        return false;
    }
    if (m.spectrum_points > Max_Spectrum_Points) {
        console_line(std::string(" => ERROR: ") + routine + ": " + std::to_string(m.spectrum_points) +
                     " points exceed the capacity of " + std::to_string(Max_Spectrum_Points) +
                     "; instrumental broadening not added");
        return false;
    }
    return true;
}

// The constant-width convolution shared by GAUSSN and LORNZN, 1-based
// points: points i0+1 .. n receive, and only they contribute:
//   out(i) = spectrum(i) norm + sum_j (a + b) w_j,  j = 1 .. m,
// a = spectrum(i-j) when i-j > i0 else 0, b = spectrum(i+j) when i+j <= n
// else 0. The zero-padded copy turns both conditions into plain reads, so the
// sweep over i is a branch-free multiply-add (the same sums, in the same
// order, as the conditional form: adding an exact 0 changes nothing).
void constant_width_sweep(long long i0, int n, int m_offsets, double norm, const std::vector<double>& w) {
    Stack_Model& md = stack_model();
    const std::vector<double>& raw = md.spectrum;
    double* out = md.broadened_spectrum.data();
    // Offsets beyond n - i0 - 1 pair no contributing point with a receiving one.
    const long long reach = std::max<long long>(0, std::min<long long>(m_offsets, n - i0 - 1));
    // pad[q - first] holds spectrum(q) for i0 < q <= n and 0 elsewhere,
    // q = first .. n + reach with first = i0 + 1 - reach.
    const long long first = i0 + 1 - reach;
    const long long count = (n + reach) - first + 1;
    std::vector<double>& pad = scratch().padded;
    pad.assign(static_cast<std::size_t>(std::max<long long>(count, 0)), 0.0);
    for (long long q = i0 + 1; q <= n; ++q) pad[static_cast<std::size_t>(q - first)] = raw[static_cast<std::size_t>(q - 1)];

    // out(i) at out[i-1]; source q at pad[q - first].
    for (long long i = i0 + 1; i <= n; ++i) {
        const double a = pad[static_cast<std::size_t>(i - first)];
        out[i - 1] += (a + a) * 0.5 * norm;
    }
    const long long lo = i0 + 1;
    const long long len = n - lo + 1;
    if (len <= 0) return;
    for (long long j = 1; j <= reach; ++j) {
        const double wj = w[static_cast<std::size_t>(j)];
        const double* below = pad.data() + (lo - j - first);
        const double* above = pad.data() + (lo + j - first);
        double* o = out + (lo - 1);
        for (long long t = 0; t < len; ++t) o[t] += (below[t] + above[t]) * wj;
    }
}

// Per-target members of one source point's pseudo-Voigt, targets 0-based
// t = 0 .. len-1 at offset m = t - offset0 steps from the source:
//   the Lorentzian AL / (1 + 4 x) over the whole range, then the Gaussian
//   AG exp(-4 ln 2 x) added where the exponent does not underflow, with
//   x = k m^2 (first line) or x = ((m Delta - delta) r)^2 (second line).
// Splitting the sum keeps every value the single expression gives: outside
// the window exp() is exactly 0 and AG 0 + L = L; inside, L + G = G + L.
// 32-bit offsets: the whole range is at most 200001 points, and packed
// int32 -> float conversion keeps the sweep vectorised.
void lorentzian_member_line1(float* __restrict out, int len, int offset0, float AL, float k4) {
    for (int t = 0; t < len; ++t) {
        const float mf = static_cast<float>(t - offset0);
        out[t] = AL / (1.0f + k4 * (mf * mf));
    }
}

// The single-line sweep outside the Gaussian window, targets from .. to-1:
// out[t] += (AL / (1 + 4 k m^2)) s, the product rounded to single precision.
void lorentzian_accumulate(double* __restrict out, int from, int to, int offset0, float AL, float k4, float s) {
    for (int t = from; t < to; ++t) {
        const float mf = static_cast<float>(t - offset0);
        out[t] += static_cast<double>((AL / (1.0f + k4 * (mf * mf))) * s);
    }
}

// The single-line sweep inside the Gaussian window, targets from .. to-1,
// with the exponentials e[t] already evaluated:
// out[t] += (AG e + AL / (1 + 4 k m^2)) s, the product rounded to single.
void gaussian_accumulate(double* __restrict out, const float* __restrict e, int from, int to, int offset0,
                         float AG, float AL, float k4, float s) {
    for (int t = from; t < to; ++t) {
        const float mf = static_cast<float>(t - offset0);
        const float P1 = AG * e[t] + AL / (1.0f + k4 * (mf * mf));
        out[t] += static_cast<double>(P1 * s);
    }
}

void lorentzian_member_line2(float* __restrict out, int len, int offset0, float AL, float Delta, float delta,
                             float r) {
    for (int t = 0; t < len; ++t) {
        const float mf = static_cast<float>(t - offset0);
        const float y = (mf * Delta - delta) * r;
        out[t] = AL / (1.0f + 4.0f * (y * y));
    }
}

// Offsets m (relative to centre_steps) whose Gaussian exponent may not
// underflow: |m - centre| <= half + 2 with half = sqrt(104 / (4 ln 2 k)),
// widened by two steps against rounding; cut to the target range.
void gaussian_window(double centre_steps, float k, long long offset0, long long len, long long& t_lo,
                     long long& t_hi) {
    const double half = std::sqrt(-static_cast<double>(Exp_Underflow_Argument) /
                                  (static_cast<double>(Four_Ln2) * static_cast<double>(k))) + 2.0;
    const double lo = std::floor(centre_steps - half), hi = std::ceil(centre_steps + half);
    t_lo = std::max<long long>(0, truncate_index(lo) + offset0);
    t_hi = std::min<long long>(len - 1, truncate_index(hi) + offset0);
}

}  // namespace

// ---- GOSPEC -------------------------------------------------------------------------------

void GOSPEC(std::string_view /*input_name*/, std::string_view /*output_name*/, bool& ok) {
    Stack_Model& m = stack_model();
    // The raw spectrum is recomputed when a refined parameter changed it and
    // on the first evaluation; otherwise the one held is reused and ok keeps
    // the caller's value.
    if (m.recompute_spectrum == 1 || m.cost_calls == 0) ok = GETSPC(AGLQ16);
    if (!ok) return;

    double cut_off_angle = 0;
    if (m.th2_min == 0 && m.trim_near_origin) {
        Trim_Origin_Angle(cut_off_angle);
        ok = true;
    }
    switch (m.broadening_kind) {
    case 0: return;
    case 1: ok = GAUSSN(cut_off_angle); return;
    case 2: ok = LORNZN(cut_off_angle); return;
    case 3:
    case 4:
    case 5: ok = PV(cut_off_angle); return;
    default:
        console_line(" Instrumental broadening type is undefined in GOSPEC.");
        // No broadening was made: the pattern held would be stale.
        ok = false;
        return;
    }
}

// ---- Cut-off near the origin -----------------------------------------------------------------

bool Trim_Origin_Angle(double& cut_off_angle) {
    const Stack_Model& m = stack_model();
    const long long n =
        std::min<long long>(truncate_index((m.th2_max - m.th2_min) * 0.5 / m.d_theta) + 1, Max_Spectrum_Points);
    // The first rise of the raw spectrum (1-based points k, k+1). The angle
    // returned is k theta steps, which the sweeps turn into the first index
    // int(k / 2) + 1.
    for (long long k = 2; k + 1 <= n; ++k) {
        if (m.spectrum[static_cast<std::size_t>(k - 1)] < m.spectrum[static_cast<std::size_t>(k)]) {
            cut_off_angle = static_cast<double>(k) * m.d_theta;
            return true;
        }
    }
    console_line(" No peaks were found in spectrum.");
    cut_off_angle = 0;
    return true;
}

// ---- Constant-width Gaussian ---------------------------------------------------------------

bool GAUSSN(double& cut_off_angle) {
    Stack_Model& m = stack_model();
    if (!(m.FWHM > 0) || !std::isfinite(m.FWHM)) {
        console_line(" Illegal FWHM " + g12_5(m.FWHM) + " in GAUSSN.");
        console_line(" => Gaussian instrumental broadening not added");
        return false;
    }
    if (!sweep_limits_ok("GAUSSN")) return false;
    if (cut_off_angle < 0 || cut_off_angle >= m.th2_max) {
        console_line(" GAUSSN: Cut-off angle " + g12_5(cut_off_angle) + " is out of bounds. Angle reset to zero.");
        cut_off_angle = 0;
    }
    const long long i0 = truncate_index(cut_off_angle * 0.5 / m.d_theta) + 1;
    const double Delta = 2.0 * m.d_theta * m.rad_to_deg;
    const double sigma = m.FWHM / 2.3548200450309493;
    const double norm = Delta / (std::sqrt(m.two_pi) * sigma);
    const double k1 = 0.5 * (Delta / sigma) * (Delta / sigma);
    const int n = m.spectrum_points;
    for (int i = 0; i < n; ++i) m.broadened_spectrum[static_cast<std::size_t>(i)] = 0.0;

    // The kernel is cut at 40 sigma.
    const long long m_off = std::min<long long>(round_index(40.0 * sigma / Delta), n);
    if (m_off < 0) return true;
    std::vector<double> w(static_cast<std::size_t>(m_off) + 1, 0.0);
    for (long long j = 1; j <= m_off; ++j) {
        const double jj = static_cast<double>(j);
        w[static_cast<std::size_t>(j)] = norm * std::exp(-k1 * jj * jj);
    }
    constant_width_sweep(i0, n, static_cast<int>(m_off), norm, w);
    return true;
}

// ---- Constant-width Lorentzian -------------------------------------------------------------

bool LORNZN(double& cut_off_angle) {
    Stack_Model& m = stack_model();
    if (!(m.FWHM > 0) || !std::isfinite(m.FWHM)) {
        console_line(" Illegal FWHM " + g12_5(m.FWHM) + " in LORNZN()");
        console_line(" Lorentzian instrumental broadening not added");
        return false;
    }
    if (!sweep_limits_ok("LORNZN")) return false;
    if (cut_off_angle < 0 || cut_off_angle >= m.th2_max) {
        console_line(" LORNZN: Cut-off angle " + g12_5(cut_off_angle) + " is out of bounds. Angle reset to zero.");
        cut_off_angle = 0;
    }
    const long long i0 = truncate_index(cut_off_angle * 0.5 / m.d_theta) + 1;
    const int n = m.spectrum_points;
    if (n < 0) return true;
    const double Delta = 2.0 * m.d_theta * m.rad_to_deg;
    const double norm = 2.0 * Delta / (m.pi * m.FWHM);
    const double k = (2.0 * Delta / m.FWHM) * (2.0 * Delta / m.FWHM);
    for (int i = 0; i < n; ++i) m.broadened_spectrum[static_cast<std::size_t>(i)] = 0.0;

    // No cut: every offset up to the number of points (offsets that pair no
    // contributing point with a receiving one add nothing).
    const long long reach = std::max<long long>(0, std::min<long long>(n, n - i0 - 1));
    std::vector<double> w(static_cast<std::size_t>(reach) + 1, 0.0);
    for (long long j = 1; j <= reach; ++j) {
        const double jj = static_cast<double>(j);
        w[static_cast<std::size_t>(j)] = norm / (1.0 + k * jj * jj);
    }
    constant_width_sweep(i0, n, static_cast<int>(reach), norm, w);
    return true;
}

// ---- Thompson-Cox-Hastings width and mixing --------------------------------------------------

Tch_Result TCH_Width_Eta(float gamma_g, float gamma_l) {
    const float g = gamma_g, l = gamma_l;
    const float g2 = g * g, g3 = g2 * g, g4 = g2 * g2, g5 = g4 * g;
    const float l2 = l * l, l3 = l2 * l, l4 = l2 * l2, l5 = l4 * l;
    const float sum = g5 + 2.69269f * g4 * l + 2.42843f * g3 * l2 + 4.47163f * g2 * l3 + 0.07842f * g * l4 + l5;
    const float Gamma = std::pow(sum, 0.2f);
    const float q = l / Gamma;
    float eta = 1.36603f * q - 0.47719f * q * q + 0.11116f * q * q * q;
    eta = std::max(eta, 1e-6f);
    return {Gamma, eta};
}

// ---- Pseudo-Voigt ---------------------------------------------------------------------------

namespace {

// The Lorentzian tails of the single-line pseudo-Voigt beyond `near`
// points from their sources, added to out[0 .. len-1]:
//   sum over sources i and q = 1, 2, 3 of (-1)^(q+1) s_i AL_i / (4 k_i)^q
//   / m^(2q), m = t - i, |m| > near,
// three linear convolutions with fixed kernels, by FFT in double precision.
void far_tails(double* out, int len, int near) {
    Broadening_Scratch& sc = scratch();
    std::size_t N = 2;
    while (N < 2 * static_cast<std::size_t>(len)) N *= 2;
    using C = std::complex<double>;
    std::vector<C>& sum = sc.far_sum;
    std::vector<C>& a = sc.far_a;
    std::vector<C>& kernel = sc.far_kernel;
    sum.assign(N, C(0, 0));
    for (int q = 1; q <= 3; ++q) {
        a.assign(N, C(0, 0));
        kernel.assign(N, C(0, 0));
        for (int i = 0; i < len; ++i) {
            const double four_k = 4.0 * static_cast<double>(sc.k[static_cast<std::size_t>(i)]);
            const double coefficient = static_cast<double>(sc.s[static_cast<std::size_t>(i)]) *
                                       static_cast<double>(sc.AL[static_cast<std::size_t>(i)]) / std::pow(four_k, q);
            a[static_cast<std::size_t>(i)] = C((q == 2 ? -1.0 : 1.0) * coefficient, 0.0);
        }
        for (int m = near + 1; m < len; ++m) {
            const double value = 1.0 / std::pow(static_cast<double>(m), 2 * q);
            kernel[static_cast<std::size_t>(m)] = C(value, 0.0);
            kernel[N - static_cast<std::size_t>(m)] = C(value, 0.0);
        }
        core::Fft_1D(core::VecView<C>(a));
        core::Fft_1D(core::VecView<C>(kernel));
        for (std::size_t j = 0; j < N; ++j) sum[j] += a[j] * kernel[j];
    }
    core::Fft_1D(core::VecView<C>(sum), "INV");
    for (int t = 0; t < len; ++t) out[t] += sum[static_cast<std::size_t>(t)].real();
}

}  // namespace

bool PV(double& cut_off_angle) {
    Stack_Model& m = stack_model();
    const bool uvw_zero = m.broad_u == 0 && m.broad_v == 0 && m.broad_w == 0;
    // u = v = w = 0 is pure size broadening: the widths then come from Dg
    // and Dl alone and the profile is computed; it fails below, with the
    // "parameters are zero" lines, only where the total width is zero.
    if (m.broad_gamma < 0 || m.broad_gamma > 1) {
        console_line("  Illegal pseudo-Voigt gamma value in PV()");
        console_line("  pseudo-Voigt instrumental broadening not added");
        return false;
    }
    if (!sweep_limits_ok("PV")) return false;
    if (cut_off_angle < 0 || cut_off_angle >= m.th2_max) {
        console_line("  PV: Cut-off angle " + g12_5(cut_off_angle) + " is out of bounds. Angle reset to zero.");
        cut_off_angle = 0;
    }
    const long long i0 = truncate_index(cut_off_angle * 0.5 / m.d_theta) + 1;
    const float Delta = static_cast<float>(2.0 * m.d_theta * m.rad_to_deg);
    const int n = m.spectrum_points;

    const float KD = static_cast<float>(m.pi * static_cast<double>(m.broad_Dg) * static_cast<double>(m.broad_Dg));
    const float KG = static_cast<float>(static_cast<double>(Four_Ln2) * m.lambda * m.lambda * m.rad_to_deg * m.rad_to_deg);
    const float KL = static_cast<float>(m.rad_to_deg * 2.0 * m.lambda / m.pi);
    const float theta0 = static_cast<float>(0.5 * m.th2_min);
    const bool two_lines = m.lambda2 != 0;
    const float S = two_lines
        ? static_cast<float>(static_cast<double>(static_cast<float>(std::abs(m.lambda2 - m.lambda))) * 2.0 * m.rad_to_deg)
        : 0.0f;
    const float AG_factor = std::sqrt(Four_Ln2 / static_cast<float>(m.pi));
    const float AL_factor = static_cast<float>(2.0 / m.pi);

    if (i0 > n) {
        for (int i = 0; i < n; ++i) m.broadened_spectrum[static_cast<std::size_t>(i)] = 0.0;
        return true;
    }

    // First pass: the width, mixing and weights of every source point, so a
    // point with an illegal width is found before broadened_spectrum is
    // touched (the pattern of the previous call survives a failure).
    const long long first = std::max<long long>(i0, 1);
    const long long len = n - first + 1;
    Broadening_Scratch& sc = scratch();
    sc.AL.resize(static_cast<std::size_t>(len));
    sc.AG.resize(static_cast<std::size_t>(len));
    sc.k.resize(static_cast<std::size_t>(len));
    sc.s.resize(static_cast<std::size_t>(len));
    sc.r.resize(static_cast<std::size_t>(len));
    sc.delta.resize(static_cast<std::size_t>(len));
    float eta_last = m.broad_gamma;
    for (long long i = first; i <= n; ++i) {
        const double theta = static_cast<double>(i) * m.d_theta + static_cast<double>(theta0);
        const float t = static_cast<float>(std::tan(theta));
        const float c = static_cast<float>(std::cos(theta));
        const float gamma_l = t * m.broad_x + KL / (c * m.broad_Dl);
        const float size_g = KG / (KD * c * c);
        const float gamma_g2 =
            static_cast<float>((m.broad_u * t + m.broad_v) * t + static_cast<double>(size_g) + m.broad_w);
        const float gamma_g = std::sqrt(gamma_g2);
        const Tch_Result tch = TCH_Width_Eta(gamma_g, gamma_l);
        const float Gamma2 = tch.Gamma * tch.Gamma;
        const bool widths_finite = std::isfinite(gamma_g2) && std::isfinite(gamma_l) && std::isfinite(tch.Gamma);
        if (gamma_g2 < 0 || (widths_finite && Gamma2 <= 0)) {
            if (uvw_zero) {
                console_line("  pseudo-Voigt parameters are zero in PV()");
                console_line("  pseudo-Voigt instrumental broadening not added");
            } else {
                console_line(" ERROR: pseudo-Voigt spread function is complex at theta = " +
                             g12_5(static_cast<double>(i) * m.d_theta));
                console_line("   u, v, w parameters are illegal.");
                console_line("   pseudo-Voigt instrumental broadening not added");
            }
            return false;
        }
        if (!widths_finite || !std::isfinite(tch.eta)) {
            // An infinite or undefined width (a zero size Dg or Dl, an
            // infinite parameter, the angle at 90 degrees theta) would give an
            // all-zero or undefined pattern.
            console_line(" ERROR: pseudo-Voigt width is not finite at theta = " +
                         g12_5(static_cast<double>(i) * m.d_theta));
            console_line("   x, Dg, Dl parameters are illegal.");
            console_line("   pseudo-Voigt instrumental broadening not added");
            return false;
        }
        const float r = 1.0f / tch.Gamma;
        const std::size_t p = static_cast<std::size_t>(i - first);
        sc.AL[p] = (AL_factor * tch.eta) * Delta * r;
        sc.AG[p] = AG_factor * (1.0f - tch.eta) * Delta * r;
        sc.k[p] = (Delta * r) * (Delta * r);
        sc.s[p] = static_cast<float>(m.spectrum[static_cast<std::size_t>(i - 1)]);
        sc.r[p] = r;
        // The 2-theta separation of the second line, in degrees.
        sc.delta[p] = two_lines ? static_cast<float>(static_cast<double>(S * t) / m.lambda) : 0.0f;
        eta_last = tch.eta;
    }

    // Second pass: every source point spreads over the targets it reaches
    // (within the near width; beyond it the tail series), in ascending order of the
    // source. The targets are taken in blocks that stay in the first-level
    // cache while the sources that reach them pass over them; each target
    // still sums its sources in ascending order.
    for (int i = 0; i < n; ++i) m.broadened_spectrum[static_cast<std::size_t>(i)] = 0.0;
    double* out = m.broadened_spectrum.data() + (first - 1);
    constexpr int Block = 1024;
    sc.line1.resize(Block);
    sc.line2.resize(Block);
    float* l1 = sc.line1.data();
    float* l2 = sc.line2.data();
    const double ratio = m.ratio;
    const int total = static_cast<int>(len);

    // The Gaussian windows of both lines, per source (0-based targets), and
    // with one wavelength the near width common to all sources: beyond it
    // the tails are summed by their series (far_tails below).
    sc.window.resize(static_cast<std::size_t>(len));
    long long near = 0;
    for (long long src = 0; src < len; ++src) {
        const std::size_t p = static_cast<std::size_t>(src);
        Window& w = sc.window[p];
        long long lo = 0, hi = -1;
        gaussian_window(0.0, sc.k[p], src, len, lo, hi);
        w.lo1 = static_cast<int>(lo);
        w.hi1 = static_cast<int>(hi);
        if (two_lines) {
            gaussian_window(static_cast<double>(sc.delta[p]) / static_cast<double>(Delta), sc.k[p], src, len, lo, hi);
            w.lo2 = static_cast<int>(lo);
            w.hi2 = static_cast<int>(hi);
            continue;
        }
        const double k = static_cast<double>(sc.k[p]);
        const double gauss = std::sqrt(-static_cast<double>(Exp_Underflow_Argument) / (static_cast<double>(Four_Ln2) * k)) + 3.0;
        const double series = std::sqrt(Series_Start / (4.0 * k)) + 1.0;
        const double width = std::max(gauss, series);
        near = std::max(near, std::isfinite(width) ? static_cast<long long>(std::min(std::ceil(width), static_cast<double>(len))) : len);
    }
    // Two wavelengths, or a pattern short enough that the sum over every
    // pair of points costs less than the transforms: every source spreads
    // over the whole range.
    if (two_lines || len <= Direct_Sum_Points) near = len;
    for (long long src = 0; src < len; ++src) {
        Window& w = sc.window[static_cast<std::size_t>(src)];
        w.reach_lo = static_cast<int>(std::max<long long>(0, src - near));
        w.reach_hi = static_cast<int>(std::min<long long>(len - 1, src + near));
    }
    const long long reach_below = near, reach_above = near;
    for (int b0 = 0; b0 < total; b0 += Block) {
        const int b1 = std::min(b0 + Block, total);
        const int width = b1 - b0;
        double* ob = out + b0;
        const int src_first = static_cast<int>(std::max<long long>(0, b0 - reach_above));
        const int src_last = static_cast<int>(std::min<long long>(total - 1, b1 - 1 + reach_below));
        for (int src = src_first; src <= src_last; ++src) {
            const std::size_t p = static_cast<std::size_t>(src);
            const Window& w = sc.window[p];
            // The block's targets this source reaches.
            const int from = std::clamp(w.reach_lo - b0, 0, width), to = std::clamp(w.reach_hi + 1 - b0, 0, width);
            if (from >= to) continue;
            const float AL = sc.AL[p], AG = sc.AG[p], k = sc.k[p], s = sc.s[p];
            const float k4 = 4.0f * k;
            const float ck = -Four_Ln2 * k;
            // Block target t (0-based within the block) lies
            // m = t - (src - b0) steps from the source.
            const int o = src - b0;
            const int lo = std::clamp(w.lo1 - b0, from, to), hi = std::clamp(w.hi1 + 1 - b0, from, to);
            if (!two_lines) {
                // The Lorentzian member alone outside the window.
                lorentzian_accumulate(ob, from, lo, o, AL, k4, s);
                // The exponentials first (library calls), then a vector sweep.
                float* e = l1;
                for (int t = lo; t < hi; ++t) {
                    const float mf = static_cast<float>(t - o);
                    e[t] = std::exp(ck * (mf * mf));
                }
                gaussian_accumulate(ob, e, lo, hi, o, AG, AL, k4, s);
                lorentzian_accumulate(ob, hi, to, o, AL, k4, s);
                continue;
            }
            lorentzian_member_line1(l1, width, o, AL, k4);
            for (int t = lo; t < hi; ++t) {
                const float mf = static_cast<float>(t - o);
                l1[t] = AG * std::exp(ck * (mf * mf)) + l1[t];
            }
            // The second line lies delta degrees higher, whatever the order
            // of the two wavelengths, with the same width and mixing.
            const float r = sc.r[p];
            const float delta = sc.delta[p];
            lorentzian_member_line2(l2, width, o, AL, Delta, delta, r);
            const int lo2 = std::clamp(w.lo2 - b0, 0, width), hi2 = std::clamp(w.hi2 + 1 - b0, 0, width);
            for (int t = lo2; t < hi2; ++t) {
                const float mf = static_cast<float>(t - o);
                const float y = (mf * Delta - delta) * r;
                l2[t] = AG * std::exp(-Four_Ln2 * (y * y)) + l2[t];
            }
            for (int t = from; t < to; ++t) {
                const float p1 = l1[t] * s;
                const float p2 = static_cast<float>(static_cast<double>(l2[t] * s) * ratio);
                ob[t] += static_cast<double>(p1 + p2);
            }
        }
    }
    if (!two_lines && near < len - 1) far_tails(out, static_cast<int>(len), static_cast<int>(near));
    m.broad_gamma = eta_last;
    return true;
}

// ---- Spectrum announcement -------------------------------------------------------------------

void Write_Spectrum(std::string_view name) {
    const int length = Last_Word_End(name);
    const std::string shown = length > 0 ? std::string(name.substr(0, static_cast<std::size_t>(length))) : std::string();
    console_line(" Writing spectrum data to file '" + shown + "'. . .");
    console_line(" Spectrum written.");
    console_line("");
}

}  // namespace kestrel::stackfit
