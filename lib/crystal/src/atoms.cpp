// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/atoms.hpp"

#include <algorithm>
#include <new>

namespace kestrel::crystal {

void Reset_Atom_Record(Atom_Record& atom) { atom = Atom_Record{}; }

// Num_Atoms takes n as given, even a negative one, while the array gets max(n, 0) records: n = -3
// leaves a count of -3 and no atoms. If the array cannot be made, the list ends empty with a count
// of 0, and the flag, which may be null, turns true.
void Allocate_Atom_List(int n, Atom_List& list, bool* failed) {
    list.Num_Atoms = n;
    if (failed) *failed = false;
    list.Atoms = std::vector<Atom_Record>();
    try {
        list.Atoms.resize(static_cast<std::size_t>(std::max(n, 0)));
    } catch (const std::bad_alloc&) {
        list.Atoms = std::vector<Atom_Record>();
        list.Num_Atoms = 0;
        if (failed) *failed = true;
    } catch (const std::length_error&) {
        list.Atoms = std::vector<Atom_Record>();
        list.Num_Atoms = 0;
        if (failed) *failed = true;
    }
}

// Num_Atoms keeps its value, so after this call the count can exceed the records held; loops over
// a list must be bounded by the array size too.
void Free_Atom_List(Atom_List& list) { list.Atoms = std::vector<Atom_Record>(); }

void Copy_Atom_List(const Atom_List& source, Atom_List& target) {
    // The target is emptied before the source is read, so copying a list onto itself would lose
    // its atoms without this test.
    if (&source == &target) return;
    target.Atoms = std::vector<Atom_Record>();
    target.Num_Atoms = 0;
    const std::size_t n = static_cast<std::size_t>(std::max(source.Num_Atoms, 0));
    try {
        // Atoms beyond those the source holds (a released source) stay reset.
        std::vector<Atom_Record> atoms(n);
        std::copy_n(source.Atoms.begin(), std::min(n, source.Atoms.size()), atoms.begin());
        // The target takes the new array and its count only once the copy is complete; after a
        // bad_alloc it stays empty with a count of 0.
        target.Atoms = std::move(atoms);
        target.Num_Atoms = source.Num_Atoms;
    } catch (const std::bad_alloc&) {
    }
}

void Set_Uequiv_Of_List(const Crystal_Cell& cell, Atom_List& list) {
    // The smaller of count and array size keeps the loop inside a released list, whose count may
    // still be positive.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(list.Num_Atoms, 0)), list.Atoms.size());
    for (std::size_t i = 0; i < n; ++i)
        list.Atoms[i].Uequiv = Equivalent_Isotropic_U(cell, list.Atoms[i].Aniso);
}

void Init_Magnetic_Atom_Record(Magnetic_Atom_Record& atom) {
    // The free multipliers and codes are the caller's until it sets them;
    // they keep what they held.
    const auto multipliers = atom.Free_Multiplier;
    const auto codes = atom.Free_Code;
    atom = Magnetic_Atom_Record{};
    atom.Free_Multiplier = multipliers;
    atom.Free_Code = codes;
}

void Allocate_Magnetic_Atom_List(int n, Magnetic_Atom_List& list, std::optional<std::int32_t> value,
                                 std::optional<Vec3<float>> direction) {
    list.Num_Atoms = n;
    list.Has_Value = false;
    list.Given_Value = 0;
    list.Direction = {0.0f, 0.0f, 1.0f};
    list.Atoms = std::vector<Magnetic_Atom_Record>(static_cast<std::size_t>(std::max(n, 0)));
    if (value) {
        list.Has_Value = true;
        list.Given_Value = *value;
    }
    if (direction) list.Direction = *direction;
}

void Free_Magnetic_Atom_List(Magnetic_Atom_List& list) {
    list.Atoms = std::vector<Magnetic_Atom_Record>();
}

namespace {

// The part of pair from first of length n, or nullopt when it runs past the
// pair's eighth character (the pair is taken blank-padded to eight).
bool half_matches(std::string_view part, std::string_view pair, std::size_t first) {
    if (first + part.size() > 8) return false;
    for (std::size_t k = 0; k < part.size(); ++k) {
        const std::size_t at = first + k;
        const char c = at < pair.size() ? pair[at] : ' ';
        if (c != part[k]) return false;
    }
    return true;
}

}  // namespace

// Both labels need an underscore, and the two parts may stand in the pair in either order. Mn_1
// and O_3 match "O   Mn  " on the second try: Mn at character 4, O at character 0.
bool Same_Label_Prefix(std::string_view label1, std::string_view label2, std::string_view pair) {
    const std::size_t i = label1.find('_');
    const std::size_t j = label2.find('_');
    if (i == std::string_view::npos || j == std::string_view::npos) return false;
    const std::string_view p1 = label1.substr(0, i);
    const std::string_view p2 = label2.substr(0, j);
    if (half_matches(p1, pair, 0) && half_matches(p2, pair, 4)) return true;
    return half_matches(p1, pair, 4) && half_matches(p2, pair, 0);
}

std::string Join_Labels(std::string_view label1, std::string_view label2) {
    std::string pair(8, ' ');
    auto put = [&pair](std::string_view label, std::size_t first) {
        const std::size_t u = label.find('_');
        // Without an underscore find gives npos, so the minimum is 4 and the first four characters
        // are taken. Mn_1 and O1_2 join to "Mn  O1  ".
        const std::string_view part = label.substr(0, std::min<std::size_t>(u, 4));
        pair.replace(first, part.size(), part);
    };
    put(label1, 0);
    put(label2, 4);
    return pair;
}

}  // namespace kestrel::crystal
