// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of a job after its calculation (placeholder).
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/job.hpp"

namespace kestrel::engine {

void Final_Outputs(Engine_Job&, int) {}
}  // namespace kestrel::engine
