// SPDX-License-Identifier: GPL-3.0-or-later
// kesref, the console refinement program: its arguments handed to the main
// routine, every unit committed and closed at its end. A stop signal
// (Ctrl-C) ends the job after its current cycle, and the program then exits
// with 128 plus the signal's number; a second signal ends it at once.
#include <string>
#include <vector>

#include "kestrel/console/console_main.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/stop_signal.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    kestrel::engine::Install_Stop_Signal_Handlers();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int status = kestrel::console::Console_Main(args);
    kestrel::core::close_all_units();
    if (const int sig = kestrel::engine::Stop_Signal_Number(); sig != 0) status = 128 + sig;
    return status;
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("kesref", [&] { return main_body(argc, argv); });
}
