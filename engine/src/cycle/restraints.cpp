// SPDX-License-Identifier: GPL-3.0-or-later
// Restraints in the normal equations (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Distance_Angle_Restraints(Engine_Job&, Normal_Equations&, float) {}
void Linear_Restraints(Engine_Job&, Normal_Equations&, float) {}
}  // namespace kestrel::engine
