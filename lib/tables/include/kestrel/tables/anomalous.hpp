// SPDX-License-Identifier: GPL-3.0-or-later
// Anomalous-scattering table (f' and f'' of 98 scatterers at five anode lines),
// its load and release routines and look-ups, and the constant X-ray anode table.
// Depends on lib/core only (the module state of tables_state.hpp).
#pragma once

#include <string_view>

namespace kestrel::tables {

inline constexpr int Anomalous_Columns = 5;  // Cr, Fe, Cu, Mo, Ag K-alpha

// One scatterer; column index k (0-based) belongs to Xray_Anode_Table[k].
struct Anomalous_Entry {
    char Symbol[2];                 // lower case, blank-padded: "fe", "h "
    float Dfp[Anomalous_Columns];   // f', electrons
    float Dfpp[Anomalous_Columns];  // f'', electrons
};

inline constexpr int Anomalous_Table_Size = 98;

// Positions 1-97 are hydrogen to berkelium by atomic number (position p is
// Anomalous_Table[p - 1]); position 98 is the zero scatterer "ze", all zero.
//
// What a caller can rely on: the table is constant data that exists, unchanged,
// for the whole run; no caller can change an entry or free it under another.
// Load_Anomalous_Table and Free_Anomalous_Table only set and clear
// tables_state().anomalous_table_loaded (present / absent), and a read after a
// release still sees the built-in values.
extern const Anomalous_Entry Anomalous_Table[Anomalous_Table_Size];

// Marks the table present; its entries always hold their built-in values.
void Load_Anomalous_Table() noexcept;
// Marks the table absent when present; does nothing otherwise.
void Free_Anomalous_Table() noexcept;

struct Xray_Anode_Entry {
    char Symbol[2];  // upper case: "CR", "CU"
    float Kalpha1;   // angstroms
    float Kalpha2;
    float Kbeta;
};

inline constexpr int Xray_Anode_Table_Size = 7;

// Cr, Fe, Cu, Mo, Ag (the five columns of Anomalous_Table, in order), Co, Ni.
extern const Xray_Anode_Entry Xray_Anode_Table[Xray_Anode_Table_Size];

// The row of atomic number z: position z for 1 <= z <= 98 (98 is the zero
// scatterer, as the refinement engine reads it); nullptr for any other z.
const Anomalous_Entry* anomalous_by_atomic_number(int z) noexcept;

// The first entry whose Symbol equals the two characters given (one character
// is blank-padded), compared exactly: callers lower-case first, "FE" finds
// nothing. nullptr when none is equal or the symbol is longer than two
// characters with a non-blank rest.
const Anomalous_Entry* find_anomalous(std::string_view symbol) noexcept;

// Column index (0-based, 0 = Cr ... 4 = Ag) that the refinement engine takes
// for a wavelength in angstroms: the first of 2.28962, 1.93597, 1.54051, 0.70926
// smaller than lambda + 0.1, else Ag.
int anomalous_column_by_reference(double lambda) noexcept;

// Column index (0-based) whose anode Kalpha1 is nearest to lambda; on equal
// distances the lower column. Used by the structure-factor set-ups.
int anomalous_column_nearest(double lambda) noexcept;

}  // namespace kestrel::tables
