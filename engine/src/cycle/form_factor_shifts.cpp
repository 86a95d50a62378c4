// SPDX-License-Identifier: GPL-3.0-or-later
// Form-factor parameter shifts (placeholder: the values keep their start).
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {

void Form_Factor_Shifts(Engine_Job&, Cycle_Call&, int, const Phase_Classes&) {}

}  // namespace kestrel::engine
