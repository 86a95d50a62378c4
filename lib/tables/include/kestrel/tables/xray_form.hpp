// SPDX-License-Identifier: GPL-3.0-or-later
// X-ray form-factor table: the four-Gaussian coefficients of 214 scatterers,
// its load and release routines and the search by scattering symbol.
// Depends on lib/core only (the module state of tables_state.hpp).
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel::tables {

// One scatterer. f(s) = sum a[i]*exp(-b[i]*s^2) + c, s = sin(theta)/lambda in 1/A.
struct Xray_Form_Entry {
    char Key[4];     // lower case, blank-padded on the right, no terminator
    std::int32_t Z;  // atomic number ("d   " and "ze  ": 1)
    float a[4];      // electrons
    float b[4];      // square angstroms
    float c;         // electrons
};

inline constexpr int Xray_Form_Table_Size = 214;

// The table, in key order: 1-based position p is Xray_Form_Table[p - 1].
// Rows 1-211 International Tables Vol. C Table 6.1.1.4 by increasing Z, then
// "o-2 ", "ze  " and "d   ".
//
// What a caller can rely on: the table is constant data that exists, unchanged,
// for the whole run, so entries and pointers into it stay valid whatever any
// other caller loads or releases. Load_Xray_Form_Table and Free_Xray_Form_Table
// only set and clear tables_state().xray_form_table_loaded (present / absent);
// a release by one user therefore never takes the table from another, and a
// read after a release still sees the built-in values.
extern const Xray_Form_Entry Xray_Form_Table[Xray_Form_Table_Size];

// Marks the table present; its entries always hold their built-in values.
void Load_Xray_Form_Table() noexcept;
// Marks the table absent when present; does nothing otherwise.
void Free_Xray_Form_Table() noexcept;

// The entry whose key equals the symbol turned to lower case and blank-padded
// to four characters, first in table order; nullptr when none does. Nothing is
// trimmed or reordered: "Fe+3" finds "fe+3", "Fe3+" finds nothing. A symbol
// longer than four characters matches only when the rest is blank.
const Xray_Form_Entry* find_xray_form(std::string_view symbol) noexcept;

// f(s) of the entry in double precision; the same formula for every row.
double xray_form_factor(const Xray_Form_Entry& entry, double s) noexcept;

}  // namespace kestrel::tables
