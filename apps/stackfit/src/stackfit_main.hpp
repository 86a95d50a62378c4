// SPDX-License-Identifier: GPL-3.0-or-later
// Stackfit's run from its command-line arguments (the program name left
// out), and its end. Depends on the driver and the engine.
#pragma once

#include <string>
#include <vector>

namespace kestrel::stackfit {

// The whole run; returns the exit status (0 after a normal end, 1 after an
// abnormal one or an input error), every file of the run closed. The
// program then ends through Press_Enter_To_Finish.
int Stackfit_Run(const std::vector<std::string>& args);

// " => Press <Enter> to finish ...", one line from the keyboard (the end of
// input counts as one), then the end of the program with the given status
// (0 after a normal end, 1 after an abnormal one), every unit committed.
[[noreturn]] void Press_Enter_To_Finish(int status = 0);

}  // namespace kestrel::stackfit
