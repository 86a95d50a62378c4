// SPDX-License-Identifier: GPL-3.0-or-later
// Ion property table of the bond-valence module: charge, principal quantum
// number, block, radius and softness of 183 ions, its load and release and the
// radius look-up. Depends on nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrel::tables {

struct Ion_Property_Entry {
    std::int32_t Atomic_Number;     // -1 for the pseudo-ions "NH+1" and "DU-1"
    char Ion_Symbol[4];             // upper case, sign, digit, blank-padded ("FE+3", "O-2 ")
    std::int32_t Charge;            // signed oxidation state (0 for "AR-0", "KR-0")
    std::int32_t Reference_Charge;  // one per element
    float Atomic_Weight;
    std::int32_t Quantum_Number;    // principal quantum number
    std::int32_t Group;             // eight-column numbering
    std::int32_t Block;             // 0 hydrogen and pseudo-ions, 1 main group, 2 d, 3 f
    float Radius;                   // angstroms; 0: none
    float Softness;                 // 0.99999: none
};

inline constexpr int Ion_Table_Size = 183;

// Entry n (numbered from 1) is Ion_Table[n - 1]; every symbol occurs once.
//
// What a caller can rely on: the entries are constant data that exist,
// unchanged, for the whole run. Set_Ion_Table and Remove_Ion_Table only mark
// the table present or absent (Ion_Table_Allocated); a release by one caller
// never takes the entries from another, and a look-up after a release still
// reads the built-in values.
extern const Ion_Property_Entry Ion_Table[Ion_Table_Size];

// Marks the table present; its entries always hold their built-in values.
void Set_Ion_Table() noexcept;
// Marks the table absent; does nothing when it is absent.
void Remove_Ion_Table() noexcept;
bool Ion_Table_Allocated() noexcept;

// The first entry whose symbol equals symbol, the shorter of the two padded
// with blanks ("O-2" finds "O-2 "); case is compared exactly ("fe+3" finds
// nothing). nullptr when none does.
const Ion_Property_Entry* find_ion(std::string_view symbol) noexcept;

// radius = the Radius of find_ion(symbol); 1.0 when there is none or it is
// below 0.01. Reads the constant entries whether the table is marked present
// or not. Reports nothing.
void Ion_Radius(std::string_view symbol, float& radius) noexcept;

}  // namespace kestrel::tables
