// SPDX-License-Identifier: GPL-3.0-or-later
// The ".pik" file of the peak fits: the reader of both kinds (constant
// wavelength, told by "Ang_init" in its column-header line, and time of
// flight), the constant-wavelength writer, and the name rules of the
// writers. Depends on the plotter's store and calculation marks, lib/core's
// format layer and the windowed messages.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tracewell {

inline constexpr std::size_t Pik_Line_Length = 150;
// The background points a file may hold: as many as the fits take and write.
inline constexpr int Max_Pik_Background = 300;

// The next line whose first character (after left adjustment) is not "!",
// left-adjusted and cut to 150 characters; false at the end or on an error.
bool Next_Data_Line(std::istream& in, std::string& line);

// Reads a .pik file into the fit state. On failure: one message, error_flag
// -1 (the state keeps what was stored before the failure); on success
// error_flag is left as the caller set it and pik_loaded becomes true.
void Read_Pik_File(std::string_view file_name, int& error_flag);

// The base of the writers' names: the name up to its last "." when that dot
// is not its first character, else the whole name without trailing blanks.
std::string Pik_Stem(std::string_view file_name);

// base + "-" + a + "-" + b + ".pik": a, b the fit limits times 10 (times 1
// when last_background_x > 180) as single-precision products truncated
// toward zero, written with at least four digits (a wider number widens its
// field).
std::string Pik_Name_CW(std::string_view file_name, float x_ini, float x_fin, float last_background_x);

// The lines of the constant-wavelength file from the fit state and the
// parameter vector; only the peak blocks the vector holds are listed and
// their number is the header's Npeak.
std::vector<std::string> Pik_Lines_CW(std::string_view title, float chi2);

// Writes Pik_Lines_CW to Pik_Name_CW (replacing a file of that name through a
// temporary). True on success; a failure shows a message naming the file and
// leaves an old file as it was. name_out receives the name.
bool Write_Pik_File_CW(std::string_view input_file_name, std::string_view title, float chi2,
                       std::string* name_out = nullptr);

}  // namespace kestrel::tracewell
