// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the opening lines of a phase: separators,
// the R_Bragg comment of each pattern, the phase name and its commands block
// (the coordinate multipliers of the atom lines are set here). Not written
// yet: the block writes no line, and the frame calls it in its place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Phase_Opening(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/) {}

}  // namespace kestrel::engine
