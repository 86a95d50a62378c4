// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's settings file: 59 fixed lines with section titles and no
// keys, holding the main window's size, the outside programs, the profile
// line styles and the looks of every plot. Depends on the start-up
// configuration, the preferences and lib/core's units and format layer.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::tracewell {

inline constexpr int Settings_File_Lines = 59;

// Where Write_Plotter_Settings writes for a mode ("local" or "global"): on
// Windows the current directory for "local", else the suite directory (the
// initial one when that is blank); elsewhere $HOME/.kss whatever the mode.
std::string Settings_File_Path(std::string_view mode);

// The settings file found at start: on Windows in the current directory,
// else in the suite directory; elsewhere in $HOME/.kss. Empty when none.
std::string Find_Settings_File_At_Start();

// Writes every setting, replacing the old file only once the new one is
// whole. error is true on entry and false once the file has been written;
// on failure message is "Unable to write setting file".
void Write_Plotter_Settings(bool& error, std::string& message, std::string_view mode);

// Reads the settings file line by line into the preferences and the
// configuration. error is true on entry and false once the whole file has
// been read. A line whose failure ends the reading gives its message; the
// lines before it stay in force (the callers then apply the defaults). A
// damaged line of the others keeps the values it could not give.
void Read_Plotter_Settings(std::string_view path, bool& error, std::string& message);

}  // namespace kestrel::tracewell
