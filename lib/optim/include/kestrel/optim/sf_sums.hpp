// SPDX-License-Identifier: GPL-3.0-or-later
// Structure factors of a reflection list from the module's tables: the X-ray
// and electron sum and the neutron sum, the set-up of the thermal and
// geometric tables with its stages, and the update after single atoms
// changed. Depends on the module state (sf_state.hpp).
#pragma once

#include "kestrel/optim/sf_state.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace kestrel::optim {

// |Fc|, phase (degrees, [0, 360)), A and B of every reflection from AF0,
// AFPP, TH, Aj and Bj; centre code 2 uses Aj alone. Tables that do not hold
// the lists leave the reflections unchanged.
void Sum_Structure_Factors_Xray(crystal::Reflection_List& reflex, const crystal::Atom_List& atoms,
                                int centre_code);
// The same from AFP (scattering lengths); centre code 2 gives phases 0 or 180.
void Sum_Structure_Factors_Neutron(crystal::Reflection_List& reflex,
                                   const crystal::Atom_List& atoms, int centre_code);

// Allocates the tables (with mode and lambda) unless they are ready and made
// for these counts, fills TH, Aj and Bj and sums by mode: absent, "XRA" or
// "ELE" the X-ray sum, "NUC" the neutron sum, any other word none (mode
// compared exactly). Returns at once, error pair set, when the allocation
// fails.
void Setup_Structure_Factors(const crystal::Atom_List& atoms, const symmetry::Space_Group_Data& grp,
                             crystal::Reflection_List& reflex,
                             std::optional<std::string_view> mode = std::nullopt,
                             std::optional<float> lambda = std::nullopt);

// TH(j, i) = occ_j exp(-Biso_j s_i^2) for every atom and reflection.
void Fill_Thermal_Table(const crystal::Atom_List& atoms, const crystal::Reflection_List& reflex);
// HR(k, i) = h_i R_k and HTR(k, i) = h_i . t_k (with their real copies).
void Fill_Rotated_Hkl_Tables(const crystal::Reflection_List& reflex,
                             const symmetry::Space_Group_Data& grp);
// Aj and Bj of every atom: sums over the operators of T cos(phi) and
// T sin(phi), T the anisotropic weight of an "aniso" atom (1 otherwise).
void Fill_Geometric_Tables(const crystal::Atom_List& atoms, const crystal::Reflection_List& reflex,
                           const symmetry::Space_Group_Data& grp);

// Recomputes, for the listed atoms (1-based numbers; entries outside
// 1..Nat are skipped), Aj and Bj (part_type "CO", the default) exactly as
// the set-up does, anisotropic weight included, or TH ("TH"), then sums all
// reflections by mode as the set-up does. part_type is left-adjusted, cut to
// two characters and upper-cased; other kinds change no table.
void Update_Structure_Factors(crystal::Reflection_List& reflex, const crystal::Atom_List& atoms,
                              const symmetry::Space_Group_Data& grp,
                              std::span<const int> atom_numbers, int num_listed,
                              std::optional<std::string_view> part_type = std::nullopt,
                              std::optional<std::string_view> mode = std::nullopt);

}  // namespace kestrel::optim
