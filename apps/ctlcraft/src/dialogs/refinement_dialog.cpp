// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Refinement() { Dialog_Not_Built("Refinement"); }

}  // namespace kestrel::ctlcraft
