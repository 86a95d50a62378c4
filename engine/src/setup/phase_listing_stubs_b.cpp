// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholders of the phase-section blocks not built yet: the atom lines of
// crystal-and-magnetic, rigid-body and modulated phases, the scattering
// coefficients of a phase in a pattern, the local axes of its atoms and its
// starting magnetic form factors. Each writes nothing.
#include "kestrel/engine/setup/phase_listing.hpp"

namespace kestrel::engine {

void Write_Crystal_Magnetic_Atoms(Engine_Job&, int) {}
void Write_Rigid_Body_Atoms(Engine_Job&, int) {}
void Write_Modulated_Atoms(Engine_Job&, int) {}
void Set_Phase_Scattering_Coefficients(Engine_Job&, int, int) {}
void Write_Local_Axes(Engine_Job&, int) {}
void Write_Starting_Form_Factors(Engine_Job&, int, int) {}

}  // namespace kestrel::engine
