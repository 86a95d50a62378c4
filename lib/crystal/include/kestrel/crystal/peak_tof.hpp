// SPDX-License-Identifier: GPL-3.0-or-later
// Time-of-flight peak shapes with analytic derivatives: the Ikeda-Carpenter
// moderator function and back-to-back exponentials, each convoluted with a
// pseudo-Voigt, and back-to-back exponentials convoluted with a Gaussian.
// Single precision at the interface, double inside. Depends on peak_basic.
#pragma once

namespace kestrel::crystal {

// Derivatives of a peak value. Tof_BackToBack_Gauss fills the first five
// fields, Tof_Profile six, Tof_Profile_Full all seven.
struct Tof_Derivatives {
    float alpha = 0.0f;   // rise rate
    float beta = 0.0f;    // decay rate
    float dt = 0.0f;      // t - t0 (d/dt0 = -dt)
    float sigma2 = 0.0f;  // Gaussian variance
    float fwhm = 0.0f;    // FWHM H
    float eta = 0.0f;     // Lorentzian fraction
    float kappa = 0.0f;   // moderator parameter of Tof_Profile_Full
};

// Whether the Lorentzian part of Tof_Profile and Tof_Profile_Full is
// evaluated and mixed in (false at start). Callers set it before each call.
bool Tof_Lorentz_Component() noexcept;
void Set_Tof_Lorentz_Component(bool on) noexcept;

// The Gaussian variance of a FWHM H is H^2 / (8 ln 2).
inline constexpr double Tof_Sigma2_Per_Fwhm2 = 0.18033688011112042;

// Ikeda-Carpenter (four exponentials, storage fraction R from the wavelength
// lambda = d p and kappa) convoluted with a pseudo-Voigt of FWHM fwhm.
// dt = t - t0. derivs, when given, receives all seven derivatives.
void Tof_Profile_Full(float dt, float d, float alpha, float beta, float fwhm, float eta, float kappa,
                      float p, float& value, Tof_Derivatives* derivs = nullptr) noexcept;

// Back-to-back exponentials (rise alpha, decay beta) convoluted with a
// pseudo-Voigt of FWHM fwhm.
void Tof_Profile(float dt, float alpha, float beta, float fwhm, float eta, float& value,
                 Tof_Derivatives* derivs = nullptr) noexcept;

// Back-to-back exponentials convoluted with a Gaussian of variance sigma2.
void Tof_BackToBack_Gauss(float dt, float alpha, float beta, float sigma2, float& value,
                          Tof_Derivatives* derivs = nullptr) noexcept;

}  // namespace kestrel::crystal
