// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of the engine's fixed-size stores with a pattern, phase or
// atom axis, and the generic services built on it: deletion and copy of a
// pattern or a phase. Each store is registered once, with its axis and its
// order among the moves; a deletion or copy is one shift or copy over the
// registry, store by store, over the store's whole extent in its other
// dimensions. Counts are left to the caller. Depends on the engine's job.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

// The records a store lives in: the job's state and the job's file names.
struct Store_Context {
    Engine_State& state;
    Job_Files& files;
};
struct Store_View {
    const Engine_State& state;
    const Job_Files& files;
};

// One store. Slots are 0-based. For the atom axis, copy moves count
// consecutive atom slots from src to dst (an overlapping move behaves as if
// the whole source were read first).
struct Store_Entry {
    std::string name;
    int order = 0;  // the row of the move table it belongs to
    std::function<void(Store_Context&, int dst, int src, int count)> copy;
    // For tests: fills a slot with values that depend on seed, and compares
    // a slot of one state with a slot of another.
    std::function<void(Store_Context&, int slot, int seed)> mark;
    std::function<bool(const Store_View&, int slot_a, const Store_View&, int slot_b)> same;
};

// What a deletion of a pattern moves and a copy of a pattern copies.
const std::vector<Store_Entry>& Pattern_Stores();
// What a deletion of a phase moves and a copy of a phase copies by phase slot.
const std::vector<Store_Entry>& Phase_Stores();
// The stores of the shared atom table, moved by the atoms of the phase.
const std::vector<Store_Entry>& Atom_Stores();

// Removes pattern n (1-based): every later pattern moves down one slot in the
// pattern stores, then the dynamic arrays lose its column. The job's number
// of patterns is left to the caller.
void Delete_Pattern(Engine_Job& job, int n);

// Appends a copy of pattern k (1-based) as pattern N + 1: its slots of the
// pattern stores, then a new column of the dynamic arrays holding column k.
// Returns whether it completed (the caller then raises N).
bool Append_Pattern_Copy(Engine_Job& job, int k);

// Removes phase n (1-based): every later phase moves down one slot, the atoms
// of the later phases down by the removed phase's atom count. Nph is left to
// the caller.
void Delete_Phase(Engine_Job& job, int n);

// Appends a copy of phase n as phase Nph + 1, its atoms after the last atom.
// Returns whether it copied (the caller then raises Nph).
bool Copy_Phase(Engine_Job& job, int n);

}  // namespace kestrel::engine
