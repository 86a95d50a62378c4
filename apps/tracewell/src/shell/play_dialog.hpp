// SPDX-License-Identifier: GPL-3.0-or-later
// The Options menu's "Playing" (command 40158): the loaded profiles shown in
// the main window one after another like the frames of a film, under the
// semi-modeless dialog 147 "Playing control" (play, pause, stop, step, the
// speed track bar, auto repeat, reverse, keep) driven by timer 1. For its
// duration every profile is drawn in the first line style; on exit the
// shown flags and the twelve line styles are as before. Depends on
// files/store, plot (Plot_Profiles, preferences, the fault stop),
// shell/dispatch and the gui layer.
#pragma once

#include <string>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

class Command_Handlers;

inline constexpr int Play_Dialog_Id = 147;
inline constexpr int Play_Speed = 1347;        // track bar
inline constexpr int Play_Start = 1348;        // play
inline constexpr int Play_Pause = 1349;
inline constexpr int Play_Stop = 1350;         // back to the first profile
inline constexpr int Play_Close = 1351;
inline constexpr int Play_Step = 1354;
inline constexpr int Play_Auto_Repeat = 1353;  // check boxes
inline constexpr int Play_Reverse = 1355;
inline constexpr int Play_Keep = 1734;
inline constexpr int Play_File = 1315;         // texts of the shown profile
inline constexpr int Play_Title = 1352;
inline constexpr int Play_Temperature = 1735;
inline constexpr int Play_Progress = 1221;     // progress bar: the shown profile

// The dialog's timer, and the speed positions with the one it opens at.
inline constexpr int Play_Timer = 1;
inline constexpr int Play_Speed_Min = 2, Play_Speed_Max = 100, Play_Speed_Start = 10;

gui::Dialog_Resource Play_Profiles_Resource();

// Milliseconds between two frames at a speed position: 10000 div position
// (5000 at 2, 3333 at 3, 1000 at 10, 100 at 100); a position outside
// 2..100 is taken at the nearer end.
int Play_Interval(int position) noexcept;

// The temperature field's text for a temperature in kelvin: F8.2, " K   "
// at the first display of a run (" K    " at every later one), the
// temperature minus 273.16 in F8.2 and " C".
std::string Play_Temperature_Text(float kelvin, bool first_display);

// Runs the dialog to its end. With no profile loaded (the menu offers the
// command only with several) a program fault.
void Play_Profiles_Dialog();

// Wires "Playing" (40158): the dialog, then the plot redrawn as it was.
void Wire_Play_Commands(Command_Handlers& commands);

}  // namespace kestrel::tracewell
