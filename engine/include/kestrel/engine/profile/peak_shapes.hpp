// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement engine's normalised peak shapes: the dispatcher by profile
// code with its logarithmic slope, the tripled pseudo-Voigt derivatives, the
// Pearson VII normalisation, the Thompson-Cox-Hastings combination of
// Gaussian and Lorentzian widths, the pseudo-Voigt helpers and the split of a
// pseudo-Voigt into Voigt widths. Single precision. Codes 7, 9, 10, 12 and 13
// are lib/crystal's shapes. Depends on the engine's limits and lib/crystal.
#pragma once

#include <array>
#include <vector>

#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/reflections/reflection_state.hpp"

namespace kestrel::engine {

struct Engine_State;


// The normalised value of a peak of profile code 0-13 at x = (Delta/H)^2
// (pattern 1-based; pos the reflection's position, used by code 8); sets
// Dlog_Dx = -(1/F) dF/dx. The state gives the bank angle of code 13 (item 9
// of the pattern's global parameters). A code outside 0-13 ends the run.
float Profile_Function(Peak_Context& c, const Peak_Shape_Tables& t, const Engine_State& st, int pattern, int code,
                       float x, float pos);

// The derivative of the tripled pseudo-Voigt F (before the division by H)
// with respect to eta (kind 1), Tri_X (2), Tri_Y (3) or Tri_Split (4); any
// other kind leaves out unchanged.
void Tripled_PVoigt_Derivs(const Peak_Context& c, const Peak_Shape_Tables& t, int pattern, int kind, float& out);

// The Pearson VII terms of the current phase (Phase_Index) in pattern from
// m = Eta_Shape; an m below 0.6 ends the run.
void Pearson_VII_Norm(const Peak_Context& c, Peak_Shape_Tables& t, int pattern);

// Thompson-Cox-Hastings: FWHM H and mixing eta of the pseudo-Voigt that
// stands for a Voigt of Gaussian and Lorentzian FWHM hg, hl.
void TCH_pVoigt(float hg, float hl, float& H, float& eta);

// Mode 0: H (from the absolute value of the sum), q = hl/H and, when given,
// eta; mode 1: dH/dhg and dH/dhl from the H passed in (both outputs given);
// mode 2: deta/dq from the q passed in.
void TCH_pVoigt_With_Derivs(int mode, float hg, float hl, float& H, float& q, float* eta = nullptr,
                            float* dH_dhg = nullptr, float* dH_dhl = nullptr, float* deta_dq = nullptr);

void TCH_Derivatives(float hg, float hl, float H, float& dH_dhg, float& dH_dhl, float& deta_dhg, float& deta_dhl);

// The unit-FWHM pseudo-Voigt pV(eta, x), its slope -dpV/dx, dpV/deta, and
// dP/deta of the peak-height-1 form.
float PVoigt_Value(float eta, float x);
float PVoigt_Slope(float eta, float x);
float PVoigt_Eta_Deriv(float x);
float PVoigt_Unnorm_Eta_Deriv(float x);

// The Gaussian and Lorentzian FWHM of the Voigt that a pseudo-Voigt of FWHM
// H and mixing eta stands for (by its ratio of FWHM to integral breadth).
// A Gaussian width that the fit makes negative (eta near 1) is 0.
void PVoigt_To_Widths(float H, float eta, float& HG, float& HL);

}  // namespace kestrel::engine
