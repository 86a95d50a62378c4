// SPDX-License-Identifier: GPL-3.0-or-later
// The restraints report of a phase (placeholder: nothing is listed).
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {

void Restraint_Reports(Engine_Job&, Cycle_Call&, int) {}

}  // namespace kestrel::engine
