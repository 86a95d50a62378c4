// SPDX-License-Identifier: GPL-3.0-or-later
// Spotscope's main-window resources as plain data: menu 30001, the tool bars
// 30101 (always shown), 30102 (plane view) and 30103 (lattice view) with
// their tips, the seven status-bar parts, and the enable matrix: which
// commands each of the program's states enables or disables.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "kestrel/gui/menu.hpp"

namespace kestrel::spotscope {

inline constexpr int Main_Menu = 30001;
inline constexpr int Main_Tool_Bar = 30101;
inline constexpr int Plane_Tool_Bar = 30102;
inline constexpr int Lattice_Tool_Bar = 30103;
// The main window's second tool-bar row (the layer's slot 2).
inline constexpr int Second_Row = 2;

// Command identifiers of the menu and the tool bars.
namespace cmd {
inline constexpr int About = 40005, Help = 40006, Open = 40007, Export_PS = 40008, Export_Metafile = 40009,
                     Close = 40010, Resolution_Circles_Dialog = 40012, I_Obs = 40013, I_Calc = 40014,
                     I_Diff = 40017, Open_In_Editor = 40018, Change_Cells = 40019, Change_Space_Group = 40020,
                     Change_D_Min = 40021, List_Reflections = 40022, ED_Plane_Angles = 40023,
                     Dynamic_Cell = 40024, XYZ_Limits = 40025, Determine_Cell = 40027;
inline constexpr int View_B = 40101, View_C = 40102, View_User = 40103, Up = 40104, Observed = 40105,
                     Absences = 40106, Print = 40107, Help_Tool = 40108, Reciprocal_Cell = 40109,
                     Down = 40110, Circles = 40111, View_3D = 40112, Exit = 40113, View_A = 40114,
                     Edit_Input = 40115, Rotate_Z = 40116, View_2D = 40117, Rotate_XY = 40118, Zoom = 40119,
                     Translate = 40120, New_Centre = 40122;
}  // namespace cmd

gui::Menu_Resource Spotscope_Menu();
// Tool bar 30101, 30102 or 30103 (another id: an empty bar of that id).
gui::Tool_Bar_Resource Spotscope_Tool_Bar(int id);
// The tip text of a tool-bar button (empty for another id).
std::string_view Tool_Tip(int id);
// The menu's status texts (empty for an item without one).
std::string_view Menu_Status_Text(int id);

// Registers the menu and the three tool bars.
void Register_Spotscope_Resources();

// The status bar: relative width, part style and the label text of parts 1, 3, 5.
struct Status_Part {
    int width;
    int style;
    std::string_view label;
};
const std::array<Status_Part, 7>& Status_Parts();
// Lays out the seven parts and writes the three labels.
void Set_Status_Bar_Parts();

// The program's states and the enable matrix. A rule says what a state's
// entry does to a command: enable it, disable it or leave it as it is.
enum class Shell_Mode { Start, Plane_Open, Lattice_Open, Close };
enum class Rule : signed char { Keep = 0, Enable = 1, Disable = -1 };
struct Enable_Rule {
    int command;
    Rule start, plane_open, lattice_open, close;
};
const std::vector<Enable_Rule>& Enable_Matrix();
// Applies the matrix's column of a state (menu and tool-bar states).
void Apply_Enable_Matrix(Shell_Mode mode);

}  // namespace kestrel::spotscope
