// SPDX-License-Identifier: GPL-3.0-or-later
// symcon: the console crystallographic calculator.
#include <unistd.h>

#include <iostream>

#include "symcon_menus.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body() {
    using namespace kestrel::symcon;
    Symcon_Screen screen(std::cin, std::cout, ::isatty(STDOUT_FILENO) == 1);
    Symcon_State state;
    return Symcon_Main(screen, state);
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main() {
    return kestrel::core::Program_Main("symcon", [&] { return main_body(); });
}
