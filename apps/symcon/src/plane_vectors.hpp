// SPDX-License-Identifier: GPL-3.0-or-later
// The primitive lattice vectors of one lattice plane, with their lengths and
// their coordinates in an orthonormal frame of the plane, and the angle
// between two of them. The plane is spanned by two integer vectors; it is a
// direct-lattice plane (directions [uvw] in the metric GD, a length limit in
// angstroms) or a reciprocal-lattice plane (vectors (hkl) in the metric GR,
// the limit a minimum d-spacing). Single precision throughout, as the cell.
#pragma once

#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"

namespace kestrel::symcon {

using core::Mat3;
using core::Vec3;

struct Plane_Vector {
    Vec3<int> indices{};      // components on a, b, c or a*, b*, c*
    float length = 0.0f;      // norm of cartesian, angstroms or 1/angstrom
    Vec3<float> cartesian{};  // in the plane's frame; the third is 0 up to rounding
};

// The vectors in the order of the enumeration: i1 (multiple of a1) in the
// outer loop from -N1 to N1, i2 inner from -N2 to N2. The list is
// symmetric: the opposite of vectors[i] is vectors[n - 1 - i].
struct Plane_Vector_List {
    std::vector<Plane_Vector> vectors;
    int n() const noexcept { return static_cast<int>(vectors.size()); }
};

// The enumeration box of Plane_Lattice_Vectors is refused beyond this many
// candidates: the list would not fit in memory and nothing could use it.
inline constexpr double Plane_Box_Limit = 1.0e7;

// The number of candidates (2 N1 + 1)(2 N2 + 1) - 1 that Plane_Lattice_Vectors
// examines, as a real (it may exceed every integer type); infinity when a1
// or a2 has no length or the limit is not a number. direct: the plane is a
// direct-lattice plane (the limit a length), else a reciprocal one (the limit
// a minimum d-spacing).
double Plane_Box_Candidates(const Vec3<int>& a1, const Vec3<int>& a2, float limit,
                            const crystal::Crystal_Cell& cell, bool direct = false);

// Fills list with every primitive lattice vector i1 a1 + i2 a2 no longer than
// the limit (direct) or 1/limit (reciprocal). a1 and a2 must be independent:
// dependent vectors, a limit that is not a positive number, or a box beyond
// Plane_Box_Limit leave the list empty and return false.
bool Plane_Lattice_Vectors(const Vec3<int>& a1, const Vec3<int>& a2, float limit,
                           const crystal::Crystal_Cell& cell, Plane_Vector_List& list,
                           bool direct = false);

// For independent a1 and a2: M such that M times the components of a vector
// of the plane gives its coordinates in an orthonormal frame: x along a1, y
// in the plane on the side of a2, z along the normal. Lengths and angles of
// vectors of the plane are those of the cell's metric.
Mat3<float> Plane_Cartesian_Frame(const Vec3<float>& a1, const Vec3<float>& a2,
                                  const crystal::Crystal_Cell& cell, bool direct = false);

// The angle in degrees (0 to 180) between u and v, lu and lv their lengths;
// the cosine is clamped so that rounding never leaves the arc cosine's range.
float Cartesian_Angle(const Vec3<float>& u, float lu, const Vec3<float>& v, float lv) noexcept;

}  // namespace kestrel::symcon
