// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM during a run: the replacement files in progress (the
// listing, the results) are removed, so the files of an earlier run stay as
// they were, and the program ends at once with the status of the signal.
#include "stop_signals.hpp"

#include <unistd.h>

#include "kestrel/core/stop_on_signal.hpp"

namespace kestrel::stackfit {

void Install_Stop_Handlers() {
    core::Remove_Temporaries_On_Stop_Signal(
        "\n => Stackfit stopped by SIGINT: the files of the run are not written\n",
        "\n => Stackfit stopped by SIGTERM: the files of the run are not written\n", STDOUT_FILENO);
}

}  // namespace kestrel::stackfit
