// SPDX-License-Identifier: GPL-3.0-or-later
// The instrumental parameters dialog (131) of one pattern: the zero shift
// and the two position terms of the abscissa kind, the wavelength or the
// detector bank angle, and the five thermal terms of the epithermal and
// thermal time-of-flight model, each value with its refine box and the
// colour of its code. Its control table is plain data registered on first
// use; the opening and the loop of Dialog_Instrumental_Parameters are here
// for tests and for the Qt image. Depends on the editor's shell, the
// code-grid helpers and gui.
#pragma once

#include <string>

namespace kestrel::ctlcraft {

inline constexpr int Instrumental_Dialog = 131;
inline constexpr int Instrumental_Group = 1345, Instrumental_Grid = 1415, Thermal_Group = 1050,
                     Thermal_Grid = 1416, Instrumental_Refine_All = 1342, Instrumental_Fix_All = 1343;

// The dialog's size in pixels: the upper grid alone, or both grids (the
// epithermal and thermal model).
inline constexpr int Instrumental_Width = 820, Instrumental_Short_Height = 190, Instrumental_Tall_Height = 330;

void Register_Instrumental_Dialog();

// "Instrumental Parameters Refinement: Pattern  n".
std::string Instrumental_Dialog_Title(int n);

// Loads dialog 131 for pattern n of the editor's job, fills it and shows it
// semi-modeless. False, with nothing loaded, when n is outside the job.
bool Open_Instrumental_Parameters(int n);

// The loop of the opened dialog until OK has stored it or Cancel (or
// closing) leaves; unloads it and selects the refinement dialog.
void Run_Instrumental_Parameters();

}  // namespace kestrel::ctlcraft
