// SPDX-License-Identifier: GPL-3.0-or-later
// The generic data file (".gdf") of the generic graphics window: header
// keywords (TITLE, N_PLOTS, LEGEND_X, LEGEND_Y, PLOT_TYPE) found anywhere
// in the file, data blocks between "{/" and "/}" lines with their
// N_POINTS, data lines and option lines, read into the window's plot
// description. Depends on files/generic_data, lib/core (keyword search,
// GETNUM) and lib/formats (the error box).
#pragma once

#include <string>
#include <vector>

namespace kestrel::tracewell {

// The file's lines as the reader keeps them: each cut to 132 characters.
// False when the file has none (missing or empty).
bool Read_Generic_Lines(const std::string& file_name, std::vector<std::string>& lines);

// Reads a ".gdf" file into Generic_Graph(); status 0 on success, 1 on
// failure after its message (Error_Message). What a failed read had filled
// stays, but the description is not drawable until a read succeeds.
void Read_Gdf_File(const std::string& file_name, int& status);

// The same on lines already read (the fuzz target and the tests): the
// message of a failure, empty on success.
std::string Read_Gdf_Lines(std::vector<std::string> lines);

}  // namespace kestrel::tracewell
