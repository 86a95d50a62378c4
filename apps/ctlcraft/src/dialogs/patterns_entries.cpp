// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Patterns() { Dialog_Not_Built("Patterns Information"); }
void Dialog_Background_Type(int) { Dialog_Not_Built("Background Information"); }
void Dialog_Background_Points(int) { Dialog_Not_Built("Background Points"); }
void Dialog_Background_Refinement(int) { Dialog_Not_Built("Background Parameters"); }

}  // namespace kestrel::ctlcraft
