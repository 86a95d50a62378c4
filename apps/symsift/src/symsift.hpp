// SPDX-License-Identifier: GPL-3.0-or-later
// Symsift's computing core: the reflection lists it reads (powder integrated
// intensities, SHELX, free-format and CIF single-crystal lists), the rows of
// the setting table tested per crystal system, the absence test of each row,
// the powder merit and the ranking, and the ".spg" report. Nothing here
// opens a window: a run returns the lines for the information window and the
// box to show, and the program's dialog shows them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::symsift {

// The settings of the whole run, filled by the start-up, the input file and
// the dialog.
struct Symsift_Settings {
    std::string title;            // up to 80 characters
    std::string reflection_file;  // relative to the working directory
    std::string code;             // the report is code + ".spg"
    char crystal_system = 'M';    // M O T R H C, blank = none
    char centred_answer = 'y';
    bool test_centred = true;
    float threshold = 3.0f;       // percent of the largest intensity
    float number_of_sigmas = 3.0f;
    float wavelength = 0.0f;
    float cell[6] = {0, 0, 0, 0, 0, 0};
    bool powder = false;
    bool cif = false;
    int layout = 0;               // 0 SHELX, 1 free format, 2 CIF
    float maximum_angle = 40.0f;  // powder: largest 2theta
    float number_of_fwhms = 1.5f;
};

struct Sift_Reflection {
    int h = 0, k = 0, l = 0;
    float intensity = 0.0f, sigma = 0.0f, two_theta = 0.0f, fwhm = 0.0f;
    short good = 0;
};

// The rows of the setting table (1-based, inclusive) tested for a crystal
// system, and the name the report writes (12 characters, blank-padded).
struct System_Rows {
    int first = 0;
    int last = -1;
    std::string name;
};
std::optional<System_Rows> crystal_system_rows(char letter);

struct Sift_Candidate {
    int row = 0;        // 1-based row of the setting table
    int absences = 0;
    int positions = 0;  // powder: distinct reflection positions
};

// Rows first..last tested against the reflections (the powder test looks at
// good reflections only); each space-group number is listed once, at the
// place of its first accepted row, under its accepted row with the most
// absences (the first of equals). minimum: the intensity under which an
// absent reflection counts as unobserved.
std::vector<Sift_Candidate> Test_Settings(const std::vector<Sift_Reflection>& refs, bool powder,
                                          float minimum, bool test_centred, int first, int last);

// The number of distinct positions (sin(theta)/lambda steps of 1e-4 or more)
// of the unique non-absent reflections of the group of a Hall symbol in
// [0.01, s_max]; Positions_Bad_Cell or Positions_Bad_Group when the cell or
// the group cannot be built (the module's message says why), and
// Positions_Too_Many when the sphere holds more than powder_positions_limit
// lattice points.
inline constexpr int Positions_Bad_Cell = -1;
inline constexpr int Positions_Bad_Group = -2;
inline constexpr int Positions_Too_Many = -3;
inline constexpr int powder_positions_limit = 1 << 22;
int Powder_Positions(std::string_view hall, const float cell[6], float s_max);

// The powder merit is not ranked when the sphere of radius 2 s_max of the
// reciprocal lattice holds more points than this.
inline constexpr double Max_Powder_Lattice_Points = 4.0e6;

// What a run leaves for the dialog to show.
enum class Sift_Box { none, error, warning, stop };
struct Sift_Outcome {
    std::vector<std::string> info;        // lines for the information window
    std::vector<std::string> report;      // what the report received
    bool report_written = false;
    std::string report_error;             // why the report could not be written
    std::vector<Sift_Candidate> ranked;   // in the order listed
    Sift_Box box = Sift_Box::none;
    std::string box_text;
    int good = 0;
    float max_intensity = 0.0f;
    float minimum = 0.0f;
};

// The whole calculation of a Run. Reads the reflection file, writes code +
// ".spg" (through the replacement write) and returns the window lines and
// the box. Too few good reflections and a wavelength that gives no powder
// merit end the run with their box; they never end the program.
Sift_Outcome Check_Space_Groups(Symsift_Settings& settings);

// Reflection-list readers; each strips one trailing carriage return from a
// line. The CIF positioning: the index of the first data line after the item
// names of the loop that holds "_refln_F_squared_sigma" (lines.size() when
// none), and whether the loop carries direction cosines.
std::size_t Read_Cif_Reflections(const std::vector<std::string>& lines, bool& has_cosines);

// The lines of a text file, one trailing carriage return removed from each;
// nullopt when the file cannot be opened.
std::optional<std::vector<std::string>> read_text_lines(const std::string& path);

// The file name of a path: what follows its last "/" or "\\".
std::string After_Last_Separator(const std::string& name);

}  // namespace kestrel::symsift

namespace kestrel::symsift {

// The keyword input file. ok false: the program must end after the box
// (box_text; error for a missing file, stop for a crystal system that is
// missing or illegal). A value that does not read is named with its line and
// leaves the setting as it was (box warning, ok true).
struct Input_Result {
    bool ok = true;
    Sift_Box box = Sift_Box::none;
    std::string box_text;
};
Input_Result Read_Symsift_Input(const std::string& path, Symsift_Settings& settings);

// The head of a reflection file chosen with Browse.
enum class Data_Kind { single_crystal, powder, cif };
struct File_Head {
    Data_Kind kind = Data_Kind::single_crystal;
    std::optional<float> wavelength;
    std::string wavelength_text;  // as shown: (f12.4), (f12.5) for CIF
    std::string cell_text;        // blank when not found
    std::optional<int> system_entry;  // 1 to 6
    std::string space_group;      // powder: the symbol before "<-"
};
File_Head Read_Reflection_File_Head(const std::string& path, Symsift_Settings& settings);

// "symmetry" or "wave" (any case): the item's value, blank when not found.
std::string Read_Cif_Cell_Wave(const std::vector<std::string>& lines, std::string_view item);

}  // namespace kestrel::symsift
