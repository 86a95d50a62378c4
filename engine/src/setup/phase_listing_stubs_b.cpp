// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholders of the phase-section blocks not built yet: symmetry modes,
// the atom tables of magnetic, rigid-body and modulated phases, local axes,
// propagation vectors and soft constraints, reflection sources, starting
// form factors and reflection lists. Each writes nothing.
#include "kestrel/engine/setup/phase_listing.hpp"

namespace kestrel::engine {

void Write_Symmetry_Modes(Engine_Job&, int) {}
void Write_Phase_Atom_Table(Engine_Job&, int) {}
void Write_Local_Axes(Engine_Job&, int) {}
void Write_Vectors_And_Soft_Constraints(Engine_Job&, int) {}
void Set_Phase_Reflections(Engine_Job&, int, int) {}
void Write_Starting_Form_Factors(Engine_Job&, int, int) {}
void Write_Reflection_List(Engine_Job&, int, int) {}

}  // namespace kestrel::engine
