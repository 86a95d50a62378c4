// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the atom lines of the other magnetic
// phase kinds, and the multiple-cell transformation that closes the atom
// section of a phase. Not written yet: the block writes no line, and the frame
// calls it in its place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Other_Magnetic_Atoms(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/) {}

void Write_Pcr_Cell_Transformation(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/, int /*phase*/) {}

}  // namespace kestrel::engine
