// SPDX-License-Identifier: GPL-3.0-or-later
// Magnetic form-factor tables: the coefficients of the analytical approximations of the
// radial integrals <j0>, <j2>, <j4> and <j6> of magnetic atoms and ions (P. J. Brown).
// Depends on tables_state.hpp only.
#pragma once

#include <string_view>

namespace kestrel::tables {

inline constexpr int magnetic_j0_table_size = 118;
inline constexpr int magnetic_j2_table_size = 97;
inline constexpr int magnetic_j4_table_size = 97;
inline constexpr int magnetic_j6_table_size = 39;

// One row of any of the four tables. Key: the ion, upper case, blank-padded, no
// terminator ("FE3 "; in Magnetic_J0_Table with its prefix letter, "MFE3", "JDY3").
// Coeff: A, a, B, b, C, c, D. With s = sin(theta)/lambda in 1/A,
//   <j0>(s) = A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D,
//   <jl>(s) = s^2 [A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D], l = 2, 4, 6;
// exponents in A^2, taken as they stand (some are zero or negative).
struct Magnetic_Form_Entry {
    char Key[4];
    float Coeff[7];
};

// Builds a constant row (compile time); the key literal must hold exactly 4 characters.
constexpr Magnetic_Form_Entry magnetic_form_row(const char (&key)[5], float A, float a, float B,
                                                float b, float C, float c, float D) {
    return Magnetic_Form_Entry{{key[0], key[1], key[2], key[3]}, {A, a, B, b, C, c, D}};
}

// The four tables, row n (numbered from 1) at element n-1.
// Magnetic_J0_Table: rows 1-97 "M" + ion, <j0> of 97 atoms and ions; 98 "MO1 " (oxygen,
// charge 1); 99-100 "MXX1", "MXX2" (all zero); 101-118 "J" + ion, one <j0>-form expansion
// of a rare-earth ion's whole dipole form factor, the last ("JO1 ") repeating "MO1 ".
// Rows i <= 97 of Magnetic_J2_Table and Magnetic_J4_Table and row i - 58 of
// Magnetic_J6_Table (59 <= i <= 97) belong to the ion of row i of Magnetic_J0_Table,
// keyed by that key without its "M" and with a blank appended; callers reach them by row
// number (magnetic_integral_rows), never by key ("MO1 " there is molybdenum, charge 1).
//
// The rows are constant data that exist for the whole program. Load_Magnetic_Form_Tables
// and Free_Magnetic_Form_Tables only set and clear the four loaded flags of
// tables_state(); the rows read the same before a load, while loaded and after any
// release, so one caller's release never takes the tables from another caller.
extern const Magnetic_Form_Entry Magnetic_J0_Table[magnetic_j0_table_size];
extern const Magnetic_Form_Entry Magnetic_J2_Table[magnetic_j2_table_size];
extern const Magnetic_Form_Entry Magnetic_J4_Table[magnetic_j4_table_size];
extern const Magnetic_Form_Entry Magnetic_J6_Table[magnetic_j6_table_size];

// Marks the four tables present (magnetic_j0..j6_loaded set); every call, whatever the
// state. Sets no error, prints nothing.
void Load_Magnetic_Form_Tables() noexcept;
// Marks the four tables absent (the flags cleared); a release of absent tables does
// nothing. Sets no error, prints nothing.
void Free_Magnetic_Form_Tables() noexcept;

// Row number (from 1) of the first row of Magnetic_J0_Table whose key equals type, all
// four characters, case-sensitively; type is blank-padded to four characters, and a type
// with a non-blank character past the fourth matches nothing. 0 when no row matches.
int find_magnetic_j0_row(std::string_view type) noexcept;

// Row numbers (from 1; 0 where the integral has no row) of the <j2>, <j4> and <j6> rows
// that belong to row j0_row of Magnetic_J0_Table: <j2> and <j4> for rows 1-97, <j6> for
// rows 59-97; all 0 for any other row number.
struct Magnetic_Integral_Rows {
    int j2_row = 0;
    int j4_row = 0;
    int j6_row = 0;
};
Magnetic_Integral_Rows magnetic_integral_rows(int j0_row) noexcept;

}  // namespace kestrel::tables
