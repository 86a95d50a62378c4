// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in element table: 108 entries (atomic numbers 1 to 105, then
// boron-11 "BS", the zero scatterer "ZE" and deuterium "D") with weights,
// radii, oxidation states, neutron lengths and cross-sections, and its load
// and release. Depends on the tables module state only.
#pragma once

#include <string_view>

namespace kestrel::tables {

// One element. Texts are upper case, blank-padded, without terminator. A
// float field of 0 means no value.
struct Element_Info {
    char Symbol[2];               // "H ", "HE", "FE", "D "
    char Name[12];                // "Aluminum", blank for KU and HA
    int Atomic_Number;
    float Atomic_Weight;          // g/mol
    float Covalent_Radius;        // angstroms
    float Vdw_Radius;             // angstroms
    float Atomic_Volume;          // cm^3/mol
    int Oxidation_States[5];      // used slots first, 0 in empty slots
    float Ionic_Radii[5];         // angstroms, of the state of the same slot
    float Scattering_Length;      // bound coherent length, 1e-12 cm
    float Incoherent_Cross_Section;  // barns
    float Absorption_Cross_Section;  // barns, 2200 m/s

    std::string_view symbol() const noexcept { return {Symbol, sizeof Symbol}; }
    std::string_view name() const noexcept { return {Name, sizeof Name}; }
};

inline constexpr int element_table_size = 108;

// The table; entry n (1-based position) is element n - 1. Constant data of
// the program: it is readable at every moment, loaded or not, and no caller
// can change or free it.
extern const Element_Info Element_Table[108];

// Marks the table loaded (tables_state().element_table_loaded, defined in
// element_lookup.cpp). Every entry
// holds its built-in value at every moment, so a load after any other call
// gives the same 108 entries at the same addresses.
void Load_Element_Table() noexcept;

// Marks the table not loaded; nothing when it is not loaded. The entries stay
// readable: a release by one caller never takes the table from another, and
// the look-ups mark it loaded again on their next call.
void Free_Element_Table() noexcept;

// The first entry whose symbol equals the first two characters of two
// (blank-padded when shorter), compared exactly as stored (upper case); null
// when no entry is equal. Does not touch the state.
const Element_Info* find_element(std::string_view two) noexcept;

}  // namespace kestrel::tables
