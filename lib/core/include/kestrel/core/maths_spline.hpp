// SPDX-License-Identifier: GPL-3.0-or-later
// Maths module: cubic splines held as knots and second derivatives, 7-point
// smoothing of profiles and points on a plane segment, in single precision.
// Included by maths.hpp; depends on views and the maths error pair.
//
// The classical routines never touch the maths error pair. Here a count n
// beyond the extent of an operand is refused, so that misuse is reported
// instead of writing past an array: the routine writes nothing
// (Segment_Points: see there) and sets the pair (set only, never cleared)
// with " N exceeds the dimension of a vector in <routine>". Nothing else
// touches it.
#pragma once

#include "kestrel/core/views.hpp"

#include <optional>

namespace kestrel::core {

// Second derivatives y2[0..n-1] of the spline through (x, y), x strictly
// increasing, whose end slopes equal the slopes of the end chords. n == 2
// gives the chord (y2 = 0); n == 1 gives y2[0] = 0.
void Spline_Coefficients(VecView<const float> x, VecView<const float> y, int n, VecView<float> y2);

// The same with end slopes yp1 at x[0] and ypn at x[n-1]; a slope above 1e30
// makes that end natural (second derivative 0).
void Spline_Coefficients_Slopes(VecView<const float> x, VecView<const float> y, int n, float yp1,
                                float ypn, VecView<float> y2);

// y = the spline's value at x, by bisection for the interval (a knot with
// 0 < k < n-1 starts its interval); the end cubics extrapolate. n == 1 gives
// ya[0]; n <= 0 (or a refused n) gives 0.
void Spline_Interpolate(VecView<const float> xa, VecView<const float> ya, VecView<const float> y2a,
                        int n, float x, float& y);

// d[i] = (S(x[i] + h/2) - S(x[i] - h/2)) / h with h = x[i+1] - x[i] (the last
// knot keeps the last spacing). Nothing for n <= 0; n == 1 (a constant)
// gives d[0] = 0.
void Spline_Centred_Difference(VecView<const float> x, VecView<const float> y, int n,
                               VecView<const float> y2, VecView<float> d);

// passes of the 7-point smoothing (weights 1, 5, 10 each side, 0 at the
// centre; missing neighbours near the ends dropped from sum and divisor).
// Without out, y[0..n-1] is replaced; with out, out[0..n-1] gets the result
// and y is unchanged (an out shorter than n gets its leading part and sets
// " Dimension of OUT exceeded in Smooth_Neighbours"). Below six points the
// same dropping rule serves; a single point is left as it is.
void Smooth_Neighbours(VecView<float> y, int n, int passes,
                       std::optional<VecView<float>> out = std::nullopt);

// Clears all of P (m rows = coordinates, columns = points), then puts n
// equally spaced points from A to B into columns 0..n-1 (first two rows x, y
// of the middle points; their other rows stay 0). n < 2 or |AB| <= 1e-4
// leaves P zero. P with fewer than n columns gets the points that fit and
// sets " Dimension of P exceeded in Segment_Points"; A or B shorter than m,
// or m < 2, leaves P zero and sets " Dimension of A or B too small in
// Segment_Points".
void Segment_Points(VecView<const float> A, VecView<const float> B, int n, MatView<float> P);

}  // namespace kestrel::core
