// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of the refinement program's profile files into one slot of the
// profile store: the points into the slot's Diffraction_Pattern, the
// reflection marks, propagation vectors and excluded regions into its
// Prf_Data; the packed reflection code of a mark and the shift correction of
// the abscissae. Depends on files/store, lib/instrument and lib/core.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/store.hpp"

namespace kestrel::tracewell {

// The refinement program's limits that the reader's tables share.
inline constexpr int Prf_Max_Phases = 16;
inline constexpr int Prf_Line_Length = 256;
inline constexpr int Prf_Heading_Length = 200;

// Reads the profile file file_name (its full path) into pattern and prf,
// both emptied first. On success error is false and message holds a note
// of what the file names but could not be read (a pair-distribution
// profile's pairs file not found), left untouched when there is none; on
// failure error is true and message holds the reason, then a carriage
// return and where it was found: "in <file>, line <n>" (or "in <file>" for
// a failure of the file as a whole). The file is always closed on return.
// With difference given, it receives the difference column as read (the
// records keep no place for it: the plot takes observed - calculated).
void Read_Prf_File(std::string_view file_name, instrument::Diffraction_Pattern& pattern,
                   Prf_Data& prf, bool& error, std::string& message,
                   std::vector<float>* difference = nullptr);

// The kinds of profile file that line 2 (and a ".kvt" name) select.
enum class Prf_Branch { Kurvant, Fixed_Column, Integrated_List, Pair_Distribution, Tab_Separated };
Prf_Branch Prf_Branch_Of(std::string_view file_name, std::string_view line2) noexcept;

// The packed reflection code of a mark, as the refinement program packs it:
// (l + 128) + 256 (k + 128) + 65536 (h + 128) + 2^24 w + 2^27 p for phases
// 1..8, the negative of the same sum with p - 8 for phases 9..16. Nothing
// when an index lies outside -128..127, w outside 0..7 or the phase outside
// 1..16.
std::optional<int> Prf_Reflection_Code(int h, int k, int l, int wavelength, int phase) noexcept;

struct Prf_Reflection {
    int h = 0, k = 0, l = 0, wavelength = 1, phase = 1;
};
// The inverse: q = code / 2^27 truncated toward zero, phase q when q >= 0,
// else 8 - q; the indices and wavelength from |code|.
Prf_Reflection Decode_Prf_Reflection_Code(int code) noexcept;

// The shift of an abscissa x (degrees): SyCos cos(x/2) + Zero + SySin
// sin(x/2); with time_of_flight the zero alone. A value v read from a file is
// stored as v - shift(v).
float Systematic_Shift(float x, float zero, float sycos, float sysin) noexcept;
float Systematic_Shift_Flag(float x, float zero, float sycos, float sysin,
                            bool time_of_flight) noexcept;

}  // namespace kestrel::tracewell
