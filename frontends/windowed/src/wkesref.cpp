// SPDX-License-Identifier: GPL-3.0-or-later
// wkesref: the windowed refinement program.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "kestrel/engine/services/session.hpp"
#include "windowed_program.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return kestrel::windowed::WMain_Program(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wkesref: %s\n", e.what());
        return kestrel::engine::Fatal_Stop_Status;
    }
}
