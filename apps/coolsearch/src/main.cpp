// SPDX-License-Identifier: GPL-3.0-or-later
// coolsearch [xx | xx.gni]: a crystal structure searched by simulated
// annealing against the costs of the job file xx.gni. The exit status is 0
// after "Normal End", 1 after a failure.
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/units.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const int status = kestrel::coolsearch::Run_Coolsearch(args);
    kestrel::core::close_all_units();
    return status;
}
