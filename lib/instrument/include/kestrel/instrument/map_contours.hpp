// SPDX-License-Identifier: GPL-3.0-or-later
// Contour lines of a two-dimensional grid by the four-triangle (CONREC)
// method: unjoined segments appended to a point list. Depends on nothing.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace kestrel::instrument {

// Largest number of points the list holds (columns 1..149999).
inline constexpr int Contour_Point_Capacity = 149999;

// d(i, j), i = ilb..iub, j = jlb..jub, is d[(i - ilb) + (iub - ilb + 1) (j - jlb)];
// x[i - ilb], y[j - jlb] the positions; z the nc levels, increasing. npts is the
// 1-based next free point of seg, raised by 2 per segment; point p is
// seg[p - 1] = (x, y, level number). Segments that do not fit are dropped.
void Contour_Lines(std::span<const float> d, int ilb, int iub, int jlb, int jub, std::span<const float> x,
                   std::span<const float> y, std::span<const float> z, int nc, int& npts,
                   std::span<std::array<float, 3>> seg);

// The segments of one contour level, end points (x1, y1)-(x2, y2).
struct Contour_Level_Lines {
    std::vector<float> x1, y1, x2, y2;
};

// The contour segments of a whole grid of nx by ny values (d[i + nx j] at
// x[i], y[j]) at the nc increasing levels z, level by level (element k-1 for
// level k). Contour_Lines runs on strips of rows; a strip whose points may
// have filled its list is split in two and each half run again (the halves
// share their middle row or column, as the cells do), so that no segment is
// dropped however large the grid. Fewer than two points either way, or a
// size that does not match, give empty levels.
std::vector<Contour_Level_Lines> Contour_Level_Segments(std::span<const float> d, int nx, int ny,
                                                        std::span<const float> x, std::span<const float> y,
                                                        std::span<const float> z);

// Abscissa where the line through (xh[p1], h[p1]) and (xh[p2], h[p2]) is zero.
float Zero_Crossing(int p1, int p2, std::span<const float> h, std::span<const float> xh) noexcept;

}  // namespace kestrel::instrument
