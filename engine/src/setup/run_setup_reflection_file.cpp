// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection file of a phase in a pattern: not read yet; the set-up
// calls it in its place and it writes nothing.
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {

void Read_Reflections_File(Engine_Job&, int, int) {}

}  // namespace kestrel::engine
