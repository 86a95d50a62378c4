// SPDX-License-Identifier: GPL-3.0-or-later
// The stop signals of a refinement program (SIGINT, SIGTERM): the first asks
// the job to end after its current cycle, as a finish request does, with its
// final outputs written and marked as interrupted; a second ends the program
// at once, every replacement in progress removed so that the files of the
// previous run stay as they were. Depends on lib/core.
#pragma once

namespace kestrel::engine {

// Installs the handlers of SIGINT and SIGTERM for the rest of the program.
void Install_Stop_Signal_Handlers();

// The first stop signal received (SIGINT or SIGTERM), 0 while none came.
int Stop_Signal_Number() noexcept;

// Its name as the messages give it ("SIGINT", "SIGTERM"; empty for 0).
const char* Stop_Signal_Name(int signal_number) noexcept;

// Forgets a signal received (tests that raise one in-process).
void Clear_Stop_Signal() noexcept;

}  // namespace kestrel::engine
