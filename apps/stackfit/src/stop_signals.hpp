// SPDX-License-Identifier: GPL-3.0-or-later
// The stop signals of a stackfit run (those of lib/core: SIGINT, SIGTERM,
// SIGXCPU). Depends on lib/core.
#pragma once

namespace kestrel::stackfit {

// Installs the handlers for the rest of the program: a signal removes the
// replacement files still open (no ".kestrel-" temporary is left beside the
// user's files), says on the screen which signal stopped the run and ends the
// program with status 128 + the signal.
void Install_Stop_Handlers();

}  // namespace kestrel::stackfit
