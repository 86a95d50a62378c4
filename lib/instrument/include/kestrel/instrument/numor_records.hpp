// SPDX-License-Identifier: GPL-3.0-or-later
// Numor records: one read powder or single-crystal measurement, their resets
// and the numor lists callers keep of them. Depends on lib/core (views) only.
#pragma once

#include "kestrel/core/views.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::instrument {

// Declared lengths of the record texts.
inline constexpr std::size_t Numor_Header_Length = 32;
inline constexpr std::size_t Numor_Instrument_Length = 12;
inline constexpr std::size_t Numor_Title_Length = 32;
inline constexpr std::size_t Numor_Scan_Type_Length = 8;
inline constexpr std::size_t Numor_File_Name_Length = 512;

// An allocatable real array of the records, stored by columns (first index
// fastest); std::nullopt when not allocated.
using Numor_Array = std::optional<core::Matrix<float>>;

// One powder numor. Texts keep their declared lengths, blank-padded. Row and
// column indices of the arrays are 0-based here: frame j (1-based in the
// file) is column j - 1.
struct Numor_Powder_Record {
    int Numor = 0;
    int Principal_Angle = 0;
    int Angle_Calc_Type = 0;
    std::string Header = std::string(Numor_Header_Length, ' ');
    std::string Instrument = std::string(Numor_Instrument_Length, ' ');
    std::string Title = std::string(Numor_Title_Length, ' ');
    std::string Scan_Type = std::string(Numor_Scan_Type_Length, ' ');
    std::array<float, 5> Angles{};      // phi, chi, omega, gamma, psi (degrees)
    std::array<float, 3> Scans{};       // start, step, width
    float Monitor = 0;
    float Time = 0;
    float Wavelength = 0;
    std::array<float, 5> Conditions{};  // set-point, regulation, sample T; voltmeter; field
    int N_Pixels = 0;
    int N_Frames = 0;
    int N_Angles = 0;
    std::array<int, 11> Int_Descriptors{};
    Numor_Array Per_Frame_Values;       // (rows per frame, N_Frames)
    Numor_Array Counts;                 // (N_Pixels, N_Frames)
};

// One single-crystal numor.
struct Numor_Sxtal_Record {
    std::string File_Name = std::string(Numor_File_Name_Length, ' ');
    int Numor = 0;
    int Principal_Angle = 0;
    int Angle_Calc_Type = 0;
    std::string Header = std::string(Numor_Header_Length, ' ');
    std::string Instrument = std::string(Numor_Instrument_Length, ' ');
    std::string Title = std::string(Numor_Title_Length, ' ');
    std::string Scan_Type = std::string(Numor_Scan_Type_Length, ' ');
    std::array<float, 3> Hkl_Min{};
    std::array<float, 3> Hkl_Max{};
    std::array<float, 5> Angles{};
    std::array<std::array<float, 3>, 3> UB{};  // UB[i][j] is UB(i + 1, j + 1)
    std::array<float, 3> Delta_Hkl{};
    std::array<float, 3> Scans{};
    float Preset = 0;
    float Wavelength = 0;
    float Aux_Value = 0;
    float Coupling_Factor = 0;
    std::array<float, 5> Conditions{};
    int N_Pixels = 0;
    int N_Frames = 0;
    int N_Angles = 0;
    std::array<int, 11> Int_Descriptors{};
    int N_Header_Lines = 0;
    int N_Frame_Lines = 0;
    std::optional<std::vector<int>> Selected_Frames;  // 1-based frame numbers
    Numor_Array Per_Frame_Values;
    Numor_Array Counts;
};

// Resets a record: arrays released, texts blank, numbers 0, the three sizes
// stored (0 when absent). With N_Frames given, Per_Frame_Values (N_Angles,
// N_Frames) and Counts (N_Pixels, N_Frames) are allocated, zero-filled, for
// the sizes given and at least 1. Does not touch the error state.
void Init_Powder_Numor(Numor_Powder_Record& Num, std::optional<int> N_Angles = std::nullopt,
                       std::optional<int> N_Pixels = std::nullopt,
                       std::optional<int> N_Frames = std::nullopt);
void Init_SXTAL_Numor(Numor_Sxtal_Record& Num, std::optional<int> N_Angles = std::nullopt,
                      std::optional<int> N_Pixels = std::nullopt,
                      std::optional<int> N_Frames = std::nullopt);

// Makes List max(Count, 0) records, each reset with the sizes given. The
// pixel count comes before the angle count here, unlike the record reset.
void Init_Powder_Numor_List(int Count, std::optional<int> N_Pixels, std::optional<int> N_Angles,
                            std::optional<int> N_Frames, std::vector<Numor_Powder_Record>& List);
void Init_SXTAL_Numor_List(int Count, std::optional<int> N_Pixels, std::optional<int> N_Angles,
                           std::optional<int> N_Frames, std::vector<Numor_Sxtal_Record>& List);

}  // namespace kestrel::instrument
