// SPDX-License-Identifier: GPL-3.0-or-later
// Symmetry constraints on a symmetric 3x3 tensor at an atom site (the six
// Aniso values of an atom): zeros, ties and free components with refinement
// codes and multipliers, and the short report of them. Belongs to the atom
// module. Depends on lib/core and the site symmetry of lib/symmetry.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::crystal {

// Components are taken in the order 11, 22, 33, 12, 13, 23 (index 0..5), the
// order of Atom_Record::Aniso. A tensor obeys the site symmetry when
// R T R^T = T for the integer rotation R of every site operator, R acting on
// column vectors of fractional coordinates.

// The fixed test tensor with distinct entries summed over the site operators.
inline constexpr std::array<std::array<int, 3>, 3> Test_Tensor{{{17, 7, 3}, {7, 13, 5}, {3, 5, 11}}};

// What the routine found, as its report prints it.
struct Tensor_Constraints_Result {
    // One character per component: 'a'..'f' a free parameter (component k
    // free has the k-th letter), the letter of another component a tie to
    // it, '0' a component fixed at zero.
    std::string Constraint_Pattern = "abcdef";
    std::array<int, 6> Codes{};
    std::array<float, 6> Multipliers{1, 1, 1, 1, 1, 1};
    // The sum over the site operators of R T0 R^T, identity included.
    core::Mat3<float> Tensor_TOT{};
};

// Works out the constraints of the site symmetry on TensVal and makes the
// values obey them:
// 1. every component with codes[k] < 1 and |multipliers[k]| > 0.01 gets the
//    code ++last_code (a multiplier 0 on entry means: not refined);
// 2. the site operators are site_ops[0..site_op_count-1] (operator numbers,
//    1-based into group.Operators, the identity first) when both are given,
//    otherwise those of Site_Symmetry_Ops for position;
// 3. Tensor_TOT over the operators after the first is read, rounded to
//    thousandths, through a fixed decision tree into a pattern and
//    multipliers (all 1 where nothing matches);
// 4. a tied component k takes value multipliers[k] x value and the code of
//    the free component it is tied to (its value after the free values are
//    final); a zero component takes value 0 and code 0; codes of components
//    whose multiplier is below 0.01 become 0. last_code is never lowered.
// With unit the six report records are written to it. result, when given,
// receives the pattern, codes, multipliers and Tensor_TOT.
// Clears the atom error on entry. Bad site operators (a count beyond the
// list, an operator number outside 1..General_Multiplicity) or a site of more
// than 48 operators set it and return with every argument unchanged.
void Set_Tensor_Constraints(const core::Vec3<float>& position, std::array<float, 6>& TensVal,
                            const symmetry::Space_Group_Data& group, int& last_code,
                            std::array<int, 6>& codes, std::array<float, 6>& multipliers,
                            std::optional<int> site_op_count = std::nullopt,
                            std::optional<std::span<const int>> site_ops = std::nullopt,
                            std::optional<int> unit = std::nullopt,
                            Tensor_Constraints_Result* result = nullptr);

// The six report records of a result: the codes, the pattern with the
// multipliers, a title and the three rows of Tensor_TOT.
void Tensor_Constraints_Records(const Tensor_Constraints_Result& result,
                                std::vector<std::string>& records);

// The records written to a unit (standard output when absent).
void Write_Tensor_Constraints(const Tensor_Constraints_Result& result,
                              std::optional<int> unit = std::nullopt);

}  // namespace kestrel::crystal
