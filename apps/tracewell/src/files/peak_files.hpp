// SPDX-License-Identifier: GPL-3.0-or-later
// The peak and background files of the calculation modes: the selected
// peaks as a free listing or as the input of the propagation-vector program
// (".sat"), of the powder indexer (".bsx"), of ITO (".ito") and of TREOR-90
// (".inp"), and the background points as a ".bgr" file. The line builders
// are pure; Save_Peaks_File and Save_Background_Points run the dialogs, the
// save selector and the overwrite question and write the file as a
// replacement. Depends on files/store, plot/calc_marks, plot_state, the gui
// layer and lib/core's format and replacement-file helpers.
#pragma once

#include <array>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plot/calc_marks.hpp"

namespace kestrel::tracewell {

// Dialog ids of the four input forms.
inline constexpr int Bisectix_Dialog_Id = 150;
inline constexpr int Propseek_Dialog_Id = 164;
inline constexpr int Ito_Dialog_Id = 167;
inline constexpr int Treor_Dialog_Id = 168;

// What the files say of the first loaded profile.
struct Peak_File_Source {
    std::string Directory;   // trimmed
    std::string File_Name;   // trimmed, without directory
    std::string Instrument;  // trimmed instrument name of the pattern
    std::string Title;       // trimmed pattern title
    std::string Scat_Var;    // trimmed scattering variable
    float Lambda1 = 0.0f;    // first wavelength (dtt1 for time of flight)
    char Path_Separator = '/';
};

// The day/month/year " at " hour:minute:second stamp, single digits
// blank-padded, trimmed.
std::string Creation_Stamp(const std::tm& t);

// The default name of a data-file form: the file name with everything from
// its last "." replaced by ext (ext appended when it has none).
std::string Data_File_Name_With(std::string_view file_name, std::string_view ext);

// The bytes of a file of these lines, as the save commands write it: each
// line ended by a line feed.
std::string Peak_File_Bytes(std::span<const std::string> lines);

std::vector<std::string> Free_Peak_Lines(const Peak_File_Source& src, std::span<const Detected_Peak> peaks);
std::vector<std::string> Background_Lines(const Peak_File_Source& src, std::span<const Background_Point> points);

// The values of dialog 164 as they are read back (texts of 80 characters).
struct Propseek_Input {
    std::string Title, Space_Group, Cell, Tolerance, K_Range, K_Div, Wavelength;
    int Output = 1;  // 1 short, 2 long, 3 none
    bool K_Commensurate = false;
};
// The title, space group and cell that dialog 164 starts with, taken from a
// pattern title that may hold "CELL:" and "SPGR:".
void Split_Propseek_Title(std::string_view title, std::string& head, std::string& space_group, std::string& cell);
std::vector<std::string> Propseek_Lines(const Peak_File_Source& src, const Propseek_Input& in,
                                        std::string_view stamp, std::string_view xspace,
                                        std::span<const Detected_Peak> peaks);

// The values of dialog 150 after OK.
struct Bisectix_Input {
    std::string Title;  // up to 30 characters
    int Lines_Used = 0;
    int Spacing = 2;  // 1 theta, 2 2theta, 3 d, 4 Q
    std::array<int, 6> Systems{1, 1, 1, 1, 0, 0};  // JC JT JH JO JM JTR
    double Amax = 25, Bmax = 25, Cmax = 25, Volmin = 0, Volmax = 2500, Bemin = 90, Bemax = 125;
    double Wave = 0, Poimol = 0, Dens = 0, Delden = 0;
    double Eps = 0.03, Fom = 10;
    int N_Imp = 0;
    int Zero_Search = 0, Zero_Refinement = 1, Bisectix06_Option = 0;
};
// The two wavelengths and their ratio of line 5 by the peak type.
std::array<double, 3> Bisectix_Wavelengths(int peak_type, float lambda1);
std::vector<std::string> Bisectix_Lines(const Peak_File_Source& src, const Bisectix_Input& in, int peak_type,
                                        std::string_view stamp, std::span<const Detected_Peak> peaks);

struct Ito_Input {
    std::string Title;  // "ITO input parameters" when blank
    double Wavelength = 0, Zero = 0;
};
std::vector<std::string> Ito_Lines(const Ito_Input& in, std::span<const Detected_Peak> peaks);

struct Treor_Input {
    std::string Title;  // "Treor input parameters" when blank
    int Spacing = 2;    // 1 theta, 2 2theta, 3 d
    double Cem = 20, Vol = 1500, Beta = 125, Wave = 0, Zero = 0, Fom = 10;
};
std::vector<std::string> Treor_Lines(const Treor_Input& in, std::span<const Detected_Peak> peaks);

// Writes the detected peaks in the form the selector names ("FreeFormat",
// "propseekFormat", "BisectixFormat", "ItoFormat", "TreorFormat"). status 0
// when a file was written (message its name), else -1 with the reason.
void Save_Peaks_File(std::string_view selector, int& status, std::string& message,
                     std::string* file_name = nullptr);
void Save_Background_Points(int& status, std::string& message);

}  // namespace kestrel::tracewell
