// SPDX-License-Identifier: GPL-3.0-or-later
// Single-crystal diffractometer geometry: the frames and rotation senses,
// rotation matrices, changes of frame, scattering vectors of detector angles,
// the orthonormal frame of two vectors and the Busing-Levy B matrix. Depends
// on lib/core (degree trigonometry, 3x3 maths) and lib/crystal (Crystal_Cell).
//
// Conventions of the whole geometry module (ub_matrix.hpp, normal_beam.hpp
// and the four-circle and detector routines build on them):
// - Single precision throughout; angles in degrees; the wavelength in
//   angstroms; scattering vectors in reciprocal angstroms without 2 pi
//   (length 1/d = 2 sin(theta)/lambda). Matrices are m(row, column) from 0.
// - Laboratory frame z4: y along the beam (towards +y), z up, x horizontal.
//   z4 = Omega(omega) z3, z3 = Chi(chi) Phi(phi) z1, z1 = UB h, so
//   z4 = Omega Chi Phi UB h. At all angles zero the frames coincide.
// - Phi(a) = Omega(a) = [c s 0; -s c 0; 0 0 1], Chi(a) = [c 0 s; 0 1 0;
//   -s 0 c], Psi(a) = [1 0 0; 0 c -s; 0 s c].
// - A detector at horizontal angle gamma (positive towards +x) and elevation
//   nu sees z4 = (sin gamma cos nu, cos gamma cos nu - 1, sin nu) / lambda.
// - No error state: operations that can fail return a code through an
//   argument (0 on success) and set their outputs to zero on failure unless
//   they say otherwise. A value that is not a number fails the range test it
//   meets.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"

namespace kestrel::instrument {

using core::Mat3;
using core::Vec3;

// Geometry of an area detector (lengths in the instrument's distance unit).
// Pixel coordinates are reals from 0 with the centre at ((N_Horiz - 1) / 2,
// (N_Vert - 1) / 2). Detector_Type 1: flat horizontally, curved vertically
// on a circle of radius Distance about the horizontal axis through the
// sample; 2: flat (vertical pixels counted downwards); 3: cylinder of radius
// Distance + Y_Offset about the vertical axis.
struct Detector_Parameter_Set {
    float X_Offset = 0;  // horizontal (laboratory x)
    float Z_Offset = 0;  // vertical
    float Distance = 0;  // sample to detector
    float Y_Offset = 0;  // along the beam
    float Pixel_Width = 0;
    float Pixel_Height = 0;
    int N_Horiz = 0;
    int N_Vert = 0;
    int Detector_Type = 0;
};

// Geometry of a time-of-flight detector; its pixels are counted from its
// centre. No routine of the library fills it.
struct Tof_Detector_Parameter_Set {
    float Tof_Path = 0;
    float Tof_Distance = 0;
    float Tof_Width = 0;
    float Tof_Height = 0;
    float Tof_X_Offset = 0;
    float Tof_Y_Offset = 0;
    float Tof_Z_Offset = 0;
    float Tof_Channel_Offset = 0;
    float Tof_Channel_Factor = 0;
    int Tof_N_Horiz = 0;
    int Tof_N_Vert = 0;
};

// State of the geometry module, kept between calls.
struct Diffr_Geometry_State {
    Detector_Parameter_Set Detector_Parameters{};
    Tof_Detector_Parameter_Set Tof_Detector_Parameters{};
    // Angles (degrees) between the phi-axis frame axes X, Y, Z (row) and the
    // reciprocal axes A*, B*, C* (column) of the last UB report; zero before
    // the first. An axis cosine above 1 keeps the previous entry.
    Mat3<float> UB_Axis_Angles{};
};

// The one instance of the program.
Diffr_Geometry_State& diffr_geometry_state() noexcept;

// ---------------------------------------------------------------------------
// Angle reductions (not interchangeable)

// Subtracts or adds 360 until the angle lies in [-180, 180]; 180 and -180
// are returned unchanged.
float Reduce_Angle_180(float angle) noexcept;

// a - 360 trunc((a + 180 sgn a) / 360), sgn 0 = +1: into [-180, 180] with
// 180 -> -180 and -180 -> 180.
float Angle_Wrap(float angle) noexcept;

// ---------------------------------------------------------------------------
// Rotation matrices

void Phi_Matrix(float angle, Mat3<float>& m) noexcept;  // also Omega
void Chi_Matrix(float angle, Mat3<float>& m) noexcept;
void Psi_Matrix(float angle, Mat3<float>& m) noexcept;

// ---------------------------------------------------------------------------
// Changes of frame

// w = Chi(chi) Phi(phi) v
void Z3_From_Z1(const Vec3<float>& v, float chi, float phi, Vec3<float>& w) noexcept;
// w = Phi(phi)^T Chi(chi)^T v, the inverse of Z3_From_Z1
void Rotate_Chi_Phi(const Vec3<float>& v, float chi, float phi, Vec3<float>& w) noexcept;
// w = Omega(omega)^T v
void Z3_From_Z4(const Vec3<float>& v, float omega, Vec3<float>& w) noexcept;
// w = Omega(omega) v
void Z4_From_Z3(const Vec3<float>& v, float omega, Vec3<float>& w) noexcept;
// w = (Omega Chi Phi)^T v
void Z1_From_Z4(const Vec3<float>& v, float omega, float chi, float phi, Vec3<float>& w) noexcept;
// The cosines and sines of one setting's omega, chi and phi, for turning
// many vectors of one frame: Z1_From_Z4(v, rotation, w) performs the same
// single-precision operations in the same order as Z1_From_Z4(v, omega, chi,
// phi, w), so the two give identical vectors.
struct Z4_To_Z1_Rotation {
    float cw = 1, sw = 0, cc = 1, sc = 0, cp = 1, sp = 0;
};
Z4_To_Z1_Rotation Make_Z4_To_Z1_Rotation(float omega, float chi, float phi) noexcept;
inline void Z1_From_Z4(const Vec3<float>& v, const Z4_To_Z1_Rotation& r, Vec3<float>& w) noexcept {
    // Omega^T, then Chi^T and Phi^T (Z3_From_Z4, then Rotate_Chi_Phi).
    const float x3 = r.cw * v[0] - r.sw * v[1];
    const float y3 = r.sw * v[0] + r.cw * v[1];
    const float z3 = v[2];
    const float ux = r.cc * x3 - r.sc * z3;
    const float uy = y3;
    const float uz = r.sc * x3 + r.cc * z3;
    w = {r.cp * ux - r.sp * uy, r.sp * ux + r.cp * uy, uz};
}
// w = Omega(omega) Chi(chi) Phi(phi) v
void Z4_From_Z1(const Vec3<float>& v, float omega, float chi, float phi, Vec3<float>& w) noexcept;

// ---------------------------------------------------------------------------
// Scattering vectors of angles (lambda first)

// (sin gamma cos nu, cos gamma cos nu - 1, sin nu) / lambda
void Z4_From_Gamma_Nu(float lambda, float gamma, float nu, Vec3<float>& z4) noexcept;
// Omega(omega)^T of the z4 of gamma and nu
void Z3_From_Gamma_Omega_Nu(float lambda, float gamma, float omega, float nu,
                            Vec3<float>& z3) noexcept;
// The detector in the horizontal plane, taken back to the phi-axis frame.
void Z1_From_Gamma_Omega_Chi_Phi(float lambda, float gamma, float omega, float chi, float phi,
                                 Vec3<float>& z1) noexcept;
// The detector at gamma and nu, taken back to the phi-axis frame (note the
// order of the angles).
void Z1_From_Gamma_Omega_Nu_Chi_Phi(float lambda, float chi, float phi, float gamma,
                                    float omega, float nu, Vec3<float>& z1) noexcept;
// Rotate_Chi_Phi of Omega(omega - theta)^T (d*, 0, 0), theta = two_theta/2,
// d* = 2 sin(theta)/lambda; (d*, 0, 0) in the bisecting position.
void Z1_From_Four_Circle(float lambda, float two_theta, float omega, float chi, float phi,
                         Vec3<float>& z1) noexcept;

// ---------------------------------------------------------------------------
// Vector operations

// v / |v|; code -1 and v unchanged when the squared length is not above 0.
void Normalize_Vector3(Vec3<float>& v, int& code) noexcept;

// a := a/|a|; c := a x b normalised; b := c x a normalised; T = [a b c] by
// columns. Each normalisation sets the code (-1 on a zero vector, skipping
// the division; 0 otherwise), the last one winning, so the code is -1 when a
// is zero or b parallel to a; T is written only when it is 0.
void Orthonormal_Frame(Vec3<float>& a, Vec3<float>& b, Mat3<float>& t, int& code) noexcept;

// phi = atan2(vy, vx), chi = atan2(vz, sqrt(vx^2 + vy^2)); when vx and vy
// are both exactly 0, phi = 0 and chi = -90 for vz < 0, else 90.
void Chi_Phi_From_Vector(const Vec3<float>& v, float& chi, float& phi) noexcept;

// d = 1/|v| and theta = asin(lambda |v| / 2). Code 1 (d = theta = 0) when
// |v| is not above 1e-4; code 2 (theta = 0, d kept) when |lambda |v| / 2| is
// above 1.
void D_Theta_From_Vector(float lambda, const Vec3<float>& v, float& d, float& theta,
                         int& code) noexcept;

// The Busing-Levy matrix of the cell (B h is h in the crystal Cartesian
// frame): [a*, b* cos gamma*, c* cos beta*; 0, b* sin gamma*,
// -c* sin beta* cos alpha; 0, 0, 1/c].
void B_Matrix_From_Cell(const crystal::Crystal_Cell& cell, Mat3<float>& b) noexcept;

}  // namespace kestrel::instrument
