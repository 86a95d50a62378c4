// SPDX-License-Identifier: GPL-3.0-or-later
// The generator table: the generators of the 230 space groups in their standard settings, and their look-up by number or symbol.
// Part of the space-group table module (spgr_tables.hpp). Depends on lib/core.
#pragma once

#include <algorithm>  // for std::copy
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::symmetry {

// One row of the constant image, 120 blank-padded characters (columns 1-120):
// 1-10 the Hermann-Mauguin symbol in mixed case ("P 21/c"), 11 ':', 12 a
// blank, 13-120 the generator texts separated by ';'.
struct Generator_Table_Row {
    char text[120];
};

inline constexpr std::size_t generator_table_rows_count = 230;
inline constexpr std::size_t generator_row_length = 120;
inline constexpr std::size_t generator_symbol_length = 10;
// The generator part is columns 12-120: 109 characters opening with a blank.
inline constexpr std::size_t generator_part_offset = 11;
inline constexpr std::size_t generator_part_length = 109;

// Row n (space group n) is element n - 1. Generated: generator_table_data.cpp.
extern const Generator_Table_Row generator_table_rows[230];

inline std::string_view generator_row_text(const Generator_Table_Row& row) noexcept {
    return {row.text, generator_row_length};
}

// Writes the 230 rows into spgr_tables_state().Generator_Table (each a text of
// 120 characters). Called by Generators_From_Table on its first look-up only.
void Init_Generator_Table();

// Puts the generator part (columns 12-120) of the row that text names into
// output, blank-padded or cut to output.size(). text is a group number 1..230
// read in free form (leading blanks skipped; the first item is an optional
// sign and digits, ended by a blank, ',' or '/' or the end) or else a
// Hermann-Mauguin symbol as the table stores it, case ignored, blanks
// significant (trailing blanks included).
// Callers must pass the symbol in a text of at least 10 characters, padded
// with blanks (the space-group builder passes 20): a shorter text matches the
// first row whose symbol begins with it ("P 2 2" in 5 characters finds
// "P 2 2 2", "P 4/m" finds row 83 and never "P 4/m m m").
// Clears the module's error flag; on failure sets it with the message
// " Error in the symbol or number of the space group". A number outside
// 1..230 writes row 1's generator part (the identity) and fails; an unknown
// symbol or an all-blank text fail and leave output unchanged. An empty text
// equals row 1 over its zero characters: the identity of P 1, no error. A text
// whose first item is empty (",5", "/") reads no number: the symbol path
// takes it and fails.
void Generators_From_Table(std::string_view text, std::string& output);

// Pure finders of the look-up, on a table of rows of 120 characters.
// Step one: the free-form integer read; empty when the first item is not an
// integer (letters, a point, an exponent, an empty item, a value outside the
// int range) or the text is blank or empty.
std::optional<int> read_free_integer(std::string_view text) noexcept;
// The 1-based row number of the first row whose symbol (columns 1-10, cut or
// blank-padded to text.size()) equals text with case ignored (row 1 for an
// empty text); empty when none.
std::optional<int> find_generator_symbol(std::span<const std::string> table,
                                         std::string_view text) noexcept;

// The allocation convention of the allocatable tables: a fill keeps the
// storage when the table holds all its rows (allocated) and writes every row
// again; otherwise it allocates them. Either way it is one copy of the image.
template <class Row, std::size_t N>
void fill_table(std::vector<Row>& table, const Row (&image)[N]) {
    if (table.size() == N)
        std::copy(image, image + N, table.begin());
    else
        table.assign(image, image + N);
}

// Release: frees the storage (no-op when not allocated).
template <class Row>
void free_table(std::vector<Row>& table) noexcept {
    std::vector<Row>().swap(table);
}

}  // namespace kestrel::symmetry
