// SPDX-License-Identifier: GPL-3.0-or-later
// The input file (a gni file with Spotscope's keywords) and the four files
// it can name: observed reflections (HKLFIL), measured reflections (REFFIL),
// electron-diffraction planes (ELDFIL) and diffractometer angles (ANGFIL).
#pragma once

#include <string>
#include <vector>

namespace kestrel::spotscope {

// Reads the file named by The_Crystal().input_file into the records; on any
// failure shows the message, sets read_failed and keeps what was read
// before (a blank name sets the flag without a message). The report lines
// go to the console and to the console-report sink below.
void Read_Spotscope_Input();

// Reads an ELDFIL file (already opened by name) into The_Planes().
void Read_Reciprocal_Bases(const std::string& file_name);

// The console report: every line the program writes to the console (the
// reading of the input, the planes, the cell search) is appended here too,
// so that the shell can show it in the info window and tests can read it.
void Console_Line(const std::string& line);
std::vector<std::string>& Console_Report();

}  // namespace kestrel::spotscope
