// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's dialogs as the main window and the other dialogs open them.
// Each routine loads its dialog, runs its own loop until OK or Cancel and unloads it. Depends on
// gui.
#pragma once

#include <string_view>

namespace kestrel::ctlcraft {

// The refinement dialog (104), from the main window's button 1030.
void Dialog_Refinement();

// The standard atoms dialog of phase (1-based).
void Dialog_Refphaatm1(int& phase);

// The profile parameters dialog (200) of phase a in pattern n (1-based).
void Dialog_Profile_Parameters(int a, int n);

// The patterns dialog (107), from the main window's button 1004, and the
// background dialogs of pattern p (1-based): its kind (118), its points
// (127) and its refinable parameters (128).
void Dialog_Patterns();
void Dialog_Background_Type(int p);
void Dialog_Background_Points(int p);
void Dialog_Background_Refinement(int p);

// The phases dialog (101), from the main window's button 1005, and the
// general information dialog (103), from its button 1002.
void Dialog_Phases();
void Dialog_General_Info();

// The parameter dialogs of a pattern n and of a phase a in pattern n
// (1-based) that the refinement dialog's pages open.
void Dialog_Instrumental_Parameters(int n);
void Dialog_Micro_Absorption(int n);
void Dialog_Further_Parameters(int a, int n);
void Dialog_Integrated_Intensities(int a, int n);
void Dialog_Propagation_Vectors(int a);
void Dialog_Microstructure(int a, int n);
void Dialog_Shift_Parameters(int a, int n);

// The atoms dialogs of the other job kinds, of phase (1-based): magnetic
// atoms with moments or basis functions (178), free atoms and rigid blocks
// (167), helical moments (183), moments with anisotropic terms (Jbt 10),
// real and imaginary moments (Jbt 15), symmetry-mode amplitudes.
void Dialog_Refphaatm2(int& phase);
void Dialog_Refphaatm3(int& phase);
void Dialog_Refphaatm4(int& phase);
void Dialog_Refphaatm5(int& phase);
void Dialog_Refphaatm6(int& phase);
void Dialog_Atoms_Symmetry_Modes(int& phase);

// The main window's constraints (1457), box limits and restraints (1006)
// and output options (1008).
void Dialog_Constraints();
void Dialog_Restraints();
void Dialog_Output_Options();

// New jobs from structure files and templates: the CIF and SHELX imports
// (false when nothing was imported), the simple-calculation template (kind
// "cif", "shelx" or empty), the instrumental resolution file template.
bool Select_Cif_Input();
bool Select_Shelx_Input();
void Dialog_Simple_Template(std::string_view kind);
void Dialog_Irf_Template();

}  // namespace kestrel::ctlcraft
