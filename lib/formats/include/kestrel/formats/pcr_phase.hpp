// SPDX-License-Identifier: GPL-3.0-or-later
// One phase (cell, space group, atoms) from a refinement control file (.pcr)
// held as lines, and the phase lists of CIF and control files, read by file
// name. Depends on lib/core's text and number routines, lib/symmetry
// (Set_SpaceGroup, Position_Orbit), lib/crystal and the formats error state.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::formats {

// Phase blocks a control file can hold for Read_Structure_Pcr.
inline constexpr int Pcr_Max_Phases = 20;

// Phase phase_number (1-based, 1 when absent) of the control file in lines.
// Does not clear the format error; sets it with
//   " No Phase information was found in this PCR file. Please, check it! "
//     (no phase count, or one of 0 or less),
//   " Locating Phases failed in this PCR. Please, check it!" (fewer phase
//     blocks than phases, more than 20 phases, or a phase number outside
//     1 to the number of phases),
//   " => Problems reading Cell Parameters on PCR file " (a cell line without
//     exactly six numbers, or none after its "alpha ... gamma" header),
//   " => Problems reading Space group on PCR file " (blank text before
//     "<--Space").
// A line that a rule needs beyond the end of the lines counts as blank.
void Read_Structure_Pcr(std::span<const std::string> lines, int line_count,
                        crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                        crystal::Atom_List& atoms,
                        std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int> phase_number = std::nullopt);

// Phase lists. Each clears the format error and its outputs first (count 0,
// names blank at their lengths, ranges 0) and stores at most names.size()
// (and ranges.size()) phases; ranges[k] holds the first and last 1-based line
// of phase k + 1. More phases than that room sets "The file <name> holds more
// than <n> phases" with the count at the room. A missing or empty file sets
// "No lines were readen for <name> !!".

// By extension (its first three characters after the last ".", any case):
// CIF or PCR; otherwise "No extension was found in the name of the file!" or
// "Extension for this file not valid!".
void List_Phases_In_File(std::string_view file_name, int& count, std::span<std::string> names,
                         std::span<std::array<int, 2>> ranges);

// One phase per line beginning "data_" (not "data_global"): its name the rest
// of that line; a phase ends on the line before the next one, the last at
// the end of the file.
void List_Phases_Cif(std::string_view file_name, int& count, std::span<std::string> names,
                     std::span<std::array<int, 2>> ranges);

// The phases of a control file as Read_Structure_Pcr finds them, named by
// their opening lines; the phase messages as Read_Structure_Pcr's (after
// " Locating Phases failed ..." the count keeps the phases announced).
void List_Phases_Pcr(std::string_view file_name, int& count, std::span<std::string> names,
                     std::span<std::array<int, 2>> ranges);

}  // namespace kestrel::formats
