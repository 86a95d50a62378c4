// SPDX-License-Identifier: GPL-3.0-or-later
// The final-output writers this program does not provide yet: each is called
// where its file belongs and writes nothing.
#include "kestrel/engine/outputs/final_writers.hpp"

namespace kestrel::engine {

void Atomic_Mass(Engine_Job&, int /*k*/) {}

}  // namespace kestrel::engine
