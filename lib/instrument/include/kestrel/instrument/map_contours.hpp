// SPDX-License-Identifier: GPL-3.0-or-later
// Contour lines of a two-dimensional grid by the four-triangle (CONREC)
// method: unjoined segments appended to a point list. Depends on nothing.
#pragma once

#include <array>
#include <span>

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

// Abscissa where the line through (xh[p1], h[p1]) and (xh[p2], h[p2]) is zero.
float Zero_Crossing(int p1, int p2, std::span<const float> h, std::span<const float> xh) noexcept;

}  // namespace kestrel::instrument
