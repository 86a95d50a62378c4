// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Microstructure(int, int) { Dialog_Not_Built("Microstructure"); }
void Dialog_Shift_Parameters(int, int) { Dialog_Not_Built("HKL Shift Parameters"); }

}  // namespace kestrel::ctlcraft
