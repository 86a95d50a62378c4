// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the atomistic menu: the multiplicity of a position, the
// reading of a gni or CIF structure into the loaded structure, and its
// display; with the pieces of the reading that work without a screen.
// Depends on lib/symmetry (orbits), lib/formats (structure files) and the
// Symcon screen and state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrel/crystal/atoms.hpp"
#include "symcon_screen.hpp"
#include "symcon_state.hpp"

namespace kestrel::symcon {

// The reader's mode by the name alone, case-sensitive: "CIF" when the name
// holds ".cif" anywhere, else "GNI" when it holds ".gni", else none.
std::optional<std::string> Structure_Mode_Of_Name(std::string_view name);

// The totals of the loaded structure over the first Num_Atoms atoms:
// multiplicity x charge over the atoms whose charge is above 0.01, and
// multiplicity x |charge| over the others.
void Charge_Totals(const crystal::Atom_List& atoms, float& positive_total, float& negative_total);

// Reads the file into temporaries with Read_Structure_File in the mode and
// takes them over, with loaded set and the totals, only when the reader
// reports no error: a failed read leaves the structure as it was. False with
// the reader's message (trailing blanks removed) on failure.
bool Load_Structure_File(std::string_view name, std::string_view mode, Loaded_Structure& structure,
                         std::string& message);

// Options 1 to 3 of the atomistic menu.
void Symcon_Position_Multiplicity(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Read_Structure(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Show_Structure(Symcon_Screen& screen, Symcon_State& state);

}  // namespace kestrel::symcon
