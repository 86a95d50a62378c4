// SPDX-License-Identifier: GPL-3.0-or-later
// A structure written as a starting SHELX instruction file (TITL, CELL, ZERR,
// LATT, SYMM, SFAC, UNIT, the solution or refinement block, HKLF, END).
// Depends on lib/crystal, lib/symmetry, lib/tables (element symbols) and the
// formats error state.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <string_view>

namespace kestrel::formats {

inline constexpr int Shx_Template_Max_Elements = 15;

// mode 0 adds "PATT ", 1 "TREF ", 2 the refinement lines and one line per
// atom (label, SFAC number, x y z and occupancy + 10); other modes neither.
// SFAC names the distinct elements of the atoms in order of first appearance
// (from the atomic number, or the chemical symbol when it is 0), UNIT their
// numbers in the cell (occupancy times the group's general multiplicity).
//
// The file is written beside its target and replaces it only when complete.
// Sets (never clears) the format error: "Error opening the file: <name>",
// "Error writing the file: <name>", " Atom <label> has no known element",
// " More than 15 elements for the SFAC line" (no file written in these), and
// " ERROR: Origin not at -1 " for a centric group whose inversion centre is
// off the origin: the file then ends after ZERR with that line. An angle of
// 100 or more, too wide for its F7.3 field, is written after one more blank.
void Write_Shx_Template(std::string_view file_name, int mode, std::string_view title,
                        float wavelength, int z, const crystal::Crystal_Cell& cell,
                        const symmetry::Space_Group_Data& group, const crystal::Atom_List& atoms);

}  // namespace kestrel::formats
