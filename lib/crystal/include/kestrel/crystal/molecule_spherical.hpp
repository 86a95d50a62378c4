// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions of a molecule out of spherical coordinates (distance, Theta from
// +z, Phi from +x towards +y, degrees, about the origin of the molecule's own
// frame): into Cartesian coordinates, and into a Z-matrix by way of Cartesian
// coordinates. Both run in the molecule conversion frame (molecule.hpp).
#pragma once

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"

namespace kestrel::crystal {

// "S" -> "C": x = (sin t cos p) d, y = (sin t sin p) d, z = cos t d, single
// precision through Sind_sp / Cosd_sp. Nothing is moved or rotated; codes and
// multipliers stay by position. With out, mol is left as it was; without it,
// mol is replaced. Never clears the error state.
void Spherical_to_Cartesian(Molecule& mol, Molecule* out = nullptr);

// "S" -> "Z": Spherical_to_Cartesian then Cartesian_to_Zmatrix (cell handed
// on when given, no distance bounds) on a working copy; a failed step is
// reported as "... Intermediate procedure fail (I)!" or "(II)!" and leaves
// mol unchanged and out empty.
void Spherical_to_ZMatrix(Molecule& mol, Molecule* out = nullptr,
                          const Crystal_Cell* cell = nullptr);

}  // namespace kestrel::crystal
