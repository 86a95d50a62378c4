// SPDX-License-Identifier: GPL-3.0-or-later
// The solution-file writer this program does not have yet: it writes nothing.
#include "kestrel/engine/anneal/solution_files.hpp"

namespace kestrel::engine {

void Write_Pcr_Phase_Block(Engine_Job&, int) {}

}  // namespace kestrel::engine
