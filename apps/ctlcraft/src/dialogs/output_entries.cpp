// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Output_Options() { Dialog_Not_Built("Output"); }
void Dialog_Irf_Template() { Dialog_Not_Built("Instrumental Resolution File"); }

}  // namespace kestrel::ctlcraft
