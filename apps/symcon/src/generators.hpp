// SPDX-License-Identifier: GPL-3.0-or-later
// The text work of the generator options (groups from generators, their Hall
// symbol, the comparison of two groups, a group in a non-conventional
// setting): splitting generator lists, finding the second group of a
// comparison in the settings table, and the operator lines of a transformed
// group. Depends on the symmetry library's tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::symcon {

// Room of a generator list, and the lengths of its texts: those typed one per
// prompt or taken from the generator table, and those cut from one line.
inline constexpr int Max_Generators = 10;
inline constexpr int Generator_Text_Length = 30;
inline constexpr int Line_Generator_Length = 60;

// The generators of a generator-table text: each part before a ";" is the
// next one, the part after the last ";" the last one, each cut or
// blank-padded to Generator_Text_Length (the table writes a blank after each
// ";", which stays). At most Max_Generators are kept.
std::vector<std::string> Split_Table_Generators(std::string_view text);

// The generators of one typed line: each part before a ";" is the next one;
// once no ";" remains the rest is the last one unless it is blank. Each is cut
// or blank-padded to Line_Generator_Length; after the tenth the rest of the
// line is ignored.
std::vector<std::string> Split_Generator_Line(std::string_view line);

// The second group of a comparison as found in the settings table: the
// symbol text (20 characters) and the builder's option for it ("HMS" or
// "HAL").
struct Table_Group_Choice {
    std::string symbol;
    std::string option;
};

// The first row of the settings table that the answer (left-adjusted) names:
// exactly one number -> the first row of that space-group number, by its HM
// symbol; else the first row whose HM symbol equals the answer's first 12
// characters in upper case (its Hall symbol when the HM symbol holds a
// setting ":"); else the first row whose Hall symbol, both in upper case,
// equals the answer's first 16 characters (the Hall symbol as the table
// writes it). Empty when no row matches. Loads the table when needed.
std::optional<Table_Group_Choice> Find_Table_Group(std::string_view answer);

// One operator line of a transformed group: "SymmOp", the number in columns
// 7-10, ":" in column 11, the 50-character operator text from column 14, and
// from column 62 "Symbol: " with the symbol (so that a text longer than 48
// characters loses its end under the symbol).
std::string Symm_Op_Line(int number, std::string_view text, std::string_view symbol);

// The line of a table generator: "  => Generator #" + the number in 3
// characters + ": " + its text.
std::string Generator_Line(int number, std::string_view text);

}  // namespace kestrel::symcon
