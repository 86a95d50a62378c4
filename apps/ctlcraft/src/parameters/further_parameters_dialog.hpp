// SPDX-License-Identifier: GPL-3.0-or-later
// The further parameters dialog (172) of one phase in one pattern: a list
// the user sizes of named refinable parameters (the phase's Furth), each
// with a short name shared by every pattern, and a value and a refine box
// of the pattern. Its control table is plain data registered on first use;
// the opening and the loop of Dialog_Further_Parameters are here for tests
// and for the Qt image. Depends on the editor's shell, the code-grid
// helpers, the engine's limits and gui.
#pragma once

#include <string>

#include "kestrel/engine/job/state.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Further_Dialog = 172;
inline constexpr int Further_Count = 1274, Further_Grid = 1350, Further_Refine_All = 1342, Further_Fix_All = 1343;
// The spin field's range: the names a phase holds.
inline constexpr int Further_Max_Rows = 100;
// The most characters of a name the user types.
inline constexpr std::size_t Further_Name_Typed = 4;

void Register_Further_Parameters_Dialog();

// "Futher Parameters: Phase  a   Pattern  n".
std::string Further_Parameters_Dialog_Title(int a, int n);
// "Parameter #" and the row number right-aligned in three characters.
std::string Further_Row_Label(int i);

// The most further parameters phase a (1-based) of the job can hold: the
// 100 names of a phase, and for a phase whose further parameters the
// control file carries (Jbt 4 and -4) the room its special reflections
// leave in the parameter slots of every pattern.
int Further_Parameter_Capacity(const engine::Engine_State& s, int a);

// Loads dialog 172 for phase a in pattern n of the editor's job, fills it
// and shows it semi-modeless. False, with nothing loaded, when a or n is
// outside the job.
bool Open_Further_Parameters(int a, int n);

// The loop of the opened dialog until OK has stored it or Cancel (or
// closing) leaves; unloads it and selects the refinement dialog.
void Run_Further_Parameters();

}  // namespace kestrel::ctlcraft
