// SPDX-License-Identifier: GPL-3.0-or-later
// The wavelength histogram of the Laue patterns: not built yet; the set-up
// calls it in its place and it writes nothing.
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {

void Set_Wavelength_Histogram(Engine_Job&) {}

}  // namespace kestrel::engine
