// SPDX-License-Identifier: GPL-3.0-or-later
// Opcalc's window: dialog 102 as the client area of the root window, its
// message loop and the display of the current group. The computing is in
// opcalc.hpp; this layer reads the fields, shows the results and the boxes.
#pragma once

namespace kestrel::opcalc {

inline constexpr int Main_Dialog = 102;

// Controls of dialog 102.
inline constexpr int Field_Symbol = 1008;
inline constexpr int Button_Go = 1009;
inline constexpr int Field_Setting = 1043;
inline constexpr int Field_Generators = 1037;
inline constexpr int Button_Generators = 1004;
inline constexpr int Field_Number = 1023;
inline constexpr int Field_HM = 1026;
inline constexpr int Field_Hall = 1027;
inline constexpr int Field_General = 1044;
inline constexpr int Field_System = 1005;
inline constexpr int Field_Laue = 1029;
inline constexpr int Field_Point_Group = 1030;
inline constexpr int Field_Lattice = 1031;
inline constexpr int Field_Reduced = 1024;
inline constexpr int Field_Multiplicity = 1025;
inline constexpr int Field_Centrosymmetry = 1028;
inline constexpr int Field_Cell_Axes = 1045;
inline constexpr int Field_Cell_Angles = 1048;
inline constexpr int Radio_Full = 1032;
inline constexpr int Radio_Reduced = 1046;
inline constexpr int Radio_No_Centring = 1047;
inline constexpr int Grid_Operators = 1034;
inline constexpr int Button_Symbols = 1006;
inline constexpr int Button_Metrics = 1051;
inline constexpr int Button_Wyckoff = 1002;
inline constexpr int Button_Extinctions = 1039;
inline constexpr int Button_Orbit = 1040;
inline constexpr int Field_Position = 1042;
inline constexpr int Field_Output = 1036;

void Register_Resources();
void Show_Space_Group_Info();
int Opcalc_Main();

}  // namespace kestrel::opcalc
