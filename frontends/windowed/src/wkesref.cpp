// SPDX-License-Identifier: GPL-3.0-or-later
// wkesref: the windowed refinement program.
#include <string>
#include <vector>

#include "windowed_program.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kestrel::windowed::WMain_Program(args);
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("wkesref", [&] { return main_body(argc, argv); });
}
