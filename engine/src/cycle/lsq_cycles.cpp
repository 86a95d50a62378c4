// SPDX-License-Identifier: GPL-3.0-or-later
// The least-squares cycle loop (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void LSQ_Cycles(Engine_Job&, int&, int) {}
}  // namespace kestrel::engine
