// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice type, centre and crystal system of a plain list of operators, and
// the multiplication table of a group's operators. Depends on lib/core and the
// lattice and point-group routines.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/core/views.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// Room for the centring vectors found among the operators.
inline constexpr int Max_Found_Lattice_Vectors = 11;

// The distinct rotations of a list, in order of first appearance, keeping
// one of each pair R, -R when centric; at most out.size() of them. Returns
// their number. The form the point-group and crystal-system decisions take.
int Distinct_Rotations(std::span<const core::Mat3<int>> rotations, bool centric,
                       std::span<core::Mat3<int>> out) noexcept;

// The first n operators (at most the spans' sizes). centre_kind 1 acentric,
// 2 inversion at the origin, 0 at centre; lattice_index 1..8 (P A B C I R F Z;
// for a given letter the index the current lattice takes, 0 when it refuses
// it); lattice_symbol family letter and lattice letter, letter the lattice
// letter (caller's lengths). A given letter other than P (any case) is taken
// as is; otherwise it comes from the pure translations, brought into the cell
// before they are matched. Sets the current lattice. More than 11 centring
// vectors: the first 11 are used and " Too many centring vectors among the
// operators" is set at the end.
void Lattice_Type_From_Ops(int& crystal_system_code, int& centre_kind, int& lattice_index, int n,
                           std::span<const core::Mat3<int>> rotations,
                           std::span<const core::Vec3<float>> translations,
                           std::string& lattice_symbol, core::Vec3<float>& centre,
                           std::string& letter,
                           std::optional<std::string_view> given_letter = std::nullopt);

// table(i, j) = the 1-based number k of the operator equal to operator i+1
// times operator j+1 modulo the lattice (0-based rows and columns, 1-based
// entries; 0 where none). Takes 2 x Reduced_Op_Count operators of a centric
// group, Reduced_Op_Count otherwise, or with all_operators true the
// General_Multiplicity operators modulo P (never more than the group holds).
// Does not clear the module error; " Problems constructing the
// multiplication Table of the space group: <HM symbol>" when a product is
// none of them, and " Multiplication table too small for the operators" when
// the table has fewer than that many rows or columns (what fits is filled).
void Multiplication_Table(const Space_Group_Data& group, core::MatView<int> table,
                          std::optional<bool> all_operators = std::nullopt);

}  // namespace kestrel::symmetry
