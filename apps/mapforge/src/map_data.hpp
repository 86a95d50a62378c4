// SPDX-License-Identifier: GPL-3.0-or-later
// The one density map in memory with the crystal it belongs to: title,
// version, cell, space group, atoms (or peaks), the periodic grid, the box
// that is drawn resampled from it, and the statistics. One instance for the
// whole run; a load replaces its content. Depends on lib/crystal,
// lib/symmetry and the program's state and plot records.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace kestrel::mapforge {

inline constexpr const char* Mapforge_Start_Title = "****---- Mapforge Program ----****";

struct Map_Data {
    std::string Title = std::string(Mapforge_Start_Title) + std::string(80 - 34, ' ');  // 80 characters
    std::string Version = std::string(5, ' ');
    crystal::Crystal_Cell Cell;
    symmetry::Space_Group_Data Space_Group;
    crystal::Atom_List Atoms;               // atoms, or the peaks of a binary map
    std::array<int, 3> Grid_Size{};          // nx, ny, nz; 0 0 0 in the input: automatic
    // Point (i, j, k), 0-based, at (i/nx, j/ny, k/nz): element i + nx (j + ny k).
    std::vector<float> Density;
    std::array<float, 6> Box_Limits{};       // x min, x max, y min, y max, z min, z max
    std::array<float, 3> Box_Step{};         // dx, dy, dz
    // Point (i, j, k), 0-based, at (x min + i dx, ...): element
    // i + (nx+1) (j + (ny+1) k); for the whole cell the last planes repeat the first.
    std::vector<float> Box_Density;
    float Density_Min = 0.0f;
    float Density_Max = 0.0f;
    float Density_Mean = 0.0f;
    float Density_Sigma = 0.0f;
    std::size_t Nonfinite_Count = 0;         // values of Density that are NaN or infinite

    // 0-based element indices of the two arrays for the current grid.
    std::size_t density_index(int i, int j, int k) const noexcept {
        return static_cast<std::size_t>(i) +
               static_cast<std::size_t>(Grid_Size[0]) *
                   (static_cast<std::size_t>(j) + static_cast<std::size_t>(Grid_Size[1]) * static_cast<std::size_t>(k));
    }
    std::size_t box_index(int i, int j, int k) const noexcept {
        return static_cast<std::size_t>(i) +
               static_cast<std::size_t>(Grid_Size[0] + 1) *
                   (static_cast<std::size_t>(j) +
                    static_cast<std::size_t>(Grid_Size[1] + 1) * static_cast<std::size_t>(k));
    }
};

Map_Data& The_Map_Data();

// Points of a grid of these sizes (negative sizes count as 0), and of its
// box with one more plane along each axis; a count beyond size_t saturates.
std::size_t Grid_Point_Count(const std::array<int, 3>& n) noexcept;
std::size_t Box_Point_Count(const std::array<int, 3>& n) noexcept;

// The largest box Allocate_Map_Arrays allocates.
inline constexpr std::size_t Max_Box_Points = std::size_t{1} << 31;

// Sizes Density to nx ny nz and Box_Density to (nx+1)(ny+1)(nz+1) for the
// current Grid_Size (negative sizes count as 0). A failed allocation, or a
// box of more than Max_Box_Points, sets Error_Flag of the program state
// without a message.
void Allocate_Map_Arrays();

// Resamples Density on the box of Box_Limits and Box_Step into Box_Density
// (a periodic copy for the whole cell, trilinear interpolation otherwise),
// sets Density_Min and Density_Max from the box and the oblique-cell flags
// of the plot state from the cell angles. A grid with a size below 1, or
// arrays not allocated for it, give an empty box (nothing is read).
void Fill_Map_Box();

// The two grid points (0-based, the upper one wrapped to 0) around a
// coordinate t in [0, 1] on an axis of n >= 1 points with spacing h = 1/n,
// and the fraction towards the upper one: the lower point is the first
// interval whose upper end t does not exceed (the first one for t = 0), so
// a coordinate on a grid point takes the interval below it with fraction 1;
// the index is computed directly, not searched. With snap_fraction a
// fraction of magnitude at most 1e-4 becomes 0. The box resampling and the
// section resampling share it.
struct Grid_Sample {
    int lower = 0;
    int upper = 0;
    float fraction = 0.0f;
};
// Inline: the resampling loops call it twice or three times per point.
inline Grid_Sample Locate_Grid_Sample(float t, int n, bool snap_fraction = true) noexcept {
    const float h = 1.0f / static_cast<float>(n);
    int p = 1;
    if (t != 0.0f) {
        // ceil(t n) for t in [0, 1], then moved so that the same comparisons
        // in single precision decide; a t above n h by rounding takes n.
        const double x = static_cast<double>(t) * n;
        p = static_cast<int>(x);
        if (static_cast<double>(p) < x) ++p;
        p = std::clamp(p, 1, n);
        while (p > 1 && t <= static_cast<float>(p - 1) * h) --p;
        while (p < n && t > static_cast<float>(p) * h) ++p;
    }
    Grid_Sample s;
    s.lower = p - 1;
    s.upper = p == n ? 0 : p;
    // (t - (p-1) h) / h, formed as t n - (p-1) in double so that t = 1 gives
    // exactly 1 (the first point) whatever the rounding of h.
    // The single-precision decision can leave t a few ulps beyond the
    // interval's upper point: the fraction is kept within 0..1, so that
    // the interpolation never extrapolates.
    s.fraction = static_cast<float>(std::clamp(static_cast<double>(t) * n - (p - 1), 0.0, 1.0));
    if (snap_fraction && std::fabs(s.fraction) <= 1.0e-4f) s.fraction = 0.0f;
    return s;
}

}  // namespace kestrel::mapforge
