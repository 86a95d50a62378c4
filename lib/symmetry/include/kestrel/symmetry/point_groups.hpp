// SPDX-License-Identifier: GPL-3.0-or-later
// Rotation orders, crystal systems, point groups and Laue classes of integer
// rotations, and the symbols of the Laue and point-group numbers of the setting
// table. Depends on lib/core and the standard rotations.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// Laue number k (1..16) is element k - 1; 6 and 7 are the rhombohedral-axes
// forms, 15 and 16 short forms of 13 and 14. Texts of 5 characters.
extern const std::array<std::string_view, 16> Laue_Class_Symbols;
// Point-group number k (1..41) is element k - 1; 40 and 41 are short forms of
// 36 and 39. Texts of 5 characters.
extern const std::array<std::string_view, 41> Point_Group_Symbols;

// Signed order: 1, 2, 3, 4, 6 proper, -1, -2, -3, -4, -6 improper (-2 a
// mirror), 0 for a matrix that is no crystallographic rotation (from its
// determinant and trace).
int Rotation_Order(const core::Mat3<int>& rotation) noexcept;

// Crystal-system code 1..7 (triclinic .. cubic) and family letter ("a", "m",
// "o", "t", "h", "h", "c", into the caller's text) of a set of rotations holding
// one member of each pair R, -R. A rotation of order 0 sets " Axes rotation
// wrong" and leaves the outputs unwritten. Does not clear the module error.
void Crystal_System_From_Rotations(std::span<const core::Mat3<int>> rotations, int& code,
                                   std::string& letter);

// The same for operators given as Jones-faithful texts (rotation parts read
// from character 1). A text that does not read leaves the reader's error set
// and the outputs unwritten.
void Crystal_System_From_Op_Texts(std::span<const std::string> texts, int& code, std::string& letter);

// The Laue class and point group of reduced rotations (one per coset of the
// centrings and of the inversion; the identity first) of a group that is
// centric or not and, for trigonal groups, on hexagonal axes or not. Either
// text may be empty where the decision table names nothing. False (both empty)
// when a rotation has order 0. Pure; no module state.
bool find_point_group(std::span<const core::Mat3<int>> rotations, bool centric, bool hexagonal,
                      std::string_view& laue, std::string_view& point_group) noexcept;

// The Laue class and point group of the group's first Reduced_Op_Count
// operators into the caller's texts (left-adjusted; blank where the decision
// names nothing). Clears the module error; " No symmetry operators are given"
// for a count of 0 or less (a count above the operators held is taken as the
// number held), " Rotation Not Determined" for a rotation of order 0.
void Point_Group_From_Ops(const Space_Group_Data& group, std::string& laue, std::string& point_group);

// The symbol of Laue number 1..16 (point-group number 1..41) into the caller's
// text; another number sets " Laue Number Incorrect" (" Point Group Number
// Incorrect") and leaves the text unchanged. Clear the module error on entry.
void Laue_Class_Text(int number, std::string& text);
void Point_Group_Text(int number, std::string& text);

// The Laue number 1..14 of a symbol (left-adjusted, first five characters,
// case kept; "m3" and "m3m" give 13 and 14), 0 when it is none.
int Laue_Index_From_Text(std::string_view text) noexcept;
// The point-group number 1..39 of a symbol ("m3" 36, "m3m" 39), 0 when none.
int Point_Group_Index_From_Text(std::string_view text) noexcept;

}  // namespace kestrel::symmetry
