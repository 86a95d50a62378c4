// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file editor's main program: start-up, the main window and its
// message loop, and the end. Depends on the editor's shell and gui.
#pragma once

#include <span>
#include <string>

namespace kestrel::ctlcraft {

// Runs the editor with the program's arguments; returns the exit status.
int Ctlcraft_Main(std::span<const std::string> args);

}  // namespace kestrel::ctlcraft
