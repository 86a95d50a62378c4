// SPDX-License-Identifier: GPL-3.0-or-later
// Building a complete space-group record from a number, a Hermann-Mauguin or
// Hall symbol, generators or a fixed operator list. Depends on lib/core, the
// symmetry parsers, the closure, the lattices and the space-group tables.
#pragma once

#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// Room of the builder's operator lists (generators, fixed lists, reduced sets).
inline constexpr int Max_Build_Operators = Max_Group_Operators;

// Fills group (its previous content released) from symbol: a space-group
// number, an HM symbol (optionally with a ":" setting suffix) or a Hall
// symbol; with option "GEN" (or a symbol found nowhere while generators are
// given) from generator texts, with option "FIX" from a complete operator
// list, whose symbol's first character may give the lattice letter. option:
// "HMS", "ITC", "HAL", "GEN" or "FIX" in any case, leading blanks ignored,
// first three characters counting. hall_request builds a table HM symbol from
// its row's Hall symbol. generator_count texts of generators are used (at most
// Max_Build_Operators, and no more than the span holds). A group that no
// table symbol named but whose operators are those of a table setting (any
// other spelling of it) gets the record of that row (option "FIX" excepted).
// Clears the module error on entry; failures are seen in Symmetry_Error()
// and its message.
void Set_SpaceGroup(std::string_view symbol, Space_Group_Data& group,
                    std::optional<std::span<const std::string>> generators = std::nullopt,
                    std::optional<int> generator_count = std::nullopt,
                    std::optional<std::string_view> option = std::nullopt,
                    bool hall_request = false);

}  // namespace kestrel::symmetry
