// SPDX-License-Identifier: GPL-3.0-or-later
// Naming a group known only by its operators: its Hall symbol derived by
// Hall's rules from the reduced operators, and the look-up of that symbol in
// the setting table. Depends on lib/core, the Hall tables and the setting table.
#pragma once

#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <string>

namespace kestrel::symmetry {

// Largest reduced operator list of a space group.
inline constexpr int Max_Identify_Operators = 24;

// Misses by design: the symbol is Hall's explicit one without a shift part,
// so the eleven table rows that need another form are not found (P 31 1 2,
// P 32 1 2, P 61 2 2, P 65 2 2, P 62 2 2, P 64 2 2, whose table symbols carry
// a shift, and the five rows on rhombohedral axes with two-fold axes, P 3* 2,
// P 3* -2, P 3* -2n, -P 3* 2, -P 3* 2n, where all three primed axes are
// selected), nor 57 of cctbx's settings whose operators carry another
// centring representative than the table's symbol (no centring is ever
// subtracted). A group with a translation off the twelfths (an eighth of a
// cell) names no table setting: Hall_Symbol is left blank. The symbol given
// is one that builds exactly the group (its operators, inversion and
// centrings, modulo whole cells): when the symbol by Hall's rules does not
// (an axis the rules do not select, such as a four-fold along x, or one the
// notation lacks), the group is written with every axis explicit
// ("P 4x -2y"; the five rhombohedral rows above get "P 3* 2'" and its
// kin), or, when the notation cannot write it in four matrix symbols and 16
// characters (the six shifted rows, threefold axes off the body diagonal),
// Hall_Symbol is left blank; either is a miss unless the text is a table
// row's.
//
// Derives the Hall symbol of the group's first Reduced_Op_Count operators
// (with Centre_Kind, Lattice_Letter and Inversion_Centre) and looks it up in
// spgr_tables_state().Spgr_Table, which the caller has loaded. Always writes
// Hall_Symbol (a leading blank when the symbol does not begin with "-"); on a
// hit also Group_Number, HM_Symbol, Laue_Class, Point_Group, Table_Setting and
// Asym_Unit (and the module error ends cleared); on a miss HM_Symbol
// "Unknown" and Table_Setting "User-". symbol, when given, receives the
// 20-character symbol text cut or blank-filled to its own length. Does not
// clear the module error on entry. Failures, with nothing written:
// " Error in generators" (more than four generators selected) and
// " Too many reduced operators to identify the group" (a count above 24 or
// above the operators the record holds).
void Identify_Group_By_Hall_Symbol(Space_Group_Data& group, std::string* symbol = nullptr);

// The same for a group the builder has just closed (option "GEN"): a group
// for which Hall's rules select more than four generators (-3m along [111]
// with the inversion off the origin) is no failure; it is written with
// explicit axes as far as the notation allows, else left as a miss with a
// blank Hall_Symbol.
void Identify_Built_Group(Space_Group_Data& group);

// The 1-based row of the setting table (the constant image spgr_rows) whose
// setting has exactly the group's operators: the first General_Multiplicity
// entries of Operators, compared as a set with translations modulo whole
// cells, so that any spelling of a table setting (another centring
// representative, an origin shift written otherwise, generators in another
// order) finds its row. The first such row in table order; empty when none
// or when a translation is off the 24ths. Pure: the index of the table's
// groups is built once, on the first call, from the rows' Hall symbols, and
// the module error and the current lattice are left as they were.
std::optional<int> find_spgr_row_by_operators(const Space_Group_Data& group);

}  // namespace kestrel::symmetry
