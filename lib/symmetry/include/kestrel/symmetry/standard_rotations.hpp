// SPDX-License-Identifier: GPL-3.0-or-later
// The 36 standard rotations (cube and hexagonal lattice) with their 48 cubic and
// 24 hexagonal point operations and text tables, the magnetic-database
// numbering, and the Seitz, brace and magnetic operator texts. Depends on lib/core.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <array>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// Standard rotation n (1..36) is element n - 1: 1..24 the proper rotations of the
// cube, 25..36 those of the hexagonal lattice, in the order of the general
// positions of P m -3 m and P 6/m m m. A signed number n < 0 names -R(-n).
extern const std::array<core::Mat3<int>, 36> Standard_Rotations;

// Text tables by operation number m, element m - 1 (cubic m = 1..48, 25..48 the
// improper operations; hexagonal m = 1..24, 13..24 improper). Each text has the
// width given.
inline constexpr int cubic_rotation_text_width = 10;
inline constexpr int hexagonal_rotation_text_width = 14;
inline constexpr int moment_text_width = 19;
inline constexpr int element_symbol_width = 14;
inline constexpr int element_label_width = 3;
extern const std::array<std::string_view, 48> Cubic_Rotation_Texts;        // "(-y, x, z)"
extern const std::array<std::string_view, 24> Hexagonal_Rotation_Texts;    // "(  -y, x-y, z)"
extern const std::array<std::string_view, 48> Cubic_Moment_Texts;          // "(-Mx,-My,-Mz)      "
extern const std::array<std::string_view, 24> Hexagonal_Moment_Texts;      // "(   -My, Mx-My, Mz)"
extern const std::array<std::string_view, 48> Cubic_Displacement_Texts;    // "( Dx, Dy, Dz)      "
extern const std::array<std::string_view, 24> Hexagonal_Displacement_Texts;
extern const std::array<std::string_view, 48> Cubic_Element_Symbols;       // " 3+ ( x, x, x)"
extern const std::array<std::string_view, 24> Hexagonal_Element_Symbols;
extern const std::array<std::string_view, 48> Cubic_Element_Labels;        // " h9", "h33"
extern const std::array<std::string_view, 24> Hexagonal_Element_Labels;

// Point operators of the magnetic space-group database, element N - 1 for
// operator N. Cubic: texts 8 characters, labels 8; its numbering is that of the
// cubic labels ("h9" is operator 9). Hexagonal: texts 10, labels 5; its
// numbering differs from the hexagonal labels for two-folds and mirrors.
inline constexpr int point_op_text_cubic_width = 8;
inline constexpr int point_op_label_cubic_width = 8;
inline constexpr int point_op_text_hexagonal_width = 10;
inline constexpr int point_op_label_hexagonal_width = 5;
extern const std::array<std::string_view, 48> Point_Op_Texts_Cubic;        // "y,z,x   "
extern const std::array<std::string_view, 48> Point_Op_Labels_Cubic;       // "3xyz-1  "
extern const std::array<std::string_view, 24> Point_Op_Texts_Hexagonal;
extern const std::array<std::string_view, 24> Point_Op_Labels_Hexagonal;

// 0, 1/2, 1/3, 2/3, 1/4, 3/4, 1/6, 5/6, 1/8, 3/8, 5/8, 7/8, 1, 2, 3, 4 and their
// 3-character texts (" 0 ", "1/2", ..., "1  ").
extern const std::array<float, 16> Fraction_Values;
extern const std::array<std::string_view, 16> Fraction_Texts;

// The family switch: true selects the hexagonal rotations 25..36 and tables,
// false the cubic 1..24. The group builder sets it for the group built last.
bool Current_Hexagonal() noexcept;
void Set_Current_Hexagonal(bool hexagonal) noexcept;

// The operation number m of signed standard-rotation number n in a family
// (cubic: n or -n + 24; hexagonal: n - 24 or -n - 12); 0 when n names no
// operation of that family.
int Standard_Operation_Number(int n, bool hexagonal) noexcept;
// The operation number m of R in the current family (Current_Hexagonal), 0
// with the module error set when R is not one of its rotations.
int Current_Family_Operation(const core::Mat3<int>& R);

// Searches standard rotations first..last (1-based numbers), first for R, then
// for -R, and sets n to the signed number found. Not found: n = 0 and the
// module error " Try to re-write your S.O. using a rotational part identical to
// a S.O. of the space group ..." naming P m -3 m (1..24), P 6/m m m (25..36) or
// both. last < first leaves a nonzero n unchanged, without error. Numbers
// outside 1..36 are not searched. Clears the module error on entry.
void Standard_Rotation_Index(const core::Mat3<int>& R, int first, int last, int& n);

// Texts of R in the current family, into the caller's text (cut or padded):
// its element symbol (14 characters), or the symbol, " -> " and its label (21).
// A rotation outside the family gives a blank text and the module error.
void Rotation_Element_Text(const core::Mat3<int>& R, std::string& text);
void Rotation_Element_Label(const core::Mat3<int>& R, std::string& text);
// The moment text of R (19 characters), R searched in both families whatever
// Current_Hexagonal says; blank and the module error when not found.
void Rotation_Moment_Text(const core::Mat3<int>& R, std::string& text);

// "{" rotation text of operation m of the current family "|" and four
// characters per translation component matched in Fraction_Values (sign or
// blank, then its text; an unmatched component adds nothing) "}" into the
// caller's text: m = 2, t = (0,0,1/2) gives "{-x,-y, z|  0   0  1/2}". An m
// outside the family gives a blank text. Leaves the module error alone.
void Seitz_Brace_Text(int m, const core::Vec3<float>& t, std::string& text);

// Writes to the unit "   2 ::   2 ( 0, 0, z) ::  h4 :: -x,-y,z+1/2 :: {...}"
// and, when with_moment, "      ( 2): ( Mx, ...) MPhas:       0.2500". A
// rotation outside the current family sets the module error and writes blank
// symbol, label, brace and moment texts.
void Write_Operator_Line(int unit, int number, const core::Mat3<int>& R,
                         const core::Vec3<float>& t, float phase, bool with_moment);

// "(2z|0,0,1/2)" for magnetic-database operator m of the current family, primed
// ("(2z|0,0,1/2)'") when time_reversal is -1; into the caller's text. An m
// outside the family gives a blank label: "(|0,0,1/2)". Leaves the module error alone.
void Seitz_Symbol(int m, int time_reversal, const core::Vec3<float>& t, std::string& text);

// "(-x,-y,z+1/2;-u,-v,w)" for positions acted on by (R, t) and moments by
// R_moment; with moment_form "-x,-y,z+1/2 -mx,-my,mz +1", the last item +1
// when R_moment = det(R) R, else -1. Into the caller's text. Leaves the
// module error alone.
void Magnetic_Op_Text(const core::Mat3<int>& R, const core::Mat3<int>& R_moment,
                      const core::Vec3<float>& t, std::string& text, bool moment_form = false);

}  // namespace kestrel::symmetry
