// SPDX-License-Identifier: GPL-3.0-or-later
// The micro-absorption dialog (132) of one pattern: the correction on or
// off (the micro-absorption part of the pattern's MORE) and its three
// coefficients P0, Cp and Tau with their refine boxes. Its control table
// is plain data registered on first use; the opening and the loop of
// Dialog_Micro_Absorption are here for tests and for the Qt image.
// Depends on the editor's shell, the code-grid helpers and gui.
#pragma once

#include <string>

namespace kestrel::ctlcraft {

inline constexpr int Micro_Absorption_Dialog = 132;
inline constexpr int Micro_Absorption_Check = 1344, Micro_Absorption_Grid = 1103, Micro_Absorption_Refine_All = 1342,
                     Micro_Absorption_Fix_All = 1343;

void Register_Micro_Absorption_Dialog();

// "Micro-absorption parameters: Pattern  n".
std::string Micro_Absorption_Dialog_Title(int n);

// MORE with the micro-absorption part set or cleared and the part of the
// background profiles (2) kept: 0 and 2 without it, 1 and 3 with it.
int More_With_Micro_Absorption(int more, bool on) noexcept;
bool Micro_Absorption_In_More(int more) noexcept;

// Loads dialog 132 for pattern n of the editor's job, fills it and shows
// it semi-modeless. False, with nothing loaded, when n is outside the job.
bool Open_Micro_Absorption(int n);

// The loop of the opened dialog until OK has stored it or Cancel (or
// closing) leaves; unloads it and selects the refinement dialog.
void Run_Micro_Absorption();

}  // namespace kestrel::ctlcraft
