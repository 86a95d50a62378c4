// SPDX-License-Identifier: GPL-3.0-or-later
// Changes of setting: a built space group expressed in a new basis and origin
// (real rotations, lattice of the new cell), and the texts that describe a basis
// change. Depends on lib/core, the operators, the lattices and general_hall.
#pragma once

#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// Room for the candidate centring vectors of the new cell (the size of the
// current-lattice table) and for the generators of its generalised Hall symbol.
inline constexpr int Max_Setting_Candidates = Max_Lattice_Translations;
inline constexpr int Max_Setting_Generators = 15;
inline constexpr int Setting_Text_Length = 180;

// Candidate centring vectors of a new cell, reduced into [0, 1): the old
// group's centring vectors after the first and the columns of q (the old basis
// vectors), each seen in the new cell and kept when not null, then, when
// supercell_range is 2 or more (n = its integer part), the points Q (i, j, k)
// of the old integer lattice for i, j, k in 0..n-1 (i outermost) that are
// neither null nor already listed, until n - 1 of them are added. q is P^-1.
struct Centring_Candidates {
    std::array<core::Vec3<float>, Max_Setting_Candidates> Vectors{};
    int Count = 0;
};
// False, with no vector written beyond the list, when the candidates cannot
// fit: a supercell search of range n on a lattice of m points asks for n m
// lattice points, more than the list holds. Pure; no module state.
bool Collect_Centring_Candidates(const Space_Group_Data& group, const core::Mat3<float>& q,
                                 double supercell_range, Centring_Candidates& candidates) noexcept;

// The basis matrix is stored by columns like every matrix; matrix(i, j) is its
// row i, column j. By default row i holds the old-basis components of the i-th
// new basis vector; a kind whose first two characters are exactly "IT" or "it"
// makes the columns the new basis vectors. With P the matrix whose columns are
// the new vectors and Q = P^-1, an operator (W, w) becomes (Q W P, Q (w + (W - I) p)).

// P of a basis matrix given in the convention its kind names: the matrix
// itself for "IT"/"it", its transpose otherwise.
core::Mat3<float> Basis_Change_Matrix(const core::Mat3<float>& matrix,
                                      std::optional<std::string_view> kind) noexcept;

// "a'=a+b, b'=c, c'=-a -> Origin: (1/2,0,0)", cut or blank-padded to text's length.
void Setting_Text(const core::Mat3<float>& matrix, const core::Vec3<float>& origin,
                  std::string& text, std::optional<std::string_view> kind = std::nullopt);

// Fills new_group (reset first, whatever it held) with group in the new setting.
// Clears the module error on entry. Failures leave new_group at its defaults:
// "Inversion Matrix Failed on: Setting_Change_NonConv" for a singular matrix,
// Setting_Change_Not_Finite for a matrix or origin holding NaN or infinity, and
// Setting_Change_Too_Many_Translations (or the lattice module's message) when the
// new cell would hold more lattice points than the lattice table. Replaces the
// module's current lattice with the new cell's.
void Setting_Change_NonConv(const core::Mat3<float>& matrix, const core::Vec3<float>& origin,
                            const Space_Group_Data& group, Space_Group_Dyn& new_group,
                            std::optional<std::string_view> kind = std::nullopt);

inline constexpr std::string_view Setting_Change_Not_Finite =
    " The basis matrix or origin is not finite: Setting_Change_NonConv";
inline constexpr std::string_view Setting_Change_Too_Many_Translations =
    " The new cell holds more than 192 lattice translations: Setting_Change_NonConv";

// "(1/2,0,0; a+b,c,-a)", or with order_flag "(a+b,c,-a; 1/2,0,0)"; axes row i is
// the i-th new basis vector. Cut or blank-padded to text's length.
void Matrix_To_Axes_Text(const core::Mat3<int>& axes, const core::Vec3<float>& origin,
                         std::string& text, bool order_flag = false);

// "( 1/2,0,-1/4)" for (1/2, 0, -1/4): plus signs become blanks. Cut or
// blank-padded to text's length.
void Translation_Fraction_Paren_Text(const core::Vec3<float>& translation, std::string& text);

}  // namespace kestrel::symmetry
