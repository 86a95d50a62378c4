// SPDX-License-Identifier: GPL-3.0-or-later
// The orientation matrix UB (z1 = UB h, columns a*, b*, c* in the phi-axis
// frame): the cell of a UB with its printed report, UB from two pairs of
// vectors (Busing-Levy), from two reflections or a reflection and a crystal
// direction, and d and theta from cell parameters. Single precision, degrees.
// Depends on diffr_geometry.hpp, lib/crystal (Crystal_Cell,
// Basis_From_Direction) and lib/core (format and unit layer).
#pragma once

#include "kestrel/crystal/cell_transform.hpp"
#include "kestrel/instrument/diffr_geometry.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::instrument {

// Direct (a, b, c, alpha, beta, gamma) and reciprocal (a*, b*, c*, alpha*,
// beta*, gamma*) parameters of UB from G* = UB^T UB and G = G*^-1 (a
// singular G* gives zero lengths and undefined angles). With a unit the
// report is written there (and the axis-angle table of the module state
// updated); without one nothing is written and the table is kept.
void Cell_From_UB(const Mat3<float>& ub, std::optional<int> unit = std::nullopt,
                  std::array<float, 6>* cell = nullptr, std::array<float, 6>* recip = nullptr);

// The report of Cell_From_UB as records (replaced), updating the axis-angle
// table as the written report does.
void Cell_From_UB_Records(const Mat3<float>& ub, std::vector<std::string>& records);

// UB = Tp Tc^T B with Tc the orthonormal frame of (B h1, B h2) and Tp that of
// (u1, u2) (phi-axis frame): h1 goes onto the direction of u1, h2 into the
// plane (u1, u2) on the side of u2. Code -1 and UB all zero when either pair
// is parallel (|x1 x x2| not above 1e-5 |x1| |x2|) or holds a zero vector.
void UB_From_Vector_Pairs(const Mat3<float>& b, const Vec3<float>& h1, const Vec3<float>& h2,
                          const Vec3<float>& u1, const Vec3<float>& u2, Mat3<float>& ub,
                          int& code) noexcept;

// Both reflections in the horizontal plane at chi = phi = 0, h2 measured at
// omega, h1 placed at the angle between them from it. ok false with
// "The two provided reflections are co-linear, no UB-matrix can be calculated"
// (UB untouched) or "Error in the calculation of UB-matrix "; message blank on
// success.
void UB_From_Two_Reflections(float lambda, const crystal::Crystal_Cell& cell,
                             const Vec3<float>& h1, const Vec3<float>& h2, float omega,
                             Mat3<float>& ub, bool& ok, std::string& message);

// The crystal direction plane.Zone_Axis stands vertical and h (measured at
// omega) lies horizontal; the second vector is an in-plane lattice vector of
// Basis_From_Direction (filled into plane). ok false when h . direction
// exceeds 0.01 in magnitude ("The given reflection: ... is not perpendicular
// to: ..."), when no plane is found ("Error in the calculation of reflection
// plane ") or as UB_From_Two_Reflections.
void UB_From_Reflection_And_Axis(float lambda, const crystal::Crystal_Cell& cell,
                                 crystal::Zone_Plane& plane, const Vec3<float>& h, float omega,
                                 Mat3<float>& ub, bool& ok, std::string& message);

// d and theta of h for the cell (a, b, c, alpha, beta, gamma). Codes: -1
// (angles that span no volume), 1 (1/d^2 not above 0: d holds that value),
// 2 (lambda/2d above 1: theta 0); each failure writes the code, success leaves
// it as it was.
void D_Theta_From_Cell(float lambda, const Vec3<float>& h, const std::array<float, 6>& cell,
                       float& d, float& theta, int& code) noexcept;

}  // namespace kestrel::instrument
