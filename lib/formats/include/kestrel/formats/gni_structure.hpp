// SPDX-License-Identifier: GPL-3.0-or-later
// The gni structure reader: one phase of a gni file (its cell with
// uncertainties, its space group from SPGR/SPACEG or from GEN or SYMM lines,
// its atoms completed with multiplicities, occupancies and betas), and the
// phase_ block table that the gni readers share. Depends on lib/core,
// lib/symmetry, lib/crystal, the gni item and job readers and the formats
// error state.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/formats/gni_job.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::formats {

// Lines of a gni file that begin with "phase_" (any case) open its phases;
// at most 21 are recorded, so phases 1 to 20 can be read.
inline constexpr int Max_Phase_Lines = 21;
inline constexpr int Max_Gni_Phase = Max_Phase_Lines - 1;
// The most GEN or SYMM lines of one block.
inline constexpr int Max_Gni_Operator_Lines = 192;
// Lines are classified by their first 132 characters.
inline constexpr std::size_t Gni_Line_Length = 132;

// Entry k - 1 is the 1-based line of the k-th phase_ line; entry k ends phase
// k. Without phase_ lines entry 0 is line 1 and the rest the line count.
using Phase_Block_Table = std::array<int, Max_Phase_Lines>;

// The block table of the first line_count lines (cut to the lines held), and
// the range first_line..last_line (1-based, both included) of the phase: a
// file without phase_ lines is phase 1 whole; phase k of a file with them
// runs from its phase_ line to the next one (the last to the last line).
// Refused with the format error, and false: a phase number outside 1..20
// (" Bad phase number: N (phases 1 to 20 can be read)") and more than 21
// phase_ lines (" Too many phase_ lines: more than 21 (line K)"). Does not
// clear the error.
bool Gni_Phase_Range(std::span<const std::string> lines, int line_count, int phase,
                     Phase_Block_Table& table, int& first_line, int& last_line);

// Reads phase `phase` (1 when absent) of the first line_count lines into cell,
// group and atoms, and, when job is given, its job lines into job. The
// outputs are reset first (the cell only when a CELL line is read). The cell
// is built in the frame of the letter ("A" when absent). The group comes from
// the SPGR or SPACEG text or, without one, from the GEN lines (closure) or
// else the SYMM lines (the complete list). An atom without occupancy gets its
// site multiplicity over the general multiplicity; U_IJ and B_IJ values
// become betas and every anisotropic atom has the kind "beta".
//
// Errors, each with the line where it was found: the phase refusals above,
// " Bad Cell Parameters...", " Problems reading the Space Group
// symbol/number" (no group, or one that cannot be built: its reason added,
// the atoms read but not completed), more than 192 GEN or SYMM lines, and the
// message of the last failing atom line (atoms are completed only when the
// last atom line was read). Without a group text the group error stays set
// until the first atom line is read.
void Read_Structure_Gni(std::span<const std::string> lines, int line_count,
                        crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                        crystal::Atom_List& atoms,
                        std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int> phase = std::nullopt, Job_Description* job = nullptr);

}  // namespace kestrel::formats
