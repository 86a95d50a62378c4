// SPDX-License-Identifier: GPL-3.0-or-later
// CIF structure reader: one data block of a CIF held as lines gives a cell,
// a space group and an atom list completed with multiplicities, occupancies
// on the library's scale and betas. Depends on lib/crystal, lib/symmetry,
// lib/core and the CIF item readers.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::formats {

inline constexpr int Max_Cif_Phases = 20;

// Reads block phase (1..20, 1 when absent) of the first line_count lines
// (cut to those held). Blocks open at "data_" lines; a leading "data_global"
// block is skipped, one after the first data block counts; a file without
// "data_" is one block. A phase outside 1..20 or beyond the blocks found is
// read as the last line alone. Clears the format error on entry; sets
// " => Too many phases in this file " (more than 20 blocks); "No <tag> item
// in the data block", "The <tag> value '<text>' is not a number (line K)",
// "... is not a positive length", "... is not an angle between 0 and 180
// degrees" or "The cell angles ... span no volume" for the cell; " Error
// reading atoms" (no x, y or z column); " => No Space Group/No Symmetry
// information in this file " (no symbol and no quoted operator), or "The
// symbol 'P 7' of <tag> (line K) gives no space group: <why>" ("The N
// operators of <tag> ...") when no source builds a group. A read without
// error thus has a cell of positive volume and a built group. Line numbers
// are 1-based in lines. Standard uncertainties of the betas are betas too.
void Read_Structure_Cif(std::span<const std::string> lines, int line_count,
                        crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                        crystal::Atom_List& atoms,
                        std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int> phase = std::nullopt);

// The atom-site and anisotropic loops of lines[first..last] (0-based, last
// included) into atoms (occupancies and U as read, kind "u_ij"), each loop
// found by its columns (_atom_site_fract_x, _atom_site_aniso_U_11) in either
// order; anisotropic rows go to the atom of the same whole label. first is
// left where the reading stopped. Sets " Error reading atoms" when the x, y
// or z column is missing; does not clear the format error. A coordinate
// must be a number: "?" or "." is refused ("The _atom_site_fract_x value '?'
// (unknown) of atom Na1 (row 2, line 27) gives no position"), and so is any
// value that is no number ("... is not a number"), which stops the reading
// with no atoms. An occupancy or Uiso given as "?" or "." takes what a gni
// atom line without it takes (a full site, Uiso 0), and an unknown U_ij
// leaves the atom isotropic; each adds a note naming the row (Format_Notes).
void Read_Cif_Atoms(std::span<const std::string> lines, int& first, int last, int& count,
                    crystal::Atom_List& atoms);

}  // namespace kestrel::formats
