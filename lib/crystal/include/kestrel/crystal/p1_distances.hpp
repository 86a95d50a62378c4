// SPDX-License-Identifier: GPL-3.0-or-later
// Neighbour distances up to a cut-off: in P1 over the atoms of a cell atom
// table (whole-cell translations and centring vectors only), recorded in the
// table's neighbour block with a list of distinct distances and a matrix of
// contacts; and listed for an asymmetric unit under the space group's
// operators. Both run the image search of the distance listing. Depends on
// the cell, atom and cell-atom-table records, lib/symmetry and lib/core.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/atoms_in_cell.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/core/views.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kestrel::crystal {

// Most neighbours P1_dist allows around one atom for a cut-off: 3 nint(0.74048
// (d_max / 1.1)^3), three times the spheres of 1.1 angstroms that fill a
// sphere of radius d_max at close packing (0 for a cut-off that is not a
// positive number, held at INT_MAX for a huge one).
int P1_Dist_Neighbour_Limit(float d_max) noexcept;

// For every atom j of the table, the images x_k + t of every atom k (j
// included) with t a whole-cell translation plus a centring vector of the
// group, 0.001 <= d <= d_max, each place once per (j, k) (the search of
// Search_Images, translations counted from nint(d_max / a_i + 3)): slot c of
// atom j gets Nb_Index k (1-based), Nb_Dist d and Nb_Shift t in the order
// found, Nb_Count(j) their number; each distance not already in Dist_List
// (within 0.001, for the same pair of label prefixes by Same_Label_Prefix on
// the labels' first 6 characters) is appended with its Join_Labels pair,
// Dist_Count their number. matrix (n x n, when given) counts, at (j, k), the
// images of atom k found around atom j (0-based). The listing (distance
// tables per atom and the matrix) goes into records, which is replaced.
// Clears the geometry error on entry. Failures set it and return:
// - more than min(slots, P1_Dist_Neighbour_Limit(d_max)) neighbours around an
//   atom: "Too many connected atoms! in sub. P1_dist" (the atom's slots
//   filled so far stay, its count and Dist_Count are not updated; the
//   rejected image's line is listed, the matrix is not);
// - a distinct distance beyond the room of Dist_List / Dist_Labels: a message
//   naming that room (the same partial state);
// - a table whose arrays hold fewer than Num_Atoms atoms, or more than 4096
//   atoms (the matrix would exceed Max_Cell_Table_Entries counters): a
//   message naming the capacity; nothing is changed or listed.
void P1_Dist_Records(float d_max, const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                     Cell_Atom_Table& table, std::vector<std::string>& records,
                     core::Matrix<int>* matrix = nullptr);

// The same, the listing written to unit when it is given and 1 or more.
void P1_dist(float d_max, const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
             Cell_Atom_Table& table, std::optional<int> unit = std::nullopt);

// Most image tests Print_Distances makes (for each pair of atoms, the
// candidates of every operator, centring vector and translation cell, and the
// duplicate tests of the images kept); a larger search is refused.
inline constexpr double Print_Distances_Max_Search = 4294967296.0;  // 2^32

// For every atom j of the list, the images g(x_k) + t of every atom k (j
// included) under operators g = 1..R of the group (R = Reduced_Op_Count for
// an acentric group, 2 Reduced_Op_Count for a centric one, centre at the
// origin or not), whole-cell translations and centring vectors, 0.001 <= d
// <= d_max, each place once per (j, k) under the first operator reaching it
// (translations counted from nint(d_max / a_i + 1)); listed with the operator
// number, translation and image coordinates. A centric group's operators
// combined with the inversion are listed first (at most 24; more set the
// geometry error). Stores nothing; the geometry error is only set: by a
// search beyond Print_Distances_Max_Search (named in the message; nothing
// listed). records is replaced.
void Print_Distances_Records(float d_max, const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                             const Atom_List& atoms, std::vector<std::string>& records);

// The same, written to unit.
void Print_Distances(int unit, float d_max, const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                     const Atom_List& atoms);

}  // namespace kestrel::crystal
