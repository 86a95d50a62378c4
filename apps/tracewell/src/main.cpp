// SPDX-License-Identifier: GPL-3.0-or-later
// tracewell: the suite's pattern plotter. The first argument names a
// pattern or profile file; a width and a height may follow.
#include <string>
#include <vector>

#include "shell/main_window.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    kestrel::tracewell::Tracewell_Main(args);
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("tracewell", [&] { return main_body(argc, argv); });
}
