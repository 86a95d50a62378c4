// SPDX-License-Identifier: GPL-3.0-or-later
// Global coefficients of a Laue pattern (placeholder: the values keep their start).
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {

void Laue_Global_Shifts(Engine_Job&, Cycle_Call&, int) {}

}  // namespace kestrel::engine
