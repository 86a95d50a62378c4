// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's reader of the peak-fitting keywords of an instrumental
// resolution file (".irf"): what it recognises goes into one record with a
// found flag per keyword, for the fit dialogs to copy. Depends on lib/core and
// the windowed messages of lib/formats.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrel::tracewell {

inline constexpr int Irf_Six_Rows = 2;
inline constexpr int Irf_Three_Rows = 60;
inline constexpr std::size_t Irf_Title_Length = 150;

// The record of the last file read; reset (zeros, blank title) by every read.
// Flags are 0 or 1.
struct Peakfit_Resolution_Record {
    int Jobt_Flag = 0, Prof_Flag = 0, Geom_Flag = 0, Thrg_Flag = 0, Six_Rows_Flag = 0, Wave_Flag = 0,
        Cthm_Flag = 0, Rkk_Flag = 0, Asym_Flag = 0, Tofrg_Flag = 0, Sigma_Flag = 0, D2tot_Flag = 0,
        Alfbe_Flag = 0, Alfbt_Flag = 0, Twoth_Flag = 0, D2tof_Flag = 0, Gamma_Flag = 0;
    std::string Title;  // the first line, left-adjusted, at most 150 characters
    int ireso = 0;
    int Job_Type = 0;  // 1 XR, 2 XRC, 3 NEUT, 4 NEUC, 5 TOF, 6 TOFC; 0 none
    int Prof_Integer = 0;
    std::array<float, 3> Prof{};
    int Geometry = 0;  // 1 BRAG, 2 DEBY, 3 SYNC, 4 DSP, 5 TRMB, 6 TRMF
    float Geometry_Value = 0.0f;
    int Single_Integer = 0;
    int Six_Row_Count = 0;
    int Three_Row_Count = 0;
    float Cthm = 0.0f, Rkk = 0.0f, Twoth = 0.0f;
    std::array<float, 2> Asym{};
    std::array<float, 2> D2tof{};
    std::array<float, 3> Range{};  // THRG or TOFRG, the later keyword wins
    std::array<float, 3> Wave{};
    std::array<float, 3> Sigma{}, Gamma{};
    std::array<float, 4> D2tot{}, Alfbe{}, Alfbt{};
    std::array<std::array<float, 6>, Irf_Six_Rows> Six_Rows{};
    std::array<std::array<float, 3>, Irf_Three_Rows> Three_Rows{};
};

Peakfit_Resolution_Record& Peakfit_Resolution();

// Reads file_name (name + ".irf" when it holds no "."), filling
// Peakfit_Resolution(). error_code: 0 on success, 1 when the file cannot be
// opened or read, or when it holds more six- or three-number rows than the
// record keeps or a line of more than ten numbers (the record is then reset,
// so that no dialog copies from a half-read file). Shows its own message.
void Read_Irf_Peakfit(std::string_view file_name, int& error_code);

}  // namespace kestrel::tracewell
