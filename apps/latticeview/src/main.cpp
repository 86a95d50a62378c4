// SPDX-License-Identifier: GPL-3.0-or-later
// latticeview [file.qsc|file.gni]: the 3-D structure viewer.
#include <string>
#include <vector>

#include "window.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kestrel::latticeview::Latticeview_Main(args);
}
