// SPDX-License-Identifier: GPL-3.0-or-later
// Density maps: the map module's error state, the grid view shared by the map
// routines, map statistics, sections, box resampling and the linear,
// bilinear and trilinear interpolation formulas. Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace kestrel::instrument {

// A periodic density grid held by the caller: point (i, j, k), 0-based, lies
// at (i/nx, j/ny, k/nz) and is element i + nx (j + ny k) (x fastest).
struct Density_Grid_View {
    const float* data = nullptr;
    int nx = 0, ny = 0, nz = 0;

    float at(int i, int j, int k) const noexcept {
        return data[static_cast<std::size_t>(i) +
                    static_cast<std::size_t>(nx) *
                        (static_cast<std::size_t>(j) + static_cast<std::size_t>(ny) * static_cast<std::size_t>(k))];
    }
    // Zero when any extent is zero or negative.
    std::size_t size() const noexcept {
        if (nx <= 0 || ny <= 0 || nz <= 0) return 0;
        return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
    }
};

core::Module_Error_State& Map_Module_Error() noexcept;
void Clear_Map_Error() noexcept;

// Largest, smallest, mean and standard deviation (population) of the finite
// values of the grid (NaN and infinities are passed over and counted in
// not_finite; all four are 0 when no value is finite); sums are accumulated
// in double. A grid with an empty extent sets the map error and leaves the
// outputs unwritten.
void Map_Statistics(const Density_Grid_View& rho, float& rmax, float& rmin, float& mean, float& sigma,
                    std::size_t& not_finite);
void Map_Statistics(const Density_Grid_View& rho, float& rmax, float& rmin, float& mean, float& sigma);

// Section at grid plane `plane` (1..n+1 on the perpendicular axis) of axis 1
// (z plane; axes x, y), 2 (x plane; axes y, z) or 3 (y plane; axes z, x).
// box = (ua, va, ub, vb); npts = (nu, nv), each >= 2; out(i, j) is
// out[i + nu j] and must hold nu nv values. Bad axis or counts leave out 0.
void Map_Section(const Density_Grid_View& rho, int axis, int plane, const std::array<float, 4>& box,
                 const std::array<int, 2>& npts, std::span<float> out);

// Samples (nx+1)(ny+1)(nz+1) points of box = (x1, x2, y1, y2, z1, z2) into
// out(i, j, k) = out[i + (nx+1) (j + (ny+1) k)].
void Resample_Map_Box(const Density_Grid_View& rho, const std::array<float, 6>& box, std::span<float> out);

float Interp_Linear(float t, float a, float b) noexcept;
float Interp_Bilinear(float t, float u, float c00, float c01, float c10, float c11) noexcept;
float Interp_Trilinear(float t, float u, float w, float c000, float c001, float c010, float c011, float c100,
                       float c101, float c110, float c111) noexcept;

}  // namespace kestrel::instrument
