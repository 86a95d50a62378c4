// SPDX-License-Identifier: GPL-3.0-or-later
// Molecules between Cartesian and fractional coordinates: placing a Cartesian
// molecule in the crystal by its centre and rotation, taking a fractional one
// back into its own frame (or, without crystal information, into the frame of
// its first three atoms), and the renumbering and reorientation of a molecule
// on three reference atoms. Depends on the molecule records and frame and on
// the cell record.
#pragma once

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"

#include <optional>

namespace kestrel::crystal {

// "C" -> "F": each atom x (own frame) becomes Centre + Orth_Cr_cel (E x),
// E being Rot_Matrix when Matrix_Set, otherwise the matrix of the angles,
// which the result then carries with Matrix_Set true. Runs in the conversion
// frame; adds the refusal of a molecule without crystal information (Placed
// false) after the atom-count test. Never clears the error state.
void Cartesian_to_Fractional(Molecule& mol, const Crystal_Cell& cell, Molecule* out = nullptr);

// "F" -> "C". With crystal information (Placed): each atom x becomes
// E^T Cr_Orth_cel (x - Centre), E as above (stored into the result when it
// was built). Without: x becomes Cr_Orth_cel x and the molecule is oriented
// in place by Fix_Orient_Cartesian on atoms 1, 2, 3, which clears the error
// state; when that refuses, the result is handed back in the cell's
// orthonormal frame, unmoved, with "C" and the error left set.
void Fractional_to_Cartesian(Molecule& mol, const Crystal_Cell& cell, Molecule* out = nullptr);

// Renumbers the atoms so that the origin, X-axis and XY-plane atoms (1-based;
// defaults 1, 2, 3) become atoms 1, 2 and 3, the others following in their
// old order; every per-atom entry moves with its atom and, when Connect_Set,
// the numbers in Conn are renumbered to name the same atoms. Any coordinate
// kind. Clears the error state first (after emptying out), then refuses, with
// nothing changed and out empty: two roles given one number; a number outside
// 1..N_Atoms that is not already at its place (the defaults suit a molecule
// of any size); per-atom arrays not holding N_Atoms atoms; and, with out
// given, a molecule without atoms. out == &mol is taken as in place.
void Fix_Reference(Molecule& mol, Molecule* out = nullptr, std::optional<int> origin = std::nullopt,
                   std::optional<int> x_axis = std::nullopt, std::optional<int> xy_plane = std::nullopt);

// Renumbers by Fix_Reference, then moves the molecule rigidly: atom 1 to the
// origin, atom 2 onto +x, atom 3 into the xy plane with y > 0. Coordinates are
// taken as Cartesian whatever Coordinates_Type says; only they change. axes,
// when given, receives the new unit axes as columns, in the old frame (old -
// old origin = axes x new; determinant +1). Refused, with nothing changed, out
// empty and axes not written: every refusal of Fix_Reference (its message);
// fewer than three atoms; an X-axis atom on the origin atom, or an XY-plane
// atom on the line through them (no frame). The error state is cleared by
// Fix_Reference on the way in.
void Fix_Orient_Cartesian(Molecule& mol, Molecule* out = nullptr,
                          std::optional<int> origin = std::nullopt,
                          std::optional<int> x_axis = std::nullopt,
                          std::optional<int> xy_plane = std::nullopt, Mat3<float>* axes = nullptr);

}  // namespace kestrel::crystal
