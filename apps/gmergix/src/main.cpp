// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix: the windowed editor of mergix's control file. The optional
// argument is the control file's path.
#include <string>
#include <vector>

#include "gmergix.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kestrel::gmergix::gmergix_Main(args);
}
