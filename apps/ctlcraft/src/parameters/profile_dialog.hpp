// SPDX-License-Identifier: GPL-3.0-or-later
// The profile parameters dialog (200) of one phase in one pattern: scale
// and overall B, the cell, the peak-width and shape parameters, asymmetry
// and preferred orientation, each value with its refine box and the colour
// of its code. Its control table is plain data registered on first use;
// the steps of Dialog_Profile_Parameters are here for tests and for the
// Qt image. Depends on the editor's shell, the code-grid helpers and gui.
#pragma once

#include <string>

namespace kestrel::ctlcraft {

// The dialog, its pages and its fields.
inline constexpr int Profile_Dialog = 200;
inline constexpr int Profile_Page_Fwhm = 143, Profile_Page_Asymmetry = 266, Profile_Page_Orientation = 287;
inline constexpr int Profile_Grid_Factors = 1266, Profile_Grid_Cell = 1378, Profile_Tabs = 1441;
inline constexpr int Profile_Refine_All = 1342, Profile_Fix_All = 1343;
inline constexpr int Profile_Grid_Fwhm = 1381, Profile_Grid_Shape = 1380, Profile_Second_Wavelength = 1104,
                     Profile_Grid_Lambda2 = 1222;
inline constexpr int Profile_Grid_Shape2 = 1383, Profile_Grid_Asymmetry = 1382, Profile_Grid_Thermal = 1384;
inline constexpr int Profile_Grid_Pref = 1068, Profile_Axes_Count = 1511, Profile_Integration_Steps = 1512,
                     Profile_Grid_Axes = 1069;

// The dialog's size in pixels.
inline constexpr int Profile_Dialog_Width = 1200, Profile_Dialog_Height = 780;

// Registers dialog 200 and its three pages (again: nothing changes).
void Register_Profile_Dialog();

// "Profile Parameters: Phase  a   Pattern  n" (a and n in two characters).
std::string Profile_Dialog_Title(int a, int n);

// The opening: loads dialog 200 for phase a in pattern n of the editor's
// job, fills it and shows it semi-modeless (the loop of
// Dialog_Profile_Parameters then serves it). False, with nothing loaded,
// when a or n is outside the job.
bool Open_Profile_Parameters(int a, int n);

// The loop of the dialog opened by Open_Profile_Parameters, until OK has
// stored every block or Cancel (or closing) leaves; unloads the dialog.
void Run_Profile_Parameters();

}  // namespace kestrel::ctlcraft
