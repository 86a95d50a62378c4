// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the control lines of a phase (its flag
// lines in the layout of the job). Not written yet: the block writes no line,
// and the frame calls it in its place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Phase_Control_Lines(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/) {}

}  // namespace kestrel::engine
