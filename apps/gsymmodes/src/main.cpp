// SPDX-License-Identifier: GPL-3.0-or-later
// gsymmodes: the windowed front end of symmodes. The optional argument is
// the input file <code>.smb.
#include <string>
#include <vector>

#include "gsymmodes.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kestrel::gsymmodes::Symmodes_Main(args);
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("gsymmodes", [&] { return main_body(argc, argv); });
}
