// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the symmetry lines of a phase: its space-
// group line or its operators with their magnetic matrices or basis functions.
// Not written yet: the block writes no line, and the frame calls it in its
// place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Phase_Symmetry_Lines(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/) {}

}  // namespace kestrel::engine
