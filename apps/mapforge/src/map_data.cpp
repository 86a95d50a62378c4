// SPDX-License-Identifier: GPL-3.0-or-later
// The map in memory: its arrays and the resampling of the drawn box.
#include "map_data.hpp"

#include "section_view.hpp"
#include "state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace kestrel::mapforge {

Map_Data& The_Map_Data() {
    static Map_Data data;
    return data;
}

namespace {

// The product of the sizes (each at least 0) plus add, saturated at the
// largest size_t: a count no array can hold then stays too large to be
// allocated instead of wrapping to a small one.
std::size_t saturated_product(const std::array<int, 3>& n, std::size_t add) noexcept {
    std::size_t count = 1;
    for (int v : n) {
        const std::size_t f = static_cast<std::size_t>(std::max(v, 0)) + add;
        if (__builtin_mul_overflow(count, f, &count)) return std::numeric_limits<std::size_t>::max();
    }
    return count;
}

}  // namespace

std::size_t Grid_Point_Count(const std::array<int, 3>& n) noexcept { return saturated_product(n, 0); }

std::size_t Box_Point_Count(const std::array<int, 3>& n) noexcept { return saturated_product(n, 1); }

void Allocate_Map_Arrays() {
    Map_Data& m = The_Map_Data();
    // Beyond 2^31 box points (8 GiB of values) a map is no map anyone draws:
    // refused as a failed allocation rather than asked of the system.
    if (Box_Point_Count(m.Grid_Size) > Max_Box_Points) {
        The_Mapforge_State().Error_Flag = true;
        return;
    }
    try {
        // resize keeps the storage of an array whose size already matches.
        m.Density.resize(Grid_Point_Count(m.Grid_Size));
        m.Box_Density.resize(Box_Point_Count(m.Grid_Size));
    } catch (const std::bad_alloc&) {
        The_Mapforge_State().Error_Flag = true;
    } catch (const std::length_error&) {
        The_Mapforge_State().Error_Flag = true;
    }
}

namespace {

constexpr float Snap = 1.0e-4f;

// A coordinate brought into the cell: within 1e-4 of 0 or 1 it is 0 or 1,
// otherwise reduced by whole periods into [0, 1). A value that is not a
// number counts as 0.
float into_cell(float t) noexcept {
    if (!std::isfinite(t)) return 0.0f;
    if (std::fabs(t) <= Snap) return 0.0f;
    if (std::fabs(t - 1.0f) <= Snap) return 1.0f;
    t -= std::floor(t);
    return t >= 1.0f ? 0.0f : t;  // a tiny negative value can round to 1
}

}  // namespace

void Fill_Map_Box() {
    Map_Data& m = The_Map_Data();
    const int nx = m.Grid_Size[0], ny = m.Grid_Size[1], nz = m.Grid_Size[2];

    // The oblique flags follow the cell angles whatever the grid.
    Section_View& view = The_Section_View();
    const auto& ang = m.Cell.Angles;
    if (std::fabs(ang[2] - 90.0f) > Snap) view.Oblique_Cell[0] = true;
    if (std::fabs(ang[0] - 90.0f) > Snap) view.Oblique_Cell[1] = true;
    if (std::fabs(ang[1] - 90.0f) > Snap) view.Oblique_Cell[2] = true;

    if (nx < 1 || ny < 1 || nz < 1 || m.Density.size() != Grid_Point_Count(m.Grid_Size) ||
        m.Box_Density.size() != Box_Point_Count(m.Grid_Size)) {
        m.Box_Density.clear();
        m.Density_Min = 0.0f;
        m.Density_Max = 0.0f;
        return;
    }

    const auto& lim = m.Box_Limits;
    const bool whole = std::fabs(lim[0]) <= Snap && std::fabs(lim[1] - 1.0f) <= Snap && std::fabs(lim[2]) <= Snap &&
                       std::fabs(lim[3] - 1.0f) <= Snap && std::fabs(lim[4]) <= Snap &&
                       std::fabs(lim[5] - 1.0f) <= Snap;
    if (whole) {
        for (int k = 0; k <= nz; ++k)
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i)
                    m.Box_Density[m.box_index(i, j, k)] =
                        m.Density[m.density_index(i % nx, j % ny, k % nz)];
    } else {
        // The samples of each axis are the same for every line of the box.
        const std::array<int, 3> n{nx, ny, nz};
        std::array<std::vector<Grid_Sample>, 3> axis;
        for (int a = 0; a < 3; ++a) {
            axis[a].resize(static_cast<std::size_t>(n[a]) + 1);
            for (int i = 0; i <= n[a]; ++i) {
                const float t = lim[2 * a] + static_cast<float>(i) * m.Box_Step[a];
                axis[a][i] = Locate_Grid_Sample(into_cell(t), n[a]);
            }
        }
        for (int k = 0; k <= nz; ++k) {
            const Grid_Sample& sz = axis[2][k];
            for (int j = 0; j <= ny; ++j) {
                const Grid_Sample& sy = axis[1][j];
                for (int i = 0; i <= nx; ++i) {
                    const Grid_Sample& sx = axis[0][i];
                    auto rho = [&](int x, int y, int z) { return m.Density[m.density_index(x, y, z)]; };
                    const float fx = sx.fraction, fy = sy.fraction, fz = sz.fraction;
                    const float v =
                        (1 - fz) * ((1 - fy) * ((1 - fx) * rho(sx.lower, sy.lower, sz.lower) +
                                                fx * rho(sx.upper, sy.lower, sz.lower)) +
                                    fy * ((1 - fx) * rho(sx.lower, sy.upper, sz.lower) +
                                          fx * rho(sx.upper, sy.upper, sz.lower))) +
                        fz * ((1 - fy) * ((1 - fx) * rho(sx.lower, sy.lower, sz.upper) +
                                          fx * rho(sx.upper, sy.lower, sz.upper)) +
                              fy * ((1 - fx) * rho(sx.lower, sy.upper, sz.upper) +
                                    fx * rho(sx.upper, sy.upper, sz.upper)));
                    m.Box_Density[m.box_index(i, j, k)] = v;
                }
            }
        }
    }
    // The extremes of the finite values: a value that is not a number (a
    // damaged map) would otherwise make the comparisons, and the contour
    // levels drawn from the extremes, meaningless. Both are 0 when no value
    // is finite.
    bool any = false;
    float lo = 0.0f, hi = 0.0f;
    for (float v : m.Box_Density) {
        if (!std::isfinite(v)) continue;
        if (!any || v < lo) lo = v;
        if (!any || v > hi) hi = v;
        any = true;
    }
    m.Density_Min = lo;
    m.Density_Max = hi;
}

}  // namespace kestrel::mapforge
