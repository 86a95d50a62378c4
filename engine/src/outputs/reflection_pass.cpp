// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection pass of a phase after the calculation (placeholder).
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/job.hpp"

namespace kestrel::engine {

void Final_Reflection_Pass(Engine_Job&, int, int) {}
void Final_Weight_Fractions(Engine_Job&, int) {}
void Final_Agreement_Block(Engine_Job&, int) {}
}  // namespace kestrel::engine
