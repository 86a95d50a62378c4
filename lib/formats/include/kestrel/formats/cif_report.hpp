// SPDX-License-Identifier: GPL-3.0-or-later
// Write_Cif_Template: one crystal structure as a CIF file with the core and
// powder dictionaries' item names, alone (mode 2) or inside the IUCr
// submission form for a single-crystal (mode 0) or powder (mode 1)
// structure report. Depends on lib/core (units, value texts), lib/symmetry,
// lib/crystal (cells, atoms, displacement conversions) and the formats error
// state.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::formats {

// The unit the file is written on when no unit is connected to it already.
inline constexpr int Cif_Template_Unit = 61;
// Operator lines and the label-and-value part of an atom row are composed in
// a line of this many characters; what lies beyond is cut.
inline constexpr std::size_t Cif_Template_Line_Length = 132;

// The lines of the file, as Write_Cif_Template writes them; lines is
// replaced. An atom row cut at Cif_Template_Line_Length sets the format
// error ("Write_Cif_Template: the row of atom <label> was cut at 132
// characters") and the file is still complete. An occupancy that cannot be
// formed (a site multiplicity or general multiplicity below 1) is written
// "?"; when the reference occupancy is 0 or unknown the occupancies are not
// normalised. Does not clear the error.
void Cif_Template_Lines(int mode, std::string_view block_code, const crystal::Crystal_Cell& cell,
                        const symmetry::Space_Group_Data& group, const crystal::Atom_List& atoms,
                        std::vector<std::string>& lines);

// Writes the file named by file_name (trailing blanks removed) in mode 0, 1
// or 2, on the unit already connected to that file (closed first) or on
// unit 61, and closes it. An existing file is replaced only when the new one
// is complete: the lines go to a temporary file beside it, renamed over it
// on close. Clears the format error on entry; failures set it and leave any
// old file as it was: "Write_Cif_Template: mode N is not 0, 1 or 2",
// "Error opening the CIF file: <cause>", "Error writing the CIF file:
// <cause>".
void Write_Cif_Template(std::string_view file_name, int mode, std::string_view block_code,
                        const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                        const crystal::Atom_List& atoms);

}  // namespace kestrel::formats
