// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholders of the phase-section blocks not built yet: the atom lines of
// crystal-and-magnetic, rigid-body and modulated phases. Each writes
// nothing.
#include "kestrel/engine/setup/phase_listing.hpp"

namespace kestrel::engine {

void Write_Crystal_Magnetic_Atoms(Engine_Job&, int) {}
void Write_Rigid_Body_Atoms(Engine_Job&, int) {}
void Write_Modulated_Atoms(Engine_Job&, int) {}

}  // namespace kestrel::engine
