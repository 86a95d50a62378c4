// SPDX-License-Identifier: GPL-3.0-or-later
// Four-circle setting angles: the bisecting setting of a scattering vector,
// the settings of the geometry codes 1-4, the setting for a detector lifted
// out of the horizontal plane, the azimuth psi of a reflection about its
// scattering vector, psi scans about a laboratory direction, and the setting
// of a crystal turned about a direct-lattice direction. Frames, senses and
// code conventions of diffr_geometry.hpp; every setting satisfies
// z1 = (Omega Chi Phi)^T z4(gamma, nu).
#pragma once

#include "kestrel/core/views.hpp"
#include "kestrel/instrument/diffr_geometry.hpp"

#include <optional>
#include <span>

namespace kestrel::instrument {

// Bisecting setting of z1: omega = theta, chi and phi from the direction of
// z1 (phi 0 and chi +-90 on the phi axis). Codes (angles all zero): 1 |z1|
// not above 1e-4; 2 lambda |z1| / 2 above 1.
void Bisecting_Angles_From_Z1(float lambda, const Vec3<float>& z1, float& two_theta,
                              float& omega, float& chi, float& phi, int& code) noexcept;

// Setting of UB h for a geometry code: 1 bisecting, 2 bisecting with
// phi + 180 and chi -> 180 - chi, 3 chi = -90, 4 chi = 90. Given lambda, UB
// and geometry together, the 2theta limits are 0 and 180 and the chi upper
// limit 200 for geometry 2, 170 otherwise; when any of the three is absent
// the wavelength, UB and limits come from the current orientation and
// instrument (motor 1 for 2theta, the upper limit of motor 3 for chi) and the
// geometry from the argument or the instrument. Code 1 when lambda |UB h| / 2
// is above 1 (outputs as they were) or 2theta is outside its limits (2theta
// and omega set, chi and phi as they were). An unknown geometry sets only
// 2theta and omega.
void Angles_From_Hkl(const Vec3<float>& h, float& two_theta, float& omega, float& chi,
                     float& phi, int& code, std::optional<float> lambda = std::nullopt,
                     const Mat3<float>* ub = nullptr,
                     std::optional<int> geometry = std::nullopt) noexcept;

// Setting of z1 with the detector at elevation nu and horizontal angle
// gamma; with nu = 0 the bisecting setting with gamma = 2theta. Codes
// (outputs all zero): 1 |z1| not above 1e-4; 2 lambda |z1| / 2 above 1; -1
// nu at +-90 with 2theta not 90; -2 no horizontal angle fits.
void Angles_Lifted_Detector(float lambda, const Vec3<float>& z1, float nu, float& chi,
                            float& phi, float& gamma, float& omega, int& code) noexcept;

// References of psi = 0: r1 = UB e in the phi-axis frame, e = (0, 0, 1), or
// (0, 1, 0) when h is along it; r2 = (0, 0, 1) in the laboratory. Code -1
// (r1, r2 not set) when h is (nearly) zero.
void Psi_Reference_Vectors(const Vec3<float>& h, const Mat3<float>& ub, Vec3<float>& r1,
                           Vec3<float>& r2, int& code) noexcept;

// Azimuth of the reflection h (scattering vector z1) at the setting. A zero
// h or a scattering vector parallel to its reference gives a non-zero code
// and leaves psi as it was.
void Psi_From_Angles(const Vec3<float>& h, const Vec3<float>& z1, float omega, float chi,
                     float phi, const Mat3<float>& ub, float& psi, int& code) noexcept;

// The setting at azimuth psi that keeps the laboratory scattering vector of
// the incoming setting (at which h diffracts, normally the bisecting one);
// chi in [0, 180]. A non-zero code (as in Psi_From_Angles) leaves the angles
// as they were.
void Angles_For_Psi(const Vec3<float>& h, const Vec3<float>& z1, float psi,
                    const Mat3<float>& ub, float& omega, float& chi, float& phi,
                    int& code) noexcept;

// Settings along a turn by psi (n points from psi_start to psi_end) about
// a = (0, sin q, cos q) after the rotation R0 that brings z1 onto a. limits
// is 2 x 3 (lower, upper of omega, chi, phi). A setting outside the limits
// is replaced by its equivalent (omega + 180, -chi, phi + 180) reduced to
// [-180, 180] when that one is inside; flag marks the points inside (psi 0
// and the first setting's angles otherwise). The arrays are cleared over
// their whole length. One point is taken at psi_start. Nothing is printed.
// Codes: 0; -1 n below 1, an array shorter than n or limits smaller than
// 2 x 3 (nothing computed); 1 a point skipped because its matrix gave no
// angles (the geometry error of lib/crystal holds the reason; the point stays
// 0 and false).
void Psi_Scan_Settings(const Vec3<float>& z1, float q, float psi_start, float psi_end, int n,
                       core::MatView<const float> limits, std::span<float> psi,
                       std::span<float> omega, std::span<float> chi, std::span<float> phi,
                       std::span<bool> flag, int& code, Mat3<float>* r0 = nullptr);

// Setting of the reflection z1 with the crystal turned about the
// direct-lattice direction d (reversed in place when it points away from z1):
// rho is the turn about d, chi and phi put d on the omega axis, D is the
// horizontal detector angle (= omega) and b the vertical one, so that
// Omega Chi Phi z1 = z4(D, b). Codes (outputs all zero): 1 |z1| not above
// 1e-4; 2 lambda |z1| / 2 above 1; -1 no direction, or lambda n.z1 above 1,
// or no azimuth; -2 no vertical angle fits.
void Angles_About_Direction(float lambda, const Vec3<float>& z1, const Mat3<float>& ub,
                            Vec3<float>& d, float& rho, float& chi, float& phi, float& D,
                            float& omega, float& b, int& code) noexcept;

}  // namespace kestrel::instrument
