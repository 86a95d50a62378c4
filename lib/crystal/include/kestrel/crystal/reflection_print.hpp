// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection-list printout: indices, multiplicity, sin(theta)/lambda,
// Fobs with its sigma, Fc and their difference, under a title naming the
// radiation, then the count and the extreme indices. Depends on the
// reflection records and the format layer.
#pragma once

#include "kestrel/crystal/reflection_list.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::crystal {

// The printout as records (records is replaced). The title names neutrons
// when mode begins with "NUC" or "nuc", X-rays otherwise; two empty lines
// precede it when mode is given. Reflections 1 .. Num_Refs are listed (no
// more than Refs holds); the extremes run over every element of Refs.
void Reflection_List_Info_Records(const Reflection_List& list, std::optional<std::string_view> mode,
                                  std::vector<std::string>& records);
// The same written to a unit (standard output when absent).
void Write_Reflection_List_Info(const Reflection_List& list, std::optional<int> unit = std::nullopt,
                                std::optional<std::string_view> mode = std::nullopt);

}  // namespace kestrel::crystal
