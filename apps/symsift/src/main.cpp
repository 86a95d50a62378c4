// SPDX-License-Identifier: GPL-3.0-or-later
// symsift: the space groups compatible with a reflection list. The optional
// argument is a keyword input file (".gni" appended without an extension).
#include <string>
#include <vector>

#include "symsift_program.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kestrel::symsift::Symsift_Main(args);
}
