// SPDX-License-Identifier: GPL-3.0-or-later
// Iso-surface meshes of a periodic density grid by marching cubes with
// vertices at the midpoints of crossed cube edges, the 256-row cube polygon
// table and its companions. Depends on map_stats.hpp (grid view).
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/instrument/map_stats.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace kestrel::instrument {

// Largest number of vertices one call stores.
inline constexpr int Iso_Vertex_Capacity = 150000;

// Row n: (count, kind, 12 edge numbers 1..12, unused ones 0).
using Cube_Polygon_Row = std::array<int, 14>;
const std::array<Cube_Polygon_Row, 256>& Cube_Polygon_Table() noexcept;
void Init_Cube_Polygons() noexcept;

// flags of corners 1..8 (0 or 1); the result lies in 128..255 with upper
// true and in 0..127 otherwise (255 - n folds it).
int Cube_Index(const std::array<int, 8>& flags, bool upper) noexcept;
std::array<int, 8> Cube_Corner_Flags(int n) noexcept;
// Midpoint of edge 1..12 in cube coordinates; (0, 0, 0) for any other edge.
core::Vec3<float> Cube_Edge_Point(int edge) noexcept;
// Crossing of the level on an edge, c the values at corners 1..8.
core::Vec3<float> Cube_Edge_Crossing(int edge, float level, const std::array<float, 8>& c) noexcept;

// Vertex (x, y, z, kind) in fractional coordinates, unreduced.
using Iso_Vertex = std::array<float, 4>;

// One pass per level; counts[j] the vertices stored for level j. limits =
// (x1, x2, y1, y2, z1, z2), steps = (s1, s2, s3) in grid points. option
// "TR"/"tr" (after leading blanks) gives triangles only.
void Calc_Iso_Surface(const Density_Grid_View& rho, std::span<const float> levels, std::string_view option,
                      std::span<int> counts, std::span<Iso_Vertex> vertices,
                      const std::optional<std::array<float, 6>>& limits = std::nullopt,
                      const std::optional<std::array<int, 3>>& steps = std::nullopt);

}  // namespace kestrel::instrument
