// SPDX-License-Identifier: GPL-3.0-or-later
// The spinsym console program: loads the magnetic database and serves its menu.
#pragma once

#include "magnetic_database.hpp"

#include <iosfwd>
#include <string_view>

namespace kestrel::spinsym {

// The serial number (1..1651) of the group with Litvin number n (the third
// part of its OG number), searched over the whole database; 0 when none.
int Find_Litvin_Number(const Magnetic_Database& database, int n);

// The first serial whose text (symbol, or label formed from the numbers)
// equals answer, trailing blanks ignored and leading ones kept; 0 when none.
enum class Query_Kind { og_symbol, og_label, bns_symbol, bns_label };
int Find_Group(const Magnetic_Database& database, Query_Kind kind, std::string_view answer);

// The whole run on the given console; terminal: the console is a terminal
// (the screen is then cleared between passes). Returns the exit status:
// non-zero after a failed load or when the debug file cannot be written.
int Run_Spinsym(std::istream& in, std::ostream& out, bool terminal = false);

}  // namespace kestrel::spinsym
