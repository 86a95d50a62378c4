// SPDX-License-Identifier: GPL-3.0-or-later
// The limits of refined cell parameters turned into limits of the internal
// metric: not built yet; the limits stay as read, the flag reports no change
// and nothing is written.
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {

void Cell_Limits_To_Internal(Engine_Job&, int& flag) { flag = 0; }

}  // namespace kestrel::engine
