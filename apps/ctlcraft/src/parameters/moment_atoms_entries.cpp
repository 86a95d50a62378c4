// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Refphaatm5(int&) { Dialog_Not_Built("Magnetic Atoms with Anisotropic Terms"); }
void Dialog_Refphaatm6(int&) { Dialog_Not_Built("Magnetic Atoms with Moment Phases"); }

}  // namespace kestrel::ctlcraft
