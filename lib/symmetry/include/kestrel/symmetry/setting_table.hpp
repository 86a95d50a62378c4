// SPDX-License-Identifier: GPL-3.0-or-later
// The setting table: the 612 settings with their symbols, Laue class, point group, asymmetric-unit box and setting code, and their look-ups.
// One of the tables of the space-group table module (spgr_tables.hpp). Depends on lib/core.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace kestrel::symmetry {

// One setting. Texts are blank-padded, without terminator.
struct Spgr_Table_Row {
    int Number;              // space-group number, 1 to 230
    char HM_Symbol[12];      // upper case, e.g. "P 1 21/C 1  "
    char Hall_Symbol[16];    // Hall's notation in Hall's case, e.g. "-P 2ybc        "
    int Laue_Index;          // 1 to 14
    int Point_Group_Index;   // 1 to 39
    int Asu_Bounds[6];       // xmin ymin zmin xmax ymax zmax, in 24ths of the cell edges
    char Setting_Code[5];    // e.g. "b1   ", "1cab ", all blank when none

    std::string_view hm_symbol() const noexcept { return {HM_Symbol, sizeof HM_Symbol}; }
    std::string_view hall_symbol() const noexcept { return {Hall_Symbol, sizeof Hall_Symbol}; }
    std::string_view setting_code() const noexcept { return {Setting_Code, sizeof Setting_Code}; }
};

inline constexpr int spgr_table_rows = 612;

// The constant image that Init_Spgr_Table copies; row n (1-based) is element n - 1.
extern const Spgr_Table_Row spgr_rows[612];

// Allocates spgr_tables_state().Spgr_Table when empty and writes all 612 rows
// (one copy of spgr_rows; no allocation once allocated).
void Init_Spgr_Table();
// Releases Spgr_Table (frees its storage); nothing when not allocated.
void Free_Spgr_Table();

// Look-ups. Each returns the 1-based row position of the first equal row
// in row order (row n is element n - 1 of rows), or nullopt when none is.
// The overloads without rows search spgr_tables_state().Spgr_Table (nullopt
// when it is not allocated). For the number, symbol and Hall look-ups a table
// that holds what Init_Spgr_Table wrote is searched through a sorted index of
// the constant image. Once a row has been taken for writing (Table_Rows,
// table_rows.hpp), the table may differ from the image and is scanned, until
// Free_Spgr_Table releases it; so the answer is always the scan's.

// The first row whose Number equals number.
std::optional<int> find_spgr_row_by_number(std::span<const Spgr_Table_Row> rows,
                                           int number) noexcept;
// Leading blanks removed, upper-cased, the first 12 characters compared with
// HM_Symbol, the shorter side filled with blanks: case does not matter, inner
// blanks do.
std::optional<int> find_spgr_row_by_symbol(std::span<const Spgr_Table_Row> rows,
                                           std::string_view symbol) noexcept;
// Text and Hall_Symbol both upper-cased, 16 characters compared (the text cut
// or blank-padded to 16).
std::optional<int> find_spgr_row_by_hall(std::span<const Spgr_Table_Row> rows,
                                         std::string_view hall) noexcept;
// The first 16 characters of the text (blank-padded) compared with
// Hall_Symbol as they stand, case included.
std::optional<int> find_spgr_row_by_hall_exact(std::span<const Spgr_Table_Row> rows,
                                               std::string_view hall) noexcept;

std::optional<int> find_spgr_row_by_number(int number) noexcept;
std::optional<int> find_spgr_row_by_symbol(std::string_view symbol) noexcept;
std::optional<int> find_spgr_row_by_hall(std::string_view hall) noexcept;
std::optional<int> find_spgr_row_by_hall_exact(std::string_view hall) noexcept;

}  // namespace kestrel::symmetry
