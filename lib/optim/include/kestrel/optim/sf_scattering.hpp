// SPDX-License-Identifier: GPL-3.0-or-later
// Scattering set-up of the structure-factor module: X-ray form factors with
// f' and f'' of the nearest anode line, electron form factors (Mott-Bethe),
// neutron scattering lengths, per-species coefficients, and the allocation
// and filling of the module's tables. Depends on lib/tables (X-ray,
// anomalous and element tables), lib/crystal and lib/symmetry.
#pragma once

#include "kestrel/optim/sf_state.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::optim {

// The Mott-Bethe factor 1/(8 pi^2 a0) in angstroms, as the module rounds it.
inline constexpr float Mott_Bethe_Factor = 0.023934f;
// Below this s^2 the electron form factor, which divides by s^2, is 0.
inline constexpr float Electron_S2_Floor = 1.0e-12f;

// The electron form factor by Mott-Bethe from z_less_f = Z - f (f the X-ray
// form factor, with f' where it applies) at s^2: 0 below Electron_S2_Floor.
inline float SF_Mott_Bethe(float z_less_f, float s2) noexcept {
    return s2 < Electron_S2_Floor ? 0.0f : Mott_Bethe_Factor * z_less_f / s2;
}

// The radiation word of the set-ups: "XRA" when mode is absent, otherwise
// mode without leading blanks, cut or blank-padded to three characters, in
// upper case.
std::string SF_Radiation_Word(std::optional<std::string_view> mode);

// The optional lun of the routines below is an output unit (lib/core's unit
// table) on which the coefficient tables are printed.

// AFP, AFPP (with lambda: f', f'' of the anode column nearest to it) and
// AF0(i, r) = f0(s_r) + AFP(i) of every atom, looked up by its scattering
// symbol. Clears the error pair; a symbol not in the X-ray table sets
// "The Species <symbol> was not found" and leaves AF0 as it was.
void Set_Xray_Form_Factors(const crystal::Reflection_List& reflex, const crystal::Atom_List& atoms,
                           std::optional<float> lambda = std::nullopt,
                           std::optional<int> lun = std::nullopt);
// AF0(i, r) = 0.023934 (Z - f0 - AFP(i)) / s^2; 0 for s^2 below 1e-12.
void Set_Electron_Form_Factors(const crystal::Reflection_List& reflex,
                               const crystal::Atom_List& atoms,
                               std::optional<int> lun = std::nullopt);
// Num_Species, Atom_Species and the species' coefficients; in the X-ray case
// with lambda also AFP and AFPP. electron_case stands for the presence of
// the electron flag.
void Set_Species_Coefficients(const crystal::Atom_List& atoms,
                              std::optional<float> lambda = std::nullopt,
                              bool electron_case = false, std::optional<int> lun = std::nullopt);
// AFP(i) = coherent length of the atom's element (1e-12 cm). Clears the error
// pair; a length within 1e-4 of 0 sets "The Fermi Length of Species <SYMB>
// was not found" and stops at that atom.
void Set_Neutron_Scattering_Lengths(const crystal::Atom_List& atoms,
                                    std::optional<int> lun = std::nullopt);

// Sizes every table to the lists and the group, zeroes them and fills them
// (Create_Form_Factor_Tables); Tables_Ready is cleared on entry and set on
// success. Memory failures give "Error on memory for <table>" and return.
void Allocate_Form_Factor_Tables(const crystal::Reflection_List& reflex,
                                 const crystal::Atom_List& atoms,
                                 const symmetry::Space_Group_Data& grp,
                                 std::optional<std::string_view> mode = std::nullopt,
                                 std::optional<float> lambda = std::nullopt,
                                 std::optional<int> lun = std::nullopt);
// HR, HTR and the radiation's tables with their centring factors:
// "XRA" (AF0, AFPP), "ELE" (AF0; AFPP zero), "NUC" or "NEU" (AFP).
void Create_Form_Factor_Tables(const crystal::Reflection_List& reflex,
                               const crystal::Atom_List& atoms,
                               const symmetry::Space_Group_Data& grp,
                               std::optional<std::string_view> mode = std::nullopt,
                               std::optional<float> lambda = std::nullopt,
                               std::optional<int> lun = std::nullopt);
// AFP and AFPP for the atoms alone with the per-species coefficients
// ("XRA", "ELE") or the lengths ("NUC"); no centring factors.
void Set_Scattering_Factor_Tables(const crystal::Atom_List& atoms,
                                  std::optional<std::string_view> mode = std::nullopt,
                                  std::optional<float> lambda = std::nullopt,
                                  std::optional<int> lun = std::nullopt);
// Allocate_Form_Factor_Tables, then TH(i, r) = occ_i exp(-Biso_i s_r^2).
void Allocate_Tables_With_Thermal(const crystal::Reflection_List& reflex,
                                  const crystal::Atom_List& atoms,
                                  const symmetry::Space_Group_Data& grp,
                                  std::optional<std::string_view> mode = std::nullopt,
                                  std::optional<float> lambda = std::nullopt,
                                  std::optional<int> lun = std::nullopt);

}  // namespace kestrel::optim
