// SPDX-License-Identifier: GPL-3.0-or-later
// The phase kernel: sin and cos by a quadrant reduction and the minimax
// polynomials for single-precision results on [-pi/4, pi/4], evaluated in
// double, written branch-free so the loop over a table row vectorises.
#include "kestrel/optim/sf_kernel.hpp"

#include "sf_clones.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kestrel::optim {

namespace {

constexpr double two_over_pi = 6.36619772367581382433e-01;
// pi/2 in two parts: the first 33 bits, then the rest.
constexpr double pio2_hi = 1.57079632673412561417e+00;
constexpr double pio2_lo = 6.07710050650619224932e-11;
constexpr double round_magic = 6755399441055744.0;  // 1.5 * 2^52
// Beyond this the two-part reduction loses accuracy; such angles take libm.
constexpr float reduction_limit = 1.0e5f;

// Minimax coefficients for float sin and cos on [-pi/4, pi/4] (the kernels
// of FreeBSD's single-precision libm).
constexpr double S1 = -0.166666666416265235595, S2 = 0.0083333293858894631756,
                 S3 = -0.000198393348360966317347, S4 = 0.0000027183114939898219064;
constexpr double C0 = -0.499999997251031003120, C1 = 0.0416666233237390631894,
                 C2 = -0.00138867637746099294692, C3 = 0.0000243904487962774090654;

inline std::uint64_t bits(double x) noexcept { return std::bit_cast<std::uint64_t>(x); }
inline double real(std::uint64_t b) noexcept { return std::bit_cast<double>(b); }

// Branch-free: the quadrant q is read from the low bits of the rounding sum
// (two's complement, any sign), the swaps and signs are bit masks.
inline void sincos_reduced(double d, float& s_out, float& c_out) noexcept {
    const double k = d * two_over_pi + round_magic;
    const std::uint64_t kb = bits(k);
    const double q = k - round_magic;
    const double r = (d - q * pio2_hi) - q * pio2_lo;
    const double z = r * r;
    const double w = z * z;
    const double sr = (r + z * r * (S1 + z * S2)) + z * r * w * (S3 + z * S4);
    const double cr = ((1.0 + z * C0) + w * C1) + (w * z) * (C2 + z * C3);
    const std::uint64_t odd = std::uint64_t{0} - (kb & 1);
    const std::uint64_t sign_s = (kb & 2) << 62;
    const std::uint64_t sign_c = ((kb + 1) & 2) << 62;
    const std::uint64_t s0 = (bits(sr) & ~odd) | (bits(cr) & odd);
    const std::uint64_t c0 = (bits(cr) & ~odd) | (bits(sr) & odd);
    s_out = static_cast<float>(real(s0 ^ sign_s));
    c_out = static_cast<float>(real(c0 ^ sign_c));
}

}  // namespace

void SF_Sincos(float angle, float& s, float& c) noexcept {
    if (!(std::fabs(angle) < reduction_limit)) {
        s = std::sin(angle);
        c = std::cos(angle);
        return;
    }
    sincos_reduced(static_cast<double>(angle), s, c);
}

namespace {

// Whether an angle is out of the fast range (or not finite), by its bits:
// an integer test keeps the loop free of branches.
inline int out_of_range(float phi) noexcept {
    const std::int32_t magnitude = std::bit_cast<std::int32_t>(phi) & 0x7fffffff;
    return magnitude >= std::bit_cast<std::int32_t>(reduction_limit) ? 1 : 0;
}

}  // namespace

float SF_Form_Factor_S2(const float a[4], const float b[4], float c, float s2) noexcept {
    return a[0] * std::exp(-b[0] * s2) + a[1] * std::exp(-b[1] * s2) + a[2] * std::exp(-b[2] * s2) +
           a[3] * std::exp(-b[3] * s2) + c;
}

float SF_Aniso_Weight(const std::array<float, 6>& b, float h1, float h2, float h3) noexcept {
    const float q = b[0] * h1 * h1 + b[1] * h2 * h2 + b[2] * h3 * h3 + 2.0f * b[3] * h1 * h2 +
                    2.0f * b[4] * h1 * h3 + 2.0f * b[5] * h2 * h3;
    return std::exp(-q);
}

// Built for AVX-512 and AVX2 as well, chosen at load time: the same IEEE
// operations in wider registers (no contraction into fused multiply-adds),
// so every build gives the same bits.
KESTREL_SF_CLONES
void SF_Phase_Terms(std::size_t n, const float* h1, const float* h2, const float* h3,
                    const float* ht, float x, float y, float z,
                    const std::array<float, 6>* beta, float* cos_out, float* sin_out) noexcept {
    int wide = 0;
    for (std::size_t m = 0; m < n; ++m) {
        const float bracket = h1[m] * x + h2[m] * y + h3[m] * z + ht[m];
        const float phi = static_cast<float>(SF_Two_Pi * static_cast<double>(bracket));
        wide += out_of_range(phi);
        sincos_reduced(static_cast<double>(phi), sin_out[m], cos_out[m]);
    }
    if (wide != 0) {
        // Rare: huge indices or coordinates, or values that are not finite.
        for (std::size_t m = 0; m < n; ++m) {
            const float bracket = h1[m] * x + h2[m] * y + h3[m] * z + ht[m];
            const float phi = static_cast<float>(SF_Two_Pi * static_cast<double>(bracket));
            if (!(std::fabs(phi) < reduction_limit)) {
                sin_out[m] = std::sin(phi);
                cos_out[m] = std::cos(phi);
            }
        }
    }
    if (beta != nullptr) {
        for (std::size_t m = 0; m < n; ++m) {
            const float t = SF_Aniso_Weight(*beta, h1[m], h2[m], h3[m]);
            cos_out[m] *= t;
            sin_out[m] *= t;
        }
    }
}

}  // namespace kestrel::optim
