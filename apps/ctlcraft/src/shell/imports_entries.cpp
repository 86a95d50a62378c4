// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

bool Select_Cif_Input() {
    Dialog_Not_Built("CIF -> PCR");
    return false;
}

bool Select_Shelx_Input() {
    Dialog_Not_Built("INS -> PCR");
    return false;
}

void Dialog_Simple_Template(std::string_view) { Dialog_Not_Built("Simple Calculation Template"); }

}  // namespace kestrel::ctlcraft
