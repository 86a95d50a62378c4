// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the section of a phase in one pattern:
// scale factors, domain fractions and extinction, or profile, cell, asymmetry
// and orientation lines; peak shifts and size; strain; further parameters and
// special reflections. A pattern the phase does not contribute to gets
// nothing. Not written yet: the block writes no line, and the frame calls it
// in its place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Phase_Pattern_Block(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/, int /*pattern*/) {}

}  // namespace kestrel::engine
