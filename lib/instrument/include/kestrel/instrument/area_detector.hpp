// SPDX-License-Identifier: GPL-3.0-or-later
// Area detectors: the detector parameters (from arguments or the current
// instrument), pixel <-> detector angles (gamma, nu) for the three detector
// types and for a time-of-flight detector, and the scattering vector of a
// pixel of a numor frame. Parameters live in Diffr_Geometry_State; frames,
// senses and codes as in diffr_geometry.hpp.
#pragma once

#include "kestrel/instrument/diffr_geometry.hpp"
#include "kestrel/instrument/numor_records.hpp"

#include <optional>

namespace kestrel::instrument {

// With all six arguments: the offsets become 0 and the rest take the
// arguments. With any missing: all nine fields from Current_Instrm
// (Det_Offsets, Dist_Det, Cathode_Gap, Anode_Gap, Horiz_Pixels,
// Vert_Pixels, Ipsd), the arguments given being ignored.
void Set_Detector_Parameters(std::optional<float> distance = std::nullopt,
                             std::optional<float> pixel_width = std::nullopt,
                             std::optional<float> pixel_height = std::nullopt,
                             std::optional<int> n_horiz = std::nullopt,
                             std::optional<int> n_vert = std::nullopt,
                             std::optional<int> type = std::nullopt) noexcept;

// Mode 0 or above: pixel (px, pz) to x_rel, z_rel (offsets from the centre)
// and gamma, nu for a detector centred at gamma0. Mode below 0: gamma, nu to
// x_rel, z_rel and the pixel, code -1 when the pixel is not strictly inside
// (0, N - 1) in both directions (it is written all the same). An unknown
// Detector_Type changes nothing. The code is cleared first.
void Detector_Pixel_Angles(int mode, float gamma0, float& gamma, float& nu, float& x_rel,
                           float& z_rel, float& px, float& pz, int& code) noexcept;

// The detector column at gamma0 in the type-1 geometry whatever the type.
// Mode below 0: px is the column of X = 0 and pz the row of elevation nu
// (gamma not read), code -1 when either is not strictly inside. Mode 0 or
// above: gamma (gamma0 on entry) and nu of (px, pz). The code is written
// only on failure.
void Detector_Pixel_Angles_Centre(int mode, float& gamma, float& nu, float& px, float& pz,
                                  int& code) noexcept;

// Time of flight. Mode below 0: gamma, nu and lambda to the pixel and the
// time channel (code -1 when gamma - gamma0 is not within 90 degrees or the
// pixel lies outside the detector, channel then unchanged). Mode 0 or above:
// pixel and channel to gamma, nu and lambda (code -1 outside the detector).
// The code is written only on failure.
void Tof_Detector_Pixel_Angles(int mode, float gamma0, float& lambda, float& nu, float& gamma,
                               float& x_rel, float& z_rel, float& pixel_x, float& channel,
                               float& pixel_z, int& code) noexcept;

// Scattering vector (phi-axis frame) of pixel (row vertical, column
// horizontal, both from 0) of frame (from 1) of the numor. phi, chi, omega,
// gamma0 are Angles 1-4 of the record; a scan of "omega" or "phi" takes that
// angle from row 4 of the frame's Per_Frame_Values column, a "q-scan" gamma0,
// omega, chi, phi from rows 4-7. The wavelength is that of
// Current_Orientation. Codes (z1 zero): -1 the wavelength is not positive;
// -2 the frame or the rows it needs are missing from Per_Frame_Values; -3
// Detector_Type is not 1, 2 or 3.
void Z1_From_Pixel(int row, int column, int frame, const Numor_Sxtal_Record& num,
                   Vec3<float>& z1, int& code) noexcept;

// The two halves of Z1_From_Pixel, for callers that visit every pixel of
// many frames: the frame's phi, chi, omega and gamma0 by the scan type (code
// -2 as above, 0 otherwise), and the scattering vector of a pixel in the
// frame of the detector arm (z4) for a detector centred at gamma0 (codes -1
// and -3 as above). Z1_From_Z4 of that vector with the frame's omega, chi
// and phi is Z1_From_Pixel's result; it is linear in z4, so a frame's
// rotation can be formed once and applied to a table of pixel vectors.
void Frame_Angles(int frame, const Numor_Sxtal_Record& num, float& phi, float& chi, float& omega, float& gamma0,
                  int& code) noexcept;
void Z4_From_Pixel(int row, int column, float gamma0, Vec3<float>& z4, int& code) noexcept;

}  // namespace kestrel::instrument
