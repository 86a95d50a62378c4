// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions of a molecule that pass through Cartesian coordinates: into
// fractional coordinates from a Z-matrix or from spherical coordinates, out
// of fractional coordinates into spherical coordinates or a Z-matrix, and
// into spherical coordinates from Cartesian coordinates or a Z-matrix. Each
// chained one runs its two single steps on the working molecule of the
// conversion frame (molecule.hpp); a failed step leaves the molecule as it
// was and the output molecule empty. None clears the error state, except
// where its first step (Fractional_to_Cartesian of a molecule without crystal
// information) does.
#pragma once

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"

namespace kestrel::crystal {

// "C" -> "S": each atom (x, y, z) of the molecule's own frame becomes
// (r, Theta, Phi) by Spherical_From_Cartesian_Vector in degrees: Theta from
// +z (0 to 180), Phi from +x towards +y (-180 to 180, 0 on the z axis);
// (0, 0, 0) for an atom at the origin. Nothing else changes.
void Cartesian_to_Spherical(Molecule& mol, Molecule* out = nullptr);

// "Z" -> "F": Zmatrix_to_Cartesian, then Cartesian_to_Fractional in the cell.
// The error flag is not tested between the steps, so a flag left set before
// the call does not stop the conversion (it stays set); a failed step is told
// by the letter it leaves unconverted and keeps its own message (a molecule
// without crystal information: "... haven't crystal information").
void Zmatrix_to_Fractional(Molecule& mol, const Crystal_Cell& cell, Molecule* out = nullptr);

// "S" -> "F": Spherical_to_Cartesian, then Cartesian_to_Fractional in the
// cell; the flag set after a step fails the call with "... Intermediate
// procedure fail (I)!" or "(II)!" (also a flag left set before the call).
void Spherical_to_Fractional(Molecule& mol, const Crystal_Cell& cell, Molecule* out = nullptr);

// "Z" -> "S": Zmatrix_to_Cartesian, then Cartesian_to_Spherical; the triples
// are about atom 1 (the origin of the Z-matrix frame). The flag set after the
// first step fails the call with "(I)". One- and two-atom molecules convert.
void Zmatrix_to_Spherical(Molecule& mol, Molecule* out = nullptr);

// "F" -> "S": Fractional_to_Cartesian in the cell (into the molecule's own
// frame when it has crystal information, else into the frame of its atoms 1,
// 2, 3, which clears the error state first and needs three atoms that give a
// frame), then Cartesian_to_Spherical. The flag set after the first step
// fails the call with "(I)".
void Fractional_to_Spherical(Molecule& mol, const Crystal_Cell& cell, Molecule* out = nullptr);

// "F" -> "Z": Fractional_to_Cartesian as above, then Cartesian_to_Zmatrix
// with the cell and the default bond limits (the connectivity is searched
// when Connect_Set is false). The flag set after a step fails the call with
// "(I)" or "(II)"; fewer than three atoms fail in the second step.
void Fractional_to_Zmatrix(Molecule& mol, const Crystal_Cell& cell, Molecule* out = nullptr);

}  // namespace kestrel::crystal
