// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Profile_Parameters(int, int) { Dialog_Not_Built("Profile"); }

}  // namespace kestrel::ctlcraft
