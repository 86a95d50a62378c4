// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/peak_fcj.hpp"

#include "kestrel/crystal/crystal_state.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/peak_basic.hpp"

#include <algorithm>
#include <bit>  // for std::bit_cast
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace kestrel::crystal {
namespace {

constexpr double half_pi = 1.5707963267948966;

// The set-up of one reflection: its key, the weight function's limits and
// normalisation, and per quadrature angle (two per node, in the order they
// are summed) the angle and its coefficients, so that a point costs only the
// pseudo-Voigt evaluations.
Asym_Setup_Cache& setup_cache() noexcept { return crystal_state().peaks.asym_cache; }

double angle_integral(double a, double b) noexcept {
    if (std::fabs(a - b) < 1.0e-5) return half_pi;
    const double sa = std::sin(a), sb = std::sin(b);
    return 0.5 * (std::asin(std::min(1.0, (sa - sb * sb) / std::fabs(sb * (sa - 1.0)))) -
                  std::asin(std::max(-1.0, -(sb * sb + sa) / std::fabs(sb * (sa + 1.0)))));
}

double log_term(double a) noexcept {
    const double s = std::sin(a);
    return std::log(std::fabs(1.0 + s)) - std::log(std::fabs(s - 1.0));
}

bool key_matches(const Asym_Setup_Cache& c, float two_theta0, float asym1, float asym2, bool converted) noexcept {
    return c.filled && c.last_converted == converted && std::fabs(two_theta0 - c.last_two_theta0) <= 1.0e-6f &&
           std::fabs(asym1 - c.last_asym1) <= 1.0e-6f && std::fabs(asym2 - c.last_asym2) <= 1.0e-6f;
}

// Whether S/L and D/L after the conversion are both negligible: the
// normalisation and the derivative by D/L divide by D/L, so such a peak is
// the symmetric one. Holds whenever |asym1| + |asym2| < 1e-5.
bool negligible_asymmetry(float asym1, float asym2, bool converted) noexcept {
    const float S = converted ? (asym1 - asym2) / 2.0f : asym1;
    const float D = converted ? (asym1 + asym2) / 2.0f : asym2;
    return std::fabs(S) + std::fabs(D) < 1.0e-5f;
}

void set_up(Asym_Setup_Cache& c, float two_theta0, float asym1, float asym2, bool converted) noexcept {
    if (!GL_Tables_Ready()) Init_Gauss_Legendre_Tables();
    c.filled = true;
    c.last_converted = converted;
    c.last_asym2 = asym2;
    c.last_asym1 = asym1;
    c.last_two_theta0 = two_theta0;

    const double t0 = two_theta0 * core::Deg_To_Rad;
    const double cT = std::cos(t0);
    c.cos_two_theta0 = static_cast<float>(cT);
    if (converted) {
        c.S_L = (asym1 - asym2) / 2.0f;
        c.D_L = (asym1 + asym2) / 2.0f;
    } else {
        c.S_L = asym1;
        c.D_L = asym2;
    }
    const float S = c.S_L, D = c.D_L;
    c.ApB = S + D;
    const bool equal = std::fabs(S - D) < 1.0e-5f;

    const double ci = cT * std::sqrt(1.0 + static_cast<double>(S - D) * (S - D));
    float infl = two_theta0;
    if (!(std::fabs(ci) > 1.0 || std::fabs(cT) >= std::fabs(ci)))
        infl = static_cast<float>(std::acos(ci) * core::Rad_To_Deg);
    // Kept in double for the inner test of the derivative sums: rounded to
    // float it may pass cos 2theta0 and move nodes next to 2theta0 (where
    // the weight is largest) out of the inner part when S/L = D/L.
    const double cos_infl = std::fabs(std::cos(infl * core::Deg_To_Rad));
    c.cos_two_phi_infl = static_cast<float>(std::cos(infl * core::Deg_To_Rad));
    if (std::fabs(S) <= 1.0e-6f || std::fabs(D) <= 1.0e-6f || equal) infl = two_theta0;
    c.two_phi_infl = infl;

    const double cm = cT * std::sqrt(1.0 + static_cast<double>(c.ApB) * c.ApB);
    float tmin;
    if (std::fabs(cm) <= 1.0)
        tmin = static_cast<float>(std::acos(cm) * core::Rad_To_Deg);
    else
        tmin = cm > 0.0 ? 0.0f : 180.0f;
    c.two_phi_min = tmin;

    const double min_rad = tmin * core::Deg_To_Rad, infl_rad = infl * core::Deg_To_Rad;
    const double d_min = angle_integral(min_rad, t0);
    const double k = 0.5 / D;
    const double Lambda = log_term(infl_rad) - log_term(min_rad);
    // The closed-form normalisation and its derivatives, kept with the
    // set-up; the derivatives of P take theirs from the quadrature sums.
    double N, dN_S, dN_D;
    if (equal) {
        // The general form below with S = D (d_infl = pi/2): the integral of
        // the weight over [2phi_min, 2theta0] is 2 D N.
        N = (half_pi - d_min) - 0.5 * k * Lambda;
        dN_S = k * (half_pi - d_min);
        dN_D = dN_S - 2.0 * k * N;
    } else {
        const double d_infl = angle_integral(infl_rad, t0);
        N = k * c.ApB * (d_infl - d_min) - 0.5 * k * Lambda + (std::min(S, D) / D) * (half_pi - d_infl);
        const double A = k * (d_infl - d_min), B = k * (2.0 * half_pi - d_min - d_infl);
        if (S <= D) {
            dN_S = B;
            dN_D = A - 2.0 * k * N;
        } else {
            dN_S = A;
            dN_D = B - 2.0 * k * N;
        }
    }
    c.N = static_cast<float>(N);
    if (!(c.N > 1.0e-6f)) c.N = 1.0f;
    c.dN_S = static_cast<float>(dN_S);
    c.dN_D = static_cast<float>(dN_D);

    // The order grows with the width of the range, which lies above 2theta0
    // beyond 90 degrees: K from its magnitude. K = trunc(w) <= n exactly when
    // w < n + 1 (compared in float, so no conversion of a huge or NaN w).
    const float w_range = 1000.0f * std::fabs(two_theta0 - tmin);
    std::size_t j = 0;
    while (j < 13 && !(w_range < static_cast<float>(GL_Order_Count[j] + 1))) ++j;
    c.order = GL_Order_Count[j];
    c.half_order = c.order / 2;
    c.first_minus_half = GL_First_Index[j] - c.half_order;

    // The quadrature angles and their coefficients. The angles and weights
    // are worked in double (near 2theta0 the weight is singular and the
    // nodes crowd within a float spacing of it); stored as float.
    const std::span<const float, GL_Table_Size> nodes = GL_Nodes(), weights = GL_Weights();
    const double mid = (static_cast<double>(two_theta0) + tmin) / 2.0;
    const double half = (static_cast<double>(two_theta0) - tmin) / 2.0;
    const double flat_from = std::fabs(static_cast<double>(infl) - tmin);
    const float smaller = std::min(S, D);
    float sW = 0.0f, sS = 0.0f, sD = 0.0f;
    int count = 0;
    for (int m = 1; m <= c.half_order; ++m) {
        const std::size_t idx = static_cast<std::size_t>(GL_First_Index[j] + m);
        const double xi = nodes[idx];
        const float w = weights[idx];
        for (int side = 0; side < 2; ++side) {
            const double phi = side == 0 ? mid + half * xi : mid - half * xi;
            double cc = std::cos(phi * core::Deg_To_Rad);
            if (std::fabs(cc) < 1.0e-15) cc = 1.0e-15;
            const double rc = std::fabs(1.0 / cc);
            const double d2 = cc * cc - cT * cT;
            const double F = d2 > 0.0 ? std::fabs(cT) / std::sqrt(d2) : 0.0;
            const float g = std::fabs(phi - tmin) > flat_from ? static_cast<float>(2.0 * smaller * F * rc)
                                                              : static_cast<float>((c.ApB * F - 1.0) * rc);
            const float wFr = static_cast<float>(w * F * rc);
            const std::size_t a = static_cast<std::size_t>(count++);
            c.two_phi[a] = static_cast<float>(phi);
            c.wg[a] = w * g;
            if (cos_infl < std::fabs(cc)) {
                c.w_S[a] = c.w_D[a] = wFr;
            } else {
                c.w_S[a] = S < D ? 2.0f * wFr : 0.0f;
                c.w_D[a] = D <= S ? 2.0f * wFr : 0.0f;
            }
            sW += c.wg[a];
            sS += c.w_S[a];
            sD += c.w_D[a];
        }
    }
    c.angle_count = count;
    c.sum_w_S = sS;
    c.sum_w_D = sD;
    c.sum_weights = std::fabs(sW) <= 1.0e-6f ? 1.0f : sW;
}

// exp(x) of the quadrature's Gaussian terms, for x in [-104, 0] (outside it
// some finite or NaN value that the caller masks): x N / ln 2 = k + r with
// N = 32, 2^(k/N) from a table of 2^(i/N) with k's exponent added to its
// bits, 2^(r/N) by a cubic, all in double and rounded once to float: the
// form of the C library's single-precision exp. The library has two
// copies: one with every product and sum rounded, and one for processors
// with FMA and AVX2 that fuses the products into the additions (x N / ln 2
// plus the shift, the remainder r, and the three steps of the cubic).
// exp_plain and exp_fused are these two, operation for operation, and give
// the library's bits over every float of [-104, 0]; the quadrature takes
// the one the library takes on the processor (Exp_Fused), one value at a
// time or several lanes at once with the same bits.
constexpr std::uint64_t Exp2_Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540};
constexpr double Exp_Inv_Ln2_N = 0x1.71547652b82fep0 * 32.0;
constexpr double Exp_Shift = 0x1.8p52;  // adding it rounds to an integer in the low bits
constexpr double Exp_C0 = 0x1.c6af84b912394p-5 / (32.0 * 32.0 * 32.0);
constexpr double Exp_C1 = 0x1.ebfce50fac4f3p-3 / (32.0 * 32.0);
constexpr double Exp_C2 = 0x1.62e42ff0c52d6p-1 / 32.0;

inline float exp_plain(float x) noexcept {
    const double xd = x;
    const double z = Exp_Inv_Ln2_N * xd;
    double kd = z + Exp_Shift;
    const std::uint64_t ki = std::bit_cast<std::uint64_t>(kd);
    kd -= Exp_Shift;
    const double r = z - kd;
    const double s = std::bit_cast<double>(Exp2_Table[ki % 32] + (ki << 47));
    const double c = Exp_C0 * r + Exp_C1;
    const double r2 = r * r;
    double y = Exp_C2 * r + 1.0;
    y = c * r2 + y;
    return static_cast<float>(y * s);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTREL_QUADRATURE_X86 1
#endif

#ifdef KESTREL_QUADRATURE_X86
[[gnu::target("fma")]] float exp_fused(float x) noexcept {
    const double xd = x;
    double kd = __builtin_fma(Exp_Inv_Ln2_N, xd, Exp_Shift);
    const std::uint64_t ki = std::bit_cast<std::uint64_t>(kd);
    kd -= Exp_Shift;
    const double r = __builtin_fma(Exp_Inv_Ln2_N, xd, -kd);
    const double s = std::bit_cast<double>(Exp2_Table[ki % 32] + (ki << 47));
    const double c = __builtin_fma(Exp_C0, r, Exp_C1);
    const double r2 = r * r;
    double y = __builtin_fma(Exp_C2, r, 1.0);
    y = __builtin_fma(c, r2, y);
    return static_cast<float>(y * s);
}

// exp_fused four lanes at a time (AVX2) and eight (AVX-512, the table taken
// by two permutes in place of a gather); the lanes past n are set to 0.
[[gnu::target("avx2,fma")]] void exp_fused_avx2(float* u, float* e, int n) noexcept {
    const int n4 = (n + 3) & ~3;
    for (int j = n; j < n4; ++j) u[j] = 0.0f;
    const __m256d inv = _mm256_set1_pd(Exp_Inv_Ln2_N), shift = _mm256_set1_pd(Exp_Shift);
    const __m256d c0 = _mm256_set1_pd(Exp_C0), c1 = _mm256_set1_pd(Exp_C1), c2 = _mm256_set1_pd(Exp_C2);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i low5 = _mm256_set1_epi64x(31);
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (int j = 0; j < n4; j += 4) {
        const __m256d xd = _mm256_cvtps_pd(_mm_xor_ps(_mm_load_ps(u + j), sign));
        __m256d kd = _mm256_fmadd_pd(inv, xd, shift);
        const __m256i ki = _mm256_castpd_si256(kd);
        kd = _mm256_sub_pd(kd, shift);
        const __m256d r = _mm256_fmsub_pd(inv, xd, kd);
        const __m256i t = _mm256_add_epi64(
            _mm256_i64gather_epi64(reinterpret_cast<const long long*>(Exp2_Table), _mm256_and_si256(ki, low5), 8),
            _mm256_slli_epi64(ki, 47));
        const __m256d c = _mm256_fmadd_pd(c0, r, c1);
        const __m256d r2 = _mm256_mul_pd(r, r);
        __m256d y = _mm256_fmadd_pd(c2, r, one);
        y = _mm256_fmadd_pd(c, r2, y);
        _mm_store_ps(e + j, _mm256_cvtpd_ps(_mm256_mul_pd(y, _mm256_castsi256_pd(t))));
    }
}

// GCC 12 warns of the intrinsics' own undefined start values (its bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target("avx512f")]] void exp_fused_avx512(float* u, float* e, int n) noexcept {
    constexpr int Near = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const int n8 = (n + 7) & ~7;
    for (int j = n; j < n8; ++j) u[j] = 0.0f;
    const __m512d inv = _mm512_set1_pd(Exp_Inv_Ln2_N), shift = _mm512_set1_pd(Exp_Shift);
    const __m512d c0 = _mm512_set1_pd(Exp_C0), c1 = _mm512_set1_pd(Exp_C1), c2 = _mm512_set1_pd(Exp_C2);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i t0 = _mm512_loadu_si512(Exp2_Table), t1 = _mm512_loadu_si512(Exp2_Table + 8),
                  t2 = _mm512_loadu_si512(Exp2_Table + 16), t3 = _mm512_loadu_si512(Exp2_Table + 24);
    const __m512i bit4 = _mm512_set1_epi64(16);
    for (int j = 0; j < n8; j += 8) {
        const __m512d xd = _mm512_sub_round_pd(_mm512_setzero_pd(), _mm512_cvtps_pd(_mm256_load_ps(u + j)), Near);
        __m512d kd = _mm512_fmadd_round_pd(inv, xd, shift, Near);
        const __m512i ki = _mm512_castpd_si512(kd);
        kd = _mm512_sub_round_pd(kd, shift, Near);
        const __m512d r = _mm512_fmsub_round_pd(inv, xd, kd, Near);
        // Entries 0-15 and 16-31 by the low four bits, then the half by bit 4.
        const __m512i lo = _mm512_permutex2var_epi64(t0, ki, t1), hi = _mm512_permutex2var_epi64(t2, ki, t3);
        const __m512i t = _mm512_add_epi64(_mm512_mask_blend_epi64(_mm512_test_epi64_mask(ki, bit4), lo, hi),
                                           _mm512_slli_epi64(ki, 47));
        const __m512d c = _mm512_fmadd_round_pd(c0, r, c1, Near);
        const __m512d r2 = _mm512_mul_round_pd(r, r, Near);
        __m512d y = _mm512_fmadd_round_pd(c2, r, one, Near);
        y = _mm512_fmadd_round_pd(c, r2, y, Near);
        _mm256_store_ps(e + j, _mm512_cvt_roundpd_ps(_mm512_mul_round_pd(y, _mm512_castsi512_pd(t), Near), Near));
    }
}
#pragma GCC diagnostic pop

// Which copy of the library's exp the processor takes (FMA with AVX2), and
// which vectors this one has. Asked at start-up, before any constructor may
// need it, hence the init.
enum class Exp_Kind { Plain, Fused_Avx2, Fused_Avx512 };
const bool have_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
const Exp_Kind exp_kind = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return Exp_Kind::Plain;
    return __builtin_cpu_supports("avx512f") ? Exp_Kind::Fused_Avx512 : Exp_Kind::Fused_Avx2;
}();
#endif

// The quadrature's exp of one value.
inline float exp_scalar(float x) noexcept {
#ifdef KESTREL_QUADRATURE_X86
    if (exp_kind != Exp_Kind::Plain) return exp_fused(x);
#endif
    return exp_plain(x);
}

// e[j] = exp(-u[j]) for j < n (u and e with room for n rounded up to eight),
// by the processor's copy; u past n may be overwritten.
void exp_block(float* u, float* e, int n) noexcept {
#ifdef KESTREL_QUADRATURE_X86
    if (exp_kind == Exp_Kind::Fused_Avx512) return exp_fused_avx512(u, e, n);
    if (exp_kind == Exp_Kind::Fused_Avx2) return exp_fused_avx2(u, e, n);
#endif
    for (int j = 0; j < n; ++j) e[j] = exp_plain(-u[j]);
}

// The quadrature sums of one point over the set-up's angles. The offsets and
// the pseudo-Voigt terms are formed for a block of angles at once, lane by
// lane with no dependence between lanes (so the divisions run on the vector
// units), and only then added to the sums angle by angle. Each term is the
// value pseudo_voigt_at gives at that offset and the sums run in the order
// of the angles, so the result is that of the plain loop bit for bit.
struct Quadrature_Sums {
    float V = 0.0f, T = 0.0f, G = 0.0f, E = 0.0f, S = 0.0f, D = 0.0f;
};

constexpr int Quadrature_Block = 32;

// v where mask is all ones, else +0.
inline float keep(float v, std::uint32_t mask) noexcept {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & mask);
}

template <bool Derivatives>
[[gnu::always_inline]] inline Quadrature_Sums quadrature_body(const Asym_Setup_Cache& c, float two_theta,
                                                             float two_theta0, float eta, float H) noexcept {
    Quadrature_Sums s;
    const float tt = two_theta + two_theta0;
    const float HH = H * H, cl = 0.63661975f * H, cl_x0 = 5.092958f * H, ge = 1.0f - eta;
    // u and e have room for a block rounded up to eight lanes.
    alignas(32) float d[Quadrature_Block], u[Quadrature_Block + 8], e[Quadrature_Block + 8];
    alignas(32) float pv[Quadrature_Block], px[Quadrature_Block], ph[Quadrature_Block], pe[Quadrature_Block];
    // All ones where the Gaussian part is evaluated, else 0: a select by
    // bits, which the compiler keeps in the vector lanes (a conditional
    // expression becomes a branch around the divisions).
    alignas(32) std::uint32_t near[Quadrature_Block];
    for (int a0 = 0; a0 < c.angle_count; a0 += Quadrature_Block) {
        const int nb = std::min(Quadrature_Block, c.angle_count - a0);
        const float* phi = c.two_phi.data() + a0;
        for (int j = 0; j < nb; ++j) {
            const float delta = (tt - phi[j]) - two_theta0;
            const float a = 1.6651093f * delta / H;
            d[j] = delta;
            u[j] = a * a;
            // The Gaussian part is 0 beyond six widths.
            near[j] = std::fabs(delta) / H > 6.0f ? 0u : ~0u;
        }
        // Every lane's exponential, the far ones masked below.
        exp_block(u, e, nb);
        for (int j = 0; j < nb; ++j) {
            const float delta = d[j];
            const float g = keep(0.93943727f * e[j] / H, near[j]);
            const float b = 4.0f * delta * delta + HH;
            const float l = cl / b;
            pv[j] = ge * g + eta * l;
            if constexpr (Derivatives) {
                const float g_H = keep((2.0f * u[j] - 1.0f) * g / H, near[j]);
                const float g_x0 = keep(5.545178f * delta * g / HH, near[j]);
                const float l_x0 = cl_x0 * delta / (b * b);
                const float l_H = 0.63661975f * (4.0f * delta * delta - HH) / (b * b);
                px[j] = ge * g_x0 + eta * l_x0;
                ph[j] = ge * g_H + eta * l_H;
                pe[j] = l - g;
            }
        }
        const float* wg = c.wg.data() + a0;
        if constexpr (Derivatives) {
            const float* wS = c.w_S.data() + a0;
            const float* wD = c.w_D.data() + a0;
            for (int j = 0; j < nb; ++j) {
                s.V += wg[j] * pv[j];
                s.T += wg[j] * px[j];
                s.G += wg[j] * ph[j];
                s.E += wg[j] * pe[j];
                s.S += wS[j] * pv[j];
                s.D += wD[j] * pv[j];
            }
        } else {
            for (int j = 0; j < nb; ++j) s.V += wg[j] * pv[j];
        }
    }
    return s;
}

// The same loop compiled for the wider vectors of AVX2 where the processor
// has them (twice the divisions per instruction). Additions, products and
// quotients are rounded alike in every vector width, and neither version
// fuses a product into an addition (the exponentials are the same copy's
// in both), so both give the same bits.
#ifdef KESTREL_QUADRATURE_X86
template <bool Derivatives>
[[gnu::target("avx2")]] Quadrature_Sums quadrature_sums_avx2(const Asym_Setup_Cache& c, float two_theta,
                                                              float two_theta0, float eta, float H) noexcept {
    return quadrature_body<Derivatives>(c, two_theta, two_theta0, eta, H);
}
#endif

template <bool Derivatives>
Quadrature_Sums quadrature_sums(const Asym_Setup_Cache& c, float two_theta, float two_theta0, float eta,
                                float H) noexcept {
#ifdef KESTREL_QUADRATURE_X86
    if (have_avx2) return quadrature_sums_avx2<Derivatives>(c, two_theta, two_theta0, eta, H);
#endif
    return quadrature_body<Derivatives>(c, two_theta, two_theta0, eta, H);
}

}  // namespace

float Quadrature_Exp(float x) noexcept { return exp_scalar(x); }

namespace {
// e[i] = exp(x[i]) through block(u, v, n), v[j] = exp(-u[j]) for j < n with
// u and v aligned and with room for n rounded up to eight.
template <class Block>
void exp_in_blocks(std::span<const float> x, std::span<float> e, Block block) noexcept {
    const std::size_t m = std::min(x.size(), e.size());
    alignas(32) float u[Quadrature_Block + 8], v[Quadrature_Block + 8];
    for (std::size_t i0 = 0; i0 < m; i0 += Quadrature_Block) {
        const int n = static_cast<int>(std::min<std::size_t>(Quadrature_Block, m - i0));
        for (int j = 0; j < n; ++j) u[j] = -x[i0 + static_cast<std::size_t>(j)];
        block(u, v, n);
        for (int j = 0; j < n; ++j) e[i0 + static_cast<std::size_t>(j)] = v[j];
    }
}
}  // namespace

void Quadrature_Exp(std::span<const float> x, std::span<float> e) noexcept { exp_in_blocks(x, e, exp_block); }

Quadrature_Exp_Copy Quadrature_Exp_Copy_Taken() noexcept {
#ifdef KESTREL_QUADRATURE_X86
    if (exp_kind == Exp_Kind::Fused_Avx512) return Quadrature_Exp_Copy::Fused_Avx512;
    if (exp_kind == Exp_Kind::Fused_Avx2) return Quadrature_Exp_Copy::Fused_Avx2;
#endif
    return Quadrature_Exp_Copy::Plain;
}

bool Quadrature_Exp_Copy_Runs(Quadrature_Exp_Copy copy) noexcept {
    switch (copy) {
        case Quadrature_Exp_Copy::Plain: return true;
#ifdef KESTREL_QUADRATURE_X86
        case Quadrature_Exp_Copy::Fused: return __builtin_cpu_supports("fma") != 0;
        case Quadrature_Exp_Copy::Fused_Avx2:
            return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
        case Quadrature_Exp_Copy::Fused_Avx512: return __builtin_cpu_supports("avx512f") != 0;
#endif
        default: return false;
    }
}

bool Quadrature_Exp_By(Quadrature_Exp_Copy copy, std::span<const float> x, std::span<float> e) noexcept {
    if (!Quadrature_Exp_Copy_Runs(copy)) return false;
    switch (copy) {
        case Quadrature_Exp_Copy::Plain:
            exp_in_blocks(x, e, [](float* u, float* v, int n) {
                for (int j = 0; j < n; ++j) v[j] = exp_plain(-u[j]);
            });
            return true;
#ifdef KESTREL_QUADRATURE_X86
        case Quadrature_Exp_Copy::Fused:
            exp_in_blocks(x, e, [](float* u, float* v, int n) {
                for (int j = 0; j < n; ++j) v[j] = exp_fused(-u[j]);
            });
            return true;
        case Quadrature_Exp_Copy::Fused_Avx2: exp_in_blocks(x, e, exp_fused_avx2); return true;
        case Quadrature_Exp_Copy::Fused_Avx512: exp_in_blocks(x, e, exp_fused_avx512); return true;
#endif
        default: return false;
    }
}

float Asym_Angle_Integral(float a, float b) noexcept {
    if (std::fabs(a - b) < 1.0e-5f) return static_cast<float>(half_pi);
    const float sa = std::sin(a), sb = std::sin(b);
    return 0.5f * (std::asin(std::min(1.0f, (sa - sb * sb) / std::fabs(sb * (sa - 1.0f)))) -
                   std::asin(std::max(-1.0f, -(sb * sb + sa) / std::fabs(sb * (sa + 1.0f)))));
}

float Asym_Log_Integral(float a) noexcept {
    const float s = std::sin(a);
    return 0.25f * (std::log(std::fabs(1.0f + s)) - std::log(std::fabs(s - 1.0f)));
}

void PseudoVoigt_Asym_Derivs(float eta, float fwhm, float asym1, float asym2, float two_theta, float two_theta0,
                             float& dP_dtwo_theta0, float& dP_dfwhm, float& dP_deta, float& dP_dasym1,
                             float& dP_dasym2, float& P, bool use_asym, bool use_sum_difference,
                             Asym_Setup_Cache& c) noexcept {
    // S/L and D/L both 0 (or negligible) would divide 0 by 0 in the
    // normalisation: that is the symmetric peak.
    const bool converted = use_sum_difference || asym2 < 1.0e-6f;
    if (!use_asym || negligible_asymmetry(asym1, asym2, converted)) {
        const Pseudo_Voigt_Value v = pseudo_voigt_at(two_theta - two_theta0, eta, fwhm);
        P = v.pv;
        dP_dtwo_theta0 = v.d_x0;
        dP_dfwhm = v.d_H;
        dP_deta = v.d_eta;
        dP_dasym1 = dP_dasym2 = 0.0f;
        return;
    }
    if (!key_matches(c, two_theta0, asym1, asym2, converted)) set_up(c, two_theta0, asym1, asym2, converted);

    const Quadrature_Sums q = quadrature_sums<true>(c, two_theta, two_theta0, eta, fwhm);
    const float sV = q.V, sT = q.T, sG = q.G, sE = q.E, sS = q.S, sD = q.D;
    const float sW = c.sum_weights;
    P = sV / sW;
    dP_dtwo_theta0 = sT / sW;
    dP_dfwhm = sG / sW;
    dP_deta = sE / sW;
    // P = sum(w g pV) / sum(w g) over the same nodes: its derivative takes
    // the derivative of the denominator from the same quadrature. (The
    // closed form of the normalisation, P (1/D + dN_D/N) and P dN_S/N, is
    // the exact integral; against a quadrature of a few nodes on the
    // singular weight it leaves an error of about P/D times the
    // quadrature's, larger than the derivative itself for narrow ranges.)
    const float dD = sD / sW - P * c.sum_w_D / sW;
    const float dS = sS / sW - P * c.sum_w_S / sW;
    if (converted) {
        dP_dasym1 = (dS + dD) / 2.0f;
        dP_dasym2 = (dD - dS) / 2.0f;
    } else {
        dP_dasym1 = dS;
        dP_dasym2 = dD;
    }
}

void PseudoVoigt_Asym_Derivs(float eta, float fwhm, float asym1, float asym2, float two_theta, float two_theta0,
                             float& dP_dtwo_theta0, float& dP_dfwhm, float& dP_deta, float& dP_dasym1,
                             float& dP_dasym2, float& P, bool use_asym, bool use_sum_difference) noexcept {
    PseudoVoigt_Asym_Derivs(eta, fwhm, asym1, asym2, two_theta, two_theta0, dP_dtwo_theta0, dP_dfwhm, dP_deta,
                            dP_dasym1, dP_dasym2, P, use_asym, use_sum_difference, setup_cache());
}

float PseudoVoigt_Asym_Value(float eta, float fwhm, float asym1, float asym2, float two_theta, float two_theta0,
                             bool use_asym, bool use_sum_difference, Asym_Setup_Cache& c) noexcept {
    const bool converted = use_sum_difference || asym2 < 1.0e-6f;
    if (!use_asym || negligible_asymmetry(asym1, asym2, converted))
        return pseudo_voigt_at(two_theta - two_theta0, eta, fwhm).pv;
    if (!key_matches(c, two_theta0, asym1, asym2, converted)) set_up(c, two_theta0, asym1, asym2, converted);
    return quadrature_sums<false>(c, two_theta, two_theta0, eta, fwhm).V / c.sum_weights;
}

float PseudoVoigt_Asym_Value(float eta, float fwhm, float asym1, float asym2, float two_theta, float two_theta0,
                             bool use_asym, bool use_sum_difference) noexcept {
    return PseudoVoigt_Asym_Value(eta, fwhm, asym1, asym2, two_theta, two_theta0, use_asym, use_sum_difference,
                                  setup_cache());
}

void PseudoVoigt_Asym_Array(std::span<const float> x, std::span<float> y, float two_theta0, float eta, float fwhm,
                            float asym1, float asym2) noexcept {
    const std::size_t m = std::min(x.size(), y.size());
    if (m < 1) return;
    const bool converted = std::fabs(asym2) < 1.0e-5f || asym2 < 1.0e-6f;
    if (negligible_asymmetry(asym1, asym2, converted)) {
        for (std::size_t i = 0; i < m; ++i) y[i] = pseudo_voigt_at(x[i] - two_theta0, eta, fwhm).pv;
        return;
    }
    Asym_Setup_Cache& c = setup_cache();
    if (!key_matches(c, two_theta0, asym1, asym2, converted)) set_up(c, two_theta0, asym1, asym2, converted);
    for (std::size_t p = 0; p < m; ++p)
        y[p] = quadrature_sums<false>(c, x[p], two_theta0, eta, fwhm).V / c.sum_weights;
}

}  // namespace kestrel::crystal
