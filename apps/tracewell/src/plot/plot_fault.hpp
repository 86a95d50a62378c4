// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's internal-consistency stop: the fault text in an error box
// and on standard error, then the end of the program with a failure status.
// Depends on lib/formats (windowed messages).
#pragma once

#include <string_view>

namespace kestrel::tracewell {

// Shows text ("Fault /module/routine/NN ...") with Error_Message, writes it
// to standard error and ends the program with status 1.
[[noreturn]] void Program_Fault(std::string_view text);

}  // namespace kestrel::tracewell
