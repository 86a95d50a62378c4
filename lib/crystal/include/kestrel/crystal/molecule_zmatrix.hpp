// SPDX-License-Identifier: GPL-3.0-or-later
// Z-matrix geometry of molecules: one atom placed from, or measured against,
// its three reference atoms; the conversions between Z-matrix and Cartesian
// molecules; the search that gives every atom of a Cartesian molecule its
// reference atoms. Depends on the molecule records, the cell and the geometry
// routines.
#pragma once

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"

#include <optional>

namespace kestrel::crystal {

// A Z-matrix atom X with reference atoms P1, P2, P3 is the triple (d, A, T):
// d = |X - P1|, A the bond angle at P1 between X and P2, T the torsion of X
// about P1-P2 from P3 with the sign of Torsion_Angle(X, P1, P2, P3) (0 cis,
// positive towards (P2 - P1) x (P3 - P2)); angles in degrees. The frame of a
// Z-matrix has atom 1 at the origin, atom 2 on +x and atom 3 in the xy plane
// with y >= 0.

// The position of the atom of triple zmat. The out-of-plane part takes the
// sign of T, so T = 270 places like 90. Coincident or collinear reference
// atoms give a position that is not finite.
void Place_Zmatrix_Atom(const Vec3<float>& zmat, Vec3<float>& x, const Vec3<float>& p1,
                        const Vec3<float>& p2, const Vec3<float>& p3) noexcept;

// The triple of the atom at x; a torsion within 0.001 of -180 is given as 180.
void Measure_Zmatrix_Atom(Vec3<float>& zmat, const Vec3<float>& x, const Vec3<float>& p1,
                          const Vec3<float>& p2, const Vec3<float>& p3) noexcept;

// "Z" to "C" in the molecule's Z-matrix frame (Centre, Angles, Rot_Matrix are
// neither applied nor changed), in the conversion frame. Atom 1 goes to the
// origin, atom 2 to (d, 0, 0), atom 3 is bonded to atom 1 when its N1 is 1 and
// to atom 2 otherwise; the links of atoms 1 to 3 become those used. An atom
// from the fourth on with a link 0 keeps its triple, read as x, y, z from then
// on; a reference is taken as it stands at that moment, so a later atom lends
// its Z-matrix triple as a position. A link of atoms 4 to n outside 0..n
// refuses the molecule.
void Zmatrix_to_Cartesian(Molecule& mol, Molecule* out = nullptr);

// Fills Conn of a "C" molecule: atom 1 (0, 0, 0), atom 2 (1, 0, 0), atom 3
// (1, 2, 0) or (2, 1, 0), every later atom three distinct earlier atoms: N1
// its nearest bonded earlier atom (1 when it has none), N2 and N3 preferably
// bonded to N1, N2 or the atom itself. A pair is bonded when dmin <= d <= dmax
// (defaults 0.6 and 3.0), d > 0, and the species are not both "H   ". When
// some atom has no bonded atom before it, the atoms are first renumbered (atom
// 1 stays, then the bonded partners of atoms 1, 2, ... in turn, then the atoms
// so never reached, in their old order), every per-atom array moving with its
// atom. Never clears the error state; Connect_Set is the caller's to set.
void Connectivity(Molecule& mol, std::optional<float> dmin = std::nullopt,
                  std::optional<float> dmax = std::nullopt);

// "C" to "Z", in the conversion frame, for molecules of at least three atoms.
// When Connect_Set is false, Connectivity is run on mol itself (which may
// renumber its atoms) and Connect_Set set, whether or not the conversion then
// succeeds; with it set, the links are used as they stand (those of atoms 4
// to n must be 1..n). With Placed, the rotation and centre follow the
// Z-matrix frame so that every atom keeps its fractional position: Rot_Matrix
// = M R (M the rotation before, R the new axes as columns), Matrix_Set true,
// Angles the angles of the new matrix in the kind of Angles_Type (Euler angles
// for "E", polar otherwise), and with a cell Centre += Orth_Cr_cel (M X1);
// without a cell atom 1 must lie at the origin (|X1|^2 <= 1e-5). A placed
// molecule whose atoms 1, 2, 3 give no frame (coincident or collinear) or
// whose rotation is not orthogonal is refused.
void Cartesian_to_Zmatrix(Molecule& mol, Molecule* out = nullptr, const Crystal_Cell* cell = nullptr,
                          std::optional<float> dmin = std::nullopt,
                          std::optional<float> dmax = std::nullopt);

}  // namespace kestrel::crystal
