// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated-intensities dialog (194) of a phase refined against the
// integrated intensities of one pattern: the phase's cell in that pattern,
// its six scale factors and seven extinction parameters, the last two
// groups with their refine boxes. Its control table is plain data
// registered on first use; the opening and the loop of
// Dialog_Integrated_Intensities are here for tests and for the Qt image.
// Depends on the editor's shell, the code-grid helpers and gui.
#pragma once

#include <string>

namespace kestrel::ctlcraft {

inline constexpr int Intensities_Dialog = 194;
inline constexpr int Intensities_Cell_Grid = 1267, Intensities_Scale_Grid = 1359, Intensities_Extinction_Grid = 1369,
                     Intensities_Refine_All = 1342, Intensities_Fix_All = 1343;

void Register_Integrated_Intensities_Dialog();

// "Integrate Intensities: Phase  a    Pattern  n".
std::string Integrated_Intensities_Dialog_Title(int a, int n);

// Loads dialog 194 for phase a in pattern n of the editor's job, fills it
// and shows it semi-modeless. False, with nothing loaded, when a or n is
// outside the job.
bool Open_Integrated_Intensities(int a, int n);

// The loop of the opened dialog until OK has stored it or Cancel (or
// closing) leaves; unloads it and selects the refinement dialog.
void Run_Integrated_Intensities();

}  // namespace kestrel::ctlcraft
