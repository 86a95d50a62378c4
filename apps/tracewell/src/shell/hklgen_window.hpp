// SPDX-License-Identifier: GPL-3.0-or-later
// The HKL Gen window (modeless dialog 156): the trial cell in six value
// fields with a slider and a Fine box each; "Start HKL Gen" lays the
// reflection marks of the cell over the profiles and lets the sliders of
// the crystal system stretch it, regenerating and redrawing the marks at
// every move; "Stop HKL Gen" freezes them; "Change" chooses another group;
// "Close" leaves calculation mode. The Tools menu command "HKL Gen" (40154)
// opens it after the set-up dialog. Depends on shell/hkl_marks, shell
// (dispatch), plot (modes, redraw, calculation marks) and the gui layer.
#pragma once

#include <array>
#include <functional>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

class Command_Handlers;

inline constexpr std::array<int, 6> HKLGen_Slider_Fields{1426, 1428, 1430, 1431, 1434, 1436};
inline constexpr std::array<int, 6> HKLGen_Minus_Labels{1513, 1514, 1516, 1515, 1518, 1517};
inline constexpr std::array<int, 6> HKLGen_Plus_Labels{1524, 1523, 1522, 1521, 1520, 1519};
inline constexpr std::array<int, 6> HKLGen_Fine_Boxes{1507, 1508, 1510, 1509, 1511, 1512};
inline constexpr int HKLGen_Symbol_Label = 1439;
inline constexpr int HKLGen_System_Label = 1440;
inline constexpr int HKLGen_Change_Button = 1441;
inline constexpr int HKLGen_Start_Button = 1437;
inline constexpr int HKLGen_Stop_Button = 1438;
inline constexpr int HKLGen_Slider_Min = -40, HKLGen_Slider_Max = 40;

gui::Dialog_Resource HKLGen_Window_Resource();

// Which parameters' sliders the crystal system enables at Start (a, b, c,
// alpha, beta, gamma); none for a word that names no system.
std::array<bool, 6> HKLGen_Enabled_Sliders(const std::string& crystal_system);

void Reset_HKLGen_Controls();
void Put_HKLGen_Cell();
void Reset_HKLGen_Scales();

// The window's handler on the shell's current message (window 156).
void Ihand_HKLGen_Dialog();

// The command "HKL Gen" (40154): the set-up dialog, then the window opened
// when it is not open already.
void HKLGen_Command();

// The repaint the window asks for after a change of the marks (the plot's
// Plot_Profiles unless replaced).
std::function<void()>& HKLGen_Repaint();

// Wires the Tools menu's "HKL Gen" and the Spectral Lines submenu.
void Wire_Trial_Cell_Commands(Command_Handlers& commands);

}  // namespace kestrel::tracewell
