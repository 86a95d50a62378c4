// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms dialog (178) of a magnetic phase (Jbt 1 or -1): per atom its
// label, type, magnetic-matrix and propagation-vector numbers, position,
// B and occupancy, the real and imaginary moment (Cartesian for Jbt 1,
// modulus and angles for Jbt -1) with the magnetic phase, and the betas;
// or, when the phase's symmetry is given by basis functions (Isy -2), the
// coefficients C1 to C9 with the magnetic phase. OK stores into the job's
// atom table, Cancel stores nothing. Depends on the atom dialogs' frame.
#pragma once

#include "parameters/atom_dialog_frame.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Magnetic_Atoms_Dialog = 178;
inline constexpr int Magnetic_Atom_Grid = 1357, Moment_Grid = 1358, Other_Parameters_Grid = 1272;
inline constexpr int Moment_Caption = 1406, Other_Parameters_Caption = 1397;

// Registers the dialog's control table (idempotent).
void Register_Refphaatm2_Dialog();

// Loads the dialog for a phase of the editor's job, captions and headings
// set by Jbt and Isy, filled (not shown).
Atom_Row_Dialog Load_Refphaatm2(int phase);

}  // namespace kestrel::ctlcraft
