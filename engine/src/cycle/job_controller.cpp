// SPDX-License-Identifier: GPL-3.0-or-later
// The job controller (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Run_Pcr_Job(Engine_Job&, int, std::optional<int>) {}
}  // namespace kestrel::engine
