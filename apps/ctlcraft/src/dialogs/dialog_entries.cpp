// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/dialog_entries.hpp"

#include <string>

#include "kestrel/gui/sys.hpp"

namespace kestrel::ctlcraft {

// Shows an information box saying that the named dialog does not exist yet, and returns nothing,
// so a caller cannot tell it from a dialog that ran.
void Dialog_Not_Built(std::string_view name) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                     "Sorry! The dialog \"" + std::string(name) + "\" does not exist yet in this version of Ctlcraft.",
                     "Ctlcraft");
}

}  // namespace kestrel::ctlcraft
