// SPDX-License-Identifier: GPL-3.0-or-later
// Moving the operators of a space group between the International Tables
// setting ("IT") and the settings of the ML, KO, BC and ZA tabulations of
// irreducible representations. Depends on lib/core, the operators, the lattices
// and the convention table.
#pragma once

#include "kestrel/symmetry/space_group_data.hpp"

#include <string>
#include <string_view>

namespace kestrel::symmetry {

inline constexpr std::size_t Convention_Text_Length = 35;

// Converts every operator of group from the source convention to the target
// (first two characters of each, any case): "IT", "ML", "KO", "BC" or "ZA".
// transformation_text receives the table text applied (the target's when two are
// used) and inverse_text the text of its inverse, both of Convention_Text_Length
// characters; Setting_Type reads "Changed from <source> to <target>".
//
// A transformation of determinant +-1 rewrites the operators in place (their
// order kept) and names the lattice of their pure translations: the lattice
// fields (Centring_Count, Centring_Vectors in the order of the operator blocks,
// Lattice_Letter, Lattice_Symbol, Bravais_Lattice) and the current lattice
// follow it, so A m m 2 on the ML axes is C-centred. Any other determinant
// changes the cell: the operators are conjugated exactly, kept once per lattice
// translation of the new cell, and the lattice fields, the current lattice and
// General_Multiplicity follow the new cell. A change that gives no space group
// in the new cell (rotations that are not integral, new basis vectors that are
// not lattice vectors, translations finer than 1/24, pure translations that
// close on more lattice points than the operators hold) is refused with an
// error and leaves group unchanged.
//
// Clears the module error on entry; messages: " Blank Option",
// " Space Group Not Defined...", the inverter's "Inversion Matrix Failed" and
// the refusals below.
void Convert_Group_Convention(std::string_view source, std::string_view target,
                              Space_Group_Data& group, std::string& transformation_text,
                              std::string& inverse_text);

inline constexpr std::string_view Convention_Non_Integral_Rotations =
    " Convention change gives non-integral rotations: not applied";
inline constexpr std::string_view Convention_Not_A_Lattice_Cell =
    " Convention change: the new cell is not a cell of the group's lattice: not applied";
inline constexpr std::string_view Convention_Fine_Translations =
    " Convention change gives translations finer than 1/24: not applied";
inline constexpr std::string_view Convention_Inconsistent_Group =
    " Convention change: the operators do not form a group in the new cell: not applied";

}  // namespace kestrel::symmetry
