// SPDX-License-Identifier: GPL-3.0-or-later
// Hall symbols ("-P 2ac 2n", "P 61 2 (0 0 -1)") to the reduced operators of
// their group: the rotation and translation tables of the notation and the
// parser. Depends on lib/core, the closure and the lattice module.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// The longest Hall symbol read; characters beyond the 16th are not read.
inline constexpr int Hall_Text_Length = 16;
// Matrix symbols a Hall symbol may hold.
inline constexpr int Max_Hall_Matrix_Symbols = 4;

// A translation letter and its vector in twelfths.
struct Hall_Translation_Letter {
    char Letter;
    core::Vec3<int> Twelfths;
};
extern const std::array<Hall_Translation_Letter, 8> Hall_Translation_Letters;

// A rotation of the notation: order N, axis character (X Y Z, prime ',
// double prime ", asterisk *), the first-axis characters it is valid after
// (empty: any) and the matrix (row r gives component r of the image).
struct Hall_Rotation_Matrix {
    int N;
    std::string_view Axes;        // axis characters that name this row
    std::string_view First_Axes;  // first-axis characters it needs; empty for any
    core::Mat3<int> Matrix;
};
extern const std::array<Hall_Rotation_Matrix, 20> Hall_Rotation_Matrices;

// The matrix for order n, axis and first axis, or nullptr when the notation
// has none. Pure.
const core::Mat3<int>* find_hall_rotation(int n, char axis, char first_axis) noexcept;

// Reads Hall_Text (upper-cased, cut at 16 characters) and returns the
// reduced operators of its group: Rotations[k], Translations[k] for
// k < Op_Count (k = 0 the identity), translations k/12 with k in 0..11; one
// per coset of the centrings; the inversion of a leading "-" or of "-1" is
// not among them. Centre_Kind 1 acentric, 2 centre at the origin, 0 centre
// at Inversion_Centre. Lattice_Index 1..7 (P A B C I R F), 0 for a wrong
// letter. Lattice_Symbol (caller's length, normally 2): family letter and
// lattice letter. Generator_Count: matrix symbols read. Every column of the
// arrays is zeroed on entry. Sets the module's current lattice. Clears the
// module error on entry; failures (outputs keep what was written before):
// " IBRAVL is Equal Zero" (lattice letter), an empty message (rotation
// character, screw digit after 1 or 2 or after a ', " or * axis, axis not
// valid for N), " Dimension of Table exceeded (I)", " Dimension of Table
// exceeded (II)", " More than four matrix symbols in the Hall symbol",
// " Dimension of the operator arrays exceeded" (group larger than the
// arrays), " Generators do not form a finite group".
void Hall_Symbol_To_Generators(int& Crystal_System_Code, int& Centre_Kind, int& Lattice_Index,
                               int& Op_Count, std::span<core::Mat3<int>> Rotations,
                               std::span<core::Vec3<float>> Translations,
                               std::string& Lattice_Symbol, core::Vec3<float>& Inversion_Centre,
                               int& Generator_Count, std::string_view Hall_Text);

}  // namespace kestrel::symmetry
