// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/stop_on_signal.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "kestrel/core/replacement_file.hpp"

namespace kestrel::core {

namespace {

// The stop signals; a signal added here is installed and blocked with the
// others by every handler.
// SIGXCPU: a soft CPU limit reached (ulimit -S -t) ends the run as SIGTERM does.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGXCPU};

const char* volatile sigint_message = "";
const char* volatile sigterm_message = "";
volatile int message_fd = 2;

// Only async-signal-safe calls: unlink (through the table of live
// temporaries), write and _exit. Standard output is not flushed (fflush is
// not safe here): being line-buffered, it holds at most the line in
// progress, which is dropped whole.
extern "C" void kestrel_remove_temporaries_and_stop(int sig) {
    remove_live_temporaries();
    const char* text = sig == SIGINT ? sigint_message : sigterm_message;
    const ssize_t w = ::write(message_fd, text, std::strlen(text));
    (void)w;
    ::_exit(128 + sig);
}

}  // namespace

std::span<const int> Stop_Signals() { return stop_signals; }

void Remove_Temporaries_On_Stop_Signal(const char* sigint_text, const char* sigterm_text, int fd) {
    if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    sigint_message = sigint_text;
    sigterm_message = sigterm_text;
    message_fd = fd;
    Set_Stop_Signal_Handler(kestrel_remove_temporaries_and_stop);
}

void Set_Stop_Signal_Handler(void (*handler)(int), bool restart) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : stop_signals) sigaddset(&sa.sa_mask, sig);
    if (restart) sa.sa_flags = SA_RESTART;
    for (int sig : stop_signals) sigaction(sig, &sa, nullptr);
}

}  // namespace kestrel::core
