// SPDX-License-Identifier: GPL-3.0-or-later
// Normal-beam and Laue angles: the crystal turns about the vertical (omega),
// the detector moves horizontally (gamma) and lifts (nu), so that
// Omega(omega) z3 = z4(gamma, nu); conversions between bisecting four-circle
// and normal-beam angles; wavelength and detector angles of a laboratory
// vector for a white beam. Frames and senses of diffr_geometry.hpp.
// Depends on diffr_geometry.hpp.
#pragma once

#include "kestrel/instrument/diffr_geometry.hpp"

#include <array>
#include <optional>

namespace kestrel::instrument {

// Setting of z (omega-axis frame) with gamma >= 0. Codes (outputs zero on
// each): 1 |z| not above 1e-4; 2 lambda |z| / 2 above 1; -1 z on the
// rotation axis; -2 the horizontal-detector condition cannot be met.
void Normal_Beam_Angles_From_Z3(float lambda, const Vec3<float>& z, float& gamma, float& omega,
                                float& nu, int& code) noexcept;

// Normal_Beam_Angles_From_Z3 of Z3_From_Z1(z1, chi, phi).
void Normal_Beam_Angles_From_Z1(float lambda, const Vec3<float>& z1, float chi, float phi,
                                float& gamma, float& omega, float& nu, int& code) noexcept;

// angles = (gamma, omega, nu, theta) of UB h with the detector on the side
// of the beam that side gives (+1 towards +x, -1 towards -x: gamma and theta
// negative); a side of 0 becomes 1 and is written back. factor (default 1)
// multiplies the vertical component used for nu (-1 reverses the sense of
// nu). offsets are added to gamma, omega and nu. Codes (angles all zero): 4
// |UB h| below 1e-6; 1 lambda |UB h| / 2 above 1; 2 |sin nu| above 1 or the
// vector (nearly) vertical; 3 no horizontal detector angle.
void Normal_Beam_Angles_From_Hkl(float lambda, const Mat3<float>& ub, const Vec3<float>& h,
                                 int& side, std::array<float, 4>& angles, int& code,
                                 const Vec3<float>* offsets = nullptr,
                                 std::optional<int> factor = std::nullopt) noexcept;

// Normal-beam (gamma, omega, nu) of the bisecting four-circle setting
// (2theta, omega, chi, phi); the four-circle omega is not read. gamma takes
// the sign of 2theta. Codes: 1 |sin nu| above 1 (nu holds it); 2 |cos gamma|
// above 1 (gamma holds it); 3 no omega (omega as it was).
void Four_Circle_To_Normal_Beam(const std::array<float, 4>& four_circle,
                                std::array<float, 3>& normal_beam, int& code) noexcept;

// The bisecting four-circle (2theta, omega, chi, phi) of normal-beam
// (gamma, omega, nu), 2theta with the sign of gamma and chi in [-90, 90].
void Normal_Beam_To_Four_Circle(const std::array<float, 3>& normal_beam,
                                std::array<float, 4>& four_circle) noexcept;

// Wavelength lambda = -2 y / |z4|^2 at which z4 (laboratory frame) reflects
// and its detector angles. Code 1 (lambda, gamma, nu zero) when y is not
// below 0 or z4 is zero; code 1 with lambda kept and gamma = nu = 0 when no
// detector angle fits. Success leaves the code as it was.
void Laue_Angles_From_Z4(const Vec3<float>& z4, float& lambda, float& gamma, float& nu,
                         int& code) noexcept;

}  // namespace kestrel::instrument
