// SPDX-License-Identifier: GPL-3.0-or-later
// Short scene files that ask for more than a viewer can hold: a display box
// of a million cells, a bond rule reaching far in a small cell, thousands
// of atoms in one rule. Each must stop at its bound quickly, say so through
// the drawing messages, and leave a scene that still works.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "scene_test_support.hpp"

namespace {

using namespace latticeview_test;

std::string write_scene(const std::string& name, const std::string& text) {
    std::system(("mkdir -p " + std::string(LATTICEVIEW_SCRATCH)).c_str());
    const std::string path = std::string(LATTICEVIEW_SCRATCH) + "/" + name;
    std::ofstream(path) << text;
    return path;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The calls of list `callee` that list `list` makes.
std::size_t calls_of(int list, int callee) {
    std::size_t n = 0;
    for (const auto& c : commands_of<gui::gl_cmd::Call_List>(list))
        if (c.name == callee) ++n;
    return n;
}

using Limits = Scene_Test;

TEST_F(Limits, HugeBoxStopsAtTheSphereBound) {
    // 50 atoms of P 1, each strictly inside its cell, in a box of
    // 100 x 100 x 30 cells: 300000 images each, 15 million in all.
    std::ostringstream text;
    text << "CELL 10 10 10 90 90 90\nSPACEG P 1\nBOX 0 100 0 100 0 30\n";
    for (int n = 0; n < 50; ++n)
        text << "ATOM A" << n << " C 0.5 0.5 " << 0.1 + 0.015 * n << "\n";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(lv::Read_Scene_File(write_scene("huge_box.qsc", text.str())));
    EXPECT_LT(seconds_since(start), 60.0);
    const lv::Scene& s = lv::The_Scene();
    ASSERT_EQ(s.atoms.size(), 50u);
    // The first three atoms draw all their 300000 spheres, the fourth the
    // 100000 the bound leaves, the others none.
    std::vector<std::size_t> drawn;
    for (const lv::Atom_Object& a : s.atoms) drawn.push_back(calls_of(a.display_list, s.primitives.sphere_list));
    std::vector<std::size_t> expected(50, 0);
    expected[0] = expected[1] = expected[2] = 300000;
    expected[3] = 100000;
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(lv::Take_Drawing_Messages(),
              " Too many atoms to draw in the box: the drawing stops at 1000000 spheres");
    EXPECT_EQ(lv::Take_Drawing_Messages(), "");

    // A one-cell box: every atom one sphere again, and no message.
    ASSERT_TRUE(lv::Set_Display_Limits(0, 1, 0, 1, 0, 1));
    lv::Rebuild_All_Atom_Objects();
    for (const lv::Atom_Object& a : s.atoms) EXPECT_EQ(calls_of(a.display_list, s.primitives.sphere_list), 1u);
    EXPECT_EQ(lv::Take_Drawing_Messages(), "");
}

TEST_F(Limits, HugeBoxStopsAtTheHalfCylinderBound) {
    // One bond per cell for each rule (A-B along a, A-C along b, 1 A; the
    // cell is 10 A, so no other image is in range): 200000 bonds, 400000
    // half cylinders per rule in the 100 x 100 x 20 box. The first rule
    // draws them all, the second the 200000 the bound of 600000 leaves; the
    // spheres (3 x 200000) stay within theirs.
    const std::string path = write_scene(
        "huge_box_bonds.qsc",
        "CELL 10 10 10 90 90 90\nSPACEG P 1\nBOX 0 100 0 100 0 20\n"
        "ATOM A1 C 0.5 0.5 0.5\nATOM B1 N 0.6 0.5 0.5\nATOM C1 O 0.5 0.6 0.5\n"
        "BOND A1 B1 0.5 1.5\nBOND A1 C1 0.5 1.5\n");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(lv::Read_Scene_File(path));
    EXPECT_LT(seconds_since(start), 60.0);
    const lv::Scene& s = lv::The_Scene();
    ASSERT_EQ(s.bonds.size(), 2u);
    const int cylinder = s.primitives.cylinder_list;
    EXPECT_EQ(calls_of(s.bonds.front().display_list, cylinder), 400000u);
    EXPECT_EQ(calls_of(s.bonds.back().display_list, cylinder), 200000u);
    EXPECT_EQ(lv::Take_Drawing_Messages(),
              " Too many bonds to draw in the box: the drawing stops at 600000 half cylinders");

    // Deleting the first rule frees its share: the second, drawn again,
    // gets all its 400000; a one-cell box then draws one bond a rule.
    lv::Delete_Bond_Object(1);
    lv::Draw_Bond_Object(lv::The_Scene().bonds.front());
    EXPECT_EQ(calls_of(s.bonds.front().display_list, cylinder), 400000u);
    ASSERT_TRUE(lv::Set_Display_Limits(0, 1, 0, 1, 0, 1));
    lv::Draw_Bond_Object(lv::The_Scene().bonds.front());
    EXPECT_EQ(calls_of(s.bonds.front().display_list, cylinder), 2u);
    EXPECT_EQ(lv::Take_Drawing_Messages(), "");
}

TEST_F(Limits, RuleWithTooManyBondsIsNotAdded) {
    // F m -3 m, two general atoms (192 positions each) in a 2 A cell, every
    // pair within 100 A: the 7 x 7 x 7 translations searched give far more
    // than the 2000000 bonds a rule may hold.
    const std::string path = write_scene("far_rule.qsc",
                                         "CELL 2 2 2 90 90 90\nSPACEG F m -3 m\n"
                                         "ATOM C1 C 0.11 0.23 0.37\nATOM C2 C 0.13 0.29 0.41\n"
                                         "CONN C C 0 100\n");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(lv::Read_Scene_File(path));
    EXPECT_LT(seconds_since(start), 30.0);
    const lv::Scene& s = lv::The_Scene();
    ASSERT_EQ(s.atoms.size(), 2u);
    EXPECT_EQ(s.atoms.front().positions.size(), 192u);
    EXPECT_TRUE(s.bonds.empty());
    EXPECT_EQ(lv::Take_Drawing_Messages(), " Too many bonds for the rule C--C (more than 2000000): not added");

    // A short rule in the same scene is added. C1 and C2 differ by
    // (0.02, 0.06, 0.04) = 0.1497 A: each position of C2 has the C1 image
    // of the same operation that close. A brute force over gemmi's 192
    // positions of each (translations -1..1) finds in 0.14-0.16 A exactly
    // these 192 and no C1-C1 or C2-C2 pair.
    lv::Add_Bond_By_Symbols("C", "C", 0.14, 0.16, 1.0, false);
    ASSERT_EQ(s.bonds.size(), 1u);
    std::size_t bonds = 0;
    for (const lv::Bond_Pair_Set& set : s.bonds.front().pair_sets)
        for (const auto& b : set.bonds)
            if (b != std::array<double, 6>{}) ++bonds;
    EXPECT_EQ(bonds, 192u);
    EXPECT_EQ(lv::Take_Drawing_Messages(), "");
}

TEST_F(Limits, RuleReachingBeyondThreeCellsSaysSo) {
    // In a 2 A cubic cell a distance of 7 A spans 3.5 cells, beyond the
    // three the search reaches; 5.99 A spans less than three, all searched.
    ASSERT_TRUE(lv::Set_View_Cell({2, 2, 2}, {90, 90, 90}));
    lv::Add_Atom_Object("C1", "C", {0.5, 0.5, 0.5}, 0.5, 1.0, false);
    lv::Add_Bond_By_Symbols("C", "C", 5.0, 5.99, 1.0, false);
    EXPECT_EQ(lv::Take_Drawing_Messages(), "");
    lv::Add_Bond_By_Symbols("C", "C", 6.9, 7.0, 1.0, false);
    EXPECT_EQ(lv::Take_Drawing_Messages(), " Bonds of the rule C--C longer than 3 cell spacings are not searched");
    // Both rules are kept. The one position bonds to its images at every
    // translation t with 2|t| in range: |t|^2 = 8 for 5-5.99 A ((2, 2, 0):
    // 3 placements x 4 signs, 12 bonds; 7 is no sum of three squares), and
    // |t|^2 = 12 for 6.9-7 A ((2, 2, 2): 8 signs).
    ASSERT_EQ(lv::The_Scene().bonds.size(), 2u);
    EXPECT_EQ(lv::The_Scene().bonds.front().pair_sets.front().bonds.size(), 12u);
    EXPECT_EQ(lv::The_Scene().bonds.back().pair_sets.front().bonds.size(), 8u);
}

TEST_F(Limits, RuleOverThousandsOfAtomsKeepsOnlyTheSetsWithBonds) {
    // 6000 C atoms on a 20 x 20 x 15 grid of spacing 1.5 A filling a
    // 30 x 30 x 22.5 A cell: in 1.0-1.6 A each atom bonds its six
    // neighbours (the diagonals are 2.12 A), 3 x 6000 = 18000 bonds, each
    // found once from the later atom of its pair, one set each; the first
    // pair (the first atom with itself) is kept for the rule's colours.
    std::ostringstream text;
    text << "CELL 30 30 22.5 90 90 90\nSPACEG P 1\n" << std::setprecision(15);
    int n = 0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int k = 0; k < 15; ++k)
                text << "ATOM C" << ++n << " C " << (i + 0.5) / 20 << ' ' << (j + 0.5) / 20 << ' '
                     << (k + 0.5) / 15 << "\n";
    text << "CONN C C 1.0 1.6\n";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(lv::Read_Scene_File(write_scene("many_atoms.qsc", text.str())));
    EXPECT_LT(seconds_since(start), 30.0);
    const lv::Scene& s = lv::The_Scene();
    ASSERT_EQ(s.atoms.size(), 6000u);
    ASSERT_EQ(s.bonds.size(), 1u);
    const auto& sets = s.bonds.front().pair_sets;
    ASSERT_EQ(sets.size(), 18001u);
    EXPECT_EQ(sets.front().bonds, (std::vector<std::array<double, 6>>{{}}));
    for (std::size_t k = 1; k < sets.size(); ++k) {
        ASSERT_EQ(sets[k].bonds.size(), 1u) << k;
        const auto& b = sets[k].bonds.front();
        const lv::Vec3 d = lv::Frac_To_Cart_View({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
        EXPECT_NEAR(lv::Vector_Length(d), 1.5, 1e-9) << k;
    }
    EXPECT_EQ(lv::Take_Drawing_Messages(), "");
}

}  // namespace
