// SPDX-License-Identifier: GPL-3.0-or-later
// Summing powder numors into one diffraction pattern: same-setting addition
// (K5M, K4T), spline-averaged common grids (K7R, L6), normalisation and
// calibration. Depends on the numor records, the calibration records and the
// pattern record of this module.
#pragma once

#include <optional>
#include <span>

#include "kestrel/instrument/calibration.hpp"
#include "kestrel/instrument/numor_records.hpp"
#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::instrument {

// Numors[0] is list position 1; positions 1..N_Numors are taken, and
// Active_Flags[i - 1] marks position i (flags past the array: inactive).
// Calibration: nullptr when absent. Use_Positions and Use_Cell_Order act only
// with a calibration (K5M, K4T). Every failure sets Numor_Error and returns.
// Pattern fields: Experiment_Kind is radiation_kind, Variance sigma (as a
// variance), Contributions merge_count, Wavelength wavelengths[0].
void Sum_Powder_Numors(std::span<const Numor_Powder_Record> Numors, int N_Numors,
                       std::span<const bool> Active_Flags, Diffraction_Pattern& Pattern,
                       std::optional<float> Norm_Value = std::nullopt, std::optional<int> Detector = std::nullopt,
                       const Calibration_Record* Calibration = nullptr, bool Use_Positions = false,
                       bool Use_Cell_Order = false);

// Whether a K5M/K4T cell (0-based) is dead: its calibrated efficiency is zero
// or not a finite number, so its counts cannot be corrected. False without a
// calibration or for a cell it does not hold.
bool Dead_Calibration_Cell(const Calibration_Record* Calibration, int Cell);

// K5M, K4T: adds the first frames of the active numors, which must share
// wavelength, starting angle and cell count, into Summed. With a calibration
// the counts are divided by the cells' efficiencies; a cell of zero or
// non-finite efficiency is dead and left out (its sum stays 0).
void Add_Numors_Same_Setting(std::span<const Numor_Powder_Record> Numors, int N_Numors,
                             std::span<const bool> Active_Flags, Numor_Powder_Record& Summed,
                             const Calibration_Record* Calibration = nullptr);

// K5M, K4T: the first frame of one numor as a pattern, one point per cell;
// with a calibration, a dead cell's point (zero or non-finite efficiency)
// holds no counts: intensity 0, sigma 1, merge count 0.
// Norm_Value v >= 0 scales to a monitor of v, v < 0 to a counting time of -v.
void Add_Numor_Counts(const Numor_Powder_Record& Numor, Diffraction_Pattern& Pattern,
                      std::optional<float> Norm_Value = std::nullopt,
                      const Calibration_Record* Calibration = nullptr, bool Use_Positions = false,
                      bool Use_Cell_Order = false);

// K7R: every detector of every active numor spline-interpolated onto one grid
// of the first active numor's frame step, and averaged.
void Sum_Numors_K7R(std::span<const Numor_Powder_Record> Numors, int N_Numors,
                    std::span<const bool> Active_Flags, Diffraction_Pattern& Pattern,
                    std::optional<float> Norm_Value = std::nullopt,
                    const Calibration_Record* Calibration = nullptr);

// L6 (nine detectors of 64 cells): the same on a 0.125 degree grid;
// Detector (1..9) restricts the sum to one detector.
void Sum_Numors_L6(std::span<const Numor_Powder_Record> Numors, int N_Numors,
                   std::span<const bool> Active_Flags, Diffraction_Pattern& Pattern,
                   std::optional<float> Norm_Value = std::nullopt, std::optional<int> Detector = std::nullopt,
                   const Calibration_Record* Calibration = nullptr);

}  // namespace kestrel::instrument
