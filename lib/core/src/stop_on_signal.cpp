// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/stop_on_signal.hpp"

#include <csignal>
#include <cstring>

#include <unistd.h>

#include "kestrel/core/replacement_file.hpp"

namespace kestrel::core {

namespace {

const char* volatile sigint_message = "";
const char* volatile sigterm_message = "";
volatile int message_fd = 2;

// Only async-signal-safe calls: unlink (through the table of live
// temporaries), write and _exit.
extern "C" void kestrel_remove_temporaries_and_stop(int sig) {
    remove_live_temporaries();
    const char* text = sig == SIGINT ? sigint_message : sigterm_message;
    const ssize_t w = ::write(message_fd, text, std::strlen(text));
    (void)w;
    ::_exit(128 + sig);
}

}  // namespace

void Remove_Temporaries_On_Stop_Signal(const char* sigint_text, const char* sigterm_text, int fd) {
    sigint_message = sigint_text;
    sigterm_message = sigterm_text;
    message_fd = fd;
    Set_Stop_Signal_Handler(kestrel_remove_temporaries_and_stop);
}

void Set_Stop_Signal_Handler(void (*handler)(int), bool restart) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGXCPU);
    if (restart) sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A soft CPU limit reached (ulimit -S -t) ends the run as SIGTERM does.
    sigaction(SIGXCPU, &sa, nullptr);
}

}  // namespace kestrel::core
