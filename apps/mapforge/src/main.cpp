// SPDX-License-Identifier: GPL-3.0-or-later
// mapforge [file.inp|file.bin|file.asc|file.map]: the density-map program.
#include "shell.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) { return kestrel::mapforge::Mapforge_Main(argc, argv); }

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("mapforge", [&] { return main_body(argc, argv); });
}
