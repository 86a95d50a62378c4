// SPDX-License-Identifier: GPL-3.0-or-later
// rawpull: extraction of the institute's numbered measurements (numors).
#include <string>
#include <vector>

#include <unistd.h>

#include "kestrel/core/stop_on_signal.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/gui/os.hpp"
#include "rawpull_main.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    // A stop by a signal removes the file in progress; the files written
    // before it stay, and rawpull.log holds the run up to the stop.
    kestrel::core::Remove_Temporaries_On_Stop_Signal(
        "\n => Rawpull stopped by SIGINT (Ctrl-C): the file in progress is not written; the files written before "
        "it are kept, and rawpull.log holds the run up to the stop\n",
        "\n => Rawpull stopped by a signal (SIGTERM or a CPU-time limit): the file in progress is not written; the "
        "files written before it are kept, and rawpull.log holds the run up to the stop\n",
        STDOUT_FILENO);
    // Compressed numors are expanded by the archiver through this launcher.
    kestrel::gui::Install_Command_Runner();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const int status = kestrel::rawpull::Rawpull_Main(args);
    return status;
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("rawpull", [&] { return main_body(argc, argv); });
}
