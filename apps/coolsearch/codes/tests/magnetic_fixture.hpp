// SPDX-License-Identifier: GPL-3.0-or-later
// Magnetic atoms, domains and the module state for the tests of the
// magnetic refinement codes. The fields of a moment set are reached here by
// the record's documented offsets written out by hand (real and imaginary
// blocks of 15 reals per set: components 0-2, sigmas 3-5, spherical 6-8,
// their sigmas 9-11, multipliers 12-14; codes 3 per set; phase, sigma and
// multiplier 3 per set; coefficients 12 per set in three layers of 144),
// not through the module's own row look-up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_words.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch::magnetic_testing {

// Rows of the magnetic code names, as the lines write them.
inline const std::vector<std::string> Row_Names{
    "Rx_", "Ry_", "Rz_", "Ix_", "Iy_", "Iz_", "Rm_", "Rphi_", "Rth_", "Im_", "Iphi_", "Ith_", "MagPh_",
    "C1_", "C2_", "C3_", "C4_", "C5_", "C6_", "C7_", "C8_", "C9_", "C10_", "C11_", "C12_"};

// The value of row (1-based) in set s (0-based) that mag_atom stores:
// real x, y, z 1 + s + 0.1 (i + 1); spherical real 2 + s + ...; imaginary
// 3 + s + ...; spherical imaginary 4 + s + ...; phase 0.25 + s;
// coefficient j 5 + s + 0.01 j.
inline float stored_value(int row, int s) {
    const int i = (row - 1) % 3;
    if (row <= 3) return 1.0f + s + 0.1f * (i + 1);
    if (row <= 6) return 3.0f + s + 0.1f * (i + 1);
    if (row <= 9) return 2.0f + s + 0.1f * (i + 1);
    if (row <= 12) return 4.0f + s + 0.1f * (i + 1);
    if (row == 13) return 0.25f + s;
    return 5.0f + s + 0.01f * (row - 13);
}

inline crystal::Magnetic_Atom_Record mag_atom(const char* label, int sets) {
    crystal::Magnetic_Atom_Record a;
    a.Label = core::fixed(label, 10);
    a.Slot_Count = sets;
    for (int s = 0; s < 12; ++s) {
        const auto b = static_cast<std::size_t>(15 * s);
        for (std::size_t i = 0; i < 3; ++i) {
            a.Slot_Reals_1[b + i] = stored_value(1 + static_cast<int>(i), s);
            a.Slot_Reals_1[b + 6 + i] = stored_value(7 + static_cast<int>(i), s);
            a.Slot_Reals_2[b + i] = stored_value(4 + static_cast<int>(i), s);
            a.Slot_Reals_2[b + 6 + i] = stored_value(10 + static_cast<int>(i), s);
        }
        a.Slot_Scalars[static_cast<std::size_t>(3 * s)] = stored_value(13, s);
        for (int j = 1; j <= 12; ++j) a.Slot_Matrix[static_cast<std::size_t>(12 * s + j - 1)] = stored_value(13 + j, s);
    }
    return a;
}

inline crystal::Magnetic_Atom_List mag_list(std::vector<crystal::Magnetic_Atom_Record> atoms) {
    crystal::Magnetic_Atom_List list;
    list.Num_Atoms = static_cast<int>(atoms.size());
    list.Atoms = std::move(atoms);
    return list;
}

// Code and multiplier of row (1..25; the spherical rows name the Cartesian
// codes) in set s of an atom, at the documented offsets.
inline int& code_at(crystal::Magnetic_Atom_Record& a, int s, int row) {
    const auto i = static_cast<std::size_t>((row - 1) % 3);
    const auto ss = static_cast<std::size_t>(s);
    if (row <= 3 || (row >= 7 && row <= 9)) return a.Slot_Codes_1[3 * ss + i];
    if (row <= 12) return a.Slot_Codes_2[3 * ss + i];
    if (row == 13) return a.Slot_Scalar_Codes[ss];
    return a.Slot_Matrix_Codes[12 * ss + static_cast<std::size_t>(row - 14)];
}
inline float& mult_at(crystal::Magnetic_Atom_Record& a, int s, int row) {
    const auto i = static_cast<std::size_t>((row - 1) % 3);
    const auto ss = static_cast<std::size_t>(s);
    if (row <= 3 || (row >= 7 && row <= 9)) return a.Slot_Reals_1[15 * ss + 12 + i];
    if (row <= 12) return a.Slot_Reals_2[15 * ss + 12 + i];
    if (row == 13) return a.Slot_Scalars[3 * ss + 2];
    return a.Slot_Matrix[288 + 12 * ss + static_cast<std::size_t>(row - 14)];
}
// Value and sigma of row in set s (spherical rows their own arrays).
inline float& value_at(crystal::Magnetic_Atom_Record& a, int s, int row) {
    const auto i = static_cast<std::size_t>((row - 1) % 3);
    const auto ss = static_cast<std::size_t>(s);
    if (row <= 3) return a.Slot_Reals_1[15 * ss + i];
    if (row <= 6) return a.Slot_Reals_2[15 * ss + i];
    if (row <= 9) return a.Slot_Reals_1[15 * ss + 6 + i];
    if (row <= 12) return a.Slot_Reals_2[15 * ss + 6 + i];
    if (row == 13) return a.Slot_Scalars[3 * ss];
    return a.Slot_Matrix[12 * ss + static_cast<std::size_t>(row - 14)];
}
inline float& sigma_at(crystal::Magnetic_Atom_Record& a, int s, int row) {
    const auto i = static_cast<std::size_t>((row - 1) % 3);
    const auto ss = static_cast<std::size_t>(s);
    if (row <= 3) return a.Slot_Reals_1[15 * ss + 3 + i];
    if (row <= 6) return a.Slot_Reals_2[15 * ss + 3 + i];
    if (row <= 9) return a.Slot_Reals_1[15 * ss + 9 + i];
    if (row <= 12) return a.Slot_Reals_2[15 * ss + 9 + i];
    if (row == 13) return a.Slot_Scalars[3 * ss + 1];
    return a.Slot_Matrix[144 + 12 * ss + static_cast<std::size_t>(row - 14)];
}

// Domains with the given labels: labels[d] for population 1 of domain d
// and, with chirality, labels[d] + "c" for population 2; populations 0.5.
inline crystal::Magnetic_Domain domains_of(const std::vector<std::string>& labels, bool chirality) {
    crystal::Magnetic_Domain d;
    d.Num_Domains = static_cast<int>(labels.size());
    d.Chirality = chirality;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        d.Pop_Label[0][k] = core::fixed(labels[k], 10);
        d.Pop_Label[1][k] = core::fixed(labels[k] + "c", 10);
        d.Pop[0][k] = 0.5f;
        d.Pop[1][k] = 0.25f;
    }
    return d;
}

// A fresh module with room for capacity parameters.
inline void reset_module(int capacity) {
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(capacity);
}

inline std::vector<std::string> names_in_use() {
    const RefParam_List& p = refcode_module().params;
    std::vector<std::string> names;
    for (int i = 0; i < p.RefParam_Count; ++i)
        names.emplace_back(core::trim_right(p.Param_Name[static_cast<std::size_t>(i)]));
    return names;
}

inline core::File_Line_List lines_of(const std::vector<std::string>& lines) {
    core::File_Line_List list;
    list.Line_Count = static_cast<int>(lines.size());
    for (const auto& l : lines) list.Lines.push_back(core::fixed(l, core::file_line_length));
    return list;
}

}  // namespace kestrel::coolsearch::magnetic_testing
