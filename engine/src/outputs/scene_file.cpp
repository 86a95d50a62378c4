// SPDX-License-Identifier: GPL-3.0-or-later
// The scene file of a phase (placeholder).
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/job.hpp"

namespace kestrel::engine {

void Write_Qsc_Scene(Engine_Job&, int, int, int, int) {}
}  // namespace kestrel::engine
