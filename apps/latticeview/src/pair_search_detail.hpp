// SPDX-License-Identifier: GPL-3.0-or-later
// The bond pair search's two ways of walking the candidates: the direct loop
// over every position pair and lattice translation, and the indexed one
// (a grid over the second atom's images) that the viewer uses. Both give
// the same bonds in the same order; the direct one is kept for the tests
// that show it. Depends on scene.hpp only.
#pragma once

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
// edges and in any cell above them.
std::array<int, 3> Translation_Reach(double dmax);

// The search with the direct loop over every candidate.
std::vector<Bond_Pair_Set> Find_Bond_Pairs_Direct(const std::vector<Atom_Object>& first,
                                                  const std::vector<Atom_Object>& second, double dmin,
                                                  double dmax, bool by_symbol,
                                                  std::optional<Rgba> colour = std::nullopt);

}  // namespace kestrel::latticeview::detail
