// SPDX-License-Identifier: GPL-3.0-or-later
// The stop signals during a run (SIGINT, SIGTERM, a soft CPU limit's
// SIGXCPU, ...): the replacement files in progress (the listing, the
// results) are removed, so the files of an earlier run stay as they were,
// the screen names the signal, and the program ends at once with the status
// of the signal.
#include "stop_signals.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/stop_on_signal.hpp"

namespace kestrel::stackfit {

namespace {

struct Stop_Text {
    int signal;
    const char* text;
};
constexpr Stop_Text Stop_Texts[] = {
    {SIGINT, "\n => Stackfit stopped by SIGINT: the files of the run are not written\n"},
    {SIGTERM, "\n => Stackfit stopped by SIGTERM: the files of the run are not written\n"},
    {SIGXCPU, "\n => Stackfit stopped by SIGXCPU (the CPU time limit): the files of the run are not written\n"},
    {SIGHUP, "\n => Stackfit stopped by SIGHUP: the files of the run are not written\n"},
    {SIGQUIT, "\n => Stackfit stopped by SIGQUIT: the files of the run are not written\n"},
};
constexpr const char* Other_Signal_Text = "\n => Stackfit stopped by a signal: the files of the run are not written\n";

// Only async-signal-safe calls: unlink (the table of live temporaries),
// write and _exit.
extern "C" void stackfit_stop(int sig) {
    core::remove_live_temporaries();
    const char* text = Other_Signal_Text;
    for (const Stop_Text& t : Stop_Texts)
        if (t.signal == sig) text = t.text;
    const ssize_t w = ::write(STDOUT_FILENO, text, std::strlen(text));
    (void)w;
    ::_exit(128 + sig);
}

}  // namespace

void Install_Stop_Handlers() {
    // Line-buffered when it is no terminal: every whole line printed before
    // the signal is in the file or pipe, and the text follows the last one.
    if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    core::Set_Stop_Signal_Handler(stackfit_stop);
}

}  // namespace kestrel::stackfit
