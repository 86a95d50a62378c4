// SPDX-License-Identifier: GPL-3.0-or-later
// The shift rule and the box limits of the parameters (placeholder).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

float Relaxation_Factor(const Engine_Job&, Relaxation_Family) { return 1.0f; }
Shift_Record Shift_Value(Engine_Job&, Cycle_Call&, float&, int, float, Relaxation_Family) { return {}; }
void Record_Parameter(Engine_Job&, Cycle_Call&, int, float, float, float, float) {}
void Apply_Shift(Engine_Job&, float& value, float shift, float, int, int&) { value += shift; }
void Check_Parameter_Limits(const Engine_Job&, bool, int, int) {}
}  // namespace kestrel::engine
