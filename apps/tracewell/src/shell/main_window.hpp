// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's main routine: start-up (command line, configuration,
// settings file, the main window with its menu, tool bar and status bar, the
// command-line file), the wiring of the commands that exist to the command
// table, the message loop and the exit path. Depends on every module of the
// program, the GUI layer and lib/formats.
#pragma once

#include <string>
#include <vector>

namespace kestrel::tracewell {

// Runs the plotter on its command-line arguments (without the program
// name): a pattern or profile file, optionally followed by a width and a
// height. Never returns: the exit path ends the process.
[[noreturn]] void Tracewell_Main(const std::vector<std::string>& args);

// The exit path (command 40005 and a close request of the main window):
// writes the directory file, closes the window and ends with status 0.
[[noreturn]] void Exit_Path();

}  // namespace kestrel::tracewell
