// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the formats tests: files read back whole or by lines,
// atom lists, space groups and fixed-width line lists.
#pragma once

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::formats::test {

// The bytes of a file, unchanged.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text file, without their newlines.
inline std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline crystal::Atom_List list_of(std::vector<crystal::Atom_Record> atoms) {
    crystal::Atom_List l;
    l.Num_Atoms = static_cast<int>(atoms.size());
    l.Atoms = std::move(atoms);
    return l;
}

// The group of a symbol the tests know to be valid, with all its operators.
inline symmetry::Space_Group_Data group_of(std::string_view symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symbol << ": " << symmetry::Symmetry_Error_Message();
    EXPECT_EQ(static_cast<int>(g.Operators.size()), g.General_Multiplicity) << symbol;
    return g;
}

// Lines as a file list holds them: blank-padded to 256 characters.
inline std::vector<std::string> lines_of(std::initializer_list<std::string> texts) {
    std::vector<std::string> lines;
    for (const std::string& t : texts) lines.push_back(core::fixed(t, 256));
    return lines;
}

}  // namespace kestrel::formats::test
