// SPDX-License-Identifier: GPL-3.0-or-later
// Profile parameter shifts of a phase in a pattern (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Profile_Shifts(Engine_Job&, Cycle_Call&, int, int) {}
}  // namespace kestrel::engine
