// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialogs (resolution circles 103, zone axis 105, reciprocal
// cells 106, space group 109, resolution and wavelength 110, unit cell 111,
// plane angles 112, XYZ limits 116) and the dynamic change of cell (115).
#pragma once

#include "kestrel/gui/core.hpp"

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

}  // namespace kestrel::spotscope
