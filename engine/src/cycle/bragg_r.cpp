// SPDX-License-Identifier: GPL-3.0-or-later
// The Bragg R-factors of the phases (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Bragg_R_Factors(Engine_Job&, bool, int) {}
}  // namespace kestrel::engine
