// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry module's coordination tables: sizing, the full build and the
// partial refresh after one atom moves (the simulated annealing's cost
// functions read them). Depends on the cell, atom and space-group records.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/coordination_data.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::crystal {

// The module's one set of tables.
inline Coordination_Data& Coordination_Tables() noexcept { return crystal_state().coordination; }

// Releases the tables and sizes them, zeroed, for the list's Num_Atoms atoms:
// Max_Neighbours = max(n op_count, trunc((d_max / 0.4)^3)), also returned.
// Tables of more than 2^28 slots are refused (the geometry error is set and
// the tables are left empty) rather than exhausting the memory.
void Alloc_Coordination_Arrays(const Atom_List& atoms, int op_count, float d_max,
                               int& max_neighbours);
void Dealloc_Coordination_Arrays();

// Fills the lists of every atom: the images of every atom (itself included)
// under every operator and the lattice translations of a box around the
// central atom, within d_max (inclusive) and farther than 0.001 angstrom,
// images closer than 0.001 (summed fractional differences) to one already
// found for the same atom counted once, in the order atom, operator,
// translation (c innermost). list_capacity bounds the positions found per
// (central atom, other atom) pair. A list that outgrows Max_Neighbours or
// list_capacity stops there and sets the geometry error naming the atom; the
// lists are complete whenever they fit.
void Set_Coordination_Tables(int list_capacity, float d_max, const Crystal_Cell& cell,
                             const symmetry::Space_Group_Data& group, const Atom_List& atoms);

// After atom moved_atom_number (1-based) has moved: recomputes its list and
// the lists of every atom that was or is now its neighbour (shifts left as
// they were); the other lists stay as they are.
void Set_Partial_Coordination_Tables(int moved_atom_number, int list_capacity, float d_max,
                                     const Crystal_Cell& cell,
                                     const symmetry::Space_Group_Data& group,
                                     const Atom_List& atoms);

}  // namespace kestrel::crystal
