// SPDX-License-Identifier: GPL-3.0-or-later
// The background dialogs of a pattern: its kind (118), the points of an
// interpolated background with their refinable heights (127, with the
// import of a ".bgr" file into the grid), and the refinable coefficients of
// the other kinds (128). Entry points are in dialog_entries.hpp; the Open_
// steps are here for tests and the Qt images. Depends on the editor's
// shell, the code-grid helpers and gui.
#pragma once

#include <string>
#include <vector>

namespace kestrel::ctlcraft {

inline constexpr int Background_Type_Dialog = 118;
inline constexpr int Bkg_Poly6 = 1171, Bkg_Poly12 = 1176, Bkg_Debye = 1177, Bkg_Cosine = 1181,
                     Bkg_Filter = 1174, Bkg_File = 1172, Bkg_Linear = 1173, Bkg_Splines = 1175;
inline constexpr int Bkg_Origin = 1180, Bkg_Window = 1112, Bkg_File_Name = 1178, Bkg_Browse = 1105;

inline constexpr int Background_Points_Dialog = 127;
inline constexpr int Points_Count = 1200, Points_Linear = 1198, Points_Splines = 1199, Points_Grid = 1201,
                     Points_Refine_All = 1342, Points_Fix_All = 1343, Points_Import = 1506;

inline constexpr int Background_Parameters_Dialog = 128;
inline constexpr int Parameters_Grid_Polynomial = 1042, Parameters_Grid_Debye1 = 1106,
                     Parameters_Grid_Debye2 = 1197, Parameters_Box_Polynomial = 1203,
                     Parameters_Box_Debye = 1202, Parameters_Refine_All = 1342, Parameters_Fix_All = 1343;

// The most background points a pattern of the job holds: the point
// positions and the global-parameter slots from 14 on bound it.
int Background_Point_Limit();

void Register_Background_Dialogs();

bool Open_Background_Type(int p);
void Run_Background_Type();
bool Open_Background_Points(int p);
void Run_Background_Points();
bool Open_Background_Refinement(int p);
void Run_Background_Refinement();

// One point of a ".bgr" file: position, height and the height's code (0
// when the line has two numbers).
struct Background_Point {
    double position = 0.0, height = 0.0, code = 0.0;
    bool operator==(const Background_Point&) const = default;
};
struct Background_File {
    std::vector<Background_Point> points;
    bool with_codes = false;  // some line had a third number
    std::string error;        // empty when the file was read whole
};
// Reads a ".bgr" file: blank lines and comment lines (their first word
// beginning with "!") are passed over, every other line must hold two or
// three numbers, wherever they begin (the suite's own files write them in
// fields of 15 columns, after blanks). A missing file, a line that does not
// read so, more points than limit, or a file without any point give the
// error, naming the file (and the line).
Background_File Read_Background_File(const std::string& name, int limit);

}  // namespace kestrel::ctlcraft
