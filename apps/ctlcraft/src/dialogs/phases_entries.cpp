// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Phases() { Dialog_Not_Built("Phases Information"); }
void Dialog_General_Info() { Dialog_Not_Built("General Information"); }

}  // namespace kestrel::ctlcraft
