// SPDX-License-Identifier: GPL-3.0-or-later
// The program rawpull: the log, the banner, the command groups one by one,
// the numor collection and its stage, and the finishing prompt on every way
// out.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "rawpull_options.hpp"

namespace kestrel::rawpull {

// args: the arguments after the program's name. Returns the exit status:
// 0 for a normal end (help, listing, every group done), 1 otherwise.
// console and keyboard default to the screen and standard input.
// " => Total CPU-time: " with the seconds (F8.2) and " seconds".
std::string Total_Cpu_Line(double seconds);

int Rawpull_Main(const std::vector<std::string>& args, const Rawpull_Console& console = {},
                 std::istream* keyboard = nullptr);

}  // namespace kestrel::rawpull
