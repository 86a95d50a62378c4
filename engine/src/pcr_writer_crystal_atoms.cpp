// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the crystal atom lines of a phase (Jbt 0,
// 2 and 6) with the symmetry-mode amplitudes. Not written yet: the block
// writes no line, and the frame calls it in its place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Crystal_Atoms(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/) {}

}  // namespace kestrel::engine
