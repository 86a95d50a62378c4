// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms dialog (183) of a helical magnetic phase (Jbt 5 or -5): per
// atom its label, type, position, B and occupancy, and the helix: moment,
// the angle Beta (Phic), the magnetic phase and the cone axis's Phi and
// Theta. OK stores into the job's atom table, Cancel stores nothing.
// Depends on the atom dialogs' frame.
#pragma once

#include "parameters/atom_dialog_frame.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Helical_Atoms_Dialog = 183;
inline constexpr int Helical_Atom_Grid = 1360, Helix_Grid = 1440;

// Registers the dialog's control table (idempotent).
void Register_Refphaatm4_Dialog();

// Loads the dialog for a phase of the editor's job, filled (not shown).
Atom_Row_Dialog Load_Refphaatm4(int phase);

}  // namespace kestrel::ctlcraft
