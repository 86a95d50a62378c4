// SPDX-License-Identifier: GPL-3.0-or-later
// Structure factor of a single reflection with the derivatives of its squared
// modulus, from the per-atom and per-species data of the scattering set-up
// (or, for a reflection of the list, from the list tables), and the three
// radiations at once from a species record. Depends on the module state and
// the species record (sf_species.hpp).
#pragma once

#include "kestrel/optim/sf_species.hpp"
#include "kestrel/optim/sf_state.hpp"

#include <complex>
#include <span>
#include <string_view>

namespace kestrel::optim {

// Sf2 of reflection hkl with s2 = (sin theta / lambda)^2: mode letter "P"
// (either case) the powder form a1^2 + a2^2 + b1^2 + b2^2, anything else the
// single-crystal |F|^2; radiation letter "N", "X" or "E" (case counted).
// deriv (1-based refinement code c at deriv[c - 1]) receives the partial
// derivatives of Sf2, with the sign of each multiplier; fc the complex F.
// Needs Set_Scattering_Factor_Tables for the atoms; without it, or for
// another radiation letter, Sf2 and fc are 0 (the error pair names the
// missing tables).
void Structure_Factors_Of_List(std::string_view mode_letter, std::string_view radiation_letter,
                               const crystal::Hkl& hkl, float s2, const crystal::Atom_List& atoms,
                               const symmetry::Space_Group_Data& grp, float& sf2,
                               std::span<float> deriv = {}, std::complex<float>* fc = nullptr);

// The same for reflection n (1-based) of the list the tables were made for,
// from HR, HTR, TH, AF0 (or AFP for neutrons) and AFPP.
void Structure_Factor_Of_Tabled_Reflection(std::string_view mode_letter,
                                           std::string_view radiation_letter, int n, float s2,
                                           const crystal::Atom_List& atoms,
                                           const symmetry::Space_Group_Data& grp, float& sf2,
                                           std::span<float> deriv = {},
                                           std::complex<float>* fc = nullptr);

// Neutron, X-ray and electron structure factors of real indices h at once,
// the species of each atom being its first index word (1-based in species):
// weights Br + i Bi, f0 + Dfp + i Dfpp and Z - f0, times the centring factors.
void Structure_Factors_All_Radiations(const core::Vec3<float>& h, float s2,
                                      const crystal::Atom_List& atoms,
                                      const symmetry::Space_Group_Data& grp,
                                      const Scattering_Species& species, std::complex<float>& fn,
                                      std::complex<float>& fx, std::complex<float>& fe);

}  // namespace kestrel::optim
