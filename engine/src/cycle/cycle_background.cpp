// SPDX-License-Identifier: GPL-3.0-or-later
// The background of the points in each cycle (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Cycle_Background(Engine_Job&, int) {}
}  // namespace kestrel::engine
