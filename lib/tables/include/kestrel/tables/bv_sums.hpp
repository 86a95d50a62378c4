// SPDX-License-Identifier: GPL-3.0-or-later
// Bond-valence sums of a structure with the distortions of its polyhedra and
// the global instability indices: the listing (as records or written to a
// unit) and the summary file "<code>_sum.bvs" ("summary.bvs" without a code).
// Reads an Atom_Config_List completed by Species_From_Atom_List, the pair
// tables of Fill_BVS_Pair_Table and lib/crystal's Coordination_Tables() for
// the same atoms in the same order (distances with their standard deviations,
// as the restraint listing leaves them). Depends on bv_config and bv_pairs.
#pragma once

#include "kestrel/tables/bv_config.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tables {

// s = exp((d0 - d)/b0), sigma_s = s sigma_d / b0.
void Bond_Valence_Term(float d0, float b0, float d, float sigma_d, float& s, float& sigma_s);

// The listing as records (listing is replaced) and the summary file's lines
// (summary is replaced). Clears the bond-valence error on entry; with
// user_count and user_lines both given the user's pair values are applied
// first (Apply_User_BVS_Params, whose errors are left set; the report goes on).
// A bond joins two atoms of opposite charge sign with d no longer than
// (sum of the radii) (1 + Tolerance/100), Tolerance 0.001 or less counting as
// 20. An atom whose species number is not a species of config has no bonds.
// Refused before anything is produced (BVS_Error set, both outputs empty):
//   " No atoms: bond-valence sums cannot be calculated" (Atom_Count < 1),
//   " The number of atoms in the cell is not above 0: bond-valence sums cannot be calculated".
// A value that is not finite (the single bond valence and predicted distance
// of an atom whose bonded neighbours all have occupancy 0) is shown as
// asterisks filling its field.
void Calc_BVS_Records(const Atom_Config_List& config, std::vector<std::string>& listing,
                      std::vector<std::string>& summary,
                      std::optional<int> user_count = std::nullopt,
                      std::optional<std::span<const std::string>> user_lines = std::nullopt,
                      std::optional<std::string_view> file_code = std::nullopt);

// The name of the summary file: file_code without trailing blanks followed by
// "_sum.bvs", or "summary.bvs".
std::string BVS_Summary_File_Name(std::optional<std::string_view> file_code);

// Calc_BVS_Records with the listing written to unit and the summary written to
// its file, which replaces an existing one only once it is complete. A summary
// file that cannot be opened or written sets BVS_Error with
// " The bond-valence summary file cannot be written: " + the cause; the file
// is skipped and the listing written whole.
void Calc_BVS(const Atom_Config_List& config, int unit,
              std::optional<int> user_count = std::nullopt,
              std::optional<std::span<const std::string>> user_lines = std::nullopt,
              std::optional<std::string_view> file_code = std::nullopt);

}  // namespace kestrel::tables
