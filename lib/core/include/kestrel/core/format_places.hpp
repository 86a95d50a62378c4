// SPDX-License-Identifier: GPL-3.0-or-later
// Where a formatted write puts its numbers: for writers whose lines are read
// back by words, and which must keep a number that fills its field apart
// from the one before it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"

namespace kestrel::core {

// The record and first column of a number's field.
struct Fmt_Field_Place {
    std::size_t record = 0, column = 0;
};

// format_write, which also gives the place of each number written under a
// numeric descriptor (I, F, E, G; a text under G is not one), in value
// order: the places the write itself used, with its groups, repeats, "/",
// reversion, tabs and literals.
bool format_write_placed(const Format& f, std::span<const Fmt_Value> values, std::vector<std::string>& records,
                         std::vector<Fmt_Field_Place>& numbers, std::string* error = nullptr,
                         std::size_t* first_unfit = nullptr);

}  // namespace kestrel::core
