// SPDX-License-Identifier: GPL-3.0-or-later
// The bond pair search's two ways of walking the candidates: the direct loop
// over every position pair and lattice translation, and the indexed one
// (a grid over the second atom's images) that the viewer uses. Both give
// the same bonds in the same order; the direct one is kept for the tests
// that show it. Depends on scene.hpp only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "scene.hpp"

namespace kestrel::latticeview::detail {

// The largest lattice translation searched along an axis: bonds whose ends
// lie more than this many cells apart along one axis are not looked for (a
// drawn bond is a short link; the limit keeps the store bounded whatever
// maximum distance a rule gives).
inline constexpr int Max_Translation_Reach = 3;

// The translations searched along a, b and c (from -n to n): 1 (the 27
// translations) unless a distance up to dmax can span a whole cell along that
// axis in the current cell, which happens in oblique cells below the cell
// edges and in any cell above them. cut, when given, tells whether a
// distance up to dmax can span more cells than the largest reach, so that
// some bonds of the range are not searched.
std::array<int, 3> Translation_Reach(double dmax, bool* cut = nullptr);

// A search's sets and whether it stopped at its bound of bonds.
struct Bond_Search {
    std::vector<Bond_Pair_Set> sets;
    bool too_many = false;  // more than max_bonds bonds: the search stopped there
};
// The indexed search. keep_empty: every pair examined gets its set (one zero
// bond when it found none), as Find_Bond_Pairs gives them; otherwise only
// the first pair's set (the rule's colours) and the sets that found bonds,
// so that a rule over many atoms does not hold a set for every pair. The
// search stops, too_many set, before a bond beyond the max_bonds-th.
Bond_Search Search_Bond_Pairs(const std::vector<Atom_Object>& first, const std::vector<Atom_Object>& second,
                              double dmin, double dmax, bool by_symbol, const std::optional<Rgba>& colour,
                              bool keep_empty, std::size_t max_bonds);

// The search with the direct loop over every candidate.
std::vector<Bond_Pair_Set> Find_Bond_Pairs_Direct(const std::vector<Atom_Object>& first,
                                                  const std::vector<Atom_Object>& second, double dmin,
                                                  double dmax, bool by_symbol,
                                                  std::optional<Rgba> colour = std::nullopt);

}  // namespace kestrel::latticeview::detail
