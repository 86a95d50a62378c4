// SPDX-License-Identifier: GPL-3.0-or-later
// symcon: the console crystallographic calculator.
#include <unistd.h>

#include <iostream>

#include "symcon_menus.hpp"

int main() {
    using namespace kestrel::symcon;
    Symcon_Screen screen(std::cin, std::cout, ::isatty(STDOUT_FILENO) == 1);
    Symcon_State state;
    return Symcon_Main(screen, state);
}
