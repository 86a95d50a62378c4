// SPDX-License-Identifier: GPL-3.0-or-later
// Detector calibration files of the K7R, K8H, L6 and K4T powder instruments:
// detector positions, cell efficiencies and usable cells. Failures are
// reported through Numor_Error / Numor_Error_Message. Depends on lib/core.
#pragma once

#include "kestrel/core/views.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::instrument {

inline constexpr std::size_t Calibration_Name_Length = 12;

// One detector calibration. Arrays are absent (std::nullopt) in an empty
// record. Cell c of detector d is element (c - 1, d - 1) of Efficiencies and
// Active (stored by columns); Active holds 1 for a usable cell, 0 otherwise.
struct Calibration_Record {
    std::string Name = std::string(Calibration_Name_Length, ' ');
    int N_Detectors = 0;
    int N_Cells = 0;
    std::optional<std::vector<float>> Positions;         // degrees, per detector
    std::optional<core::Matrix<float>> Efficiencies;     // (N_Cells, N_Detectors)
    std::optional<core::Matrix<unsigned char>> Active;   // (N_Cells, N_Detectors)
    // A file of free numbers (K4T): the line of each position, and the line
    // and word of a value that cannot be read (line 0: none, or the file
    // ended first).
    std::vector<int> Position_Lines;
    int Unreadable_Line = 0;
    std::string Unreadable_Word;
};

// The calibration readers' part of the module state.
struct Calibration_State {
    // False while a per-instrument reader runs and after its failure; true
    // after a file was read completely.
    bool Calibration_Loaded = false;
    // After a K4T read: the 0-based cells in ascending order of position,
    // Positions[Cell_Order[0]] <= Positions[Cell_Order[1]] <= ...
    std::optional<std::vector<int>> Cell_Order;
};

bool Calibration_Loaded() noexcept;
const std::optional<std::vector<int>>& Cell_Order() noexcept;

// Empties a record.
void Init_Calibration(Calibration_Record& calibration);

// Resets calibration and clears the error state, then reads file_name with
// the layout of the instrument named (trailing blanks ignored, any case).
void Read_Calibration_File(std::string_view file_name, std::string_view instrument,
                           Calibration_Record& calibration);

void Read_Calibration_K7R(std::string_view file_name, Calibration_Record& calibration);
void Read_Calibration_K8H(std::string_view file_name, Calibration_Record& calibration);
void Read_Calibration_L6(std::string_view file_name, Calibration_Record& calibration);
void Read_Calibration_K4T(std::string_view file_name, Calibration_Record& calibration);

}  // namespace kestrel::instrument
