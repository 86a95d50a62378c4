// SPDX-License-Identifier: GPL-3.0-or-later
// The table of physically irreducible representations ("PIR_data.txt"):
// loaded once per run, and the full representations of a group at a
// k-vector written as the FULL_GROUP_IR block of the symmodes input file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::gsymmodes {

// Appends the block of group_text at k_vector to lines (the records of the
// input file being written). directory, when given, is put directly in
// front of "PIR_data.txt"; without it the file is looked for in the current
// directory. table_loaded false makes the call load the table first (and
// sets it). block_written is true only when the block was written; every
// failure (no table, a damaged table, an unknown group, no match) leaves it
// false and lines as they were.
void Read_Pir_Database(std::vector<std::string>& lines, const std::optional<std::string>& directory,
                       std::string_view group_text, const std::array<float, 3>& k_vector, bool& table_loaded,
                       bool& block_written);

}  // namespace kestrel::gsymmodes
