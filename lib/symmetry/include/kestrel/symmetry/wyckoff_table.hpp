// SPDX-License-Identifier: GPL-3.0-or-later
// The Wyckoff table: the special positions of 273 settings, their look-up and the exact
// coordinate triples they are written in. Part of the space-group table module
// (spgr_tables.hpp). Depends on lib/core.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::symmetry {

inline constexpr int wyckoff_table_size = 273;
inline constexpr int wyckoff_orbit_capacity = 26;   // special orbits of "P M M M"
inline constexpr int wyckoff_symbol_length = 12;
inline constexpr int wyckoff_text_length = 15;

// One setting: blank-padded fixed fields, no terminators.
struct Wyckoff_Table_Row {
    char Symbol[wyckoff_symbol_length];  // upper-case Hermann-Mauguin symbol, the row's key
    int Orbit_Count;                     // 0 to 26 special orbits
    // Text k (0-based) is a coordinate triple of the orbit with letter k+1 ('a' + k);
    // texts from Orbit_Count on are blank.
    char Orbit_Texts[wyckoff_orbit_capacity][wyckoff_text_length];
};

// Builders and checks of constant rows for the generated data (compile time): texts are
// blank-padded or cut to their field.
constexpr Wyckoff_Table_Row wyckoff_row(const char* key, int count,
                                        std::initializer_list<const char*> texts) {
    Wyckoff_Table_Row row{};
    auto put = [](char* field, int width, const char* text) {
        int i = 0;
        for (; i < width && text[i] != '\0'; ++i) field[i] = text[i];
        for (; i < width; ++i) field[i] = ' ';
    };
    put(row.Symbol, wyckoff_symbol_length, key);
    row.Orbit_Count = count;
    int k = 0;
    for (const char* t : texts) {
        if (k == wyckoff_orbit_capacity) break;
        put(row.Orbit_Texts[k++], wyckoff_text_length, t);
    }
    for (; k < wyckoff_orbit_capacity; ++k) put(row.Orbit_Texts[k], wyckoff_text_length, "");
    return row;
}

constexpr bool wyckoff_field_is(const char* field, int width, std::string_view text) {
    if (static_cast<int>(text.size()) > width) return false;
    for (int i = 0; i < width; ++i) {
        const char want = i < static_cast<int>(text.size()) ? text[i] : ' ';
        if (field[i] != want) return false;
    }
    return true;
}
constexpr bool wyckoff_row_is(const Wyckoff_Table_Row& row, std::string_view key, int count) {
    return wyckoff_field_is(row.Symbol, wyckoff_symbol_length, key) && row.Orbit_Count == count;
}
constexpr bool wyckoff_text_is(const Wyckoff_Table_Row& row, int k, std::string_view text) {
    return wyckoff_field_is(row.Orbit_Texts[k], wyckoff_text_length, text);
}

// The constant image, in table order, split in three translation units:
// rows 1-91 (triclinic to orthorhombic), 92-172 (tetragonal), 173-273 (trigonal to cubic).
inline constexpr int wyckoff_rows_first_size = 91;
inline constexpr int wyckoff_rows_second_size = 81;
inline constexpr int wyckoff_rows_third_size = 101;
static_assert(wyckoff_rows_first_size + wyckoff_rows_second_size + wyckoff_rows_third_size ==
              wyckoff_table_size);
extern const Wyckoff_Table_Row wyckoff_rows_first[wyckoff_rows_first_size];
extern const Wyckoff_Table_Row wyckoff_rows_second[wyckoff_rows_second_size];
extern const Wyckoff_Table_Row wyckoff_rows_third[wyckoff_rows_third_size];

// Row n (1-based, 1 to 273) of the constant image.
const Wyckoff_Table_Row& wyckoff_constant_row(int row_number) noexcept;

// Allocates spgr_tables_state().Wyckoff_Table when empty and copies all 273 rows into it.
void Init_Wyckoff_Table();
// Frees the table when allocated; otherwise does nothing.
void Free_Wyckoff_Table();

// The key of a symbol: its first 12 characters, blank-padded when shorter.
std::array<char, wyckoff_symbol_length> wyckoff_key(std::string_view symbol) noexcept;

// Row number (1-based) of the first row of the allocated table whose Symbol equals the key
// of the symbol, case and blanks counting; none for a blank symbol, an unallocated table or
// no equal row. A table that holds what Init_Wyckoff_Table wrote is searched
// through a sorted index of the constant image. Once a row has been taken for
// writing (Table_Rows, table_rows.hpp), the table is scanned until
// Free_Wyckoff_Table releases it; so the answer is always the scan's.
std::optional<int> find_wyckoff_row(std::string_view symbol) noexcept;
// The same over any table (row n is element n-1).
std::optional<int> find_wyckoff_row(std::span<const Wyckoff_Table_Row> table,
                                    std::string_view symbol) noexcept;

// An affine coordinate triple, exact: component i is
// sum_j Coefficient[i][j] * (x, y, z)[j] + Constant_24[i] / 24.
struct Coordinate_Triple {
    std::array<std::array<int, 3>, 3> Coefficient{};
    std::array<int, 3> Constant_24{};
};

// Reads a Jones-faithful triple ("x,-x+1/2,1/4", "-2x+y,-x-y,z", "x+y+z-15/8,...") : three
// comma-separated sums of terms, each an optional sign, an optional integer, and one of
// x, y, z or a number or fraction; blanks are ignored. None when the text does not read,
// when a coefficient exceeds 1000 in size or when a constant is not a multiple of 1/24.
std::optional<Coordinate_Triple> read_coordinate_triple(std::string_view text) noexcept;

// Writes a triple in the form of the orbit texts: variable terms first in the order x, y, z
// (coefficient 1 unwritten, -1 as "-"), then the constant reduced into [0, 1) behind "+",
// a bare fraction or "0" for a constant component; no blanks.
std::string write_coordinate_triple(const Coordinate_Triple& triple);

}  // namespace kestrel::symmetry
