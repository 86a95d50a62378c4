// SPDX-License-Identifier: GPL-3.0-or-later
// Invariants of a space group built from a symbol or from generators, checked
// by the group fuzz targets when the invariant switch is on.
#pragma once

#include "kestrel/symmetry/space_group_data.hpp"

#include <string_view>

namespace kestrel::fuzz {

// The record's counts agree with its arrays and with one another, and its
// operators are closed under products (translations compared modulo 1 in
// 24ths). Reports the first violation through invariant_violated.
void check_built_group(const symmetry::Space_Group_Data& group, std::string_view input);

}  // namespace kestrel::fuzz
