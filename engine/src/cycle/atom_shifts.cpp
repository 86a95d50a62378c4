// SPDX-License-Identifier: GPL-3.0-or-later
// Atom parameter shifts and listings (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

void Phase_Layer_Factors(Engine_Job&, Cycle_Call&, int) {}
void Atom_New_Parameter_Header(const Engine_Job&, const Cycle_Call&, int) {}
void Atom_Table_Header(const Engine_Job&, const Cycle_Call&, int) {}
void Atom_Basic_Shifts(Engine_Job&, Cycle_Call&, int, const Phase_Classes&) {}
void Atom_Wave_Shifts(Engine_Job&, Cycle_Call&, int, const Phase_Classes&) {}
void Atom_Anisotropic_Shifts(Engine_Job&, Cycle_Call&, int, const Phase_Classes&) {}
}  // namespace kestrel::engine
