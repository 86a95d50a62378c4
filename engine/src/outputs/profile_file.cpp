// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file and the reflection marks (placeholder).
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/job.hpp"

namespace kestrel::engine {

Reflection_Mark Reflection_Mark_Of(const Engine_Job&, int, int, float) { return {}; }
void Write_Prf_File(Engine_Job&, int, int, int, float, float) {}
}  // namespace kestrel::engine
