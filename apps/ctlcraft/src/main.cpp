// SPDX-License-Identifier: GPL-3.0-or-later
// ctlcraft: the control-file editor. The first argument names a control
// file to open.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "shell/ctlcraft_main.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return kestrel::ctlcraft::Ctlcraft_Main(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ctlcraft: %s\n", e.what());
        return 1;
    }
}
