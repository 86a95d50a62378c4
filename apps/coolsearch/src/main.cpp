// SPDX-License-Identifier: GPL-3.0-or-later
// coolsearch [xx | xx.gni]: a crystal structure searched by simulated
// annealing against the costs of the job file xx.gni. The exit status is 0
// after "Normal End", 1 after a failure, 128 + the signal number after an
// interrupt (SIGINT, SIGTERM), which removes the files still being written
// (the listing among them), so that the earlier ones stay as they were.
#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

#include "coolsearch.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"

namespace {

// Only async-signal-safe calls: unlink (through the list of live
// temporaries), write and _exit.
extern "C" void on_stop_signal(int sig) {
    kestrel::core::remove_live_temporaries();
    static const char text[] = "\n => Stopped by a signal: the listing of this run is not written, and no file is left half written\n";
    const ssize_t w = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)w;
    ::_exit(128 + sig);
}

void install_stop_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    install_stop_handlers();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const int status = kestrel::coolsearch::Run_Coolsearch(args);
    kestrel::core::close_all_units();
    return status;
}
