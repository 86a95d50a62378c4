// SPDX-License-Identifier: GPL-3.0-or-later
// opcalc: the one-window symmetry calculator. It takes no arguments.
#include "window.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body() { return kestrel::opcalc::Opcalc_Main(); }

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main() {
    return kestrel::core::Program_Main("opcalc", [&] { return main_body(); });
}
