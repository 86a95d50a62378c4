// SPDX-License-Identifier: GPL-3.0-or-later
// The convention table: the transformations of each space group to the ML, KO, BC and ZA conventions.
// Part of the space-group table module (spgr_tables.hpp). Depends on lib/core.
#pragma once

#include <string_view>

namespace kestrel::symmetry {

inline constexpr int convention_table_size = 230;

// Row n belongs to space group n. Blank-padded fixed fields, no terminators. A transform
// gives the coordinates in the tabulation's setting as affine functions of those of the
// International Tables standard setting; an ML text starts in the first character, a KO,
// BC or ZA text behind one blank unless it starts with a minus sign (the KO texts of rows
// 38 to 41 and 57 keep the blank before their minus sign).
struct Convention_Table_Row {
    char Label[6];          // Schoenflies symbol, as "C5_2h"
    char ML_Transform[17];  // Miller-Love
    char KO_Transform[18];  // Kovalev
    char BC_Transform[32];  // Bradley-Cracknell
    char ZA_Transform[18];  // Zak
};

// Builds a constant row for the generated data (compile time); texts are blank-padded or
// cut to their fields.
constexpr Convention_Table_Row convention_row(const char* label, const char* ml, const char* ko,
                                              const char* bc, const char* za) {
    Convention_Table_Row row{};
    auto put = [](char* field, int width, const char* text) {
        int i = 0;
        for (; i < width && text[i] != '\0'; ++i) field[i] = text[i];
        for (; i < width; ++i) field[i] = ' ';
    };
    put(row.Label, 6, label);
    put(row.ML_Transform, 17, ml);
    put(row.KO_Transform, 18, ko);
    put(row.BC_Transform, 32, bc);
    put(row.ZA_Transform, 18, za);
    return row;
}

constexpr bool convention_field_is(const char* field, int width, std::string_view text) {
    if (static_cast<int>(text.size()) > width) return false;
    for (int i = 0; i < width; ++i) {
        const char want = i < static_cast<int>(text.size()) ? text[i] : ' ';
        if (field[i] != want) return false;
    }
    return true;
}
constexpr bool convention_row_is(const Convention_Table_Row& row, std::string_view label,
                                 std::string_view ml, std::string_view ko, std::string_view bc,
                                 std::string_view za) {
    return convention_field_is(row.Label, 6, label) &&
           convention_field_is(row.ML_Transform, 17, ml) &&
           convention_field_is(row.KO_Transform, 18, ko) &&
           convention_field_is(row.BC_Transform, 32, bc) &&
           convention_field_is(row.ZA_Transform, 18, za);
}

// The constant image, row n at element n-1.
extern const Convention_Table_Row convention_rows[convention_table_size];

// Allocates spgr_tables_state().Convention_Table when empty and copies all 230 rows into it.
void Init_Convention_Table();
// Frees the table when allocated; otherwise does nothing.
void Free_Convention_Table();

// The field of a tabulation code ("ML", "KO", "BC" or "ZA", exactly) of a row, with its
// placement blank and padding; empty for any other code.
std::string_view convention_transform(const Convention_Table_Row& row,
                                      std::string_view code) noexcept;

}  // namespace kestrel::symmetry
