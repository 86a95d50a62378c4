// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the propagation vectors, chiral fractions
// and soft distance, angle and moment constraints that end the block of a
// phase. Not written yet: the block writes no line, and the frame calls it in
// its place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Phase_Vectors_And_Constraints(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/) {}

}  // namespace kestrel::engine
