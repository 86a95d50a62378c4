// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of what follows the last phase: limits of
// selected parameters, simulated-annealing and Monte Carlo settings, single-
// crystal settings, linear restraints and the plot range. Not written yet: the
// block writes no line, and the frame calls it in its place.
#include "kestrel/engine/pcr_writer.hpp"

namespace kestrel::engine {

void Write_Pcr_Closing_Blocks(Engine_Job& /*job*/, Pcr_Writer_Context& /*out*/) {}

}  // namespace kestrel::engine
