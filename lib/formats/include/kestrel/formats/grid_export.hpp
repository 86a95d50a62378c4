// SPDX-License-Identifier: GPL-3.0-or-later
// Export of density grids and structures for outside viewers: VTK XML
// structured grids (.vts), binary volumetric grids (.pgrid, .ggrid) and PDB
// coordinate files (.pdb). Depends on lib/crystal, lib/symmetry and lib/core.
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::formats {

// Grids hold value (i, j, k) at i + n1*(j + n2*k), i fastest; a negative
// extent counts as 0. Each routine writes its file beside the target and
// renames it over the target when complete, so a failure leaves no partial
// file and keeps an old one. The file name is the stem without its trailing
// blanks followed by the extension.
//
// The error pair is set, never cleared, by the four writers: "Error opening
// the file: <name>" when the file cannot be created, "Error writing the file:
// <name>" when it cannot be completed, and a message naming the extents when
// the grid holds fewer values than they need or more than the file's 32-bit
// counts can describe; in every case nothing is written.

inline constexpr std::size_t Export_Message_Length = 132;

struct Export_State {
    core::Module_Error_State error;  // message cut at Export_Message_Length
};

// The one instance of the program.
Export_State& export_state() noexcept;

bool Export_Error_Flag() noexcept;
const std::string& Export_Error_Message() noexcept;
// For callers that test a later call on its own; the writers never clear it.
void Clear_Export_Error() noexcept;

// Mode "P" or "p" (trailing blanks ignored): "<stem>.pgrid", any other mode
// "<stem>.ggrid". A 152-byte header (the title cut or padded to 79
// characters), then the values as little-endian reals.
void Write_Grid_Binary(std::span<const float> grid, int n1, int n2, int n3,
                       const crystal::Crystal_Cell& cell, std::string_view title,
                       std::string_view stem, std::string_view mode);
// The same file with the values as 64-bit reals.
void Write_Grid_Binary_Var2(std::span<const double> grid, int n1, int n2, int n3,
                            const crystal::Crystal_Cell& cell, std::string_view title,
                            std::string_view stem, std::string_view mode);

// "<stem>.vts": the grid with the Cartesian position of every point, the
// fractional box [min, max) on each axis divided into n steps (the far edge
// excluded).
void Write_Grid_VTK(std::span<const float> grid, int n1, int n2, int n3,
                    const crystal::Crystal_Cell& cell, float x_min, float x_max, float y_min,
                    float y_max, float z_min, float z_max, std::string_view stem);

// "<stem>.pdb": CRYST1, ORIGX and SCALE records, then an ATOM record for
// every distinct image in the unit cell of every atom of the list.
void Write_Pdb_File(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                    const crystal::Atom_List& atoms, std::string_view stem);

}  // namespace kestrel::formats
