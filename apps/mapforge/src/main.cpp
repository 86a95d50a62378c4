// SPDX-License-Identifier: GPL-3.0-or-later
// mapforge [file.inp|file.bin|file.asc|file.map]: the density-map program.
#include "shell.hpp"

int main(int argc, char** argv) { return kestrel::mapforge::Mapforge_Main(argc, argv); }
