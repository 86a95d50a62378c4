// SPDX-License-Identifier: GPL-3.0-or-later
// The rigid-body block writer on hand-made work molecules: the columns, the
// overflow, the connectivity, and which blocks a failed form leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bodyform.hpp"

using namespace kestrel::bodyform;
using kestrel::crystal::Reset_Molecule;

namespace {

Molecule two_atoms(const std::string& kind) {
    Molecule m;
    Reset_Molecule(m, 2);
    m.Coordinates_Type = kind;
    m.Labels = {"Carbon1", "O2"};
    m.Species = {"C", "O"};
    m.Coords = {{-1.5f, 0.25f, 0.5f}, {123.456f, -123.456f, 7.0f}};
    m.Biso = {1.5f, 2.5f};
    m.Occ = {1.0f, 0.5f};
    m.Conn = {{0, 0, 0}, {1, 0, 0}};
    m.Angles = {10.0f, 20.0f, 30.0f};  // phi, theta, chi
    m.Centre = {0.1f, 0.2f, 0.3f};
    return m;
}

Work_Molecules all_forms() {
    Work_Molecules w;
    w.Mol_Fractional = two_atoms("F");
    w.Mol_Spherical = two_atoms("S");
    w.Mol_Cartesian = two_atoms("C");
    w.Mol_Zmatrix = two_atoms("Z");
    return w;
}

std::vector<std::string> titles(const std::vector<std::string>& records) {
    std::vector<std::string> t;
    for (const auto& r : records)
        if (r.rfind(" => ", 0) == 0) t.push_back(r);
    return t;
}

const std::string S_title = " => Spherical internal coordinates r,the,phi";
const std::string C_title = " => Cartesian internal coordinates xc,yc,zc";
const std::string Z_title = " => Z-matrix type: distance - bond angle - torsion angle";

}  // namespace

// Columns of the Z-matrix block, each value placed by the column map:
// 1-4 Atom, 6-9 Typ, 12-20 x ... 48-56 Occ; first atom 57-65 P6, 66-74
// THETA, 75-83 PHI, 84-86 Spc; other atoms' connectivity in 65-76.
TEST(Blocks, ColumnsOverflowAndConnectivity) {
    std::vector<std::string> r;
    Write_Rigid_Body_Block(all_forms(), Failed_Form{}, r);
    ASSERT_EQ(titles(r), (std::vector<std::string>{S_title, C_title, Z_title}));
    // Each block: empty, title, empty, two comments, 4 lines per atom.
    ASSERT_EQ(r.size(), 3u * (5 + 8));
    const std::size_t z = 2 * 13;
    const std::string& l1 = r[z + 5];
    ASSERT_EQ(l1.size(), 86u);
    EXPECT_EQ(l1.substr(0, 4), "Carb");  // a label cut to 4
    EXPECT_EQ(l1.substr(5, 4), "C   ");
    EXPECT_EQ(l1.substr(11, 9), " -1.50000");
    EXPECT_EQ(l1.substr(56, 9), "  4.00000");  // P6 of a Z-matrix group
    EXPECT_EQ(l1.substr(65, 9), "   20.000");  // THETA is angle 2
    EXPECT_EQ(l1.substr(74, 9), "   10.000");  // PHI is angle 1
    EXPECT_EQ(l1.substr(83, 3), "  0");
    const std::string& l3 = r[z + 7];
    ASSERT_EQ(l3.size(), 86u);
    EXPECT_EQ(l3.substr(2, 9), " -1.50000");
    EXPECT_EQ(l3.substr(56, 9), "   30.000");  // CHI is angle 3
    EXPECT_EQ(l3.substr(80, 6), "     3");     // KIND
    const std::string& a2 = r[z + 9];
    ASSERT_EQ(a2.size(), 86u);
    EXPECT_EQ(a2.substr(0, 4), "O2  ");
    EXPECT_EQ(a2.substr(11, 9), "123.45600");  // fills the field
    EXPECT_EQ(a2.substr(20, 9), "*********");  // does not fit
    EXPECT_EQ(a2.substr(64, 12), "   1   0   0");
    // The second internal coordinate is f9.3, where -123.456 fits.
    EXPECT_EQ(r[z + 11], "  123.45600 -123.456    7.000");
    // The spherical block's second atom: 20 blanks and " 0 0 0 ".
    EXPECT_EQ(r[9].substr(56, 30), std::string(20, ' ') + " 0 0 0 " + "  0");
    EXPECT_EQ(r[7].substr(80, 6), "     0");
    EXPECT_EQ(r[13 + 7].substr(80, 6), "     1");
}

// A failed form leaves out its own block; a missing fractional form leaves
// out every block, since every block's positions are fractional.
TEST(Blocks, FailedFormsLeaveOutTheirBlocks) {
    struct Case {
        std::vector<Form> failed;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {{Form::Zmatrix}, {S_title, C_title}},
        {{Form::Spherical}, {C_title, Z_title}},
        {{Form::Spherical, Form::Zmatrix}, {C_title}},
        {{Form::Fractional}, {}},
        {{Form::Fractional, Form::Zmatrix}, {}},
    };
    for (const Case& c : cases) {
        Failed_Form f;
        for (Form x : c.failed) f.add(x, "failed");
        std::vector<std::string> r;
        Write_Rigid_Body_Block(all_forms(), f, r);
        EXPECT_EQ(titles(r), c.titles) << c.failed.size();
    }
    // An empty work molecule (never made) gives no block either.
    Work_Molecules w = all_forms();
    w.Mol_Cartesian = Molecule{};
    std::vector<std::string> r;
    Write_Rigid_Body_Block(w, Failed_Form{}, r);
    EXPECT_EQ(titles(r), (std::vector<std::string>{S_title, Z_title}));
}
