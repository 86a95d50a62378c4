// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure dialog (198) of one phase in one pattern: the phase's
// general formulation (Str), its strain model with the strain coefficients
// (Str1 to Str3, the Lorentzian mixing, the axial vector, the additional or
// general strain parameters, the quartic form by Laue class) and its size
// model (the platelet vector, the selective rules, the spherical harmonics
// by Laue class, the generalised size parameters), each value with its
// refine box. Stores into the job on OK only. Depends on the editor's
// shell, the code-grid helpers, the coefficient grids and gui.
#pragma once

#include <string>

namespace kestrel::ctlcraft {

inline constexpr int Microstructure_Dialog = 198;
inline constexpr int Micro_Formulation_List = 1413, Micro_Tabs = 1208;
inline constexpr int Micro_Strain_Page = 210, Micro_Size_Page = 134;
// The strain page.
inline constexpr int Micro_Strain_List = 1310, Micro_Strain_Grid = 1385, Micro_Lorentz_Grid = 1414,
                     Micro_Strain_Tabs = 1410;
inline constexpr int Micro_Axial_Page = 169, Micro_Additional_Page = 244;
inline constexpr int Micro_Axial_Grid = 1247, Micro_Additional_Grid = 1398;
// The size page.
inline constexpr int Micro_Size_List = 1255, Micro_Size_Tabs = 1290;
inline constexpr int Micro_Platelet_Page = 205, Micro_Rules_Page = 265, Micro_General_Size_Page = 286;
inline constexpr int Micro_Platelet_Grid = 1294, Micro_Rules_Grid = 1387, Micro_General_Size_Grid = 1394;
inline constexpr int Micro_Refine_All = 1342, Micro_Fix_All = 1343;

inline constexpr int Microstructure_Dialog_Width = 1700, Microstructure_Dialog_Height = 1000;

void Register_Microstructure_Dialog();

// "Size / Strain Information: Phase  a   Pattern  n".
std::string Microstructure_Dialog_Title(int a, int n);

// Loads dialog 198 for phase a in pattern n of the editor's job, fills it
// and shows it semi-modeless; false, with nothing loaded, when a or n is
// outside the job.
bool Open_Microstructure(int a, int n);
// The loop of the dialog opened by Open_Microstructure until OK has stored
// every step or Cancel leaves; unloads it.
void Run_Microstructure();

}  // namespace kestrel::ctlcraft
