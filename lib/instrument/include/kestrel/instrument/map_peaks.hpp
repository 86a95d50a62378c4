// SPDX-License-Identifier: GPL-3.0-or-later
// Peak search in a periodic density grid: local maxima by density bands,
// quadric refinement of their positions, and a list unique under the space
// group. Depends on lib/symmetry (operators, asymmetric unit) and lib/crystal
// (distances).
#pragma once

#include "kestrel/crystal/cell.hpp"
#include "kestrel/instrument/map_stats.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <span>

namespace kestrel::instrument {

// (x, y, z, density): fractional position in the asymmetric unit and the grid
// value at the peak's grid point.
using Map_Peak = std::array<float, 4>;

// The scaled integer working grid, laid out as Density_Grid_View.
struct Integer_Grid_View {
    const int* data = nullptr;
    int nx = 0, ny = 0, nz = 0;
};

// In: npeaks the number wanted (at most peaks.size()); out: the number found.
// peaks is cleared first. Ordered by bands of 1/100 of the largest absolute
// density, highest first, and within a band in scan order (z slowest). A grid
// that is zero everywhere, or empty, gives none. Clears the map error.
void Search_Map_Peaks(const Density_Grid_View& rho, const symmetry::Space_Group_Data& group,
                      const crystal::Crystal_Cell& cell, int& npeaks, std::span<Map_Peak> peaks,
                      bool absolute = false);

// Refined fractional position of grid point (i, j, k), 0-based, from the
// quadric through the logarithms of it and its 18 face and edge neighbours.
core::Vec3<float> Refine_Peak_Position(const Integer_Grid_View& w, int i, int j, int k) noexcept;

// Moves the peak into the asymmetric unit and appends it unless a listed peak
// has a symmetry image within 0.25 (cell units, nearest lattice translation).
// count is in/out; peaks must have room for count + 1.
void Add_Unique_Peak(const Map_Peak& peak, const symmetry::Space_Group_Data& group,
                     const crystal::Crystal_Cell& cell, int& count, std::span<Map_Peak> peaks);

}  // namespace kestrel::instrument
