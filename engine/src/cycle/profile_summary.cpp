// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-parameter summary of a phase in a pattern (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Profile_Parameter_Summary(Engine_Job&, const Cycle_Call&, Profile_Call&) {}
}  // namespace kestrel::engine
