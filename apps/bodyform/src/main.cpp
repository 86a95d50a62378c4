// SPDX-License-Identifier: GPL-3.0-or-later
// bodyform [input[.gni]] [output]: molecules of a gni file as rigid-body
// blocks in output.tpcr.
#include <iostream>
#include <string>
#include <vector>

#include "bodyform.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    using namespace kestrel::bodyform;
    const std::vector<std::string> args(argv + 1, argv + argc);
    Bodyform_State state;
    const Run_End end = Bodyform_Main(args, std::cin, std::cout, state);
    std::cout << std::flush;
    return static_cast<int>(end);
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("bodyform", [&] { return main_body(argc, argv); });
}
