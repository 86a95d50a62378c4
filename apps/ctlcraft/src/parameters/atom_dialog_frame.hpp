// SPDX-License-Identifier: GPL-3.0-or-later
// What the atom dialogs share besides the packed atom table: the rewrite of
// value cells with a status by the buttons Refine ... and Fix All. Depends on
// the code grids and gui.
#pragma once

#include <string_view>

namespace kestrel::ctlcraft {

// Every value cell of the odd columns first to last of a grid row of the
// current dialog put again with status (its box set or cleared), in the
// atom dialogs' format; cells that do not read as a number are left alone.
void Restate_Value_Cells(int grid, int row, int first, int last, std::string_view status);

}  // namespace kestrel::ctlcraft
