// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Refphaatm2(int&) { Dialog_Not_Built("Magnetic Atoms"); }
void Dialog_Refphaatm4(int&) { Dialog_Not_Built("Helical Magnetic Atoms"); }

}  // namespace kestrel::ctlcraft
