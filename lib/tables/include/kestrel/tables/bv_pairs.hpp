// SPDX-License-Identifier: GPL-3.0-or-later
// Bond-valence pair parameters over a structure's species: the square tables of
// d0/B0 and of the bond-valence-energy (Morse) parameters, their fills from the
// built-in tables, and the reference texts. Depends on bv_config, bv_parameters
// and the ion table.
#pragma once

#include "kestrel/tables/bv_config.hpp"
#include "kestrel/tables/bv_square_table.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tables {

// Literature sources of the pair parameters, selected by BV_Ref_Index; entry 0,
// "Unknown", marks a pair without values or with values given by the user.
inline constexpr int BV_Reference_Count = 36;
extern const std::array<std::string_view, BV_Reference_Count> BV_Reference_Texts;

// The pair tables of the last fills: module state (in the tables module's
// state), read through these accessors. A table of size 0 does not exist. Each fill releases
// and re-creates the tables of its family and BV_Ref_Index (which therefore
// holds the references of the last family filled); a fill with no species
// leaves every table as it was.
const BV_Square_Table<float>& BVS_D0() noexcept;      // angstroms; created 0
const BV_Square_Table<float>& BVS_B0() noexcept;      // angstroms; created 0.37
const BV_Square_Table<float>& BVEL_Nc() noexcept;     // created 0 (as the next five)
const BV_Square_Table<float>& BVEL_R0() noexcept;     // angstroms
const BV_Square_Table<float>& BVEL_Rcut() noexcept;   // angstroms
const BV_Square_Table<float>& BVEL_D0() noexcept;     // eV
const BV_Square_Table<float>& BVEL_Rmin() noexcept;   // angstroms
const BV_Square_Table<float>& BVEL_Alpha() noexcept;  // 1/angstrom
const BV_Square_Table<int>& BV_Ref_Index() noexcept;  // into BV_Reference_Texts; created 0

// Fills BVS_D0, BVS_B0 and BV_Ref_Index for config's species (cations 1..Cation_Count,
// then the anions): each cation-anion pair [c, a] and [a, c] from the cation's row of
// BVS_Param_Table, or, with use_soft, of Soft_BV_Table when the cation has a row
// there (R0 as d0, b as B0). Pairs between two cations or two anions keep their
// creation values; a classic pair without a value holds d0 0, B0 0.37, reference 0.
// BVS_Error is not cleared on entry; it is set with
//   " The number of different species is zero, tables cannot be set" (tables unchanged),
//   " The species counts do not match the species list, tables cannot be set"
//       (Cation_Count + Anion_Count != Species_Count, a negative count, or fewer
//       Species texts than Species_Count; tables unchanged),
//   " Cation not found on the internal list: " + symbol (4 characters),
//   " Anion not found on the internal list: " + symbol (4 characters),
//   " Bond-Valence parameters not found for pair: " + cation (trimmed) + "-" + anion
//       (use_soft: the cation's soft row has no value for the pair, B0 <= 0),
// the tables then holding the pairs written before and creation values elsewhere.
void Fill_BVS_Pair_Table(const Atom_Config_List& config, bool use_soft = false);
// With user lines: a cation that no searched table holds is not an error; all
// the lines are applied (Apply_User_BVS_Params) and the fill goes on with the
// next cation, or returns when BVS_Error is then set (whoever set it).
void Fill_BVS_Pair_Table(const Atom_Config_List& config,
                         std::span<const std::string> user_lines, bool use_soft = false);

// Fills the seven BVEL tables and BV_Ref_Index. Without use_soft each pair with
// "O-2 " is copied from BVEL_Oxide_Table; with use_soft the Morse parameters are
// derived from the cation's soft row and the ion table (Nc 0 counts as 6):
//   alpha = 1/b, Rmin = R0 (0.9185 + 0.2285 |sc - sa|) - b ln(Vc/Nc),
//   D0 = 14.4 b^2 Vc|Va| / (2 sqrt(nc na) Rmin)  (cation block 0 or 1),
//   D0 = 14.4 b^2 sqrt(Vc|Va|) / (sqrt(nc na) Rmin)  (block 2 or 3).
// The ion table is marked present at the start of that path and absent at its end.
// Errors as Fill_BVS_Pair_Table; the anion message also for an anion other than
// "O-2 " without use_soft and for an anion the ion table lacks with use_soft; the
// pair message for a soft pair without value or whose parameters come out not
// finite or Rmin <= 0 (no such pair is ever stored).
void Fill_BVEL_Pair_Table(const Atom_Config_List& config, bool use_soft = false);
// With user lines as Fill_BVS_Pair_Table, through Apply_User_BVEL_Params.
void Fill_BVEL_Pair_Table(const Atom_Config_List& config,
                          std::span<const std::string> user_lines, bool use_soft = false);

// User values of pairs, lines 1..user_count of user_lines (no more than it holds).
// A line names two species (first 4 characters, case ignored, either order; the
// last species that matches counts) and gives numbers in free format:
//   bond valence: d0 [B0] (B0 kept as it is when absent; it must be above 0);
//   energy: Nc R0 Rcut D0 Rmin alpha.
// Each line writes [lo, hi] and [hi, lo] of its family's tables and reference 0.
// A blank line is skipped. Stops at the first bad line (BVS_Error set, earlier
// lines kept) with
//   "Cation-Anion D0,b parameters must be provided" (fewer than 3 words),
//   "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided" (fewer than 8),
//   "The given Cation or Anion cannot be found in the atom list",
//   "One of the given cations is not found in the atom list" (two anions),
//   "Cation-Anion parameter is not a valid number: " + word (not a finite number,
//       or a B0 not above 0).
// Pairs outside the current tables are not written.
void Apply_User_BVS_Params(const Atom_Config_List& config, int user_count,
                           std::span<const std::string> user_lines);
void Apply_User_BVEL_Params(const Atom_Config_List& config, int user_count,
                            std::span<const std::string> user_lines);

// Releases every pair table (size 0 afterwards).
void Free_BV_Pair_Tables() noexcept;

}  // namespace kestrel::tables
