// SPDX-License-Identifier: GPL-3.0-or-later
// Placement of the atoms of Z-matrix (type 4) rigid-body groups. Until the
// engine's molecule record exists the atoms of these groups keep the
// coordinates of the atom table.
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/rigid/rigid_groups.hpp"

namespace kestrel::engine {

void Rigid_Body_Groups(Engine_Job& job, int phase) {
    (void)job;
    (void)phase;
}

}  // namespace kestrel::engine
