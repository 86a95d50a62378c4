// SPDX-License-Identifier: GPL-3.0-or-later
// The input file (a gni file with Spotscope's keywords) and the four files
// it can name: observed reflections (HKLFIL), measured reflections (REFFIL),
// electron-diffraction planes (ELDFIL) and diffractometer angles (ANGFIL).
#pragma once

#include <string>
#include <vector>

namespace kestrel::spotscope {

// Reads the file named by The_Crystal().input_file, and the files it names
// (relative names taken from its directory), into The_Crystal(),
// The_Planes(), The_Measured(), The_Angle_Rows() and The_Psd_Detector(). The
// read goes into scratch copies taken over only when all of it succeeded:
// on a failure the error box shows why, read_failed is set and every record
// keeps what it held before (a blank name sets the flag without a box).
// After a read enabling_count equals reflections.Num_Refs. The report lines
// go to the console and to the console-report sink below.
void Read_Spotscope_Input();

// Reads an ELDFIL file into The_Planes(): the cell-search settings its
// keyword lines name (a bad value gets a console line and its fallback) and
// its plane list, scaled by the camera constant, ordered by the u1 modulus
// (a leading run of equal u1 by u2), every plane in use. A missing file
// changes nothing. The input reader reads the file the same way into its
// scratch copy of the plane set.
void Read_Reciprocal_Bases(const std::string& file_name);

// The area detector of the psd_data block (instrument name and geometry);
// set where the block starts and by its name_inst, nh_nv_pixels and
// pixel_mm_hv lines. Nothing else in the program reads it.
struct Psd_Detector {
    std::string name;                  // 12 characters at most
    float horizontal_offset = 0.0f;
    float vertical_offset = 0.0f;
    float distance = 0.0f;             // sample to detector
    float distance_offset = 0.0f;
    float pixel_h = 0.0f;              // pixel sizes
    float pixel_v = 0.0f;
    int pixels_h = 0;                  // pixel counts
    int pixels_v = 0;
    int kind = 0;
};
Psd_Detector& The_Psd_Detector();

// The console report: every line the program writes to the console (the
// reading of the input, the planes, the cell search) is appended here too,
// so that the shell can show it in the info window and tests can read it.
void Console_Line(const std::string& line);
std::vector<std::string>& Console_Report();

}  // namespace kestrel::spotscope
