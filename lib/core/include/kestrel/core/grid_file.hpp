// SPDX-License-Identifier: GPL-3.0-or-later
// Binary volumetric grid files (.pgrid, .ggrid) and the extent check shared
// by every grid writer. The grid export of lib/formats and the bond-valence
// maps of lib/tables both write these files through this one writer.
// Depends on lib/core only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::core {

// The point count of the extents n1 x n2 x n3 (negative ones set to 0), or
// nullopt with error set when the grid holds fewer values than they need
// ("The grid of <n1> x <n2> x <n3> points holds only <held> values: <name>
// not written") or the count exceeds max_points ("The grid of ... points is
// too large for the file: <name>").
std::optional<std::int64_t> grid_point_count(std::size_t held, int& n1, int& n2, int& n3,
                                             std::int64_t max_points, const std::string& name,
                                             std::string& error);

// Grids hold value (i, j, k) at i + n1*(j + n2*k), i fastest. Mode "P" or
// "p" (trailing blanks ignored) writes "<stem>.pgrid", any other mode
// "<stem>.ggrid", the stem without its trailing blanks: a 152-byte header
// (the title cut or padded to 79 characters, the extents, the cell's lengths
// and angles), then the values as little-endian reals of the grid's width.
// The file is written beside its target and renamed over it when complete,
// so a failure leaves no partial file and keeps an old one. Returns an empty
// string, or the failure: the extent messages above, "Error opening the
// file: <name>" or "Error writing the file: <name>".
std::string write_grid_binary_file(std::span<const float> grid, int n1, int n2, int n3,
                                   const std::array<float, 3>& lengths, const std::array<float, 3>& angles,
                                   std::string_view title, std::string_view stem,
                                   std::string_view mode);
std::string write_grid_binary_file(std::span<const double> grid, int n1, int n2, int n3,
                                   const std::array<float, 3>& lengths, const std::array<float, 3>& angles,
                                   std::string_view title, std::string_view stem,
                                   std::string_view mode);

}  // namespace kestrel::core
