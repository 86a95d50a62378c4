// SPDX-License-Identifier: GPL-3.0-or-later
// stackfit [model.skf]: simulates the powder pattern of a faulted layered
// crystal described by a structure input file.
#include <string>
#include <vector>

#include "stackfit_main.hpp"
#include "stop_signals.hpp"
#include "kestrel/core/program_main.hpp"

static int main_body(int argc, char** argv) {
    kestrel::stackfit::Install_Stop_Handlers();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    kestrel::stackfit::Press_Enter_To_Finish(kestrel::stackfit::Stackfit_Run(args));
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("stackfit", [&] { return main_body(argc, argv); });
}
