// SPDX-License-Identifier: GPL-3.0-or-later
// Ordering of a pattern's reflection list by peak position, one phase's block
// or the whole list, with every per-reflection array of the profile moved
// along. Depends on the engine's job and the reflection records.
#pragma once

#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

// The phase number that asks for the whole list of the pattern.
inline constexpr int Sort_All_Phases = 1000;

// Orders the block of phase (1..16) of pattern (1..N), or with phase 1000
// the reflections of all Nph phases, by increasing REFS position (column 2):
// odd-even transposition passes over an index permutation, at most passes
// of them (callers pass MaxREFLX), entries of equal position keeping their
// order; then the arrays are moved through the permutation (for phase 1000
// the profile code is taken as 7). FHASEN moves with its reflection.
// Returns false, with the engine's error set and nothing moved, when the
// pattern or phase is outside the job or the block (from the phase counts)
// reaches beyond the reflection arrays.
bool Sort_Reflections(Engine_Job& job, int pattern, int passes, int phase);

}  // namespace kestrel::engine
