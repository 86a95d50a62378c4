// SPDX-License-Identifier: GPL-3.0-or-later
// The angle-dependent intensity factor of one reflection entry of a powder
// pattern: Lorentz factor by pattern kind and geometry, sample absorption,
// illumination loss, layer attenuation, X-ray polarisation and the pattern's
// intensity corrections. Single precision. Depends on the engine's state.
#pragma once

#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {

// The factor of an entry of phase p (1-based) in pattern n (1-based).
// x: sin^2(theta) for 2theta patterns, d for the others; sin_theta and
// cos_theta: of the entry's Bragg angle (2theta patterns); u: the entry's
// position (2theta in degrees, time of flight, energy, ...); component: the
// wavelength component, 1 or 2 (2 takes the second muR). A pure function of
// its arguments and the pattern's settings.
float Reflection_Lp_Factor(const Engine_State& st, int p, int n, float x, float sin_theta,
                           float cos_theta, float u, int component);

// The transmission of a cylindrical sample of radius R and linear absorption
// mu at Bragg angle theta, by the absorption model word (2: the
// exponential fit in mu R; 4: the piecewise fit valid for every mu R; any
// other: 1). sin_theta = sin(theta); mu = mu R. The result lies in (0, 1].
float Cylinder_Absorption(int model, float mu, float sin_theta);

// The intensity correction of the pattern's correction table at position u:
// the linear interpolation of the table for Cor 1, the polynomial in u for a
// table of the polynomial kind, else 1.
float Intensity_Correction_Factor(const Pattern_Control& pat, float u);

}  // namespace kestrel::engine
