// SPDX-License-Identifier: GPL-3.0-or-later
// Wires the pointer routines of the 2-D plot modes into the main window's
// pointer dispatch, and the commands that arm them: 40105 (drag the plot),
// 40113 (end the drag) and 40110 (select an excluded region). Depends on
// shell/dispatch and the pointer routines.
#pragma once

#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

void Wire_Pointer_Routines(Main_Window_Routines& routines);

}  // namespace kestrel::tracewell
