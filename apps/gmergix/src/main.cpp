// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix: the windowed editor of mergix's control file. The optional
// argument is the control file's path.
#include <string>
#include <vector>

#include "gmergix.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kestrel::gmergix::gmergix_Main(args);
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("gmergix", [&] { return main_body(argc, argv); });
}
