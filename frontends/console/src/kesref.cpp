// SPDX-License-Identifier: GPL-3.0-or-later
// kesref, the console refinement program: its arguments handed to the main
// routine, every unit committed and closed at its end.
#include <string>
#include <vector>

#include "kestrel/console/console_main.hpp"
#include "kestrel/core/units.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = kestrel::console::Console_Main(args);
    kestrel::core::close_all_units();
    return status;
}
