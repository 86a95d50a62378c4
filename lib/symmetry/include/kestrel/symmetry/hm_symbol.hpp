// SPDX-License-Identifier: GPL-3.0-or-later
// Hermann-Mauguin space-group symbols: syntax checks, splitting into symmetry
// directions and crystal system, and the reduced operator set of the group.
// Depends on lib/core and the symmetry module's operators and error state.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// Every character that may stand in a symmetry direction: the rotation-axis
// digits (1-6), the plane letters (7-12), P, slash, minus and blank.
inline constexpr std::string_view HM_Allowed_Characters = "123456ABCDMNP/- ";
// Lattice letters in the order of the lattice position L (P = 1 ... R = 7).
inline constexpr std::string_view HM_Lattice_Letters = "PABCFIR";

// The characters of the (at most) three symmetry directions of a symbol,
// four per direction, upper case, blank where the symbol has none. Element
// (d, p), 0-based direction d and position p, is chars[d + 3 p]: the same
// storage as one 12-character block.
struct HM_Directions {
    std::array<char, 12> chars{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

    char& operator()(int d, int p) noexcept { return chars[static_cast<std::size_t>(d + 3 * p)]; }
    char operator()(int d, int p) const noexcept {
        return chars[static_cast<std::size_t>(d + 3 * p)];
    }
    // The block cut or blank-padded to 12 characters.
    static HM_Directions from_block(std::string_view block) noexcept;
    // Direction d (0-based) as a 4-character text.
    std::string direction(int d) const;
};

// Clears the symmetry error, then runs four passes over the directions
// (alphabet, order within a direction, planes, screw axes) and sets the error
// with the message of the first fault found.
void Check_HM_Symbol_Syntax(const HM_Directions& directions);
// The same on a 12-character block (cut or blank-padded).
void Check_HM_Symbol_Syntax(std::string_view block);

// One-character predicates; none touches the error state.
// c, blank-padded, is one of "1".."6".
bool Is_Rotation_Axis_Digit(std::string_view c) noexcept;
// c, blank-padded, is one of "A", "B", "C", "D", "M", "N" (upper case only).
bool Is_Plane_Letter(std::string_view c) noexcept;
// c, blank-padded, is one of x, X, y, Y, z, Z.
bool Is_Coordinate_Letter(std::string_view c) noexcept;
// c is a non-empty substring of "0123456789".
bool Is_Decimal_Digit(std::string_view c) noexcept;

// A symbol read into its directions, with its lattice and crystal system.
// Codes keep their 1-based values: lattice position L in HM_Lattice_Letters,
// Lattice_Index 1..7 in P A B C I R F, Crystal_System_Code 1..7 (triclinic
// .. cubic); 0 when not decided.
struct HM_Symbol_Reading {
    bool lattice_ok = false;    // the first non-blank character is a lattice letter
    HM_Directions directions;   // after the monoclinic expansion to unique axis b
    int direction_count = 0;    // directions read after the lattice letter (at most 3)
    int Centric_Flag = 1;       // 0 once a slash is read
    int lattice_position = 0;
    int Lattice_Index = 0;
    int Crystal_System_Code = 0;
    std::string Lattice_Symbol = "  ";  // family letter and lattice letter, e.g. "mP"
};

// Reads the first 20 characters of the left-adjusted, upper-cased symbol;
// decides the crystal system and lattice symbol when the lattice letter is
// right. Pure: no error state, no syntax checks.
HM_Symbol_Reading read_hm_symbol(std::string_view HM_Text);

// Working data handed to the operator builders of each crystal system. The
// builders append operators to rotations/translations (op_count of them are
// set; operator 0 is the identity) and may clear Centric_Flag.
struct HM_Operator_Work {
    static constexpr int capacity = 24;

    HM_Symbol_Reading reading;
    int op_count = 1;
    std::array<core::Mat3<int>, capacity> rotations{};
    std::array<core::Vec3<float>, capacity> translations{};
    // Secondary operator (M, w), origin shift s and per-direction mirror
    // marks of the orthorhombic to cubic rules.
    core::Mat3<int> secondary_rotation{};
    core::Vec3<float> secondary_translation{};
    core::Vec3<float> origin_shift{0.25f, 0.25f, 0.25f};
    std::array<int, 3> mirror_marks{};
};

// The common product step: operators m .. 2m-1 become (M, w)(R_k, t_k) for
// k = 0 .. m-1, m = op_count. Fails with the symmetry error " Too many
// operators from the space-group symbol" (nothing written) when 2m would
// exceed the capacity of 24.
void HM_Product_Step(HM_Operator_Work& work);

// Reads a Hermann-Mauguin symbol and returns the reduced operator set of its
// group: one operator per coset of the lattice centrings and, when
// Centre_Kind is 2, of the inversion at the origin. Rotations[k],
// Translations[k] for k < Op_Count (operator 0 the identity); translations in
// [0, 1). Lattice_Index 1..7 (P A B C I R F), Crystal_System_Code 1..7,
// Centre_Kind 1 acentric or 2 centric at the origin; Lattice_Symbol becomes a
// 2-character text. Errors only through Symmetry_Error(); Centre_Kind is
// written on success only. Both arrays must hold at least 24 operators.
void HM_Symbol_To_Generators(int& Crystal_System_Code, int& Centre_Kind, int& Lattice_Index,
                             int& Op_Count, std::span<core::Mat3<int>> Rotations,
                             std::span<core::Vec3<float>> Translations,
                             std::string& Lattice_Symbol, std::string_view HM_Text);

}  // namespace kestrel::symmetry
