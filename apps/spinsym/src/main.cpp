// SPDX-License-Identifier: GPL-3.0-or-later
#include "spinsym_program.hpp"

#include <iostream>
#include <unistd.h>

int main() { return kestrel::spinsym::Run_Spinsym(std::cin, std::cout, isatty(STDOUT_FILENO) == 1); }
