// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue intensities of a phase in a pattern (Uni 10): not read yet; the
// set-up calls it in its place and it writes nothing.
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {

void Read_Laue_Intensities(Engine_Job&, int, int) {}

}  // namespace kestrel::engine
