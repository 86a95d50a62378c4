// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Constraints() { Dialog_Not_Built("Constraints"); }
void Dialog_Restraints() { Dialog_Not_Built("Box/Restraints"); }

}  // namespace kestrel::ctlcraft
