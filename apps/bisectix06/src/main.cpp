// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: powder indexing by successive dichotomy (console).
#include "bisectix.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    kestrel::bisectix::Bisectix_Main(argc, argv);
    return 0;
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("bisectix06", [&] { return main_body(argc, argv); });
}
