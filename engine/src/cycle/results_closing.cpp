// SPDX-License-Identifier: GPL-3.0-or-later
// The linear-restraints report and the closing lines of the cycle results (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Linear_Restraints_Report(Engine_Job&, Cycle_Call&) {}
void Cycle_Results_Closing(Engine_Job&, Cycle_Call&) {}
}  // namespace kestrel::engine
