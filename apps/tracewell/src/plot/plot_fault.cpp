// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot_fault.hpp"

#include <cstdio>
#include <string>

#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/program_end.hpp"

namespace kestrel::tracewell {

// Copies the text into a terminated string, writes and flushes it to standard error before the
// error box, then ends the program with the fatal status.
void Program_Fault(std::string_view text) {
    const std::string line(text);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    formats::Error_Message(line);
    formats::End_Program(formats::Fatal_Exit_Status);
}

}  // namespace kestrel::tracewell
