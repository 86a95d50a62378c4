// SPDX-License-Identifier: GPL-3.0-or-later
// Raw files of the second laboratory's two-axis diffractometers (".h9z" 50
// detectors, ".h9zo" 20, ".m4w" 70): 12 header lines, then one scan step per
// line with the counts of every detector; each detector becomes one profile,
// its angles shifted by the detector's offset and its counts divided by its
// efficiency when asked. Depends on files/store, files/startup, files/numors
// (the x-space rule), lib/core and the gui layer (dialog 158).
#pragma once

#include <string>
#include <string_view>

namespace kestrel::tracewell {

inline constexpr int Raw_Efficiency_Dialog = 158;

// The efficiency choice of dialog 158 (false: counts taken as read).
bool& Correct_Efficiency();

// Detectors by the file name (lower case, anywhere in it; the later rule
// wins): ".m4w" 70, ".h9zo" 20, otherwise 50.
int Raw_Detector_Count(std::string_view file_name);

// Reads the raw file into store slots profile_count + 1 .. + detectors and
// raises profile_count by detectors. On any failure err stays true, message
// says why (naming the line) and the store is unchanged.
void Read_Raw_TwoAxis(std::string_view file_name, int detectors, int& profile_count, bool& err,
                      std::string& message);

// Registers dialog 158 (again is harmless).
void Register_Raw_Dialog();

// The command "Open Raw Data file (QRM: h9z, m4w)" (menu 40157) once a file
// is chosen: asks for the efficiency choice, reads and converts.
void Open_Raw_TwoAxis(std::string_view file_name);

}  // namespace kestrel::tracewell
