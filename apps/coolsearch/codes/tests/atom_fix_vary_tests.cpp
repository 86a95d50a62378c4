// SPDX-License-Identifier: GPL-3.0-or-later
// Fix and vary of atom parameters: by label, by kind and with bounds, the
// messages, fix after vary and the reverse, the removal of a shared code,
// a full parameter list, and "vary all" on four structures against the
// numbers of free site and displacement parameters that cctbx gives.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

struct Atom_Spec {
    const char* label;
    core::Vec3<float> x;
    crystal::Tensor6 betas{};
};

// An atom list as the program hands it over: codes and multipliers cleared.
crystal::Atom_List atoms_of(std::initializer_list<Atom_Spec> specs) {
    crystal::Atom_List list;
    for (const Atom_Spec& s : specs) {
        crystal::Atom_Record r;
        r.Label = core::fixed(s.label, 20);
        r.Coords = s.x;
        r.Occ = 0.5f;
        r.Biso = 0.8f;
        r.Aniso = s.betas;
        list.Atoms.push_back(r);
    }
    list.Num_Atoms = static_cast<int>(list.Atoms.size());
    return list;
}

symmetry::Space_Group_Data hall_group(const char* hall) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(hall, g, std::nullopt, std::nullopt, "HAL");
    return g;
}

std::vector<std::string> names_in_use() {
    const RefParam_List& p = refcode_module().params;
    std::vector<std::string> names;
    for (int i = 0; i < p.RefParam_Count; ++i) names.emplace_back(core::trim_right(p.Param_Name[static_cast<std::size_t>(i)]));
    return names;
}

// The list is dense and every coded field is its parameter times its
// multiplier (a write-back of the values would give the structure again).
void expect_consistent(crystal::Atom_List& atoms) {
    const RefParam_List& p = refcode_module().params;
    std::vector<int> users(static_cast<std::size_t>(p.RefParam_Count) + 1, 0);
    for (crystal::Atom_Record& a : atoms.Atoms) {
        const std::array<float, 11> values{a.Coords[0], a.Coords[1], a.Coords[2], a.Biso, a.Occ, a.Aniso[0],
                                           a.Aniso[1], a.Aniso[2], a.Aniso[3], a.Aniso[4], a.Aniso[5]};
        int slot = 0;
        For_Each_Atom_Slot(a, [&](int& code, float& multiplier) {
            const float v = values[static_cast<std::size_t>(slot++)];
            if (code == 0) return;
            ASSERT_GE(code, 1);
            ASSERT_LE(code, p.RefParam_Count) << core::trim_right(a.Label) << " slot " << slot;
            ++users[static_cast<std::size_t>(code)];
            EXPECT_NEAR(v, p.Param_Value[static_cast<std::size_t>(code - 1)] * multiplier, 1e-6f)
                << core::trim_right(a.Label) << " slot " << slot;
        });
    }
    for (int c = 1; c <= p.RefParam_Count; ++c) EXPECT_GT(users[static_cast<std::size_t>(c)], 0) << "entry " << c;
}

class AtomFixVary : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Refcode_Arrays(11 * 4);
        Clear_Refcode_Error();
    }
    // Fe1 and O1 in general positions of P1, the 8-character label Oxygen12,
    // and Ti_1 whose label holds an underscore.
    crystal::Atom_List atoms = atoms_of({{"Fe1", {0.1f, 0.2f, 0.3f}},
                                         {"O1", {0.4f, 0.5f, 0.6f}},
                                         {"Oxygen12", {0.7f, 0.8f, 0.9f}},
                                         {"Ti_1", {0.15f, 0.25f, 0.35f}}});
    symmetry::Space_Group_Data p1 = hall_group(" P 1");
    void run(int kind, const char* directive, const char* text) {
        Read_Atom_Fix_Vary(kind, directive, text, atoms, p1);
    }
};

struct Group_Case {
    const char* what;
    int kind;
    const char* directive;
    const char* text;
    std::vector<std::string> names;   // entries in use, in order
    std::array<float, 3> bounds;      // of every entry
    int condition;
    const char* message;              // "" when none
};

const Group_Case group_cases[] = {
    {"xyz alone: every atom", Option_Xyz, "var", "",
     {"X_Fe1", "Y_Fe1", "Z_Fe1", "X_O1", "Y_O1", "Z_O1", "X_Oxygen12", "Y_Oxygen12", "Z_Oxygen12", "X_Ti_1",
      "Y_Ti_1", "Z_Ti_1"},
     {0, 0, 0}, 0, ""},
    {"occ with numbers only: every atom", Option_Occ, "var", "0.2 1.0 0.05",
     {"Occ_Fe1", "Occ_O1", "Occ_Oxygen12", "Occ_Ti_1"}, {0.2f, 1.0f, 0.05f}, 0, ""},
    {"one number: both bounds", Option_None, "var", "X_Fe1 0.1", {"X_Fe1"}, {0.1f, 0.1f, 0}, 0, ""},
    {"four numbers: bounds, step, condition", Option_None, "var", "X_Fe1 0.1 0.3 0.01 2", {"X_Fe1"},
     {0.1f, 0.3f, 0.01f}, 2, ""},
    {"a fifth number is ignored", Option_None, "var", "X_Fe1 0.1 0.3 0.01 2 9", {"X_Fe1"}, {0.1f, 0.3f, 0.01f}, 2,
     ""},
    {"numbers before the first name are not read", Option_None, "var", "0.3 0.4 B_O1", {"B_O1"}, {0, 0, 0}, 0,
     ""},
    {"names in the order written, any case", Option_None, "var", "b_o1 OCC_fe1", {"B_O1", "Occ_Fe1"}, {0, 0, 0},
     0, ""},
    {"bare label with a kind", Option_Biso, "var", "O1 Fe1", {"B_O1", "B_Fe1"}, {0, 0, 0}, 0, ""},
    {"a code name with a kind: the kind decides", Option_Xyz, "var", "Occ_O1", {"X_O1", "Y_O1", "Z_O1"},
     {0, 0, 0}, 0, ""},
    {"one of the six betas", Option_None, "var", "B13_Fe1", {"B13_Fe1"}, {0, 0, 0}, 0, ""},
    {"Bns_: the six betas", Option_None, "var", "Bns_O1",
     {"B11_O1", "B22_O1", "B33_O1", "B12_O1", "B13_O1", "B23_O1"}, {0, 0, 0}, 0, ""},
    {"vary twice: one entry", Option_None, "var", "X_Fe1 X_Fe1", {"X_Fe1"}, {0, 0, 0}, 0, ""},
    {"code name not in the table", Option_None, "var", "Q_Fe1", {}, {0, 0, 0}, 0, "Code-name not found for Q_Fe1"},
    {"tensor row: looked up as Th_", Option_None, "var", "Th_L_Fe1", {}, {0, 0, 0}, 0,
     "Code-name not found for Th_L_Fe1"},
    {"a label with an underscore cannot be bare", Option_Occ, "var", "Ti_1", {}, {0, 0, 0}, 0,
     "Code-name not found for Ti_1"},
    {"label of 8 characters after a code name", Option_None, "var", "X_Oxygen12 0.1", {}, {0, 0, 0}, 0,
     " Atom label not found for X_Oxygen12 0.1"},
    {"label of 8 characters bare", Option_Occ, "var", "Oxygen12", {}, {0, 0, 0}, 0,
     " Atom label not found for Oxygen12"},
    {"an earlier name stays after a failing one", Option_None, "var", "X_O1 X_Zr9", {"X_O1"}, {0, 0, 0}, 0,
     " Atom label not found for X_O1 X_Zr9"},
    {"five numbers only", Option_Occ, "var", "1 2 3 4 5", {}, {0, 0, 0}, 0, "Only numbers in 1 2 3 4 5"},
    {"a label without kind or code name", Option_None, "var", "Fe1", {}, {0, 0, 0}, 0, "Option not defined"},
    {"fix of a molecular centre name", Option_None, "fix", "Xc_Fe1", {}, {0, 0, 0}, 0,
     "Option not defined for this type of variable "},
    {"vary of a molecular centre name", Option_None, "var", "Xc_Fe1", {}, {0, 0, 0}, 0,
     "Option Not defined by this type of variables"},
    {"fix with a molecular kind", Option_Cent, "fix", "", {}, {0, 0, 0}, 0,
     "Incompatible information for this type of variable "},
    {"vary with a molecular kind", Option_Ther, "var", "Fe1", {}, {0, 0, 0}, 0,
     "Option Not defined by this type of variables"},
    {"a negative kind does nothing", -1, "var", "Fe1", {}, {0, 0, 0}, 0, ""},
    {"another directive does nothing", Option_Xyz, "equ", "Fe1", {}, {0, 0, 0}, 0, ""},
};

TEST_F(AtomFixVary, GroupsOfOneLine) {
    for (const Group_Case& c : group_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        atoms = atoms_of({{"Fe1", {0.1f, 0.2f, 0.3f}},
                          {"O1", {0.4f, 0.5f, 0.6f}},
                          {"Oxygen12", {0.7f, 0.8f, 0.9f}},
                          {"Ti_1", {0.15f, 0.25f, 0.35f}}});
        run(c.kind, c.directive, c.text);
        EXPECT_EQ(Refcode_Error(), *c.message != '\0');
        EXPECT_EQ(Refcode_Error_Message(), c.message);
        EXPECT_EQ(names_in_use(), c.names);
        const RefParam_List& p = refcode_module().params;
        for (int i = 0; i < p.RefParam_Count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_FLOAT_EQ(p.Param_Bounds[k][0], c.bounds[0]);
            EXPECT_FLOAT_EQ(p.Param_Bounds[k][1], c.bounds[1]);
            EXPECT_FLOAT_EQ(p.Param_Bounds[k][2], c.bounds[2]);
            EXPECT_EQ(p.Param_Condition[k], c.condition);
        }
        expect_consistent(atoms);
    }
}

TEST_F(AtomFixVary, NewEntryHoldsValueOwnerAndUnitMultiplier) {
    run(Option_None, "var", "Y_O1 Occ_Fe1");
    const RefParam_List& p = refcode_module().params;
    ASSERT_EQ(p.RefParam_Count, 2);
    EXPECT_FLOAT_EQ(p.Param_Value[0], 0.5f);  // y of O1
    EXPECT_EQ(p.Param_Owner[0], 2);
    EXPECT_EQ(p.Param_Owner[1], 1);
    EXPECT_EQ(p.Param_Name[0], core::fixed("Y_O1", 20));
    EXPECT_EQ(atoms.Atoms[1].Coords_Code, (std::array<int, 3>{0, 1, 0}));
    EXPECT_FLOAT_EQ(atoms.Atoms[1].Coords_Multiplier[1], 1.0f);
    EXPECT_EQ(atoms.Atoms[0].Occ_Code, 2);
    EXPECT_FLOAT_EQ(atoms.Atoms[0].Occ_Multiplier, 1.0f);
}

TEST_F(AtomFixVary, FixAfterVaryRenumbersAndTheReverseRefines) {
    run(Option_Xyz, "var", "Fe1 O1");  // X_Fe1 1, Y_Fe1 2, Z_Fe1 3, X_O1 4, Y_O1 5, Z_O1 6
    run(Option_None, "fix", "Y_Fe1");
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"X_Fe1", "Z_Fe1", "X_O1", "Y_O1", "Z_O1"}));
    EXPECT_EQ(atoms.Atoms[0].Coords_Code, (std::array<int, 3>{1, 0, 2}));
    EXPECT_FLOAT_EQ(atoms.Atoms[0].Coords_Multiplier[1], 0.0f);
    EXPECT_EQ(atoms.Atoms[1].Coords_Code, (std::array<int, 3>{3, 4, 5}));
    expect_consistent(atoms);

    // Fix of a parameter not refined changes nothing; vary after it refines.
    run(Option_Occ, "fix", "Fe1");
    EXPECT_EQ(refcode_module().params.RefParam_Count, 5);
    run(Option_Occ, "var", "Fe1");
    EXPECT_EQ(names_in_use().back(), "Occ_Fe1");
    EXPECT_EQ(atoms.Atoms[0].Occ_Code, 6);
    // All of one atom fixed: its four codes go, the others close up.
    run(Option_All, "fix", "Fe1");
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"X_O1", "Y_O1", "Z_O1"}));
    EXPECT_EQ(atoms.Atoms[1].Coords_Code, (std::array<int, 3>{1, 2, 3}));
    expect_consistent(atoms);
}

TEST_F(AtomFixVary, FixOfASharedCodeClearsItEverywhere) {
    run(Option_None, "var", "X_Fe1 Occ_Fe1 Occ_O1 B_O1");  // 1, 2, 3, 4
    // O1's x follows parameter 1 with the factor -1, as an equal line makes it.
    atoms.Atoms[1].Coords_Code[0] = 1;
    atoms.Atoms[1].Coords_Multiplier[0] = -1.0f;
    atoms.Atoms[1].Coords[0] = -0.1f;
    run(Option_None, "fix", "X_O1");
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(atoms.Atoms[0].Coords_Code[0], 0);
    EXPECT_EQ(atoms.Atoms[1].Coords_Code[0], 0);
    EXPECT_FLOAT_EQ(atoms.Atoms[1].Coords_Multiplier[0], 0.0f);
    EXPECT_EQ(atoms.Atoms[0].Occ_Code, 1);
    EXPECT_EQ(atoms.Atoms[1].Occ_Code, 2);
    EXPECT_EQ(atoms.Atoms[1].Biso_Code, 3);
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Occ_Fe1", "Occ_O1", "B_O1"}));
    expect_consistent(atoms);
}

TEST_F(AtomFixVary, FixAndVaryOfOneAtomByNumber) {
    Fix_Vary_Atom_Param(Option_Occ, "var", 0, 0, 0, 0, 0, 0, atoms, p1);
    EXPECT_EQ(Refcode_Error_Message(), "Number of atom no defined");
    Fix_Vary_Atom_Param(Option_Occ, "var", 5, 0, 0, 0, 0, 0, atoms, p1);  // beyond the 4 atoms
    EXPECT_EQ(Refcode_Error_Message(), "Number of atom no defined");
    Fix_Vary_Atom_Param(Option_Occ, "var", 4, 0, 0.1f, 0.9f, 0.02f, 3, atoms, p1);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Occ_Ti_1"}));
    EXPECT_EQ(refcode_module().params.Param_Condition[0], 3);
}

// Room for two parameters: the third coordinate is refused, its codes are
// left as before, and the list never grows past its room.
TEST_F(AtomFixVary, FullListIsRefused) {
    Reset_Refcode_Arrays(2);
    run(Option_Xyz, "var", "Fe1");
    EXPECT_EQ(Refcode_Error_Message(), "No room for the refinable parameter Z_Fe1: the list holds at most 2 parameters");
    EXPECT_EQ(refcode_module().params.RefParam_Count, 2);
    EXPECT_EQ(atoms.Atoms[0].Coords_Code, (std::array<int, 3>{1, 2, 0}));
    EXPECT_FLOAT_EQ(atoms.Atoms[0].Coords_Multiplier[2], 0.0f);
    expect_consistent(atoms);

    // The six betas need six entries: none is added, the tensor unchanged.
    Reset_Refcode_Arrays(5);
    atoms.Atoms[0].Coords_Code = {0, 0, 0};
    atoms.Atoms[0].Aniso = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    run(Option_Bani, "var", "Fe1");
    EXPECT_EQ(Refcode_Error_Message(), "No room for the refinable parameter Bns_Fe1: the list holds at most 5 parameters");
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
    EXPECT_EQ(atoms.Atoms[0].Aniso_Code, (std::array<int, 6>{}));
    EXPECT_FLOAT_EQ(atoms.Atoms[0].Aniso[3], 0.004f);

    Reset_Refcode_Arrays(0);
    run(Option_None, "var", "B12_Fe1");
    EXPECT_EQ(Refcode_Error_Message(), "No room for the refinable parameter B12_Fe1: the list holds at most 0 parameters");
    EXPECT_EQ(atoms.Atoms[0].Aniso_Code, (std::array<int, 6>{}));
}

// A full list met in the loop over all atoms stays reported, although the
// last atom (whose occupancy is refined already) has nothing to add.
TEST_F(AtomFixVary, FullListInTheLoopOverAtomsStaysReported) {
    Reset_Refcode_Arrays(2);
    run(Option_None, "var", "Occ_Ti_1");
    run(Option_Occ, "var", "");
    EXPECT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(), "No room for the refinable parameter Occ_O1: the list holds at most 2 parameters");
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Occ_Ti_1", "Occ_Fe1"}));
}

// The betas of one atom varied one by one in a general position: each takes
// its own number, and none of the betas still fixed is numbered on the way.
TEST_F(AtomFixVary, BetasOneByOne) {
    atoms.Atoms[0].Aniso = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    run(Option_None, "var", "B11_Fe1 B22_Fe1 B23_Fe1");
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"B11_Fe1", "B22_Fe1", "B23_Fe1"}));
    EXPECT_EQ(atoms.Atoms[0].Aniso_Code, (std::array<int, 6>{1, 2, 0, 0, 0, 3}));
    expect_consistent(atoms);
    run(Option_None, "fix", "B22_Fe1");
    EXPECT_EQ(atoms.Atoms[0].Aniso_Code, (std::array<int, 6>{1, 0, 0, 0, 0, 2}));
    expect_consistent(atoms);
}

// ---- "vary all" on four structures ----
//
// The free parameters of each site from cctbx (special operator, number of
// free coordinates, number of free displacement parameters, and the basis
// of the free displacement parameters in the order 11 22 33 12 13 23):
//   /usr/bin/python3 -c 'from cctbx import sgtbx, uctbx
//   for hall, cell, sites in [("-P 4n 2n", (4.594,4.594,2.959,90,90,90), [(0,0,0), (0.3053,0.3053,0)]),
//       ("-R 3 2\"c", (4.7589,4.7589,12.991,90,90,120), [(0,0,0.35216), (0.30624,0,0.25)]),
//       ("-F 4vw 2vw 3", (8.0832,)*3+(90,)*3, [(0.125,)*3, (0.5,)*3, (0.2624,)*3]),
//       (" P 32 2\"", (4.9134,4.9134,5.4052,90,90,120), [(0.4697,0,2/3.), (0.4135,0.2669,0.2144)])]:
//     for x in sites:
//       ss = sgtbx.site_symmetry(uctbx.unit_cell(cell), sgtbx.space_group(hall), x)
//       sc, ac = ss.site_constraints(), ss.adp_constraints()
//       n = ac.n_independent_params()
//       print(hall, ss.special_op_simplified(), sc.n_independent_params(), n,
//             [tuple(round(v, 3) + 0.0 for v in ac.all_params([float(i == j) for i in range(n)]))
//              for j in range(n)])'
// output:
//   -P 4n 2n 0,0,0 0 3 [(1.0, 1.0, 0.0, 0.0, 0.0, 0.0), (0.0, 0.0, 1.0, 0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0, 0.0, 0.0)]
//   -P 4n 2n x,x,0 1 3 [(1.0, 1.0, 0.0, 0.0, 0.0, 0.0), (0.0, 0.0, 1.0, 0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0, 0.0, 0.0)]
//   -R 3 2"c 0,0,z 1 2 [(0.0, 0.0, 1.0, 0.0, 0.0, 0.0), (2.0, 2.0, 0.0, 1.0, 0.0, 0.0)]
//   -R 3 2"c x,0,1/4 1 4 [(1.0, 0.0, 0.0, 0.0, 0.0, 0.0), (0.0, 0.0, 1.0, 0.0, 0.0, 0.0), (0.0, 2.0, 0.0, 1.0, 0.0, 0.0), (0.0, 0.0, 0.0, 0.0, 0.5, 1.0)]
//   -F 4vw 2vw 3 1/8,1/8,1/8 0 1 [(1.0, 1.0, 1.0, 0.0, 0.0, 0.0)]
//   -F 4vw 2vw 3 1/2,1/2,1/2 0 2 [(1.0, 1.0, 1.0, 0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0, 1.0, 1.0)]
//   -F 4vw 2vw 3 x,x,x 1 2 [(1.0, 1.0, 1.0, 0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0, 1.0, 1.0)]
//    P 32 2" x,0,2/3 1 4 [(1.0, 0.0, 0.0, 0.0, 0.0, 0.0), (0.0, 0.0, 1.0, 0.0, 0.0, 0.0), (0.0, 2.0, 0.0, 1.0, 0.0, 0.0), (0.0, 0.0, 0.0, 0.0, 0.5, 1.0)]
//    P 32 2" x,y,z 3 6 [(1.0, 0.0, 0.0, 0.0, 0.0, 0.0), (0.0, 1.0, 0.0, 0.0, 0.0, 0.0), (0.0, 0.0, 1.0, 0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0, 0.0, 0.0), (0.0, 0.0, 0.0, 0.0, 1.0, 0.0), (0.0, 0.0, 0.0, 0.0, 0.0, 1.0)]
// Rutile: Ti 2a, O 4f; corundum (hexagonal axes): Al 12c, O 18e; spinel
// (origin choice 2): Mg 8a, Al 16d, O 32e; quartz: Si 3a, O 6c. "vary all"
// adds site + 2 + adp parameters per atom: rutile (0+2+3)+(1+2+3) = 11,
// corundum (1+2+2)+(1+2+4) = 12, spinel (0+2+1)+(0+2+2)+(1+2+2) = 12,
// quartz (1+2+4)+(3+2+6) = 18. The codes below write the special operators
// and the bases as numbers and multipliers: a value tied to another with
// the factor f carries its code and the multiplier f (2,2,0,1,0,0 is
// beta11 = beta22 = 2 beta12: beta12 has beta11's code and 0.5; 0,0,0,0,0.5,1
// is beta13 = beta23 / 2: beta13 has beta23's code and 0.5).

struct Site_Expect {
    std::array<int, 3> codes;
    core::Vec3<float> multipliers;
    int occ, biso;
    std::array<int, 6> beta_codes;
    crystal::Tensor6 beta_multipliers;
};

struct Structure_Case {
    const char* name;
    const char* hall;
    std::vector<Atom_Spec> atoms;  // betas consistent with the site
    int expected_count;
    std::vector<Site_Expect> sites;
    std::vector<std::string> names;
};

const Structure_Case structure_cases[] = {
    {"rutile", "-P 4n 2n",
     {{"Ti", {0, 0, 0}, {0.006f, 0.006f, 0.004f, 0.001f, 0, 0}},
      {"O", {0.3053f, 0.3053f, 0}, {0.005f, 0.005f, 0.003f, -0.0015f, 0, 0}}},
     11,
     {{{0, 0, 0}, {0, 0, 0}, 1, 2, {3, 3, 4, 5, 0, 0}, {1, 1, 1, 1, 0, 0}},
      {{6, 6, 0}, {1, 1, 0}, 7, 8, {9, 9, 10, 11, 0, 0}, {1, 1, 1, 1, 0, 0}}},
     {"Occ_Ti", "B_Ti", "B11_Ti", "B33_Ti", "B12_Ti", "X_O", "Occ_O", "B_O", "B11_O", "B33_O", "B12_O"}},
    {"corundum", "-R 3 2\"c",
     {{"Al", {0, 0, 0.35216f}, {0.004f, 0.004f, 0.001f, 0.002f, 0, 0}},
      {"O", {0.30624f, 0, 0.25f}, {0.007f, 0.006f, 0.0012f, 0.003f, 0.0005f, 0.001f}}},
     12,
     {{{0, 0, 1}, {0, 0, 1}, 2, 3, {4, 4, 5, 4, 0, 0}, {1, 1, 1, 0.5f, 0, 0}},
      {{6, 0, 0}, {1, 0, 0}, 7, 8, {9, 10, 11, 10, 12, 12}, {1, 1, 1, 0.5f, 0.5f, 1}}},
     {"Z_Al", "Occ_Al", "B_Al", "B11_Al", "B33_Al", "X_O", "Occ_O", "B_O", "B11_O", "B22_O", "B33_O", "B23_O"}},
    {"spinel", "-F 4vw 2vw 3",
     {{"Mg", {0.125f, 0.125f, 0.125f}, {0.003f, 0.003f, 0.003f, 0, 0, 0}},
      {"Al", {0.5f, 0.5f, 0.5f}, {0.002f, 0.002f, 0.002f, -0.0003f, -0.0003f, -0.0003f}},
      {"O", {0.2624f, 0.2624f, 0.2624f}, {0.004f, 0.004f, 0.004f, 0.0005f, 0.0005f, 0.0005f}}},
     12,
     {{{0, 0, 0}, {0, 0, 0}, 1, 2, {3, 3, 3, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}, 4, 5, {6, 6, 6, 7, 7, 7}, {1, 1, 1, 1, 1, 1}},
      {{8, 8, 8}, {1, 1, 1}, 9, 10, {11, 11, 11, 12, 12, 12}, {1, 1, 1, 1, 1, 1}}},
     {"Occ_Mg", "B_Mg", "B11_Mg", "Occ_Al", "B_Al", "B11_Al", "B12_Al", "X_O", "Occ_O", "B_O", "B11_O", "B12_O"}},
    {"quartz", " P 32 2\"",
     {{"Si", {0.4697f, 0, 2.0f / 3.0f}, {0.006f, 0.005f, 0.004f, 0.0025f, 0.0004f, 0.0008f}},
      {"O", {0.4135f, 0.2669f, 0.2144f}, {0.01f, 0.009f, 0.008f, 0.004f, 0.002f, 0.001f}}},
     18,
     {{{1, 0, 0}, {1, 0, 0}, 2, 3, {4, 5, 6, 5, 7, 7}, {1, 1, 1, 0.5f, 0.5f, 1}},
      {{8, 9, 10}, {1, 1, 1}, 11, 12, {13, 14, 15, 16, 17, 18}, {1, 1, 1, 1, 1, 1}}},
     {"X_Si", "Occ_Si", "B_Si", "B11_Si", "B22_Si", "B33_Si", "B23_Si", "X_O", "Y_O", "Z_O", "Occ_O", "B_O",
      "B11_O", "B22_O", "B33_O", "B12_O", "B13_O", "B23_O"}},
};

TEST(AtomFixVaryStructures, VaryAllFreesTheSiteParameters) {
    for (const Structure_Case& c : structure_cases) {
        SCOPED_TRACE(c.name);
        const auto group = hall_group(c.hall);
        ASSERT_FALSE(group.Operators.empty());
        crystal::Atom_List atoms;
        for (const Atom_Spec& s : c.atoms) {
            crystal::Atom_List one = atoms_of({s});
            atoms.Atoms.push_back(one.Atoms[0]);
        }
        atoms.Num_Atoms = static_cast<int>(atoms.Atoms.size());
        Reset_Refcode_Arrays(11 * atoms.Num_Atoms);
        Read_Atom_Fix_Vary(Option_All, "var", "", atoms, group);
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        EXPECT_EQ(refcode_module().params.RefParam_Count, c.expected_count);
        EXPECT_EQ(names_in_use(), c.names);
        for (std::size_t i = 0; i < c.sites.size(); ++i) {
            SCOPED_TRACE(c.atoms[i].label);
            const crystal::Atom_Record& a = atoms.Atoms[i];
            const Site_Expect& e = c.sites[i];
            EXPECT_EQ(a.Coords_Code, e.codes);
            for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(a.Coords_Multiplier[k], e.multipliers[k]) << k;
            EXPECT_EQ(a.Occ_Code, e.occ);
            EXPECT_EQ(a.Biso_Code, e.biso);
            EXPECT_EQ(a.Aniso_Code, e.beta_codes);
            for (std::size_t k = 0; k < 6; ++k)
                EXPECT_FLOAT_EQ(a.Aniso_Multiplier[k], e.beta_multipliers[k]) << k;
        }
        expect_consistent(atoms);
        // A second "vary all" finds every parameter refined already.
        Read_Atom_Fix_Vary(Option_All, "var", "", atoms, group);
        EXPECT_EQ(refcode_module().params.RefParam_Count, c.expected_count);
        // Fix of all leaves nothing.
        Read_Atom_Fix_Vary(Option_All, "fix", "", atoms, group);
        EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
    }
}

// x alone on the twofold axis x,x,0 of rutile: y follows it, z stays fixed;
// then y alone has nothing left to add.
TEST(AtomFixVaryStructures, SingleCoordinateOnASpecialPosition) {
    const auto group = hall_group("-P 4n 2n");
    crystal::Atom_List atoms = atoms_of({{"O1", {0.3053f, 0.3053f, 0}}});
    Reset_Refcode_Arrays(11);
    Read_Atom_Fix_Vary(Option_None, "var", "X_O1 Y_O1 Z_O1", atoms, group);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"X_O1"}));
    EXPECT_EQ(atoms.Atoms[0].Coords_Code, (std::array<int, 3>{1, 1, 0}));
    EXPECT_FLOAT_EQ(atoms.Atoms[0].Coords_Multiplier[1], 1.0f);
    // Fix of y removes the shared parameter, x with it.
    Read_Atom_Fix_Vary(Option_None, "fix", "Y_O1", atoms, group);
    EXPECT_EQ(atoms.Atoms[0].Coords_Code, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
}

}  // namespace
}  // namespace kestrel::coolsearch
