// SPDX-License-Identifier: GPL-3.0-or-later
// A console program's end on SIGINT or SIGTERM: the replacement files in
// progress are removed (the unit layer's and Replacement_File's live
// temporaries), so that the files of an earlier run stay as they were; a
// text is written and the program ends at once with status 128 + the
// signal. Depends on replacement_file only.
#pragma once

namespace kestrel::core {

// Installs handler for SIGINT and SIGTERM (and SIGXCPU, a soft CPU limit
// reached, which gets the SIGTERM text), each blocked while it runs;
// restart: reads and writes the signal interrupted go on (SA_RESTART).
void Set_Stop_Signal_Handler(void (*handler)(int), bool restart = false);

// Installs the removing handler for both signals. The texts (one per signal) must
// live as long as the program (string literals); they are written to the
// file descriptor fd as they stand.
void Remove_Temporaries_On_Stop_Signal(const char* sigint_text, const char* sigterm_text, int fd);

}  // namespace kestrel::core
