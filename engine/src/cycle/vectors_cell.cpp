// SPDX-License-Identifier: GPL-3.0-or-later
// Propagation vectors and the cell of a phase in a pattern (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Propagation_Vector_Shifts(Engine_Job&, Cycle_Call&, Profile_Call&) {}
void Rebuild_Phase_Cell(Engine_Job&, Cycle_Call&, Profile_Call&) {}
void Propagation_Vector_Listing(const Engine_Job&, const Cycle_Call&, const Profile_Call&) {}
void Cell_And_Vector_Summary(Engine_Job&, const Cycle_Call&, const Profile_Call&) {}
}  // namespace kestrel::engine
