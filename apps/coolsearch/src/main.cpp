// SPDX-License-Identifier: GPL-3.0-or-later
// coolsearch [xx | xx.gni]: a crystal structure searched by simulated
// annealing against the costs of the job file xx.gni. The exit status is 0
// after "Normal End", 1 after a failure, 128 + the signal number after an
// interrupt (SIGINT, SIGTERM), which removes the files still being written
// (the listing among them), so that the earlier ones stay as they were.
#include <string>
#include <vector>

#include <unistd.h>

#include "coolsearch.hpp"
#include "kestrel/core/stop_on_signal.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    static const char stopped[] =
        "\n => Stopped by a signal: the listing of this run is not written, and no file is left half written\n";
    kestrel::core::Remove_Temporaries_On_Stop_Signal(stopped, stopped, STDERR_FILENO);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const int status = kestrel::coolsearch::Run_Coolsearch(args);
    kestrel::core::close_all_units();
    return status;
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("coolsearch", [&] { return main_body(argc, argv); });
}
