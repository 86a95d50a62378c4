// SPDX-License-Identifier: GPL-3.0-or-later
// What a list-directed line holds beyond the values its reader takes.
// Depends on format (the list-directed reader) only.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrel::core {

// True when a list-directed read of count values from text leaves a further
// finite number after them (a repeat r*c counts r values; null values, a
// "/" and words are no numbers): a line holding more numbers than its reader
// takes.
bool list_holds_more(std::string_view text, std::size_t count);

}  // namespace kestrel::core
