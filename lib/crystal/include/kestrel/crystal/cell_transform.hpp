// SPDX-License-Identifier: GPL-3.0-or-later
// Changes of basis of a cell, the search for the integer matrix that turns a
// cell into given parameters, primitive cells, crystal families and plane bases
// perpendicular to a direction. Depends on the cell record and lib/core.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::crystal {

// Row i of a transformation gives new axis i in terms of the old ones,
// a'_i = M(i,0) a + M(i,1) b + M(i,2) c, and G' = M . GD . M^T. The
// International Tables convention ("IT") uses the columns instead.

// The parameters (a, b, c, alpha, beta, gamma) of the cell with metric
// T . gd . T^T, as the transformed cell holds them (an angle below 1e-5 taken
// as 90). Pure.
std::array<float, 6> transformed_cell_parameters(const Mat3<float>& gd,
                                                 const Mat3<float>& t) noexcept;

// The first integer matrix with elements -2..2 and determinant +1, in the
// order M(0,0) outermost, then M(1,0), M(2,0), M(0,1), M(1,1), M(2,1), M(0,2),
// M(1,2), M(2,2) innermost, each running -2..2, for which the parameters of
// the transformed cell differ from target by less than tolerance in
// |da| + |db| + |dc| + |dalpha| + |dbeta| + |dgamma| (angstroms and degrees
// summed as plain numbers), or nothing. Pure.
std::optional<Mat3<int>> find_transformation_to(const Mat3<float>& gd,
                                                const std::array<float, 6>& target,
                                                float tolerance) noexcept;

// The transformed cell (default frame, no sigmas); "IT" or "it" as the first
// two characters of convention selects the column convention.
void Transform_Cell(const Crystal_Cell& cell, const Mat3<float>& matrix, Crystal_Cell& transformed,
                    std::optional<std::string_view> convention = std::nullopt);
void Transform_Cell_Plain(const Crystal_Cell& cell, const Mat3<float>& matrix,
                          Crystal_Cell& transformed);

// find_transformation_to with the cell's metric. Clears the cell error; when
// nothing matches, found is false, matrix the identity and the cell error
// says that no matrix was found.
void Find_Cell_Transformation(const Crystal_Cell& cell, const std::array<float, 6>& target,
                              Mat3<float>& matrix, bool& found, float tolerance = 0.3f);

// The primitive cell of a centred one: the first non-blank character of
// centring (A, B, C, I, R or F, either case) selects the matrix, rows the
// primitive axes in terms of the centred ones; any other letter copies the
// cell and gives the identity.
void Find_Primitive_Cell(std::string_view centring, const Crystal_Cell& cell,
                         Crystal_Cell& primitive, Mat3<float>& matrix);

// The crystal family ("Triclinic", ...), its letter ("a", "m", "o", "t", "h",
// "c") and the crystal system of a cell in a conventional setting, lengths and
// angles compared within 1e-4. Two right angles give Monoclinic whichever axis
// is unique; alpha = beta oblique gives Monoclinic when a = b (a mirror swaps
// a and b), else Triclinic; alpha equal to neither other angle (and those not
// both right) gives Triclinic. Parameters
// that suggest a family without fitting its setting (a = c != b at right
// angles, gamma = 120 with a != b, alpha = gamma oblique, alpha = beta = gamma
// oblique with unequal lengths) and parameters that are no cell (not finite,
// not positive) set " Error obtaining Crystal Familiy" and leave the texts
// empty. Does not clear the cell error on entry.
void Crystal_Family_Of_Cell(const std::array<float, 6>& params, std::string& family,
                            std::string& family_letter, std::string& system);

struct Zone_Plane {
    int Zone_Level = 0;
    Vec3<int> Zone_Axis{};  // the direction, as given
    Vec3<int> Basis_1{};    // shortest lattice vector of the plane
    Vec3<int> Basis_2{};    // shortest one not parallel to Basis_1
};

// The two shortest lattice vectors perpendicular to the direction: in direct
// space (direct true) no longer than limit angstroms, in reciprocal space
// with d-spacing at least limit. ok is false when fewer than two non-parallel
// vectors are found; a zero direction, a limit that is not a positive number
// or a search beyond 6001 x 6001 index pairs is refused with the cell error.
void Basis_From_Direction(float limit, const Vec3<int>& direction, const Crystal_Cell& cell,
                          Zone_Plane& zone, bool& ok, bool direct = false);

}  // namespace kestrel::crystal
