// SPDX-License-Identifier: GPL-3.0-or-later
// Bond-valence cost functions of a trial structure for global optimisation:
// the deviation from the valence sum rule, with a short-range repulsion or a
// Coulomb sum over like-charged neighbours. Read an Atom_Config_List completed
// by Species_From_Atom_List, the pair tables of Fill_BVS_Pair_Table and
// lib/crystal's Coordination_Tables() for the same atoms at their current
// positions. Depends on bv_config and bv_pairs.
#pragma once

#include "kestrel/tables/bv_config.hpp"

namespace kestrel::tables {

// Per atom i (single precision, atoms and neighbours in list order): V = sum
// over listed neighbours J of opposite charge sign (a charge of 0 counts as
// positive) with d <= k (r_i + r_J) of o_J exp((d0 - d)/B0), k = 1 +
// Tolerance/100 (20 % when Tolerance is 0.1 or less), o_J the neighbour's
// normalised occupancy (Free_Values[0]); the atom's coordination, the sum of
// those o_J, goes into its Free_Values[2]. With w_i = Mult x Free_Values[0]
// and D_i = V - |q_i|:
//   cost = 100 sum w_i |D_i| / Total_Atoms, or with rms
//   cost = 100 sqrt(sum w_i D_i^2 / Total_Atoms).
// An atom with Free_Values[4] > 0.01 is left out (its Free_Values[2] kept) but
// still counts as a neighbour of others. repulsion, when given, receives the
// sum over like-signed (atom, listed neighbour) pairs of (0.8 (r_i + r_J)/d)^18,
// not scaled. Total_Atoms of 0 or below gives cost 0 (repulsion as summed).
// A listed neighbour that is not an atom of config, or whose species number
// is not a species of config, is skipped; an atom whose species number is not
// a species has no neighbours (V = 0). No allocation; the bond-valence error
// is not touched.
void Cost_BVS(Atom_Config_List& config, float& cost, float* repulsion = nullptr, bool rms = false);
inline void Cost_BVS(Atom_Config_List& config, float& cost, float& repulsion, bool rms = false) {
    Cost_BVS(config, cost, &repulsion, rms);
}

// The mean absolute form of Cost_BVS over every atom (no exclusion mark), and
// coulomb = the sum over like-signed (atom, listed neighbour) pairs of
// q_i q_J / d + ((r_i + r_J)/d)^18, in elementary charges squared per angstrom.
void Cost_BVS_Coulomb(Atom_Config_List& config, float& cost, float& coulomb);

}  // namespace kestrel::tables
