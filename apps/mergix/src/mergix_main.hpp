// SPDX-License-Identifier: GPL-3.0-or-later
// mergix's main program: the code from the command line or the questions,
// the control file, the reflections, the merge stage and the three result
// files (code.out, code.int, code.rej). Depends on every stage.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "mergix_run.hpp"

namespace kestrel::mergix {

inline constexpr int Mergix_Success = 0;
inline constexpr int Mergix_Failure = 1;

// Questions 1 to 5 of an interactive run.
void Ask_Run_Questions(Mergix_Run& run);

// The whole run; args are the arguments after the program name. Result files
// are written (replacing old ones) only when the run completes. Returns the
// exit status: 0, or 1 after a stop.
int Mergix_Main(std::span<const std::string> args, std::ostream& console, std::istream& keyboard);

}  // namespace kestrel::mergix
