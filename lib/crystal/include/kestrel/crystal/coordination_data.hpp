// SPDX-License-Identifier: GPL-3.0-or-later
// The coordination tables record: for every atom of a list, the neighbours
// within a distance limit, each told by the atom it is an image of, the
// operator and lattice translation that make the image, the distance and its
// standard deviation. Depends on lib/core.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <cstddef>
#include <vector>

namespace kestrel::crystal {

// Slot k (0-based, fastest) of atom i (0-based) is element k + Max_Neighbours * i
// of the per-neighbour arrays. The atom and operator numbers stored are
// 1-based, as the symmetry codes of the listings print them: slot k of atom i
// is the position Apply_Sym_Op(Operators[Neighbour_Op - 1],
// Atoms[Neighbour_Atom - 1].Coords) + Neighbour_Shift.
struct Coordination_Data {
    int Atom_Count = 0;      // atoms the tables are sized for
    int Max_Neighbours = 0;  // capacity of each atom's neighbour list
    std::vector<int> Neighbour_Count;
    std::vector<int> Neighbour_Atom;
    std::vector<int> Neighbour_Op;
    std::vector<float> Neighbour_Dist;
    std::vector<float> Neighbour_Dist_Sigma;
    std::vector<core::Vec3<float>> Neighbour_Shift;  // whole numbers held as reals

    std::size_t slot(int k, int atom) const noexcept {
        return static_cast<std::size_t>(k) +
               static_cast<std::size_t>(Max_Neighbours) * static_cast<std::size_t>(atom);
    }
};

}  // namespace kestrel::crystal
