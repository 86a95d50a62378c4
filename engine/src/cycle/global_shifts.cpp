// SPDX-License-Identifier: GPL-3.0-or-later
// Pattern global and background parameter shifts (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Pattern_Global_Shifts(Engine_Job&, Cycle_Call&, int) {}
}  // namespace kestrel::engine
