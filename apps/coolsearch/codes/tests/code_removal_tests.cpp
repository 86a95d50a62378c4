// SPDX-License-Identifier: GPL-3.0-or-later
// The removal of a parameter number from atoms, molecules and molecular
// crystals (the slots that followed it unrefined, the higher numbers closing
// the gap, the list staying dense), and the reading of a fix or vary group's
// words into names and bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_slots.hpp"
#include "code_words.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

class Code_Removal : public ::testing::Test {
protected:
    void SetUp() override { refcode_module() = Refcode_Module{}; }
    void TearDown() override { refcode_module() = Refcode_Module{}; }

    // n parameters named P1 ... Pn with the values 1 ... n.
    static void parameters(int n) {
        Reset_Refcode_Arrays(10);
        RefParam_List& p = refcode_module().params;
        for (int k = 0; k < n; ++k) {
            p.Param_Value[k] = static_cast<float>(k + 1);
            p.Param_Name[k] = "P" + std::to_string(k + 1) + std::string(18, ' ');
        }
        p.RefParam_Count = n;
    }
    static std::vector<std::string> names() {
        const RefParam_List& p = refcode_module().params;
        std::vector<std::string> v;
        for (int k = 0; k < p.RefParam_Count; ++k) v.push_back(p.Param_Name[k].substr(0, 2));
        return v;
    }
};

// Atoms: Fe1 x = 1, y = 2 (tied to x with -1 in Fe2), Fe2 occ = 3, B = 4.
// Removing 2 clears Fe1's y and Fe2's x, lowers 3 and 4 to 2 and 3, and
// leaves the list P1, P3, P4.
TEST_F(Code_Removal, AtomCodeSharedByTwoAtomsGoesFromBoth) {
    parameters(4);
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(2, atoms);
    auto& a = atoms.Atoms[0];
    auto& b = atoms.Atoms[1];
    a.Coords_Code = {1, 2, 0};
    a.Coords_Multiplier = {1, 1, 0};
    b.Coords_Code = {2, 0, 0};
    b.Coords_Multiplier = {-1, 0, 0};
    b.Occ_Code = 3;
    b.Occ_Multiplier = 1;
    b.Biso_Code = 4;
    b.Biso_Multiplier = 1;
    Delete_Atom_Code(2, atoms);
    EXPECT_EQ(a.Coords_Code, (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(a.Coords_Multiplier[1], 0.0f);
    EXPECT_EQ(b.Coords_Code[0], 0);
    EXPECT_EQ(b.Coords_Multiplier[0], 0.0f);
    EXPECT_EQ(b.Occ_Code, 2);
    EXPECT_EQ(b.Biso_Code, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"P1", "P3", "P4"}));
    EXPECT_FALSE(Refcode_Error());
}

// A number no slot carries still closes the gap above it in the slots but
// leaves the list alone (the caller owns the list's entry elsewhere).
TEST_F(Code_Removal, NumberNoAtomCarriesLeavesTheList) {
    parameters(3);
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(1, atoms);
    atoms.Atoms[0].Aniso_Code = {3, 3, 1, 0, 0, 0};
    Delete_Atom_Code(2, atoms);
    EXPECT_EQ(atoms.Atoms[0].Aniso_Code, (std::array<int, 6>{2, 2, 1, 0, 0, 0}));
    EXPECT_EQ(refcode_module().params.RefParam_Count, 3);
}

// A molecular crystal: free atom x = 1, molecule 1 centre x = 2 tied to
// molecule 2's centre x, molecule 2's first atom occupancy 3 and its T11 4.
// Removing 2 takes it from both molecules, and 3, 4 drop to 2, 3 in the
// molecule's atom and tensor.
TEST_F(Code_Removal, MolecularCrystalCodeGoesFromEveryMolecule) {
    parameters(4);
    crystal::Molecular_Crystal c;
    c.N_Free = 1;
    c.Atoms.resize(1);
    c.Atoms[0].Coords_Code = {1, 0, 0};
    c.N_Mol = 2;
    c.Mols.resize(2);
    for (auto& m : c.Mols) crystal::Reset_Molecule(m, 2);
    c.Mols[0].Centre_Pars = {2, 0, 0};
    c.Mols[0].Centre_Codes = {1, 0, 0};
    c.Mols[1].Centre_Pars = {2, 0, 0};
    c.Mols[1].Centre_Codes = {0.5f, 0, 0};
    c.Mols[1].Occ_Pars[0] = 3;
    c.Mols[1].T_Pars[0] = 4;
    Delete_Molcrys_Code(2, c);
    EXPECT_EQ(c.Atoms[0].Coords_Code[0], 1);
    EXPECT_EQ(c.Mols[0].Centre_Pars[0], 0);
    EXPECT_EQ(c.Mols[1].Centre_Pars[0], 0);
    EXPECT_EQ(c.Mols[1].Centre_Codes[0], 0.0f);
    EXPECT_EQ(c.Mols[1].Occ_Pars[0], 2);
    EXPECT_EQ(c.Mols[1].T_Pars[0], 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"P1", "P3", "P4"}));

    // The same removal on one molecule reaches its S tensor too.
    crystal::Molecule& m = c.Mols[1];
    m.S_Pars(2, 1) = 3;
    Fix_Molecule_RefParam(3, m);
    EXPECT_EQ(m.S_Pars(2, 1), 0);
    EXPECT_EQ(m.T_Pars[0], 0);
    EXPECT_EQ(m.Occ_Pars[0], 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"P1", "P3"}));
}

// The words of a group: each name takes the numbers after it (low and high
// from the first, high from the second, then step and condition; a fifth is
// ignored); numbers before the first name have no owner.
TEST(Code_Words, NamesTakeTheNumbersAfterThem) {
    refcode_module() = Refcode_Module{};
    Code_Text t;
    ASSERT_TRUE(Read_Code_Text("  7 X_Fe1 0.1 Y_Fe1 0.1 0.3 0.01 2 9 Occ_O1 ", t));
    ASSERT_EQ(t.kind, Code_Text::Kind::names);
    ASSERT_EQ(t.names.size(), 3u);
    EXPECT_EQ(t.names[0].name, "X_Fe1");
    EXPECT_FLOAT_EQ(t.names[0].bounds.low, 0.1f);
    EXPECT_FLOAT_EQ(t.names[0].bounds.high, 0.1f);
    EXPECT_EQ(t.names[1].name, "Y_Fe1");
    EXPECT_FLOAT_EQ(t.names[1].bounds.low, 0.1f);
    EXPECT_FLOAT_EQ(t.names[1].bounds.high, 0.3f);
    EXPECT_FLOAT_EQ(t.names[1].bounds.step, 0.01f);
    EXPECT_EQ(t.names[1].bounds.condition, 2);
    EXPECT_EQ(t.names[2].name, "Occ_O1");
    EXPECT_EQ(t.names[2].bounds.low, 0.0f);
    EXPECT_EQ(t.names[2].bounds.step, 0.0f);
}

// A text of numbers alone: 1 to 4 values, else "Only numbers in ".
TEST(Code_Words, NumbersAloneGiveTheBoundsOfEveryAtom) {
    struct Case {
        const char* text;
        bool ok;
        Code_Bounds b;
    };
    const Case cases[] = {
        {"0.5", true, {0.5f, 0.5f, 0.0f, 0}},
        {"0.2 1.0", true, {0.2f, 1.0f, 0.0f, 0}},
        {"0.2 1.0 0.05", true, {0.2f, 1.0f, 0.05f, 0}},
        {"0 360 5 1", true, {0.0f, 360.0f, 5.0f, 1}},
        {"1 2 3 4 5", false, {}},
    };
    for (const Case& c : cases) {
        refcode_module() = Refcode_Module{};
        Code_Text t;
        EXPECT_EQ(Read_Code_Text(c.text, t), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(Refcode_Error_Message(), std::string("Only numbers in ") + c.text);
            continue;
        }
        EXPECT_EQ(t.kind, Code_Text::Kind::numbers);
        EXPECT_FLOAT_EQ(t.bounds.low, c.b.low) << c.text;
        EXPECT_FLOAT_EQ(t.bounds.high, c.b.high) << c.text;
        EXPECT_FLOAT_EQ(t.bounds.step, c.b.step) << c.text;
        EXPECT_EQ(t.bounds.condition, c.b.condition) << c.text;
    }
}

// Bounds and steps that are not finite numbers (spelt nan or inf, or beyond
// single precision, whose largest value is about 3.4e38) and a low bound
// above its high bound are refused, after a name as after numbers alone,
// before anything is changed; bounds in order, or equal, are taken.
TEST(Code_Words, BoundsThatAreNotFiniteOrReversedAreRefused) {
    const std::string not_finite = "A bound or step is not a finite number in: ";
    const std::string reversed = "The low bound is above the high bound in: ";
    const struct {
        const char* text;
        std::string message;  // empty: taken
    } cases[] = {
        {"O1 nan inf 0.05", not_finite},
        {"O1 0.0 -Infinity", not_finite},
        {"O1 0.0 1e39 0.05", not_finite},
        {"O1 0.0 0.5 -1e40", not_finite},
        {"NaN 1.0", not_finite},
        {"0.0 1e39", not_finite},
        {"O1 0.5 0.0 0.05", reversed},
        {"X_O1 0.0 0.5 Y_O1 0.4 0.3", reversed},
        {"0.5 0.0 0.05", reversed},
        {"O1 0.3 0.3 0.05", ""},
        {"O1 -0.5 0.5 0.05", ""},
        {"Inf1 0.0 0.5", ""},  // a label that begins like inf
    };
    for (const auto& c : cases) {
        refcode_module() = Refcode_Module{};
        Code_Text t;
        EXPECT_EQ(Read_Code_Text(c.text, t), c.message.empty()) << c.text;
        EXPECT_EQ(Refcode_Error_Message(), c.message.empty() ? std::string() : c.message + c.text) << c.text;
    }
}

// More than 30 words is refused (not cut to the first 30), and a blank text
// is empty without an error.
TEST(Code_Words, LongTextRefusedBlankTextEmpty) {
    refcode_module() = Refcode_Module{};
    std::string text;
    for (int i = 0; i < 31; ++i) text += " X_A" + std::to_string(i);
    Code_Text t;
    EXPECT_FALSE(Read_Code_Text(text, t));
    EXPECT_TRUE(Refcode_Error());
    EXPECT_NE(Refcode_Error_Message().find("Too many words"), std::string::npos);
    refcode_module() = Refcode_Module{};
    EXPECT_TRUE(Read_Code_Text("    ", t));
    EXPECT_EQ(t.kind, Code_Text::Kind::empty);
    EXPECT_FALSE(Refcode_Error());
}

}  // namespace
}  // namespace kestrel::coolsearch
