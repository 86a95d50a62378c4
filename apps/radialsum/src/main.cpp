// SPDX-License-Identifier: GPL-3.0-or-later
// radialsum [xx | xx.gni]: the pair distribution function G(r) of the crystal
// model of the job file xx.gni, written to xx_pdf.out, xx_pairs.lst, xx.xys
// and xx.prf. The exit status is 0 after a complete run, 1 after a stop on
// error, 128 + the signal after a stop by SIGINT, SIGTERM or SIGXCPU (the
// files in progress removed, those of an earlier run left as they were).
#include <string>
#include <vector>

#include <unistd.h>

#include "kestrel/core/stop_on_signal.hpp"
#include "kestrel/core/units.hpp"
#include "radialsum_main.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    kestrel::core::Remove_Temporaries_On_Stop_Signal(
        "\n => Radialsum stopped by SIGINT (Ctrl-C): no file of this run is written; the files of an earlier run "
        "are kept as they were\n",
        "\n => Radialsum stopped by a signal (SIGTERM or a CPU-time limit): no file of this run is written; the "
        "files of an earlier run are kept as they were\n",
        STDOUT_FILENO);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const int status = kestrel::radialsum::Run_Radialsum(args);
    kestrel::core::close_all_units();
    return status;
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("radialsum", [&] { return main_body(argc, argv); });
}
