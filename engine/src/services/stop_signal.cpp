// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/engine/services/stop_signal.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/stop_on_signal.hpp"

namespace kestrel::engine {
namespace {

volatile std::sig_atomic_t first_signal = 0;

void say(const char* text) noexcept {
    const ssize_t w = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)w;
}

// Only async-signal-safe calls: a flag, write, unlink (through the list of
// live temporaries) and _exit.
extern "C" void on_stop_signal(int sig) {
    if (first_signal != 0) {
        core::remove_live_temporaries();
        Drop_Job_Outputs_At_Once();
        say("\n => Stopped at once by a second signal: the files of the job are left as they were before it\n");
        ::_exit(128 + sig);
    }
    first_signal = sig;
    say("\n => Stop signal received: the job ends after the current cycle (a second signal stops at once)\n");
}

}  // namespace

void Install_Stop_Signal_Handlers() {
    // A program stopped at once drops what standard output holds: line by
    // line into a file or a pipe, that is at most the line in progress,
    // never the end of a block cut mid-line.
    if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // Reads and writes interrupted by the first signal go on.
    core::Set_Stop_Signal_Handler(on_stop_signal, true);
}

int Stop_Signal_Number() noexcept { return first_signal; }

const char* Stop_Signal_Name(int signal_number) noexcept {
    switch (signal_number) {
    case 0: return "";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGXCPU: return "SIGXCPU";
    default: return "a signal";
    }
}

void Clear_Stop_Signal() noexcept { first_signal = 0; }

}  // namespace kestrel::engine
