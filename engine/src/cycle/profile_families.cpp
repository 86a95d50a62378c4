// SPDX-License-Identifier: GPL-3.0-or-later
// Phase-dependent profile families (placeholders: the values keep their start).
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {

void Further_Parameter_Listing(Engine_Job&, Cycle_Call&, Profile_Call&) {}
void Integrated_Overall_Summary(Engine_Job&, const Cycle_Call&, Profile_Call&) {}
void Phase_Dependent_Shifts(Engine_Job&, Cycle_Call&, Profile_Call&) {}
void Multiaxial_Preferred_Orientation(Engine_Job&, Cycle_Call&, Profile_Call&) {}
void Additional_Shift_Parameters(Engine_Job&, Cycle_Call&, Profile_Call&) {}
void Anisotropic_Strain_Parameters(Engine_Job&, Cycle_Call&, Profile_Call&) {}
void Anisotropic_Size_Parameters(Engine_Job&, Cycle_Call&, Profile_Call&) {}
void Special_Reflection_Parameters(Engine_Job&, Cycle_Call&, Profile_Call&) {}

}  // namespace kestrel::engine
