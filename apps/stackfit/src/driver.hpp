// SPDX-License-Identifier: GPL-3.0-or-later
// Stackfit's driver: the transfer of the input record to the engine and the
// run of the program. Depends on stack_input.hpp and the engine.
#pragma once

#include "stack_input.hpp"

namespace kestrel::stackfit {

// Copies the stacking model of the record into the engine's state; returns
// the record's seq_random. Never fails.
bool Model_To_Engine(const Stack_Input& input);

// The engine's preparation for a calculation, in the program's order: the
// probabilities, a drawn sequence when the stacking is random, the
// reciprocal constants, the work arrays, and the set-up with the
// diffraction symmetry found or checked. false when a step failed (its
// message printed).
bool Set_Up_Engine();

}  // namespace kestrel::stackfit
