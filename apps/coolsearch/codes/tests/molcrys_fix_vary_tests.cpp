// SPDX-License-Identifier: GPL-3.0-or-later
// Fix and vary of molecular-crystal parameters: the groups of a line for the
// free atoms, all molecules or one molecule, the global atom numbering, the
// names and owners of new parameters, the site symmetry of free atoms and
// of atoms of molecules, removal renumbering the whole crystal, the room of
// the parameter list and the messages.
//
// The expected entries are worked by hand from the crystal below; the
// site-symmetry counts follow from the stabilisers (International Tables,
// Vol. A) and the invariance R^T beta R = beta of each stabiliser operator.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

using core::Vec3;
using crystal::Molecular_Crystal;
using crystal::Molecule;

struct Site {
    const char* label;
    Vec3<float> x;
};

// Molecule k (1-based) has its centre at (0.1k, 0.2k, 0.05k) and the
// orientation angles (10k, 20k, 30k); every atom has occupancy 1, Biso 0.5.
Molecular_Crystal build(const char* group, const std::vector<Site>& free,
                        const std::vector<std::vector<Site>>& molecules) {
    Molecular_Crystal c;
    crystal::Init_Molecular_Crystal(c, static_cast<int>(free.size()), static_cast<int>(molecules.size()));
    symmetry::Set_SpaceGroup(group, c.SpG);
    for (std::size_t i = 0; i < free.size(); ++i) {
        c.Atoms[i].Label = core::fixed(free[i].label, 20);
        c.Atoms[i].Coords = free[i].x;
        c.Atoms[i].Occ = 1.0f;
        c.Atoms[i].Biso = 0.5f;
    }
    for (std::size_t k = 0; k < molecules.size(); ++k) {
        Molecule& mol = c.Mols[k];
        crystal::Reset_Molecule(mol, static_cast<int>(molecules[k].size()));
        const float n = static_cast<float>(k + 1);
        mol.Centre = {0.1f * n, 0.2f * n, 0.05f * n};
        mol.Angles = {10.0f * n, 20.0f * n, 30.0f * n};
        for (std::size_t j = 0; j < molecules[k].size(); ++j) {
            mol.Labels[j] = core::fixed(molecules[k][j].label, 20);
            mol.Coords[j] = molecules[k][j].x;
            mol.Occ[j] = 1.0f;
            mol.Biso[j] = 0.5f;
        }
    }
    return c;
}

// P 1 2/m 1 (centrosymmetric). Free atoms: O1 at the origin (site 2/m:
// the inversion fixes every coordinate; the twofold axis along b makes
// beta12 = beta23 = 0, leaving beta11, 22, 33, 13) and N1 in a general
// position. Molecules: 1 = C1, C2 (C2 on the mirror y = 0: y fixed);
// 2 = C3, C1, H1; 3 = C4. Global atom numbers: O1 1, N1 2, C1 3, C2 4,
// C3 5, C1 (molecule 2) 6, H1 7, C4 8.
Molecular_Crystal standard_crystal() {
    return build("P 1 2/m 1", {{"O1", {0.0f, 0.0f, 0.0f}}, {"N1", {0.1f, 0.2f, 0.3f}}},
                 {{{"C1", {0.11f, 0.21f, 0.31f}}, {"C2", {0.15f, 0.0f, 0.25f}}},
                  {{"C3", {0.12f, 0.22f, 0.32f}}, {"C1", {0.13f, 0.23f, 0.33f}}, {"H1", {0.14f, 0.24f, 0.34f}}},
                  {{"C4", {0.16f, 0.26f, 0.36f}}}});
}

void fresh_list(int room = 200) {
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(room);
}

struct Entry {
    std::string name;
    int owner;
};

std::vector<Entry> entries() {
    const RefParam_List& p = refcode_module().params;
    std::vector<Entry> out;
    for (int i = 0; i < p.RefParam_Count; ++i)
        out.push_back({std::string(core::trim_right(p.Param_Name[static_cast<std::size_t>(i)])),
                       p.Param_Owner[static_cast<std::size_t>(i)]});
    return out;
}

std::string show(const std::vector<Entry>& list) {
    std::string s;
    for (const Entry& e : list) s += e.name + "(" + std::to_string(e.owner) + ") ";
    return s;
}

// Every code of the crystal names an entry in use and every entry is named
// by some code: the numbering is dense.
void expect_dense(Molecular_Crystal& c) {
    const int count = refcode_module().params.RefParam_Count;
    std::set<int> used;
    For_Each_Molcrys_Slot(c, [&](int& code, float&) {
        EXPECT_GE(code, 0);
        EXPECT_LE(code, count);
        if (code > 0) used.insert(code);
    });
    EXPECT_EQ(static_cast<int>(used.size()), count);
}

struct Call {
    int kind;
    const char* key;
    const char* text;
    int selector;
};

void run(const Call& call, Molecular_Crystal& c) { Read_Molcrys_Fix_Vary(call.kind, call.key, call.text, c, call.selector); }

// ---------------------------------------------------------------------------
// Lines on the standard crystal: the entries appended (name and owner, in
// order), the bounds they all carry, and the message left.

struct Line_Case {
    const char* name;
    std::vector<Call> setup;  // run first, on a fresh list
    Call call;
    std::vector<Entry> expected;  // the whole list afterwards
    std::array<float, 3> bounds;  // of the entries added by the call
    int condition;
    const char* error;  // "" = none
};

// VARY MOL all, every atom of every molecule in order. The first call (C1
// of molecule 1, atom 3) varies its x, y, z, occupancy and Biso, then the
// centres of the three molecules and then their orientations; the later
// calls find those set. C2 on the mirror gets no y.
const std::vector<Entry> all_molecules = {
    {"X_C1", 3}, {"Y_C1", 3}, {"Z_C1", 3}, {"Occ_C1", 3}, {"B_C1", 3},
    {"Xc_entre_Mol1", -1}, {"Yc_entre_Mol1", -1}, {"Zc_entre_Mol1", -1},
    {"Xc_entre_Mol2", -2}, {"Yc_entre_Mol2", -2}, {"Zc_entre_Mol2", -2},
    {"Xc_entre_Mol3", -3}, {"Yc_entre_Mol3", -3}, {"Zc_entre_Mol3", -3},
    {"Theta_Orient_Mol1", -1}, {"Phi_Orient_Mol1", -1}, {"Chi_Orient_Mol1", -1},
    {"Theta_Orient_Mol2", -2}, {"Phi_Orient_Mol2", -2}, {"Chi_Orient_Mol2", -2},
    {"Theta_Orient_Mol3", -3}, {"Phi_Orient_Mol3", -3}, {"Chi_Orient_Mol3", -3},
    {"X_C2", 4}, {"Z_C2", 4}, {"Occ_C2", 4}, {"B_C2", 4},
    {"X_C3", 5}, {"Y_C3", 5}, {"Z_C3", 5}, {"Occ_C3", 5}, {"B_C3", 5},
    {"X_C1", 6}, {"Y_C1", 6}, {"Z_C1", 6}, {"Occ_C1", 6}, {"B_C1", 6},
    {"X_H1", 7}, {"Y_H1", 7}, {"Z_H1", 7}, {"Occ_H1", 7}, {"B_H1", 7},
    {"X_C4", 8}, {"Y_C4", 8}, {"Z_C4", 8}, {"Occ_C4", 8}, {"B_C4", 8},
};

// VARY (free atoms) all: O1 gets no coordinate and four betas (11, 22, 33,
// 13); N1 everything.
const std::vector<Entry> all_free = {
    {"Occ_O1", 1}, {"B_O1", 1}, {"B11_O1", 1}, {"B22_O1", 1}, {"B33_O1", 1}, {"B13_O1", 1},
    {"X_N1", 2}, {"Y_N1", 2}, {"Z_N1", 2}, {"Occ_N1", 2}, {"B_N1", 2},
    {"B11_N1", 2}, {"B22_N1", 2}, {"B33_N1", 2}, {"B12_N1", 2}, {"B13_N1", 2}, {"B23_N1", 2},
};

const Line_Case line_cases[] = {
    // Empty text: every atom of molecule 2 calls; the first sets the centre.
    {"cent of molecule 2", {}, {Option_Cent, "var", "", 2},
     {{"Xc_entre_Mol2", -2}, {"Yc_entre_Mol2", -2}, {"Zc_entre_Mol2", -2}}, {0, 0, 0}, 0, ""},
    {"orie of all molecules with bounds", {}, {Option_Orie, "var", "0 360 5", 0},
     {{"Theta_Orient_Mol1", -1}, {"Phi_Orient_Mol1", -1}, {"Chi_Orient_Mol1", -1},
      {"Theta_Orient_Mol2", -2}, {"Phi_Orient_Mol2", -2}, {"Chi_Orient_Mol2", -2},
      {"Theta_Orient_Mol3", -3}, {"Phi_Orient_Mol3", -3}, {"Chi_Orient_Mol3", -3}},
     {0, 360, 5}, 0, ""},
    // A centre code name with all molecules: every molecule, "Mol" names.
    {"Xc_ name with all molecules", {}, {Option_None, "var", "Xc_C1 0 1 0.01", 0},
     {{"Xc_Mol1", -1}, {"Xc_Mol2", -2}, {"Xc_Mol3", -3}}, {0, 1, 0.01f}, 0, ""},
    {"Xc_ name with molecule 1", {}, {Option_None, "var", "Xc_C1", 1}, {{"Xc_entre_Mol1", -1}}, {0, 0, 0}, 0, ""},
    {"Theta_ name with molecule 3", {}, {Option_None, "var", "Theta_C4 -180 180", 3},
     {{"Theta_Orient_Mol3", -3}}, {-180, 180, 0}, 0, ""},
    {"all of the molecules", {}, {Option_All, "var", "", 0}, all_molecules, {0, 0, 0}, 0, ""},
    // The free atoms with all: the atoms are varied, then the molecule part
    // of the kind is refused.
    {"all of the free atoms", {}, {Option_All, "var", "", -1}, all_free, {0, 0, 0}, 0, "Option Not defined"},
    // O1 on the inversion centre has no coordinate parameter.
    {"xyz of the free atoms", {}, {Option_Xyz, "var", "", -1}, {{"X_N1", 2}, {"Y_N1", 2}, {"Z_N1", 2}},
     {0, 0, 0}, 0, ""},
    {"xyz of molecule 1 (C2 on the mirror)", {}, {Option_Xyz, "var", "", 1},
     {{"X_C1", 3}, {"Y_C1", 3}, {"Z_C1", 3}, {"X_C2", 4}, {"Z_C2", 4}}, {0, 0, 0}, 0, ""},
    {"Y_ of an atom on the mirror", {}, {Option_None, "var", "Y_C2", 1}, {}, {0, 0, 0}, 0, ""},
    {"B12_ fixed by the twofold axis", {}, {Option_None, "var", "B12_O1", -1}, {}, {0, 0, 0}, 0, ""},
    {"Bns_ on the 2/m site", {}, {Option_None, "var", "Bns_O1", -1},
     {{"B11_O1", 1}, {"B22_O1", 1}, {"B33_O1", 1}, {"B13_O1", 1}}, {0, 0, 0}, 0, ""},
    {"bani of a general position", {}, {Option_Bani, "var", "N1", -1},
     {{"B11_N1", 2}, {"B22_N1", 2}, {"B33_N1", 2}, {"B12_N1", 2}, {"B13_N1", 2}, {"B23_N1", 2}}, {0, 0, 0}, 0, ""},
    {"occ numbers for every free atom", {}, {Option_Occ, "var", "0.2 1.0 0.05", -1},
     {{"Occ_O1", 1}, {"Occ_N1", 2}}, {0.2f, 1.0f, 0.05f}, 0, ""},
    {"four numbers after a name, the fifth ignored", {}, {Option_None, "var", "X_N1 0.1 0.3 0.01 2 9", -1},
     {{"X_N1", 2}}, {0.1f, 0.3f, 0.01f}, 2, ""},
    {"numbers before the first name are not read", {}, {Option_None, "var", "0.5 0.9 Occ_C3 0.2", 2},
     {{"Occ_C3", 5}}, {0.2f, 0.2f, 0}, 0, ""},
    // A bare label with all molecules: the last molecule holding it wins
    // (C1 of molecule 2, atom 6).
    {"bare label with all molecules", {}, {Option_Occ, "var", "C1", 0}, {{"Occ_C1", 6}}, {0, 0, 0}, 0, ""},
    {"bare label with molecule 1", {}, {Option_Biso, "var", "C1", 1}, {{"B_C1", 3}}, {0, 0, 0}, 0, ""},
    {"second name after a first", {}, {Option_None, "var", "B_C3 0 2 Occ_H1 0.5", 2},
     {{"B_C3", 5}, {"Occ_H1", 7}}, {0, 2, 0}, 0, ""},  // (Occ_H1's bounds are 0.5, 0.5: checked below)
    // Vibration tensors: nothing, no message.
    {"ther of all molecules", {}, {Option_Ther, "var", "", 0}, {}, {0, 0, 0}, 0, ""},
    {"fix ther of molecule 2", {{Option_All, "var", "", 0}}, {Option_Ther, "fix", "", 2}, all_molecules,
     {0, 0, 0}, 0, ""},
    // Refused options.
    {"B11_ of an atom of a molecule", {}, {Option_None, "var", "B11_C1", 1}, {}, {0, 0, 0}, 0, "Option Not defined"},
    {"bare label without option word", {}, {Option_None, "var", "C1", 0}, {}, {0, 0, 0}, 0, "Option Not defined"},
    {"Xc_ of the free atoms", {}, {Option_None, "var", "Xc_O1", -1}, {}, {0, 0, 0}, 0, "Option Not defined"},
    {"cent of the free atoms", {}, {Option_Cent, "var", "", -1}, {}, {0, 0, 0}, 0, "Option Not defined"},
    {"fix all of the free atoms", {{Option_All, "var", "", -1}}, {Option_All, "fix", "", -1}, {}, {0, 0, 0}, 0,
     "Option Not defined"},
    {"tensor name", {}, {Option_None, "var", "Th_L_C1", 0}, {}, {0, 0, 0}, 0, "Code-name not found for Th_L_C1"},
    {"unknown code name", {}, {Option_None, "var", "Q_C1 0 1", 0}, {}, {0, 0, 0}, 0, "Code-name not found for Q_C1"},
    {"unknown label", {}, {Option_None, "var", "X_Zn1 0 1", 0}, {}, {0, 0, 0}, 0,
     " Atom label not found for X_Zn1 0 1"},
    {"label of another molecule", {}, {Option_None, "var", "X_C4", 1}, {}, {0, 0, 0}, 0,
     " Atom label not found for X_C4"},
    {"first name done, second unknown", {}, {Option_None, "var", "Occ_C3 Occ_Zz", 2}, {{"Occ_C3", 5}}, {0, 0, 0},
     0, " Atom label not found for Occ_C3 Occ_Zz"},
    {"five numbers", {}, {Option_Occ, "var", "1 2 3 4 5", -1}, {}, {0, 0, 0}, 0, "Only numbers in 1 2 3 4 5"},
    // Selectors that address nothing.
    {"molecule beyond the last", {}, {Option_Cent, "var", "", 4}, {}, {0, 0, 0}, 0, ""},
    {"negative molecule, empty text", {}, {Option_Cent, "var", "", -2}, {}, {0, 0, 0}, 0, ""},
    {"negative molecule, a name", {}, {Option_None, "var", "Xc_C1", -2}, {}, {0, 0, 0}, 0,
     " Atom label not found for Xc_C1"},
    {"neither fix nor var", {}, {Option_Xyz, "abc", "", 0}, {}, {0, 0, 0}, 0, ""},
};

TEST(MolcrysFixVary, Lines) {
    for (const Line_Case& tc : line_cases) {
        SCOPED_TRACE(tc.name);
        fresh_list();
        Molecular_Crystal c = standard_crystal();
        for (const Call& s : tc.setup) run(s, c);
        const int before = refcode_module().params.RefParam_Count;
        run(tc.call, c);
        const std::vector<Entry> got = entries();
        ASSERT_EQ(got.size(), tc.expected.size()) << show(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, tc.expected[i].name) << "entry " << i + 1;
            EXPECT_EQ(got[i].owner, tc.expected[i].owner) << "entry " << i + 1;
        }
        const RefParam_List& p = refcode_module().params;
        if (p.RefParam_Count > before) {
            const auto& b = p.Param_Bounds[static_cast<std::size_t>(before)];
            EXPECT_FLOAT_EQ(b[0], tc.bounds[0]);
            EXPECT_FLOAT_EQ(b[1], tc.bounds[1]);
            EXPECT_FLOAT_EQ(b[2], tc.bounds[2]);
            EXPECT_EQ(p.Param_Condition[static_cast<std::size_t>(before)], tc.condition);
        }
        EXPECT_EQ(Refcode_Error(), *tc.error != '\0');
        EXPECT_EQ(Refcode_Error_Message(), tc.error);
        expect_dense(c);
    }
}

// ---------------------------------------------------------------------------
// Values, codes and multipliers in the records.

// Labels are compared on six characters: a longer one is never found.
TEST(MolcrysFixVary, LongLabelIsNeverFound) {
    fresh_list();
    Molecular_Crystal c = build("P 1", {}, {{{"Carbon12", {0.1f, 0.2f, 0.3f}}, {"Carbo", {0.1f, 0.2f, 0.3f}}}});
    Read_Molcrys_Fix_Vary(Option_None, "var", "Occ_Carbon12", c, 1);
    EXPECT_EQ(Refcode_Error_Message(), " Atom label not found for Occ_Carbon12");
    Read_Molcrys_Fix_Vary(Option_Occ, "var", "Carbon12", c, 0);
    EXPECT_EQ(Refcode_Error_Message(), " Atom label not found for Carbon12");
    Read_Molcrys_Fix_Vary(Option_None, "var", "occ_CARBO", c, 1);  // case does not matter
    EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(show(entries()), "Occ_Carbo(2) ");
}

TEST(MolcrysFixVary, CentreOfOneMoleculeTakesItsValues) {
    fresh_list();
    Molecular_Crystal c = standard_crystal();
    Read_Molcrys_Fix_Vary(Option_Cent, "var", "", c, 2);
    const RefParam_List& p = refcode_module().params;
    ASSERT_EQ(p.RefParam_Count, 3);
    // Molecule 2's centre is (0.2, 0.4, 0.1).
    EXPECT_FLOAT_EQ(p.Param_Value[0], 0.2f);
    EXPECT_FLOAT_EQ(p.Param_Value[1], 0.4f);
    EXPECT_FLOAT_EQ(p.Param_Value[2], 0.1f);
    EXPECT_EQ(c.Mols[1].Centre_Pars, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(c.Mols[1].Centre_Codes, (Vec3<float>{1, 1, 1}));
    EXPECT_EQ(c.Mols[0].Centre_Pars, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(c.Mols[2].Centre_Pars, (std::array<int, 3>{0, 0, 0}));
}

TEST(MolcrysFixVary, SecondNameTakesItsOwnBounds) {
    fresh_list();
    Molecular_Crystal c = standard_crystal();
    Read_Molcrys_Fix_Vary(Option_None, "var", "B_C3 0 2 Occ_H1 0.5", c, 2);
    const RefParam_List& p = refcode_module().params;
    ASSERT_EQ(p.RefParam_Count, 2);
    EXPECT_EQ(p.Param_Bounds[1], (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(c.Mols[1].Biso_Pars, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(c.Mols[1].Occ_Pars, (std::vector<int>{0, 0, 2}));
}

// F = 4 free atoms and molecule 1 of 10 atoms: atom 3 of molecule 2 is
// number 4 + 10 + 3 = 17.
TEST(MolcrysFixVary, GlobalAtomNumberReachesOneAtom) {
    std::vector<Site> free, first, second;
    for (const char* l : {"F1", "F2", "F3", "F4"}) free.push_back({l, {0.1f, 0.2f, 0.3f}});
    for (const char* l : {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"})
        first.push_back({l, {0.1f, 0.2f, 0.3f}});
    for (const char* l : {"B1", "B2", "B3"}) second.push_back({l, {0.1f, 0.2f, 0.3f}});
    for (int selector : {0, 2}) {
        SCOPED_TRACE(selector);
        fresh_list();
        Molecular_Crystal c = build("P 1 2/m 1", free, {first, second});
        c.Mols[1].Occ[2] = 0.75f;
        Read_Molcrys_Fix_Vary(Option_Occ, "var", "B3", c, selector);
        EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        const RefParam_List& p = refcode_module().params;
        ASSERT_EQ(p.RefParam_Count, 1);
        EXPECT_EQ(p.Param_Owner[0], 17);
        EXPECT_FLOAT_EQ(p.Param_Value[0], 0.75f);
        EXPECT_EQ(core::trim_right(p.Param_Name[0]), "Occ_B3");
        EXPECT_EQ(c.Mols[1].Occ_Pars, (std::vector<int>{0, 0, 1}));
        EXPECT_EQ(c.Mols[1].Occ_Codes, (std::vector<float>{0, 0, 1}));
        expect_dense(c);  // no other slot touched
    }

    // The same atom by number; 18 (one beyond the last atom) changes
    // nothing and reports nothing; 0 is refused.
    fresh_list();
    Molecular_Crystal c = build("P 1 2/m 1", free, {first, second});
    Fix_Vary_Molcrys_Param(Option_Biso, "var", 17, 0, 0, 0, 0, 0, c, 0);
    EXPECT_EQ(c.Mols[1].Biso_Pars, (std::vector<int>{0, 0, 1}));
    Fix_Vary_Molcrys_Param(Option_Biso, "var", 14, 0, 0, 0, 0, 0, c, 0);  // A10, the last of molecule 1
    EXPECT_EQ(c.Mols[0].Biso_Pars[9], 2);
    EXPECT_EQ(refcode_module().params.Param_Owner[1], 14);
    const Molecular_Crystal kept = c;
    Fix_Vary_Molcrys_Param(Option_All, "var", 18, 0, 0, 0, 0, 0, c, 0);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(refcode_module().params.RefParam_Count, 2);
    EXPECT_EQ(c.Mols, kept.Mols);
    EXPECT_EQ(c.Atoms, kept.Atoms);
    Fix_Vary_Molcrys_Param(Option_Biso, "var", 0, 0, 0, 0, 0, 0, c, 0);
    EXPECT_EQ(Refcode_Error_Message(), "Number of atom no defined");
    // Rows 19-21 (the vibration tensors) change nothing.
    for (int row : {19, 20, 21}) {
        Fix_Vary_Molcrys_Param(Option_None, "var", 17, row, 0, 0, 0, 0, c, 0);
        EXPECT_FALSE(Refcode_Error());
    }
    EXPECT_EQ(refcode_module().params.RefParam_Count, 2);
}

TEST(MolcrysFixVary, FixOfUnchangedOptionLeavesEverything) {
    fresh_list();
    Molecular_Crystal c = standard_crystal();
    Read_Molcrys_Fix_Vary(Option_All, "var", "", c, 0);
    const Molecular_Crystal kept = c;
    const std::vector<Entry> list = entries();
    Read_Molcrys_Fix_Vary(Option_Bani, "fix", "", c, 1);
    EXPECT_EQ(Refcode_Error_Message(), "Option Not defined");
    EXPECT_EQ(c.Mols, kept.Mols);
    EXPECT_EQ(c.Atoms, kept.Atoms);
    EXPECT_EQ(show(entries()), show(list));
}

// A centre x tied by an equal relation to molecule 3: fixing it through
// molecule 1 clears it in both, and every higher code of the free atoms,
// the molecules (a T tensor code included) and the molecules' atoms drops
// by one.
TEST(MolcrysFixVary, FixOfSharedCentreRenumbersTheCrystal) {
    fresh_list();
    Molecular_Crystal c = standard_crystal();
    RefParam_List& p = refcode_module().params;
    const char* names[] = {"X_N1", "Xc_entre_Mol1", "B_N1", "Occ_C3", "T11_Mol2", "Z_C4"};
    for (int i = 0; i < 6; ++i) p.Param_Name[static_cast<std::size_t>(i)] = core::fixed(names[i], 20);
    p.RefParam_Count = 6;
    c.Atoms[1].Coords_Code[0] = 1;
    c.Mols[0].Centre_Pars[0] = 2;
    c.Mols[2].Centre_Pars[0] = 2;
    c.Mols[2].Centre_Codes[0] = -1.0f;
    c.Atoms[1].Biso_Code = 3;
    c.Mols[1].Occ_Pars[0] = 4;
    c.Mols[1].T_Pars[0] = 5;
    c.Mols[2].Coords_Pars[0][2] = 6;
    for (auto* m : {&c.Atoms[1].Coords_Multiplier[0], &c.Atoms[1].Biso_Multiplier}) *m = 1.0f;

    Read_Molcrys_Fix_Vary(Option_None, "fix", "Xc_C1", c, 1);
    EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(c.Mols[0].Centre_Pars[0], 0);
    EXPECT_EQ(c.Mols[2].Centre_Pars[0], 0);
    EXPECT_EQ(c.Mols[2].Centre_Codes[0], 0.0f);
    EXPECT_EQ(c.Atoms[1].Coords_Code[0], 1);
    EXPECT_EQ(c.Atoms[1].Biso_Code, 2);
    EXPECT_EQ(c.Mols[1].Occ_Pars[0], 3);
    EXPECT_EQ(c.Mols[1].T_Pars[0], 4);
    EXPECT_EQ(c.Mols[2].Coords_Pars[0][2], 5);
    EXPECT_EQ(show(entries()), "X_N1(0) B_N1(0) Occ_C3(0) T11_Mol2(0) Z_C4(0) ");
    expect_dense(c);
}

TEST(MolcrysFixVary, VaryThenFixKeepsTheListDense) {
    fresh_list();
    Molecular_Crystal c = standard_crystal();
    Read_Molcrys_Fix_Vary(Option_All, "var", "", c, -1);
    Read_Molcrys_Fix_Vary(Option_All, "var", "", c, 0);
    ASSERT_EQ(refcode_module().params.RefParam_Count, 17 + 47);
    // Molecule 2's centre and its atom C1 (Y_ alone) leave; 64 - 3 - 1.
    Read_Molcrys_Fix_Vary(Option_Cent, "fix", "", c, 2);
    Read_Molcrys_Fix_Vary(Option_None, "fix", "Y_C1", c, 2);
    EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(refcode_module().params.RefParam_Count, 60);
    EXPECT_EQ(c.Mols[1].Centre_Pars, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(c.Mols[1].Coords_Pars[1][1], 0);
    expect_dense(c);
    // Each remaining code names the entry of its own slot.
    const RefParam_List& p = refcode_module().params;
    EXPECT_EQ(core::trim_right(p.Param_Name[static_cast<std::size_t>(c.Mols[2].Centre_Pars[1] - 1)]),
              "Yc_entre_Mol3");
    EXPECT_EQ(core::trim_right(p.Param_Name[static_cast<std::size_t>(c.Mols[1].Coords_Pars[1][2] - 1)]), "Z_C1");
    EXPECT_EQ(core::trim_right(p.Param_Name[static_cast<std::size_t>(c.Atoms[1].Aniso_Code[5] - 1)]), "B23_N1");
    // Fixing all of everything empties the list.
    Read_Molcrys_Fix_Vary(Option_All, "fix", "", c, 0);
    Read_Molcrys_Fix_Vary(Option_All, "fix", "", c, -1);
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
    expect_dense(c);
}

// The codes and multipliers the site symmetry leaves. O1 at the origin of
// P 1 2/m 1: no coordinate, beta12 = beta23 = 0. N1 general: six betas of
// their own. (Each beta is freed alone, so the multipliers that one call
// leaves on unrefined components never make the next call hand out more
// than one number.)
TEST(MolcrysFixVary, BetasUnderSiteSymmetry) {
    fresh_list();
    Molecular_Crystal c = standard_crystal();
    c.Atoms[0].Aniso = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    Read_Molcrys_Fix_Vary(Option_Bani, "var", "", c, -1);
    EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(c.Atoms[0].Aniso_Code, (std::array<int, 6>{1, 2, 3, 0, 4, 0}));
    EXPECT_EQ(c.Atoms[0].Aniso_Multiplier, (crystal::Tensor6{1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(c.Atoms[0].Aniso, (crystal::Tensor6{0.01f, 0.02f, 0.03f, 0.0f, 0.005f, 0.0f}));
    EXPECT_EQ(c.Atoms[1].Aniso_Code, (std::array<int, 6>{5, 6, 7, 8, 9, 10}));
    const RefParam_List& p = refcode_module().params;
    EXPECT_EQ(p.RefParam_Count, 10);
    EXPECT_FLOAT_EQ(p.Param_Value[3], 0.005f);  // B13_O1
    expect_dense(c);
}

// Pm-3m, an atom at x,x,x (site .3m): y and z follow x; beta22 = beta33 =
// beta11 and beta13 = beta23 = beta12. Vary all gives X_, Occ_, B_, B11_,
// B12_.
TEST(MolcrysFixVary, ThreefoldAxisTiesCoordinatesAndBetas) {
    fresh_list();
    Molecular_Crystal c = build("P m -3 m", {{"A", {0.1234f, 0.1234f, 0.1234f}}}, {});
    Read_Molcrys_Fix_Vary(Option_All, "var", "", c, -1);
    EXPECT_EQ(Refcode_Error_Message(), "Option Not defined");  // the molecule part of all
    EXPECT_EQ(show(entries()), "X_A(1) Occ_A(1) B_A(1) B11_A(1) B12_A(1) ");
    EXPECT_EQ(c.Atoms[0].Coords_Code, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(c.Atoms[0].Coords_Multiplier, (Vec3<float>{1, 1, 1}));
    EXPECT_EQ(c.Atoms[0].Aniso_Code, (std::array<int, 6>{4, 4, 4, 5, 5, 5}));
    expect_dense(c);
}

// Multipliers read from a molecule file stay on unrefined coordinates: the
// vary still gives one number to each coordinate freed.
TEST(MolcrysFixVary, StaleMultipliersOfUnrefinedSlots) {
    fresh_list();
    Molecular_Crystal c = standard_crystal();
    c.Mols[2].Coords_Codes[0] = {1, 1, 1};
    c.Atoms[1].Aniso_Multiplier = {1, 1, 1, 1, 1, 1};
    Read_Molcrys_Fix_Vary(Option_Xyz, "var", "", c, 3);
    Read_Molcrys_Fix_Vary(Option_Bani, "var", "N1", c, -1);
    EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(show(entries()),
              "X_C4(8) Y_C4(8) Z_C4(8) B11_N1(2) B22_N1(2) B33_N1(2) B12_N1(2) B13_N1(2) B23_N1(2) ");
    EXPECT_EQ(c.Mols[2].Coords_Pars[0], (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(c.Atoms[1].Aniso_Code, (std::array<int, 6>{4, 5, 6, 7, 8, 9}));
    expect_dense(c);
}

// The list has room for RefParam_Max entries: a vary that needs more is
// refused with a message, and the component it could not add is left as
// it was. A vary that adds nothing (a site fixing every coordinate) is not
// refused by a full list.
TEST(MolcrysFixVary, FullListRefusesNewEntries) {
    fresh_list(2);
    Molecular_Crystal c = standard_crystal();
    Read_Molcrys_Fix_Vary(Option_Cent, "var", "", c, 1);
    EXPECT_EQ(Refcode_Error_Message(),
              "No room for the refinable parameter Zc_entre_Mol1: the list holds at most 2 parameters");
    EXPECT_EQ(refcode_module().params.RefParam_Count, 2);
    EXPECT_EQ(c.Mols[0].Centre_Pars, (std::array<int, 3>{1, 2, 0}));
    EXPECT_EQ(c.Mols[0].Centre_Codes, (Vec3<float>{1, 1, 0}));

    Read_Molcrys_Fix_Vary(Option_Xyz, "var", "O1", c, -1);
    EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();

    Read_Molcrys_Fix_Vary(Option_Xyz, "var", "N1", c, -1);
    EXPECT_EQ(Refcode_Error_Message(), "No room for the refinable parameter X_N1: the list holds at most 2 parameters");
    EXPECT_EQ(c.Atoms[1].Coords_Code, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(c.Atoms[1].Coords_Multiplier, (Vec3<float>{0, 0, 0}));
    Read_Molcrys_Fix_Vary(Option_Bani, "var", "N1", c, -1);
    EXPECT_EQ(Refcode_Error_Message(), "No room for the refinable parameter B11_N1: the list holds at most 2 parameters");
    EXPECT_EQ(c.Atoms[1].Aniso_Code, (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(refcode_module().params.RefParam_Count, 2);
    expect_dense(c);

    // No room at all.
    fresh_list(0);
    Molecular_Crystal d = standard_crystal();
    Read_Molcrys_Fix_Vary(Option_Occ, "var", "N1", d, -1);
    EXPECT_EQ(Refcode_Error_Message(), "No room for the refinable parameter Occ_N1: the list holds at most 0 parameters");
    EXPECT_EQ(d.Atoms[1].Occ_Code, 0);
}

// The molecule number of a name is two characters: 99 fits, 100 gives
// "**".
TEST(MolcrysFixVary, MoleculeNumbersInNames) {
    fresh_list(400);
    std::vector<std::vector<Site>> molecules(100, std::vector<Site>{{"A", {0.1f, 0.2f, 0.3f}}});
    Molecular_Crystal c = build("P 1", {}, molecules);
    Read_Molcrys_Fix_Vary(Option_Cent, "var", "", c, 100);
    Read_Molcrys_Fix_Vary(Option_Orie, "var", "", c, 99);
    EXPECT_EQ(show(entries()),
              "Xc_entre_Mol**(-100) Yc_entre_Mol**(-100) Zc_entre_Mol**(-100) "
              "Theta_Orient_Mol99(-99) Phi_Orient_Mol99(-99) Chi_Orient_Mol99(-99) ");
    Read_Molcrys_Fix_Vary(Option_None, "var", "Yc_A", c, 0);
    const RefParam_List& p = refcode_module().params;
    ASSERT_EQ(p.RefParam_Count, 6 + 99);  // molecule 100's Yc_ is set already
    EXPECT_EQ(core::trim_right(p.Param_Name[6]), "Yc_Mol1");
    EXPECT_EQ(core::trim_right(p.Param_Name[14]), "Yc_Mol9");
    EXPECT_EQ(core::trim_right(p.Param_Name[15]), "Yc_Mol10");
    EXPECT_EQ(core::trim_right(p.Param_Name[104]), "Yc_Mol99");
}

}  // namespace
}  // namespace kestrel::coolsearch
