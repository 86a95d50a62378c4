// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialogs (resolution circles 103, zone axis 105, reciprocal
// cells 106, space group 109, resolution and wavelength 110, unit cell 111,
// plane angles 112, XYZ limits 116) and the dynamic change of cell (115).
// Depends on the records (state.hpp), the builders and the drawing of the
// program, the library's cells, groups and messages, and the GUI layer.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "kestrel/gui/core.hpp"
#include "state.hpp"

namespace kestrel::spotscope {

// Loads the dialog resources of the program (once, before any dialog).
void Load_Spotscope_Dialogs();

void Dialog_Resolution_Circles();
int Dialog_Zone_Axis();
void Dialog_Reciprocal_Cells();
void Dialog_Space_Group(bool& cancelled);
void Dialog_Resolution_Wavelength(bool& cancelled);
void Dialog_Unit_Cell(bool& cancelled);
void Dialog_ED_Plane_Angles();
void Dialog_XYZ_Limits(bool& cancelled);
void Dialog_Dynamic_Cell();
void Apply_Crystal_System_Limits();
void Apply_Dynamic_Cell(int& code);
void Show_Dynamic_Cell_Values();
void Reset_Dynamic_Cell_Dialog();

// Field changes in the modeless dialogs (106, 112, 115).
void Dialog_Field_Changed(const gui::Message& message);
// The whole window as the drawing area, units 0 to 1, cleared.
void Clear_Plot_Area();

// Readers of the modeless dialogs' grids (the dialog selected first):
// the cell ranges of dialog 106, the plane switches and angles of dialog
// 112 (then the spots of the active planes are built again).
void Read_Cell_Ranges();
void Read_ED_Plane_Grid();

// The s of every crystal reflection again from cell 1 (after a change of
// cell; the indices stay).
void Recompute_Crystal_Reflections();

// A field change of the dynamic-cell dialog (115), that dialog selected.
void Dynamic_Cell_Changed(int field);

// The dynamic-cell dialog's own values: the six parameters shown (a, b, c,
// alpha, beta, gamma), the bases the track bars are measured from, the step
// divisors, and the crystal-system text of the group in force.
struct Dynamic_Cell_State {
    std::array<float, 6> current{};
    std::array<float, 6> base{};
    std::array<float, 6> divisor{100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f};
    std::string crystal_system;  // 20 characters at most
};
Dynamic_Cell_State& The_Dynamic_Cell();

// A row of the crystal-system rules of dialog 115: which of the six
// parameters stay free (their field editable, their track bar and "Fine"
// box enabled). The forced values follow from the name.
struct Crystal_System_Rule {
    std::string_view name;
    std::array<bool, 6> free;
};
// The rule of a crystal-system text (trailing blanks ignored), or null for
// a text outside the table.
const Crystal_System_Rule* Find_Crystal_System_Rule(std::string_view system);
// The forced values of a rule put into the six parameters.
void Apply_Crystal_System_Values(const Crystal_System_Rule& rule, std::array<float, 6>& p);

// Dialog numbers and the field numbers the shell and the tests name.
namespace dlg {
inline constexpr int Circles = 103, Zone_Axis = 105, Cells = 106, Space_Group = 109, Resolution = 110,
                     Unit_Cell = 111, Plane_Angles = 112, Dynamic_Cell = 115, Limits = 116;
inline constexpr int Ok = 1, Cancel = 2, Close = 2, Exit = 1037, Calculate_Cell = 1066;
// 103
inline constexpr int Circle_D_Min = 1005, Circle_Grid = 1009;
// 105
inline constexpr int Direction = 1034;
// 106
inline constexpr int Drawn_Grid = 1035, Moving_Grid = 1036, Range_Grid = 1046;
// 109
inline constexpr int Group_Symbol = 1039;
// 110
inline constexpr int D_Min = 1040, D_Max = 1065, Wavelength = 1041;
// 111
inline constexpr int Cell_1 = 1042, Cell_2 = 1043, Cell_3 = 1045, Multiple_Cells = 1044;
// 112
inline constexpr int Plane_Grid = 1043, Check_All = 1047, Uncheck_All = 1048, Plane_Number = 1049;
// 115: the six parameters in the order a, b, c, alpha, beta, gamma
inline constexpr int Dynamic_Group = 1050;
inline constexpr std::array<int, 6> Parameter_Field{1051, 1052, 1053, 1054, 1055, 1056};
inline constexpr std::array<int, 6> Track_Bar{1057, 1058, 1059, 1060, 1061, 1062};
inline constexpr std::array<int, 6> Fine_Box{1507, 1508, 1510, 1509, 1511, 1512};
inline constexpr std::array<int, 6> Left_Label{1513, 1514, 1516, 1515, 1518, 1517};
inline constexpr std::array<int, 6> Right_Label{1524, 1523, 1522, 1521, 1520, 1519};
// 116
inline constexpr int Limits_Grid = 1063, Default_Limits = 1064;
}  // namespace dlg

// Puts the ranges, steps and start states that the resources of a dialog
// give once it is loaded (real ranges and track-bar ranges are model state).
void Set_Dialog_Ranges(int dialog);

}  // namespace kestrel::spotscope
