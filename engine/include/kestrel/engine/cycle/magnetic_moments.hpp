// SPDX-License-Identifier: GPL-3.0-or-later
// The quantities the cycle results derive from the magnetic parameters of an
// atom: the length of a moment given by crystal-axis components and its
// standard deviation, the crystal-axis components of a spherical moment with
// theirs, and the two constraints that keep the imaginary part of a moment
// perpendicular to its real part. Pure functions of their arguments, so that
// they can be checked against an independent propagation of the covariance.
// Depends on lib/crystal's cell record.
#pragma once

#include <array>

#include "kestrel/crystal/cell.hpp"

namespace kestrel::engine {

// C(i, j) = m_i m_j RJAC(p_i, p_j) of three slots (0 where a slot is fixed).
using Moment_Covariance = std::array<std::array<double, 3>, 3>;

// The cosines of alpha, beta, gamma: the metric of the unit axis vectors.
struct Axis_Cosines {
    double ca = 0.0, cb = 0.0, cg = 0.0;
};

// The length of a moment of components m along the unit vectors of the cell
// axes (|Cr_Orth_cel (m1/a, m2/b, m3/c)|) and its standard deviation by first
// order propagation: var = G^T C G with G the metric times m, sigma =
// sqrt(var) / M. Variance_Negative reports a negative var (its absolute
// value is used). A length below 1e-12 has no direction: M and its sigma are
// then 0 and Zero_Length is set.
struct Moment_Length {
    double M = 0.0, Sigma = 0.0;
    bool Variance_Negative = false, Zero_Length = false;
};
Moment_Length Cartesian_Moment_Length(const crystal::Crystal_Cell& cell, const Axis_Cosines& cos,
                                      const std::array<double, 3>& m, const Moment_Covariance& c);

// The crystal-axis components X = diag(a, b, c) Orth_Cr_cel Mom (sin T cos P,
// sin T sin P, cos T) of a moment given by modulus, azimuth and polar angle
// (degrees) in the Cartesian frame of the cell, and their standard
// deviations sqrt|J C J^T| with J the derivatives by (Mom, Phi, Theta), the
// angles per degree.
struct Crystal_Axis_Moment {
    std::array<double, 3> X{}, Sigma{};
};
Crystal_Axis_Moment Spherical_To_Crystal_Axes(const crystal::Crystal_Cell& cell, double mom, double phi_deg,
                                              double theta_deg, const Moment_Covariance& c);

// Iz that makes I = (Ix, Iy, Iz) perpendicular to R = (Mx, My, Mz) with the
// metric of the unit axis vectors. When no Iz does (the denominator Mz + Mx cb
// + My ca vanishes) the result is empty and the caller keeps Iz.
struct Perpendicular_Value {
    double Value = 0.0;
    bool Defined = true;  // false: no solution; Value is then unusable
};
Perpendicular_Value Perpendicular_Iz(const std::array<double, 3>& r, double ix, double iy, const Axis_Cosines& cos);

// Iphi of an imaginary part of polar angle Itheta perpendicular to a real part
// of polar angle Theta and azimuth Phi (degrees): Phi + acos(-cot(Theta)
// cot(Itheta)). Where |cot(Theta) cot(Itheta)| > 1 no perpendicular direction
// exists: the argument is held to [-1, 1] (the nearest direction) and
// Clamped is set. An argument that is not a number (a cotangent of 0 times
// an infinite one) is taken as 0.
struct Perpendicular_Angle {
    double Iphi = 0.0;
    bool Clamped = false;
};
Perpendicular_Angle Perpendicular_Iphi(double phi_deg, double theta_deg, double itheta_deg);

}  // namespace kestrel::engine
