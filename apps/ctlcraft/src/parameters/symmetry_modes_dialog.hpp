// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms dialog (115) of a phase refined by symmetry modes: the atoms in
// the common frame of atom dialogs (atom grid and anisotropic / form-factor
// grid), the polarisation vectors of the modes (V_MODES: mode number, atom,
// irreducible representation, vector, coefficient) and the amplitudes
// (A_MODES: name, value with its refine box, QSC output flag). OK stores the
// atoms, the vectors (the table keeps every phase's vectors when its size
// changes) and the amplitudes as the phase's further parameters, whose
// count Furth becomes; the special-reflection parameters move behind them.
// Cancel stores nothing. Depends on the shell's job, the standard atoms
// dialog's frame, the code grids and gui.
#pragma once

#include <string>

#include "parameters/standard_atoms_dialog.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Modes_Atoms_Dialog = 115;
inline constexpr int Modes_Atom_Grid = 1028, Modes_Aniso_Grid = 1064, Modes_Atom_Label = 1027, Modes_Aniso_Label = 1029;
inline constexpr int Vector_Count_Spin = 1062, Vector_Grid = 1065, Mode_Count_Spin = 1061, Mode_Grid = 1066;
inline constexpr int Refine_Modes_Button = 1060, Fix_Modes_Button = 1063;
inline constexpr const char* Mode_Value_Format = "(F11.6)";

// "Atoms Information (Symmetry Modes): Phase nn  " (46 characters).
std::string Symmetry_Modes_Title(int phase);

void Register_Symmetry_Modes_Dialog();
// Loads the dialog for a phase (1-based), titled and filled (not shown);
// the frame's state of its atom grids.
Refphaatm1_State Load_Symmetry_Modes(int phase);

}  // namespace kestrel::ctlcraft
