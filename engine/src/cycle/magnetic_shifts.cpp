// SPDX-License-Identifier: GPL-3.0-or-later
// Magnetic parameter shifts and listings (placeholder: the values keep their start).
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {

void Magnetic_Shifts(Engine_Job&, Cycle_Call&, int, const Phase_Classes&) {}

}  // namespace kestrel::engine
