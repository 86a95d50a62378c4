// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms dialog of a phase refined by symmetry modes: not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Atoms_Symmetry_Modes(int&) { Dialog_Not_Built("Symmetry-Mode Atoms"); }

}  // namespace kestrel::ctlcraft
