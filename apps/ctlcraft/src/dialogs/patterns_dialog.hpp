// SPDX-License-Identifier: GPL-3.0-or-later
// The patterns dialog (107): the job's patterns one at a time, each one's
// weight, Add and Delete through the engine's pattern services, and the
// per-pattern dialogs; and the data-file dialog (300): the pattern's data
// file and format, radiation and wavelengths, range and peak shape. Their
// control tables are plain data registered on first use; the Open_ steps
// are here for tests and for the Qt images. Depends on the editor's shell,
// the engine's stores, lib/tables (the anode table) and gui.
#pragma once

#include <string>
#include <vector>

namespace kestrel::ctlcraft {

inline constexpr int Patterns_Dialog = 107;
inline constexpr int Patterns_Label = 1035, Patterns_Weight = 1132;
inline constexpr int Patterns_First = 1136, Patterns_Previous = 1137, Patterns_Add = 1138, Patterns_Delete = 1139,
                     Patterns_Next = 1140, Patterns_Last = 1141;
inline constexpr int Patterns_Data_File = 1022, Patterns_Background = 1133, Patterns_Excluded = 1134,
                     Patterns_Geometry = 1039, Patterns_Scattering = 1129;

// The pages the dialog shows: the editor's engine holds this many patterns.
int Patterns_Page_Limit();

void Register_Patterns_Dialogs();

// Loads dialog 107 for the editor's job, fills it and shows it (the loop of
// Run_Patterns serves it). A job with more patterns than the pages gets a
// box saying so; its patterns are kept.
void Open_Patterns();
void Run_Patterns();

// The data-file dialog (300) and its pages.
inline constexpr int Data_File_Dialog = 300, Data_File_Tabs = 1441;
inline constexpr int Data_Page_File = 304, Data_Page_Radiation = 303, Data_Page_Range = 109;
inline constexpr int Data_File_Name = 1099, Data_Browse = 1105;
inline constexpr int Data_Lambda1 = 1159, Data_Lambda2 = 1160, Data_Ratio = 1161, Data_Anode = 1207;
inline constexpr int Data_Two_Theta = 1162, Data_Tof = 1163, Data_Energy = 1164;
inline constexpr int Data_Label_Min = 1098, Data_Label_Max = 1130;
inline constexpr int Data_Thmin = 1165, Data_Thmax = 1166, Data_Step = 1167, Data_Wdt = 1168, Data_Psd = 1169;
inline constexpr int Data_Peak_Shape = 1107, Data_Shp_Code = 1286, Data_Shp_Global = 1288;

void Dialog_Pattern_Data_File(int p);
// Loads and fills dialog 300 for pattern p (false when p is not a pattern
// of the job), and its loop.
bool Open_Pattern_Data_File(int p);
void Run_Pattern_Data_File();

// The items of the anode list: "User Defined", then the anodes of the
// library's table in its order ("Cr", "Fe", ...).
std::vector<std::string> Anode_Items();
// The item (1-based) whose K-alpha1 is within 0.0001 of lambda; 1 when none.
int Anode_Item_For(double lambda);

}  // namespace kestrel::ctlcraft
