// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM during a run: the replacement files in progress (the
// listing, the results) are removed, so the files of an earlier run stay as
// they were, and the program ends at once with the status of the signal.
#include "stop_signals.hpp"

#include <csignal>
#include <cstring>

#include <unistd.h>

#include "kestrel/core/replacement_file.hpp"

namespace kestrel::stackfit {
namespace {

// Only async-signal-safe calls: unlink (through the table of live
// temporaries), write and _exit.
extern "C" void on_stop_signal(int sig) {
    core::remove_live_temporaries();
    const char* text = sig == SIGINT ? "\n => Stackfit stopped by SIGINT: the files of the run are not written\n"
                                     : "\n => Stackfit stopped by SIGTERM: the files of the run are not written\n";
    const ssize_t w = ::write(STDOUT_FILENO, text, std::strlen(text));
    (void)w;
    ::_exit(128 + sig);
}

}  // namespace

void Install_Stop_Handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace kestrel::stackfit
