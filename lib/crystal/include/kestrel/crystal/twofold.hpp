// SPDX-License-Identifier: GPL-3.0-or-later
// Two-fold axes of a lattice (rows [u v w] parallel, within an angle, to a
// reciprocal row (h k l)) and the conventional cell, its transformation and
// Bravais type found from them. Depends on the cell record and lib/core.
#pragma once

#include "kestrel/crystal/cell.hpp"

#include <array>
#include <string>

namespace kestrel::crystal {

// Capacity of the axis search: a lattice has at most 9 two-fold axes, the
// rest is room for pseudo-axes under wide tolerances.
inline constexpr int Twofold_Axes_Capacity = 12;

// Entries 0 .. Axis_Count-1 of the arrays hold the axes in order of
// increasing Axis_Length; the rest are zero. Copied by plain assignment.
struct Twofold_Axes {
    int Axis_Count = 0;
    float Angle_Tolerance = 3.0f;  // degrees
    std::array<Vec3<float>, Twofold_Axes_Capacity> Axis_Cart{};  // t = u a + v b + w c
    std::array<Vec3<int>, Twofold_Axes_Capacity> Axis_Direct{};  // [u v w]
    std::array<Vec3<int>, Twofold_Axes_Capacity> Axis_Recip{};   // (h k l)
    std::array<int, Twofold_Axes_Capacity> Axis_Dot{};           // |u h + v k + w l|, 1 or 2
    std::array<float, Twofold_Axes_Capacity> Axis_Deviation{};   // angle of t to (h k l), degrees
    std::array<float, Twofold_Axes_Capacity> Axis_Length{};      // |t|, angstroms
    Vec3<float> Cart_A{};  // the cell's a, b, c: the columns of Cr_Orth_cel
    Vec3<float> Cart_B{};
    Vec3<float> Cart_C{};
};

// Searches the rows [u v w] (u = 2..0, v, w = 2..-2, not all even) that lie
// within tolerance degrees of a reciprocal row (h k l) of the same range with
// |u h + v k + w l| = 1 or 2: one row per direction, the first found, with
// the reciprocal row closest to it; at most 12. The record is reset first;
// Angle_Tolerance receives the tolerance. A cell of no volume or a tolerance
// that is negative or NaN gives no axes.
void Find_Twofold_Axes(const Crystal_Cell& cell, float tolerance, Twofold_Axes& axes);

// From the axes of Find_Twofold_Axes (1, 3, 5, 7 or 9 of them: monoclinic,
// orthorhombic or rhombohedral, tetragonal, hexagonal, cubic): the
// conventional cell (default frame, no sigmas), the matrix whose row i is
// conventional axis i as [u v w] of the input cell (a positive determinant,
// the centring multiplicity), and the Bravais type as text ("Cubic,
// F-centred cell", ...), or the reason of a failure with ok false. Angles
// are compared within Angle_Tolerance, lengths within length_tolerance
// (angstroms). The text is written in the caller's text's length (cut when
// shorter) and left as it was where nothing is said; on a failure that
// returns early the cell is unchanged and the matrix holds the identity or
// the rows chosen so far. The rhombohedral c and the monoclinic a and c are
// rows of index -3..3 within the tolerance of perpendicular to the axes and
// in their lattice planes (n . (h k l) = 0; a record without reciprocal rows
// skips that test). A monoclinic b whose plane shows fewer than two such
// rows, a tetragonal set whose pairs give no distinct a and b or leave no c,
// and axes that span no volume fail with their own texts; a cell that
// Build_Crystal_Cell refuses gives ok false with Cell_Error set.
void Find_Conventional_Cell(const Twofold_Axes& axes, Crystal_Cell& cell, Mat3<int>& matrix,
                            std::string& message, bool& ok, float length_tolerance = 0.2f);

}  // namespace kestrel::crystal
