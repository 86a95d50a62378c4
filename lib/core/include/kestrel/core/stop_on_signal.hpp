// SPDX-License-Identifier: GPL-3.0-or-later
// A console program's end on a stop signal (SIGINT, SIGTERM, SIGXCPU): the replacement
// files in progress are removed (the unit layer's and Replacement_File's live
// temporaries), so that the files of an earlier run stay as they were; a
// text is written and the program ends at once with status 128 + the
// signal. Depends on replacement_file only.
#pragma once

#include <span>

namespace kestrel::core {

// The signals that stop a run, each handled by the handler installed below
// (and blocked while it runs).
std::span<const int> Stop_Signals();

// Installs handler for every stop signal, each blocked while it runs;
// restart: reads and writes the signal interrupted go on (SA_RESTART).
void Set_Stop_Signal_Handler(void (*handler)(int), bool restart = false);

// Installs the removing handler for the stop signals: SIGINT writes
// sigint_text, the others sigterm_text. The texts must live as long as the
// program (string literals); they are written to the file descriptor fd as
// they stand. Standard output is made line-buffered when it is not a
// terminal (a file, a pipe to tee), so that every whole line printed before
// the signal is in it and the text follows the last of them; call this
// before anything is printed.
void Remove_Temporaries_On_Stop_Signal(const char* sigint_text, const char* sigterm_text, int fd);

}  // namespace kestrel::core
