// SPDX-License-Identifier: GPL-3.0-or-later
// Support of the crystal module's tests: the reader of the oracle fixtures
// under tests/data (lines "key v1 v2 ...", grouped into records that start at
// a given key; '#' lines are comments), and groups and cells built with their
// errors checked.
#pragma once

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::crystal::testing {

using Fixture_Record = std::map<std::string, std::vector<double>>;

inline std::vector<Fixture_Record> read_fixture(const std::string& name, const std::string& first_key) {
    std::vector<Fixture_Record> records;
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key;
        ss >> key;
        if (key == first_key || records.empty()) records.emplace_back();
        std::vector<double>& v = records.back()[key];
        for (double x; ss >> x;) v.push_back(x);
    }
    return records;
}

// The group of a symbol (option as Set_SpaceGroup takes it), failing the
// test when it cannot be built.
inline symmetry::Space_Group_Data group_of(std::string_view symbol,
                                           std::optional<std::string_view> option = std::nullopt) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g, std::nullopt, std::nullopt, option);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symbol << ": " << symmetry::Symmetry_Error_Message();
    EXPECT_GT(g.General_Multiplicity, 0) << symbol;
    return g;
}

// A cell of the parameters (default frame unless one is given), failing the
// test when it cannot be built.
inline Crystal_Cell cell_of(const Vec3<float>& lengths, const Vec3<float>& angles,
                            std::optional<std::string_view> frame = std::nullopt) {
    Crystal_Cell c;
    Build_Crystal_Cell(lengths, angles, c, frame);
    EXPECT_FALSE(Cell_Error()) << Cell_Error_Message();
    return c;
}

// A translation text of a listing read back: "(1,-1/2,0)" -> {1, -0.5, 0}.
inline Vec3<float> fraction_vector(const std::string& text) {
    Vec3<float> v{};
    std::size_t pos = 1;
    for (int m = 0; m < 3; ++m) {
        const std::size_t end = text.find_first_of(",)", pos);
        const std::string c = text.substr(pos, end - pos);
        const std::size_t slash = c.find('/');
        v[m] = slash == std::string::npos ? std::stof(c) : std::stof(c.substr(0, slash)) / std::stof(c.substr(slash + 1));
        pos = end + 1;
    }
    return v;
}

// A molecule of the atoms xyz (3 per atom) in the given kind, every per-atom
// entry distinct so that a misplaced entry shows; labels "A1", "A2", ...,
// Z-matrix links to the three atoms before (0 for none).
inline Molecule distinct_molecule(const std::vector<double>& xyz, char kind, bool placed = false) {
    const int n = static_cast<int>(xyz.size() / 3);
    Molecule m;
    Reset_Molecule(m, n);
    m.Name.replace(0, 4, "test");
    m.Placed = placed;
    m.Coordinates_Type = std::string(1, kind);
    m.Angles_Type = "P";
    m.TLS_Type = "TL ";
    m.Centre = {0.25f, 0.5f, 0.75f};
    m.Centre_Codes = {1.f, 2.f, 3.f};
    m.Angles = {30.f, 40.f, 50.f};
    m.T_Tensor[0] = 0.02f;
    m.S_Pars(1, 2) = 7;
    for (int a = 0; a < n; ++a) {
        const auto i = static_cast<std::size_t>(a);
        const std::string label = "A" + std::to_string(a + 1);
        m.Labels[i] = label + std::string(20 - label.size(), ' ');
        m.Species[i] = a % 2 ? "H   " : "C   ";
        m.Atom_Z[i] = 10 + a;
        for (std::size_t k = 0; k < 3; ++k) {
            m.Coords[i][k] = static_cast<float>(xyz[3 * i + k]);
            m.Coords_Codes[i][k] = 100.f * (a + 1) + static_cast<float>(k);
            m.Coords_Pars[i][k] = 1000 * (a + 1) + static_cast<int>(k);
        }
        m.Biso[i] = 1.0f + 0.5f * a;
        m.Biso_Codes[i] = 20.f + a;
        m.Biso_Pars[i] = 30 + a;
        m.Occ[i] = 1.0f / (a + 1);
        m.Occ_Codes[i] = 40.f + a;
        m.Occ_Pars[i] = 50 + a;
        m.Conn[i] = {a, a > 1 ? a - 1 : 0, a > 2 ? a - 2 : 0};
    }
    return m;
}

}  // namespace kestrel::crystal::testing
