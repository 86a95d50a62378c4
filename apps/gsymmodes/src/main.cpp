// SPDX-License-Identifier: GPL-3.0-or-later
// gsymmodes: the windowed front end of symmodes. The optional argument is
// the input file <code>.smb.
#include <string>
#include <vector>

#include "gsymmodes.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kestrel::gsymmodes::Symmodes_Main(args);
}
