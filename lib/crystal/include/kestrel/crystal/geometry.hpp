// SPDX-License-Identifier: GPL-3.0-or-later
// Small geometry: distances (one with its standard deviation), angles in a
// metric, torsions, reduction of angles and coordinates, rotation matrices
// from angles and Euler or four-circle angles read back from an orthogonal
// matrix. Angle modes: a text whose first character is "D" or "d" selects
// degrees, anything else (or none) radians. Failures set the geometry error
// pair (never cleared here). Depends on the cell record.
#pragma once

#include "kestrel/core/views.hpp"
#include "kestrel/crystal/cell.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace kestrel::crystal {

// |Cr_Orth_cel . (x1 - x0)| of fractional points.
float Distance_Metric(const Vec3<float>& x0, const Vec3<float>& x1, const Crystal_Cell& cell);
double Distance_Metric_dp(const Vec3<double>& x0, const Vec3<double>& x1, const Crystal_Cell& cell);
// Mode absent, "C" or "c": Cartesian points; "S" or "s": (r, theta, phi) in
// degrees; any other mode gives 0.
float Distance_Cart_Spher(const Vec3<float>& p1, const Vec3<float>& p2, std::string_view mode = {});
// The distance of two fractional points with its standard deviation from the
// points' and the cell's sigmas; derivatives are those of Cart_Matrix_Derivatives
// in the cell's frame. The distance must not be zero.
void Atom_Distance_Sigma(const Crystal_Cell& cell, const std::array<Mat3<float>, 6>& derivatives,
                         const Vec3<float>& x0, const Vec3<float>& x1, const Vec3<float>& sigma0,
                         const Vec3<float>& sigma1, float& distance, float& sigma);

// Angle in degrees between u and v in the metric (Euclidean when empty); 0
// when either has a norm below 1e-5.
float Vector_Angle_Metric(std::span<const float> u, std::span<const float> v,
                          core::MatView<const float> metric = {});
float Vector_Angle_Metric_I(std::span<const int> u, std::span<const int> v,
                            core::MatView<const float> metric = {});
// Torsion angle in degrees of four Cartesian points, and of three consecutive
// bond vectors: negative when r1 . (r2 x r3) >= 0; 0 for a zero cross product.
float Torsion_Angle(const Vec3<float>& p0, const Vec3<float>& p1, const Vec3<float>& p2,
                    const Vec3<float>& p3);
float Torsion_Angle_Vectors(const Vec3<float>& r1, const Vec3<float>& r2, const Vec3<float>& r3);
// The torsion of four Cartesian points under the name the annealing
// restraints and the Z-matrix routines use: the same value as Torsion_Angle
// (+90 for (0,0,1), (0,0,0), (1,0,0), (1,1,0); the opposite sign of the
// IUPAC convention that cctbx and gemmi follow).
float Dihedral_Angle_Metric(const Vec3<float>& p1, const Vec3<float>& p2, const Vec3<float>& p3,
                            const Vec3<float>& p4);
// The same in double precision (the degree arc cosine of Acosd_dp).
double Torsion_Angle_dp(const Vec3<double>& p0, const Vec3<double>& p1, const Vec3<double>& p2,
                        const Vec3<double>& p3);
// Into (-pi, pi] for a > -6 pi.
float Reduce_Angle_Rad(float a);
void Reduce_Angles_Rad(std::span<float> a);
// (x + 10) - trunc(x + 10): in [0, 1) for x > -10.
float Reduce_Coordinate(float x);
void Reduce_Coordinates(std::span<float> x);

// Rz(a1) . Ry(a2) . Rz(a3).
Mat3<float> Euler_Angles_Matrix(float a1, float a2, float a3, std::string_view mode = {});
Mat3<float> Rotation_Matrix_X(float a, std::string_view mode = {});
Mat3<float> Rotation_Matrix_Y(float a, std::string_view mode = {});
Mat3<float> Rotation_Matrix_Z(float a, std::string_view mode = {});
// Rx(angles[0]) . Ry(angles[1]) . Rz(angles[2]), angles in degrees.
void Set_Rotation_Matrix(const Vec3<float>& angles, Mat3<float>& m);
// The rotation taking the direction of u onto that of v (I or -I for
// parallel vectors, with axis and angle 0); axis u x v unnormalised, angle in
// degrees. A zero vector counts as parallel to any.
void Rotation_Between_Vectors(const Vec3<float>& u, const Vec3<float>& v, Mat3<float>& m,
                              Vec3<float>* axis = nullptr, float* angle = nullptr);
// Angle (degrees) and unnormalised axis of a rotation: the axis is
// (m23 - m32, m31 - m13, m12 - m21), that is -2 sin(angle) times the axis of
// Rotation_Matrix_Axis (the convention of the callers).
void Rotation_Angle_Axis(const Mat3<float>& m, Vec3<float>& axis, float& angle);

// Euler angles with m = Rz(phi) . Ry(theta) . Rz(chi). A matrix that is not
// orthogonal (nine deviations of m^T m from I summing above 5e-5) sets the
// geometry error and leaves the angles as they were.
void Get_PhiTheChi(const Mat3<float>& m, float& phi, float& theta, float& chi,
                   std::string_view mode = {});
void Get_PhiTheChi_Rad(const Mat3<float>& m, float& phi, float& theta, float& chi);
// Four-circle angles with m = Omega(omega) . Chi(chi) . Phi(phi), where
// Omega(w) = Rz(-w), Chi = Ry and Phi(p) = Rz(-p).
void Get_OmegaChiPhi(const Mat3<float>& m, float& omega, float& chi, float& phi,
                     std::string_view mode = {});
// Euler angles of the frame of three fractional points: e along po->pa, n
// normal to the plane of po, pa, pb, q = n x e; the frame has columns q, n, e.
// Without a mode the angles are in radians. Coincident or collinear points
// give no frame: the geometry error is set and the outputs are left as they were.
void Frame_Angles_From_Points(const Vec3<float>& pa, const Vec3<float>& pb, const Vec3<float>& po,
                              const Mat3<float>& orth, float& phi, float& theta, float& chi,
                              Mat3<float>* frame = nullptr,
                              std::optional<std::string_view> mode = std::nullopt);

}  // namespace kestrel::crystal
