// SPDX-License-Identifier: GPL-3.0-or-later
// The phase kernel that every structure-factor sum of the module shares: for
// a run of rotated reflections h' and shifts h.t, the weighted cosines and
// sines of one atom, in single precision with the 2 pi product in double.
// Depends on nothing.
#pragma once

#include <array>
#include <cstddef>

namespace kestrel::optim {

inline constexpr double SF_Two_Pi = 6.283185307179586;

// sin and cos of a single-precision angle (radians), within one unit in the
// last place of the rounded true values; any finite angle.
void SF_Sincos(float angle, float& s, float& c) noexcept;

// For m < n: phi = float(2 pi * double(h1[m] x + h2[m] y + h3[m] z + ht[m])),
// the bracket in single precision; cos_out[m] = T cos(phi), sin_out[m] = T
// sin(phi), with T = 1 when beta is null, else exp(-(b11 h1^2 + b22 h2^2 +
// b33 h3^2 + 2 b12 h1 h2 + 2 b13 h1 h3 + 2 b23 h2 h3)).
void SF_Phase_Terms(std::size_t n, const float* h1, const float* h2, const float* h3,
                    const float* ht, float x, float y, float z,
                    const std::array<float, 6>* beta, float* cos_out, float* sin_out) noexcept;

// The four-Gaussian form factor sum a[i] exp(-b[i] s2) + c, in this order.
float SF_Form_Factor_S2(const float a[4], const float b[4], float c, float s2) noexcept;

// The anisotropic weight T of one rotated reflection.
float SF_Aniso_Weight(const std::array<float, 6>& beta, float h1, float h2, float h3) noexcept;

}  // namespace kestrel::optim
