// SPDX-License-Identifier: GPL-3.0-or-later
// symsift: the space groups compatible with a reflection list. The optional
// argument is a keyword input file (".gni" appended without an extension).
#include <string>
#include <vector>

#include "symsift_program.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kestrel::symsift::Symsift_Main(args);
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("symsift", [&] { return main_body(argc, argv); });
}
