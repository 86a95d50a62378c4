// SPDX-License-Identifier: GPL-3.0-or-later
// An atom object's positions against gemmi's operations and cctbx's
// site multiplicities, and the reduction into the cell.
#include <cmath>

#include "scene_test_support.hpp"

using namespace latticeview_test;

namespace {

using Positions = Scene_Test;

double periodic_distance(const lv::Vec3& p, const lv::Vec3& q) {
    double s = 0;
    for (int i = 0; i < 3; ++i) s += std::abs((p[i] - q[i]) - std::round(p[i] - q[i]));
    return s;
}

lv::Atom_Object filled(const lv::Vec3& xyz) {
    lv::Atom_Object atom;
    lv::Fill_Atom_Object("X1", "Fe", xyz, 0.5, 1.0, {1, 0, 0, 1}, *lv::The_Scene().group, atom);
    return atom;
}

// Per site of tools/apps/latticeview_positions.py: as many positions as
// cctbx's multiplicity, each one of gemmi's images mod 1, none twice; every
// component in [1e-4, 1).
TEST_F(Positions, EqualGemmiImagesAndCctbxMultiplicities) {
    const std::vector<std::string> lines = oracle_lines("positions_oracle.txt");
    int sites = 0;
    for (std::size_t k = 0; k < lines.size();) {
        ASSERT_EQ(lines[k].rfind("CASE ", 0), 0u) << lines[k];
        const std::size_t bar1 = lines[k].find('|'), bar2 = lines[k].rfind('|');
        const std::string symbol = lines[k].substr(5, bar1 - 6);
        const std::vector<double> site = numbers(lines[k].substr(bar1 + 1, bar2 - bar1 - 1));
        const int multiplicity = std::stoi(lines[k].substr(bar2 + 1));
        std::vector<lv::Vec3> expected;
        for (++k; k < lines.size() && lines[k].rfind("CASE ", 0) != 0; ++k) {
            const std::vector<double> v = numbers(lines[k]);
            expected.push_back({v[0], v[1], v[2]});
        }
        ASSERT_EQ(expected.size(), std::size_t(multiplicity));
        lv::Set_Scene_Space_Group(symbol);
        const lv::Atom_Object atom = filled({site[0], site[1], site[2]});
        const std::string what = symbol + " at " + std::to_string(site[0]) + " " +
                                 std::to_string(site[1]) + " " + std::to_string(site[2]);
        EXPECT_EQ(atom.multiplicity, multiplicity) << what;
        ASSERT_EQ(atom.positions.size(), std::size_t(atom.multiplicity)) << what;
        // The shift of the faces moves a component by at most 1e-4.
        for (const lv::Vec3& e : expected) {
            int matches = 0;
            for (const lv::Vec3& p : atom.positions) matches += periodic_distance(p, e) < 3.1e-4;
            EXPECT_EQ(matches, 1) << what << ": image " << e[0] << ' ' << e[1] << ' ' << e[2];
        }
        for (const lv::Vec3& p : atom.positions)
            for (double v : p) EXPECT_TRUE(v >= 1e-4 && v < 1.0) << what << ": " << v;
        ++sites;
    }
    EXPECT_EQ(sites, 33);
}

// The origin was shifted to 1e-4 before the expansion and the images then
// compared without periodicity: 0.0001 and 0.9999 stood for two sites, so
// P-1 gave 2 positions, Pm-3m 8 and Fm-3m 20.
TEST_F(Positions, AnAtomAtTheOriginIsOneSitePerLatticePoint) {
    const std::pair<const char*, int> cases[] = {
        {"P 1", 1}, {"P -1", 1}, {"P m -3 m", 1}, {"F m -3 m", 4}};
    for (const auto& [symbol, count] : cases) {
        lv::Set_Scene_Space_Group(symbol);
        const lv::Atom_Object atom = filled({0, 0, 0});
        EXPECT_EQ(atom.multiplicity, count) << symbol;
        EXPECT_EQ(atom.positions[0], (lv::Vec3{1e-4, 1e-4, 1e-4})) << symbol;
        EXPECT_EQ(atom.xyz, (lv::Vec3{0, 0, 0}));
    }
}

TEST_F(Positions, CoordinatesAreReducedIntoTheCellExceptInMoleculeMode) {
    lv::Set_Scene_Space_Group("P -1");
    lv::Atom_Object atom = filled({1.25, -0.5, 0.5});
    EXPECT_EQ(atom.xyz, (lv::Vec3{0.25, 0.5, 0.5}));
    EXPECT_EQ(atom.label, "X1");
    EXPECT_EQ(atom.symbol, "Fe");
    ASSERT_EQ(atom.positions.size(), 2u);
    EXPECT_EQ(atom.positions[1], (lv::Vec3{0.75, 0.5, 0.5}));
    // -1e-17 reduces to 0 (not to 1), then is raised off the face.
    EXPECT_EQ(filled({-1e-17, 0.5, 0.5}).positions[0][0], 1e-4);

    lv::The_Scene().molecule_mode = true;
    atom = filled({1.25, -0.5, 0.5});
    EXPECT_EQ(atom.xyz, (lv::Vec3{1.25, -0.5, 0.5}));
    ASSERT_EQ(atom.positions.size(), 1u);
    EXPECT_EQ(atom.positions[0], (lv::Vec3{1.25, -0.5, 0.5}));

    lv::The_Scene().molecule_mode = false;
    lv::Set_Scene_Space_Group("P m -3 m");
    lv::Regenerate_Atom_Positions(atom, *lv::The_Scene().group);
    // Out of molecule mode the stored (1.25, -0.5, 0.5) is reduced first:
    // (x, 1/2, 1/2) is Wyckoff 6f of Pm-3m.
    EXPECT_EQ(atom.positions[0], (lv::Vec3{0.25, 0.5, 0.5}));
    EXPECT_EQ(atom.multiplicity, 6);
}

TEST_F(Positions, LabelsAreCutToTenAndSymbolsToTwoCharacters) {
    lv::Set_Scene_Space_Group("P 1");
    lv::Atom_Object atom;
    lv::Fill_Atom_Object("LongLabel123  ", "C", {0.1, 0.2, 0.3}, 0.5, 1.0, {1, 0, 0, 1},
                         *lv::The_Scene().group, atom);
    EXPECT_EQ(atom.label, "LongLabel1");
    EXPECT_EQ(atom.symbol, "C ");
    lv::Fill_Atom_Object("O1  ", "Oxy", {0.1, 0.2, 0.3}, 0.5, 1.0, {1, 0, 0, 1},
                         *lv::The_Scene().group, atom);
    EXPECT_EQ(atom.label, "O1");
    EXPECT_EQ(atom.symbol, "Ox");
}

}  // namespace
