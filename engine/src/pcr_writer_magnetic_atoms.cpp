// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the magnetic atom lines with form factors
// of a phase (Jbt 10). Not written yet: the block writes no line, and the
// frame calls it in its place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Magnetic_Atoms_Form_Factors(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/) {}

}  // namespace kestrel::engine
