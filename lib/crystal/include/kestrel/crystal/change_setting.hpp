// SPDX-License-Identifier: GPL-3.0-or-later
// Change of setting of an asymmetric unit: the site orbits of the old cell
// carried into a new cell, completed by the old lattice's translations when
// the new cell is larger, split into the orbits of the new group, one atom
// per orbit. Depends on the atom records, the equivalent-position lists, the
// point lists and lib/symmetry.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/atoms_in_cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::crystal {

// The debug listing, written in the working directory.
inline constexpr std::string_view Setting_Debug_File = "similar_debug.lis";

// Most points one site may give in the new cell (the capacity C = int(2
// m_max |det P|) of the work list); the orbit numbering is quadratic in them.
inline constexpr int Max_Setting_Points = 1 << 16;
// Most old-lattice translations tried per site (site positions times
// translations), which bounds the time of the second pass.
inline constexpr long long Max_Setting_Trials = 1LL << 24;

// Carries the sites (each given as its whole orbit in the old cell; only the
// first label is read) into the new cell and returns the asymmetric unit of
// new_group there. P = M when convention begins with "it" or "IT", else M
// transposed (the rows of M are the new axes); the new coordinates are
// x' = P^-1 (x - origin). With |det P| > 1.0001 the translations (t1, t2, t3),
// 0 <= t_k <= max(nint(max_i |P(i,k)|) - 1, 1), not all 0, t3 fastest, are
// added to every position; for an integral P they are completed, when they
// miss one, by further translations of the old lattice (first found in the
// box of the new cell's corners) until every old-lattice translation of the
// new cell is represented. Points closer than 0.002 (summed over the
// components, after reduction into the cell) to one kept are dropped. The
// points of a site are numbered by orbit of new_group (Set_Point_Orbits);
// the first point keeps the site's label up to its first "_" (cut to 12
// characters), each further orbit adds an atom labelled with it and "a",
// "b", ... "z", "a", ... Every atom gets Mult = its distinct images under
// new_group modulo whole cells and Occ = Mult / General_Multiplicity.
//
// atoms_out is emptied first. Failures set the geometry error pair (never
// cleared here) and leave atoms_out empty: a singular P ("Inversion Matrix
// Failed on: Change_Setting_SG"), a matrix or origin that is not finite, a
// group whose operator count is below 1 or beyond its operators, a site
// count beyond the sites given, a site without positions or with fewer
// positions than its Mult, no room at all (" Error allocating PL for ",
// C in 8 columns, " values", also when the work list cannot be allocated),
// a new cell beyond Max_Setting_Points or Max_Setting_Trials, and a site that
// gives more than C points. When the debug listing cannot be written the pair
// names the file and the cause and atoms_out is emptied as well.
//
// debug given (whatever its value): the listing Setting_Debug_File is
// written through the unit table, replacing an old one only when complete:
// its heading, then one line per point kept, "nnnn  Atom: <label 12> at ("
// old position 3F8.4 ") trasform to (" new point 3F8.4 ")" (the first pass
// shows the new point before reduction). No listing is opened when P is
// singular or not finite.
void Change_Setting_SG(const symmetry::Space_Group_Data& new_group, const Atom_Equiv_List& sites,
                       const Mat3<float>& M, const Vec3<float>& origin, Atom_List& atoms_out,
                       std::optional<std::string_view> convention = std::nullopt,
                       std::optional<bool> debug = std::nullopt);

// The same with the debug listing's lines into records (replaced; left empty
// when no listing would be opened) instead of the file.
void Change_Setting_SG_Records(const symmetry::Space_Group_Data& new_group,
                               const Atom_Equiv_List& sites, const Mat3<float>& M,
                               const Vec3<float>& origin, Atom_List& atoms_out,
                               std::vector<std::string>& records,
                               std::optional<std::string_view> convention = std::nullopt);

}  // namespace kestrel::crystal
