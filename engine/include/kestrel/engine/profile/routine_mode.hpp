// SPDX-License-Identifier: GPL-3.0-or-later
// The structure factor of the routine calculation modes (plain crystal
// phases of neutron or X-ray patterns): positions, isotropic and anisotropic
// displacements, occupancies, a four-Gaussian form factor with anomalous
// terms (or a scattering length), with the derivatives of F^2 by the refined
// atomic parameters. Depends on the engine's job.
#pragma once

#include <array>
#include <span>

namespace kestrel::engine {

struct Engine_Job;

// F^2 of reflection k (1-based row of pattern n's arrays) of phase p: the
// first Nsym operators of the phase's reduced list, the atoms N0 + 1 ..
// N0 + Nat of the atom table, Cen 1 for an acentric phase (sine sums
// formed), hkl the real indices and s2 = (sin(theta)/lambda)^2 (above 0).
// F2 = (A^2 + B^2 + A''^2 + B''^2) times the phase's Centring_Multiplier_Sq
// (the Friedel mean), or |F(hkl)|^2 of the reflection itself for
// single-crystal intensities (|Irf| 4, data kind -1..1). ASFA, BSFA of the
// reflection: F(hkl) times the phase's Centring_Multiplier, or for Irf 3 and
// -4 the stored partial structure factor added to the sum; FHASEN its phase
// when the pattern asks for phases (Fou, or Rpa -1). With refined parameters
// (and |Cry| not 2) the derivatives of F2 are added to deriv[q - 1] of every
// refined atomic parameter q, with the sign of its multiplier.
void Calc_Strf_Routine(Engine_Job& job, int n, int k, int p, int Nsym, int Nat, int N0, int Cen,
                       const std::array<float, 3>& hkl, float s2, float& F2, std::span<float> deriv);

// The same arithmetic in double precision (the derivative checks take
// central differences of it).
void Calc_Strf_Routine_Double(Engine_Job& job, int n, int k, int p, int Nsym, int Nat, int N0, int Cen,
                              const std::array<double, 3>& hkl, double s2, double& F2, std::span<double> deriv);

}  // namespace kestrel::engine
