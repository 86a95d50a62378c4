// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Refphaatm3(int&) { Dialog_Not_Built("Free Atoms and Rigid Blocks"); }
void Dialog_Atoms_Symmetry_Modes(int&) { Dialog_Not_Built("Symmetry-Mode Atoms"); }

}  // namespace kestrel::ctlcraft
