// SPDX-License-Identifier: GPL-3.0-or-later
// The HKL shift parameters dialog (199) of one phase in one pattern:
// whether the phase uses shift parameters (Sol), Shift1 to Shift3 with
// their refine boxes, and the formulation chosen by the page in front (ModS):
// the shift axis vector, up to ten rules on reflection conditions, or the
// second- and fourth-rank coefficients of a Laue class. Stores into the job
// on OK only. Depends on the editor's shell, the code-grid helpers, the
// coefficient grids and gui.
#pragma once

#include <string>

namespace kestrel::ctlcraft {

inline constexpr int Shift_Dialog = 199;
inline constexpr int Shift_In_Use = 1386, Shift_Global_Grid = 1259, Shift_Tabs = 1204;
inline constexpr int Shift_Axis_Page = 130, Shift_Rules_Page = 207;
inline constexpr int Shift_Axis_Grid = 1260, Shift_Rules_Grid = 1277;
inline constexpr int Shift_Refine_All = 1342, Shift_Fix_All = 1343;

inline constexpr int Shift_Dialog_Width = 1250, Shift_Dialog_Height = 560;

void Register_Shift_Dialog();

// "HKL Shifts: Phase  a   Pattern  n".
std::string Shift_Dialog_Title(int a, int n);

// Loads dialog 199 for phase a in pattern n of the editor's job, fills it
// and shows it semi-modeless; false, with nothing loaded, when a or n is
// outside the job.
bool Open_Shift_Parameters(int a, int n);
// The loop of the dialog opened by Open_Shift_Parameters until OK closes it
// or Cancel leaves; unloads it.
void Run_Shift_Parameters();

}  // namespace kestrel::ctlcraft
