// SPDX-License-Identifier: GPL-3.0-or-later
// mergix [code]: reduces the single-crystal reflection file named in code.red
// (or by the questions) to merged intensities: code.out, code.int, code.rej.
// The exit status is 0 after a complete run, 1 after a stop, 128 + the
// signal after a stop by SIGINT, SIGTERM or SIGXCPU (the files in progress
// removed, those of an earlier run left as they were).
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kestrel/core/stop_on_signal.hpp"
#include "mergix_main.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    kestrel::core::Remove_Temporaries_On_Stop_Signal(
        "\n => Mergix stopped by SIGINT (Ctrl-C): the files of this run are not written; the files of an earlier "
        "run are kept as they were\n",
        "\n => Mergix stopped by a signal (SIGTERM or a CPU-time limit): the files of this run are not written; the "
        "files of an earlier run are kept as they were\n",
        STDOUT_FILENO);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return kestrel::mergix::Mergix_Main(args, std::cout, std::cin);
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("mergix", [&] { return main_body(argc, argv); });
}
