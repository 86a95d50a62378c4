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

// A pseudo-Voigt line is summed in full only within a near width of its
// centre, which covers its Gaussian member and makes 4 k m^2 at least
// Series_Start; beyond, its Lorentzian member AL / (1 + 4 k m^2) is the
// series AL / (4 k m^2) - AL / (4 k m^2)^2 + AL / (4 k m^2)^3 (the next term
// below 1e-7 of the tail), whose sums over all sources are convolutions with
// fixed kernels, taken by FFT (far_tails). Within the near width the lines
// are summed point by point while the window is short, and by FFT in blocks
// of nearly constant width beyond (near_blocks): so the work per point no
// longer grows with the number of points.
constexpr double Series_Start = 215.0;
// Up to this many points the pseudo-Voigt is summed over every pair of
// points (a few tens of milliseconds; the transforms' set-up costs more).
constexpr long long Direct_Sum_Points = 8192;
// Near windows (2 near + 1 points) up to this length are summed point by
// point; longer ones by FFT when the second line's widths, in points, are
// at least Min_Block_Width (its interpolation in the centre's fraction of a
// step then needs few nodes).
constexpr long long Direct_Window = 601;
constexpr double Min_Block_Width = 8.0;

// The targets (0-based, inclusive) where a source point's Gaussian members
// of the first and the second line may be non-zero, and the targets it
// spreads over point by point.
struct Window {
    int lo1 = 0, hi1 = -1, lo2 = 0, hi2 = -1;
    int reach_lo = 0, reach_hi = -1, reach2_lo = 0, reach2_hi = -1;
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
    // Per source: the full width in points, the second line's centre as a
    // whole shift and a fraction (-1/2 .. 1/2) of a step; the transforms'
    // result and a block's interpolation weights.
    std::vector<double> width, frac, result, block_L, block_M;
    std::vector<int> shift;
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

// Per-target members of one source point's second line, targets 0-based
// t = from .. to-1 at offset m = t - offset0 steps from the source: the
// Lorentzian AL / (1 + 4 y^2) over the range, to which the caller adds the
// Gaussian AG exp(-4 ln 2 y^2) where the exponent does not underflow, with
// y = (m Delta - delta) r. Splitting the sum keeps every value the single
// expression gives: outside the window exp() is exactly 0 and AG 0 + L = L;
// inside, L + G = G + L. 32-bit offsets: the whole range is at most 200001
// points, and packed int32 -> float conversion keeps the sweep vectorised.
void lorentzian_member_line2(float* __restrict out, int from, int to, int offset0, float AL, float Delta,
                             float delta, float r) {
    for (int t = from; t < to; ++t) {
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

// The profile of the pseudo-Voigt's members as functions of u = offset /
// full width: Gaussian exp(-4 ln 2 u^2), Lorentzian 1 / (1 + 4 u^2).
double gaussian_shape(double u) { return std::exp(-static_cast<double>(Four_Ln2) * u * u); }
double lorentzian_shape(double u) { return 1.0 / (1.0 + 4.0 * u * u); }

// The largest transform the library offers (2^20 points).
constexpr std::size_t Max_Transform = std::size_t{1} << 20;

std::size_t power_of_two_at_least(std::size_t n) {
    std::size_t N = 2;
    while (N < n) N *= 2;
    return N;
}

// A sum of real linear convolutions on a circular grid of F points, by FFT in
// double precision: two real weight sequences share one complex transform (the
// first as the real, the second as the imaginary part), and so do their two
// kernels; the spectra are separated by their conjugate symmetry, multiplied
// and summed, and one inverse transform gives the sum of the convolutions.
class Convolution_Sum {
public:
    using C = std::complex<double>;
    // Starts a sum on F points (a power of two); weight() and kernel() then
    // fill the first term's two sequences (zero where not given), next()
    // closes it and starts the next one.
    void start(std::size_t F) {
        F_ = F;
        sum_.assign(F, C(0, 0));
        half_ = 0;
        weights_.assign(F, C(0, 0));
        kernels_.assign(F, C(0, 0));
    }
    // Adds to the weight and to the kernel of the current term at point x.
    void weight(std::size_t x, double v) { add(weights_[x], v); }
    void kernel(std::size_t x, double v) { add(kernels_[x], v); }
    // Closes the current term.
    void next() {
        if (++half_ == 2) flush();
    }
    // The sum of the convolutions, at points 0 .. F-1 of result.
    void finish(std::vector<double>& result) {
        if (half_ == 1) flush();
        core::Fft_1D(core::VecView<C>(sum_), "INV");
        result.resize(F_);
        for (std::size_t j = 0; j < F_; ++j) result[j] = sum_[j].real();
    }

private:
    void add(C& c, double v) {
        if (half_ == 0) c.real(c.real() + v);
        else c.imag(c.imag() + v);
    }
    void flush() {
        core::Fft_1D(core::VecView<C>(weights_));
        core::Fft_1D(core::VecView<C>(kernels_));
        const C minus_half_i(0.0, -0.5);
        for (std::size_t j = 0; j < F_; ++j) {
            const std::size_t r = (F_ - j) & (F_ - 1);
            const C z = weights_[j], zr = std::conj(weights_[r]);
            const C k = kernels_[j], kr = std::conj(kernels_[r]);
            sum_[j] += 0.5 * (z + zr) * (0.5 * (k + kr)) + minus_half_i * (z - zr) * (minus_half_i * (k - kr));
        }
        std::fill(weights_.begin(), weights_.end(), C(0, 0));
        std::fill(kernels_.begin(), kernels_.end(), C(0, 0));
        half_ = 0;
    }
    std::size_t F_ = 0;
    int half_ = 0;
    std::vector<C> sum_, weights_, kernels_;
};

Convolution_Sum& convolution_sum() {
    static Convolution_Sum c;
    return c;
}

// n Chebyshev nodes of [lo, hi] (one, the midpoint, for n = 1), and the
// Lagrange weights of x on them: sum_a L_a p(node_a) = p(x) for every
// polynomial p of degree below n.
void chebyshev_nodes(double lo, double hi, int n, double* nodes) {
    for (int a = 0; a < n; ++a)
        nodes[a] = n == 1 ? 0.5 * (lo + hi)
                          : 0.5 * (lo + hi) + 0.5 * (hi - lo) * std::cos((2.0 * a + 1.0) * 3.141592653589793 / (2.0 * n));
}
void lagrange_weights(const double* nodes, int n, double x, double* L) {
    for (int a = 0; a < n; ++a) {
        double v = 1.0;
        for (int b = 0; b < n; ++b)
            if (b != a) v *= (x - nodes[b]) / (nodes[a] - nodes[b]);
        L[a] = v;
    }
}

// Beyond `near` points from its centre a source's Lorentzian member
// AL / (1 + 4 k (m - f)^2) is the series sum_q (-1)^(q+1) AL / (4 k)^q
// (m - f)^(-2q), q = 1, 2, 3 (the next term below 1e-7 of the tail), with m
// the offset from the grid point nearest the centre and f the centre's
// fraction of a step (0 for the first line); each (m - f)^(-2q) is in turn
// sum_p C(2q+p-1, p) f^p m^(-2q-p) for |f| <= 1/2 < |m|. The tails of all
// sources are then a few convolutions with the fixed kernels m^(-e), taken
// by FFT. Sources of the first line sit at p, of the second (times ratio) at
// p + shift[p]; out[0 .. len-1] receives.
void far_tails(double* out, int len, int near, bool two_lines, double ratio, int max_shift) {
    Broadening_Scratch& sc = scratch();
    const int reach = len + max_shift;
    if (near >= reach) return;
    const std::size_t N = power_of_two_at_least(2 * static_cast<std::size_t>(reach) + 2);
    // The powers of f kept: the first left out is below 1e-8 of the tail.
    int powers = 0;
    if (two_lines) {
        const double h = 0.5 / (static_cast<double>(near) + 0.5);
        while (powers < 8 && 20.0 * std::pow(h, powers + 1) > 1e-8) ++powers;
    }
    Convolution_Sum& cs = convolution_sum();
    cs.start(N);
    const int last_e = 6 + powers;
    for (int e = 2; e <= last_e; ++e) {
        bool any = false;
        for (int q = 1; q <= 3; ++q) {
            const int p = e - 2 * q;
            if (p < 0 || p > powers) continue;
            double binomial = 1.0;  // C(2q+p-1, p)
            for (int i = 1; i <= p; ++i) binomial = binomial * (2 * q + i - 1) / i;
            const double sign = q == 2 ? -1.0 : 1.0;
            for (int i = 0; i < len; ++i) {
                const std::size_t s = static_cast<std::size_t>(i);
                const double tail = sign * static_cast<double>(sc.s[s]) * static_cast<double>(sc.AL[s]) /
                                    std::pow(4.0 * static_cast<double>(sc.k[s]), q);
                if (p == 0) {
                    cs.weight(s, tail);  // the first line (f = 0)
                    any = true;
                }
                if (two_lines) {
                    const std::size_t x = static_cast<std::size_t>(i + sc.shift[s]);
                    cs.weight(x, ratio * tail * binomial * std::pow(sc.frac[s], p));
                    any = true;
                }
            }
        }
        if (!any) continue;
        for (int m = near + 1; m <= reach; ++m) {
            const double v = std::pow(static_cast<double>(m), -e);
            cs.kernel(static_cast<std::size_t>(m), v);
            cs.kernel(N - static_cast<std::size_t>(m), (e % 2 == 0) ? v : -v);
        }
        cs.next();
    }
    std::vector<double>& result = sc.result;
    cs.finish(result);
    for (int t = 0; t < len; ++t) out[t] += result[static_cast<std::size_t>(t)];
}

}  // namespace

namespace {

// The nodes of the width interpolation: the largest spread of the widths
// (max/min - 1) of one block, and the number of nodes. Four Chebyshev nodes
// over a spread of 4 % keep the interpolated Gaussian and Lorentzian within
// 3e-8 of their peaks.
constexpr double Block_Width_Spread = 0.04;
constexpr int Width_Nodes = 4;
constexpr int Max_Fraction_Nodes = 10;

// The members of every source within `near` points of its centre, by FFT in
// blocks of sources of nearly the same width: within a block each source's
// Gaussian and Lorentzian members (functions of offset / width) are
// interpolated in the width between Width_Nodes kernels of fixed width, and
// the second line's also in its centre's fraction of a step, so that the
// block's contribution is a short sum of convolutions with fixed kernels.
// The cost per source no longer grows with the points a line spans.
void near_blocks(double* out, int len, int near, bool two_lines, double ratio, int max_shift, std::size_t F) {
    Broadening_Scratch& sc = scratch();
    Convolution_Sum& cs = convolution_sum();
    std::vector<double>& result = sc.result;
    const int span_limit = static_cast<int>(F) - 2 * near - 1;
    double wn[Width_Nodes], fn[Max_Fraction_Nodes];
    for (int b0 = 0; b0 < len;) {
        // The block: as many sources as the transform holds with their
        // reach, with widths within the spread.
        double wlo = sc.width[static_cast<std::size_t>(b0)], whi = wlo;
        double flo = sc.frac[static_cast<std::size_t>(b0)], fhi = flo;
        int shift = two_lines ? sc.shift[static_cast<std::size_t>(b0)] : 0;
        int b1 = b0 + 1;
        while (b1 < len) {
            const std::size_t p = static_cast<std::size_t>(b1);
            const double lo = std::min(wlo, sc.width[p]), hi = std::max(whi, sc.width[p]);
            const int sh = two_lines ? std::max(shift, sc.shift[p]) : 0;
            if (hi > lo * (1.0 + Block_Width_Spread) || (b1 + 1 - b0) + sh > span_limit) break;
            wlo = lo;
            whi = hi;
            shift = sh;
            flo = std::min(flo, sc.frac[p]);
            fhi = std::max(fhi, sc.frac[p]);
            ++b1;
        }
        const int nw = whi > wlo * (1.0 + 1e-12) ? Width_Nodes : 1;
        chebyshev_nodes(wlo, whi, nw, wn);
        // The fraction's nodes: the interpolation error of the members in a
        // shift of h widths from the nodes' centre is below 2 h^n of the peak.
        int nf = 1;
        if (two_lines && fhi > flo) {
            const double h = 0.5 * (fhi - flo) / wlo;
            while (nf < Max_Fraction_Nodes && 2.0 * std::pow(h, nf) > 1e-9) ++nf;
        }
        chebyshev_nodes(flo, fhi, nf, fn);

        // The interpolation weights of the block's sources.
        const int count = b1 - b0;
        sc.block_L.resize(static_cast<std::size_t>(count * nw));
        sc.block_M.resize(static_cast<std::size_t>(count * nf));
        for (int p = b0; p < b1; ++p) {
            const std::size_t s = static_cast<std::size_t>(p), q = static_cast<std::size_t>(p - b0);
            lagrange_weights(wn, nw, sc.width[s], sc.block_L.data() + q * static_cast<std::size_t>(nw));
            lagrange_weights(fn, nf, sc.frac[s], sc.block_M.data() + q * static_cast<std::size_t>(nf));
        }
        cs.start(F);
        const std::size_t mask = F - 1;
        for (int line = 0; line < (two_lines ? 2 : 1); ++line) {
            for (int a = 0; a < nw; ++a) {
                for (int c = 0; c < (line == 0 ? 1 : nf); ++c) {
                    for (int member = 0; member < 2; ++member) {
                        for (int p = b0; p < b1; ++p) {
                            const std::size_t s = static_cast<std::size_t>(p), q = static_cast<std::size_t>(p - b0);
                            double v = static_cast<double>(sc.s[s]) *
                                       static_cast<double>(member == 0 ? sc.AG[s] : sc.AL[s]) *
                                       sc.block_L[q * static_cast<std::size_t>(nw) + static_cast<std::size_t>(a)];
                            if (line == 1) {
                                v *= ratio * sc.block_M[q * static_cast<std::size_t>(nf) + static_cast<std::size_t>(c)];
                                cs.weight(q + static_cast<std::size_t>(sc.shift[s]), v);
                            } else {
                                cs.weight(q, v);
                            }
                        }
                        const double centre = line == 0 ? 0.0 : fn[c];
                        const double r = 1.0 / wn[a];
                        for (int m = -near; m <= near; ++m) {
                            const double u = (static_cast<double>(m) - centre) * r;
                            cs.kernel(static_cast<std::size_t>(m) & mask, member == 0 ? gaussian_shape(u) : lorentzian_shape(u));
                        }
                        cs.next();
                    }
                }
            }
        }
        cs.finish(result);
        // Point y of the sum lies y (or y - F, for the offsets below the
        // block's first source) points above the block's first source.
        const int top = (b1 - b0) + shift + near;
        for (int y = 0; y < top && y < static_cast<int>(F); ++y) {
            const int t = b0 + y;
            if (t < len) out[t] += result[static_cast<std::size_t>(y)];
        }
        for (int y = static_cast<int>(F) - near; y < static_cast<int>(F); ++y) {
            const int t = b0 + y - static_cast<int>(F);
            if (t >= 0) out[t] += result[static_cast<std::size_t>(y)];
        }
        b0 = b1;
    }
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
    // (within the near width; beyond it the tail series), in ascending order
    // of the source. The targets are taken in blocks that stay in the
    // first-level cache while the sources that reach them pass over them;
    // each target still sums its sources in ascending order.
    for (int i = 0; i < n; ++i) m.broadened_spectrum[static_cast<std::size_t>(i)] = 0.0;
    double* out = m.broadened_spectrum.data() + (first - 1);
    constexpr int Block = 1024;
    sc.line1.resize(Block);
    sc.line2.resize(Block);
    float* l1 = sc.line1.data();
    float* l2 = sc.line2.data();
    const double ratio = m.ratio;
    const int total = static_cast<int>(len);

    // Per source: the Gaussian windows of both lines (0-based targets), the
    // full width in points, the second line's centre as a shift and a
    // fraction, and the near width common to all sources, beyond which the
    // tails are summed by their series.
    sc.window.resize(static_cast<std::size_t>(len));
    sc.width.resize(static_cast<std::size_t>(len));
    sc.shift.assign(static_cast<std::size_t>(len), 0);
    sc.frac.assign(static_cast<std::size_t>(len), 0.0);
    long long near = 0;
    int max_shift = 0;
    bool shifts_ok = true;
    double min_width = std::numeric_limits<double>::infinity();
    for (long long src = 0; src < len; ++src) {
        const std::size_t p = static_cast<std::size_t>(src);
        Window& w = sc.window[p];
        long long lo = 0, hi = -1;
        gaussian_window(0.0, sc.k[p], src, len, lo, hi);
        w.lo1 = static_cast<int>(lo);
        w.hi1 = static_cast<int>(hi);
        const double k = static_cast<double>(sc.k[p]);
        sc.width[p] = 1.0 / std::sqrt(k);
        min_width = std::min(min_width, sc.width[p]);
        if (two_lines) {
            const double d = static_cast<double>(sc.delta[p]) / static_cast<double>(Delta);
            gaussian_window(d, sc.k[p], src, len, lo, hi);
            w.lo2 = static_cast<int>(lo);
            w.hi2 = static_cast<int>(hi);
            // A centre below its source or beyond the transforms' reach is
            // summed over every pair of points.
            if (d >= 0 && d <= static_cast<double>(Max_Spectrum_Points)) {
                sc.shift[p] = static_cast<int>(std::lround(d));
                sc.frac[p] = d - static_cast<double>(sc.shift[p]);
                max_shift = std::max(max_shift, sc.shift[p]);
            } else {
                shifts_ok = false;
            }
        }
        const double gauss = std::sqrt(-static_cast<double>(Exp_Underflow_Argument) / (static_cast<double>(Four_Ln2) * k)) + 3.0;
        const double series = std::sqrt(Series_Start / (4.0 * k)) + 1.0;
        const double width = std::max(gauss, series);
        near = std::max(near, std::isfinite(width) ? static_cast<long long>(std::min(std::ceil(width), static_cast<double>(len))) : len);
    }
    // A pattern short enough that the sum over every pair of points costs
    // less than the transforms, or one the transforms cannot hold: every
    // source spreads over the whole range. Otherwise the near windows go
    // point by point or by FFT blocks, and the tails by far_tails.
    const std::size_t far_size = power_of_two_at_least(2 * static_cast<std::size_t>(len + max_shift) + 2);
    const bool full = len <= Direct_Sum_Points || !shifts_ok || far_size > Max_Transform;
    // (The second line of the last source reaches len - 1 + max_shift
    // points below its centre.)
    if (full) near = len + max_shift;
    const std::size_t block_size =
        std::max<std::size_t>(1024, power_of_two_at_least(2 * static_cast<std::size_t>(2 * near + 1 + max_shift)));
    const bool by_blocks = !full && 2 * near + 1 > Direct_Window && block_size <= Max_Transform &&
                           (!two_lines || min_width >= Min_Block_Width);
    if (by_blocks) {
        near_blocks(out, total, static_cast<int>(near), two_lines, ratio, max_shift, block_size);
    } else {
        for (long long src = 0; src < len; ++src) {
            const std::size_t p = static_cast<std::size_t>(src);
            Window& w = sc.window[p];
            w.reach_lo = static_cast<int>(std::max<long long>(0, src - near));
            w.reach_hi = static_cast<int>(std::min<long long>(len - 1, src + near));
            w.reach2_lo = static_cast<int>(std::max<long long>(0, src + sc.shift[p] - near));
            w.reach2_hi = static_cast<int>(std::min<long long>(len - 1, src + sc.shift[p] + near));
        }
        const long long reach_below = near, reach_above = near + max_shift;
        for (int b0 = 0; b0 < total; b0 += Block) {
            const int b1 = std::min(b0 + Block, total);
            const int width = b1 - b0;
            double* ob = out + b0;
            const int src_first = static_cast<int>(std::max<long long>(0, b0 - reach_above));
            const int src_last = static_cast<int>(std::min<long long>(total - 1, b1 - 1 + reach_below));
            for (int src = src_first; src <= src_last; ++src) {
                const std::size_t p = static_cast<std::size_t>(src);
                const Window& w = sc.window[p];
                const float AL = sc.AL[p], AG = sc.AG[p], k = sc.k[p], s = sc.s[p];
                const float k4 = 4.0f * k;
                const float ck = -Four_Ln2 * k;
                // Block target t (0-based within the block) lies
                // m = t - (src - b0) steps from the source.
                const int o = src - b0;
                // The block's targets this source's first line reaches: the
                // Lorentzian member alone outside the Gaussian window.
                const int from = std::clamp(w.reach_lo - b0, 0, width), to = std::clamp(w.reach_hi + 1 - b0, 0, width);
                if (from < to) {
                    const int lo = std::clamp(w.lo1 - b0, from, to), hi = std::clamp(w.hi1 + 1 - b0, from, to);
                    lorentzian_accumulate(ob, from, lo, o, AL, k4, s);
                    // The exponentials first (library calls), then a vector sweep.
                    float* e = l1;
                    for (int t = lo; t < hi; ++t) {
                        const float mf = static_cast<float>(t - o);
                        e[t] = std::exp(ck * (mf * mf));
                    }
                    gaussian_accumulate(ob, e, lo, hi, o, AG, AL, k4, s);
                    lorentzian_accumulate(ob, hi, to, o, AL, k4, s);
                }
                if (!two_lines) continue;
                // The second line lies delta degrees higher, whatever the
                // order of the two wavelengths, with the same width and
                // mixing, and ratio times the intensity.
                const int from2 = std::clamp(w.reach2_lo - b0, 0, width), to2 = std::clamp(w.reach2_hi + 1 - b0, 0, width);
                if (from2 >= to2) continue;
                const float r = sc.r[p];
                const float delta = sc.delta[p];
                lorentzian_member_line2(l2, from2, to2, o, AL, Delta, delta, r);
                const int lo2 = std::clamp(w.lo2 - b0, from2, to2), hi2 = std::clamp(w.hi2 + 1 - b0, from2, to2);
                for (int t = lo2; t < hi2; ++t) {
                    const float mf = static_cast<float>(t - o);
                    const float y = (mf * Delta - delta) * r;
                    l2[t] = AG * std::exp(-Four_Ln2 * (y * y)) + l2[t];
                }
                for (int t = from2; t < to2; ++t) ob[t] += static_cast<double>(l2[t] * s) * ratio;
            }
        }
    }
    if (!full) far_tails(out, total, static_cast<int>(near), two_lines, ratio, max_shift);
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
