// SPDX-License-Identifier: GPL-3.0-or-later
// Pseudo-Voigt convoluted with the axial-divergence weight of Finger, Cox and
// Jephcoat (S/L, D/L, or the pair (D+S)/L, (D-S)/L), by Gauss-Legendre
// quadrature over 2phi in [2phi_min, 2theta0]; and the quadrature tables.
// Angles in degrees. Depends on peak_basic.
#pragma once

#include "kestrel/crystal/peak_state.hpp"

#include <array>
#include <span>

namespace kestrel::crystal {

// Fills the tables (element 0 is 0; indices f+1 .. f+n/2 of order n hold its
// positive nodes in ascending order and their weights, rounded to single
// precision) and sets GL_Tables_Ready. Later calls do nothing.
void Init_Gauss_Legendre_Tables() noexcept;
bool GL_Tables_Ready() noexcept;
std::span<const float, GL_Table_Size> GL_Nodes() noexcept;
std::span<const float, GL_Table_Size> GL_Weights() noexcept;

// The closed forms of the weight's normalisation (a, b in radians).
float Asym_Angle_Integral(float a, float b) noexcept;
float Asym_Log_Integral(float a) noexcept;

// Value P and derivatives at 2theta of the peak at 2theta0 (FWHM fwhm,
// Lorentzian fraction eta). Without use_asym, or with S/L and D/L (after the
// conversion below) both near 0, |S/L| + |D/L| < 1e-5, the symmetric
// pseudo-Voigt (asymmetry derivatives 0).
// asym1, asym2 are S/L and D/L, or (D+S)/L and (D-S)/L when
// use_sum_difference is true or asym2 < 1e-6; their derivatives are taken in
// the form passed. The set-up of a reflection is cached: consecutive points
// of one peak reuse it. Fills the quadrature tables on first use.
void PseudoVoigt_Asym_Derivs(float eta, float fwhm, float asym1, float asym2, float two_theta, float two_theta0,
                             float& dP_dtwo_theta0, float& dP_dfwhm, float& dP_deta, float& dP_dasym1,
                             float& dP_dasym2, float& P, bool use_asym, bool use_sum_difference) noexcept;
// The same with the caller's set-up cache in place of the module's, so that
// several threads can evaluate peaks at once (one cache per thread).
void PseudoVoigt_Asym_Derivs(float eta, float fwhm, float asym1, float asym2, float two_theta, float two_theta0,
                             float& dP_dtwo_theta0, float& dP_dfwhm, float& dP_deta, float& dP_dasym1,
                             float& dP_dasym2, float& P, bool use_asym, bool use_sum_difference,
                             Asym_Setup_Cache& cache) noexcept;

// P alone, the bits of P above, with the caller's set-up cache or the
// module's: for passes that integrate peaks and need no derivative (the
// quadrature then forms only the value's terms).
float PseudoVoigt_Asym_Value(float eta, float fwhm, float asym1, float asym2, float two_theta, float two_theta0,
                             bool use_asym, bool use_sum_difference, Asym_Setup_Cache& cache) noexcept;
float PseudoVoigt_Asym_Value(float eta, float fwhm, float asym1, float asym2, float two_theta, float two_theta0,
                             bool use_asym, bool use_sum_difference) noexcept;

// exp(x) as the quadrature takes it for its Gaussian terms, x in
// [-104, 0] (the C library's single-precision exp there, bit for bit):
// one value, and e[i] = exp(x[i]) for i < min(x.size(), e.size()), four
// at a time where the processor has AVX2 and FMA (eight with AVX-512), with
// the same bits.
float Quadrature_Exp(float x) noexcept;
void Quadrature_Exp(std::span<const float> x, std::span<float> e) noexcept;

// The copies of that exponential: Plain (every product and sum rounded, the
// C library's on processors without FMA), Fused (the products fused into the
// additions, the library's with FMA), and Fused four lanes (AVX2) and eight
// (AVX-512) at a time with the bits of Fused. Quadrature_Exp takes the copy
// Quadrature_Exp_Copy_Taken names. Each is within 0.502 units in the last
// place of exp(x) on [-104, 0] (correctly rounded but where exp(x) lies
// within 0.002 of them from half-way between two floats); Plain and Fused
// differ on one float there, -0x1.f8cbb2p+5 (by one unit).
enum class Quadrature_Exp_Copy { Plain, Fused, Fused_Avx2, Fused_Avx512 };
Quadrature_Exp_Copy Quadrature_Exp_Copy_Taken() noexcept;
// Whether this processor can run the copy (Plain: always).
bool Quadrature_Exp_Copy_Runs(Quadrature_Exp_Copy copy) noexcept;
// e[i] = exp(x[i]) by that copy for i < min(x.size(), e.size()); false (e
// untouched) where the processor cannot run it.
bool Quadrature_Exp_By(Quadrature_Exp_Copy copy, std::span<const float> x, std::span<float> e) noexcept;

// y[i] = P at x[i] for i < min(x.size(), y.size()); the pair form applies
// when |asym2| < 1e-5 or asym2 < 1e-6, no asymmetry when
// |S/L| + |D/L| < 1e-5 after it.
void PseudoVoigt_Asym_Array(std::span<const float> x, std::span<float> y, float two_theta0, float eta, float fwhm,
                            float asym1, float asym2) noexcept;

}  // namespace kestrel::crystal
