// SPDX-License-Identifier: GPL-3.0-or-later
#include "spinsym_program.hpp"

#include <iostream>
#include <unistd.h>
#include "kestrel/core/program_main.hpp"

static int main_body() { return kestrel::spinsym::Run_Spinsym(std::cin, std::cout, isatty(STDOUT_FILENO) == 1); }

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main() {
    return kestrel::core::Program_Main("spinsym", [&] { return main_body(); });
}
