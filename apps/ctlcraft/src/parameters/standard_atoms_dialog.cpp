// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Refphaatm1(int&) { Dialog_Not_Built("Atoms"); }

}  // namespace kestrel::ctlcraft
