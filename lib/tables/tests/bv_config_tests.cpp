// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/bv_config.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/tables/ion_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kestrel::tables {
namespace {

struct Atom_Input {
    const char* label;
    const char* symbol;
    float charge;
    int mult = 1;
    float occ = 1.0f;
};

// A configuration allocated and filled as the callers do: allocation from
// the atom list, then a whole copy of each record.
Atom_Config_List make_config(const std::vector<Atom_Input>& inputs) {
    crystal::Atom_List list;
    crystal::Allocate_Atom_List(static_cast<int>(inputs.size()), list);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        crystal::Atom_Record& a = list.Atoms[i];
        a.Label = core::fixed(inputs[i].label, 20);
        a.Chem_Symbol = core::fixed(inputs[i].symbol, 2);
        a.Charge = inputs[i].charge;
        a.Mult = inputs[i].mult;
        a.Occ = inputs[i].occ;
    }
    Atom_Config_List config;
    Allocate_Atom_Config_List(list, config);
    for (std::size_t i = 0; i < inputs.size(); ++i) config.Atoms[i] = list.Atoms[i];
    return config;
}

std::vector<int> species_numbers(const Atom_Config_List& c) {
    std::vector<int> out;
    for (const crystal::Atom_Record& a : c.Atoms) out.push_back(a.Indices[0]);
    return out;
}

class BvConfig : public ::testing::Test {
protected:
    void SetUp() override { Clear_BVS_Error(); }
    void TearDown() override { Clear_BVS_Error(); }
};

TEST_F(BvConfig, SpeciesTextsAndOrder) {
    // Texts: upper-case symbol, sign, digit, blank-padded. Cations first, each
    // group in ASCII order ('+' 43 sorts before letters, so "C+4 " < "CA+2").
    // Charges round halves away from zero: 2.5 -> 3, -1.6 -> -2.
    Atom_Config_List c = make_config({{"O1", "O", -2.0f},
                                      {"Fe1", "Fe", 2.5f},
                                      {"Ca1", "ca", 2.0f},
                                      {"C1", "C", 4.0f},
                                      {"O2", "O", -1.6f},
                                      {"Fe2", "FE", 2.0f},
                                      {"K1", "K", 1.0f},
                                      {"Cl1", "Cl", -1.0f}});
    Species_From_Atom_List(c, std::nullopt, 15.0f);
    ASSERT_FALSE(BVS_Error()) << BVS_Error_Message();
    const std::vector<std::string> want = {"C+4 ", "CA+2", "FE+2", "FE+3", "K+1 ", "CL-1", "O-2 "};
    EXPECT_EQ(c.Species, want);
    EXPECT_EQ(c.Cation_Count, 5);
    EXPECT_EQ(c.Anion_Count, 2);
    EXPECT_EQ(c.Species_Count, 7);
    EXPECT_EQ(c.Tolerance, 15.0f);
    // Atom i's species number (from 1) in the list above.
    EXPECT_EQ(species_numbers(c), (std::vector<int>{7, 4, 2, 1, 7, 3, 5, 6}));
    EXPECT_EQ(bv_species_text("k", 1), "K+1 ");
    EXPECT_EQ(bv_species_text("Fe", 10), "");
}

TEST_F(BvConfig, RadiiOfTheThreeSources) {
    Atom_Config_List c = make_config({{"Fe1", "Fe", 3.0f},
                                      {"Fe2", "Fe", 7.0f},
                                      {"O1", "O", -2.0f},
                                      {"Cl1", "Cl", -1.0f},
                                      {"C1", "C", -4.0f},
                                      {"S1", "S", -1.0f}});
    // Species: FE+3, FE+7, C-4, CL-1, O-2, S-1 (ASCII order within each group).
    Species_From_Atom_List(c);
    ASSERT_FALSE(BVS_Error()) << BVS_Error_Message();
    ASSERT_EQ(c.Species, (std::vector<std::string>{"FE+3", "FE+7", "C-4 ", "CL-1", "O-2 ", "S-1 "}));
    // Element table: Fe3+ ionic 0.64; Fe has no state 7 (0, raised to 0.8).
    // Listed anions: CL-1 1.67 and O-2 1.40 of BV_Anion_Radii (not the element
    // table's 1.81 and 1.4). Unlisted anions as a cation would: C at -4 0.15
    // (element table), S at -1 none, so 0.8.
    EXPECT_EQ(c.Eff_Radius, (std::vector<float>{0.64f, 0.8f, 0.15f, 1.67f, 1.40f, 0.8f}));

    Species_From_Atom_List(c, std::nullopt, std::nullopt, true);
    // Covalent radii of the element table: Fe 1.17, C 0.77, Cl 0.99, O 0.73, S 1.02.
    EXPECT_EQ(c.Eff_Radius, (std::vector<float>{1.17f, 1.17f, 0.77f, 0.99f, 0.73f, 1.02f}));

    Remove_Ion_Table();
    Species_From_Atom_List(c, std::nullopt, std::nullopt, true, true);
    EXPECT_TRUE(Ion_Table_Allocated());
    // Ion table: FE+3 1.26, CL-1 1.74, O-2 1.33; FE+7, C-4 and S-1 have no
    // entry, so 1.0.
    EXPECT_EQ(c.Eff_Radius, (std::vector<float>{1.26f, 1.0f, 1.0f, 1.74f, 1.33f, 1.0f}));
}

TEST_F(BvConfig, OccupancyNormalisation) {
    // General multiplicity 16. First atom: occ 0.5, m 4, so w1 = 0.5 * 16 / 4 = 2
    // and f1 = (16 / 4) / 2 = 2: 1.0 (sigma 0.01 -> 0.02). Second: occ 0.5, m 8,
    // f2 = (16 / 8) / 2 = 1: 0.5. Total_Atoms = 4 * 1.0 + 8 * 0.5 = 8.
    Atom_Config_List c = make_config({{"Fe1", "Fe", 3.0f, 4, 0.5f}, {"O1", "O", -2.0f, 8, 0.5f}});
    c.Atoms[0].Occ_Sigma = 0.01f;
    Species_From_Atom_List(c, 16);
    ASSERT_FALSE(BVS_Error()) << BVS_Error_Message();
    EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[0], 1.0f);
    EXPECT_FLOAT_EQ(c.Atoms[0].Free_Values[1], 0.02f);
    EXPECT_FLOAT_EQ(c.Atoms[1].Free_Values[0], 0.5f);
    EXPECT_FLOAT_EQ(c.Total_Atoms, 8.0f);
    // Without it the raw occupancies: 4 * 0.5 + 8 * 0.5 = 6.
    Species_From_Atom_List(c);
    EXPECT_EQ(c.Atoms[0].Free_Values[0], 0.5f);
    EXPECT_FLOAT_EQ(c.Total_Atoms, 6.0f);
}

TEST_F(BvConfig, NoAtomsChangesNothing) {
    Atom_Config_List c = make_config({});
    c.Tolerance = 12.0f;
    Species_From_Atom_List(c, 4, 30.0f);
    EXPECT_EQ(c.Tolerance, 12.0f);
    EXPECT_EQ(c.Species_Count, 0);
    EXPECT_TRUE(c.Species.empty());
    EXPECT_FALSE(BVS_Error());
}

TEST_F(BvConfig, RefusedStructuresLeaveTheSpeciesAlone) {
    const std::string label = "Bad1                ";  // the label in its 20 columns
    const struct {
        const char* name;
        Atom_Input bad;
        std::optional<int> gm;
        std::string message;
    } cases[] = {
        {"charge -0.4 rounds to 0", {"Bad1", "O", -0.4f}, std::nullopt,
         " The Atom " + label + "has not charge"},
        {"charge 9.5 rounds to 10", {"Bad1", "O", 9.5f}, std::nullopt,
         " The Atom " + label + "has a charge outside -9 to +9"},
        {"charge -12", {"Bad1", "O", -12.0f}, std::nullopt,
         " The Atom " + label + "has a charge outside -9 to +9"},
        {"charge NaN", {"Bad1", "O", std::numeric_limits<float>::quiet_NaN()}, std::nullopt,
         " The Atom " + label + "has a charge outside -9 to +9"},
        {"multiplicity 0", {"Bad1", "O", -2.0f, 0}, 4,
         " The Atom " + label + "has a site multiplicity below 1: occupancies cannot be normalised"},
        {"general multiplicity 0", {"Bad1", "O", -2.0f}, 0,
         " The general multiplicity is below 1: occupancies cannot be normalised"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Atom_Config_List c = make_config({{"Fe1", "Fe", 3.0f}, t.bad});
        c.Species = {"XX+1"};
        c.Atoms[0].Indices[0] = 9;
        Clear_BVS_Error();
        Species_From_Atom_List(c, t.gm);
        EXPECT_TRUE(BVS_Error());
        EXPECT_EQ(BVS_Error_Message(), t.message);
        EXPECT_EQ(c.Species_Count, 0);
        EXPECT_EQ(c.Species, std::vector<std::string>{"XX+1"});
        EXPECT_EQ(c.Atoms[0].Indices[0], 9);
    }
    // A first atom of occupancy 0 would make every normalised occupancy infinite.
    Atom_Config_List c = make_config({{"Fe1", "Fe", 3.0f, 2, 0.0f}, {"O1", "O", -2.0f}});
    Clear_BVS_Error();
    Species_From_Atom_List(c, 4);
    EXPECT_EQ(BVS_Error_Message(),
              " The Atom Fe1                 has occupancy 0: occupancies cannot be normalised");
    // Without the general multiplicity nothing is divided: accepted.
    Clear_BVS_Error();
    Species_From_Atom_List(c);
    EXPECT_FALSE(BVS_Error());
    EXPECT_EQ(c.Species_Count, 2);
}

TEST_F(BvConfig, AtMostFiftySpecies) {
    // 50 species: five elements with charges +1..+9 (45) and O, S, F, N, P at
    // -1 (5); a later atom of a listed species is still numbered.
    const char* elements[] = {"Fe", "Co", "Ni", "Cu", "Mn"};
    const char* anions[] = {"O", "S", "F", "N", "P"};
    std::vector<Atom_Input> inputs;
    for (const char* e : elements)
        for (int q = 1; q <= 9; ++q) inputs.push_back({"M", e, static_cast<float>(q)});
    for (const char* a : anions) inputs.push_back({"X", a, -1.0f});
    inputs.push_back({"Late", "Fe", 3.0f});
    Atom_Config_List c = make_config(inputs);
    Species_From_Atom_List(c);
    ASSERT_FALSE(BVS_Error()) << BVS_Error_Message();
    EXPECT_EQ(c.Species_Count, 50);
    // FE+3 is cation 2*9 + 3 = 21 in ASCII order CO, CU, FE, MN, NI.
    EXPECT_EQ(c.Species[20], "FE+3");
    EXPECT_EQ(c.Atoms.back().Indices[0], 21);

    // A 51st species refuses the structure: no atom may keep a number that
    // names another species or lies beyond the 50 x 50 tables.
    inputs.back() = {"New51", "Zn", 2.0f};
    inputs.push_back({"Fe9", "Fe", 3.0f});
    Atom_Config_List d = make_config(inputs);
    for (crystal::Atom_Record& a : d.Atoms) a.Indices[0] = 77;
    Species_From_Atom_List(d);
    EXPECT_EQ(BVS_Error_Message(),
              " The Atom New51               has a species beyond the limit of 50: ZN+2");
    EXPECT_EQ(d.Species_Count, 0);
    for (const crystal::Atom_Record& a : d.Atoms) EXPECT_EQ(a.Indices[0], 77);
}

TEST_F(BvConfig, AllocationAndRelease) {
    crystal::Atom_List three;
    crystal::Allocate_Atom_List(3, three);
    crystal::Atom_List one;
    crystal::Allocate_Atom_List(1, one);
    // A larger structure after a smaller one, without a release between: the
    // records are re-created for the new count.
    Atom_Config_List c;
    Allocate_Atom_Config_List(one, c);
    c.Atoms[0].Label = core::fixed("Old", 20);
    Allocate_Atom_Config_List(three, c);
    EXPECT_EQ(c.Atom_Count, 3);
    ASSERT_EQ(c.Atoms.size(), 3u);
    const crystal::Atom_Record fresh;
    EXPECT_EQ(c.Atoms[0], fresh);
    EXPECT_EQ(c.Tolerance, 20.0f);

    c = make_config({{"Fe1", "Fe", 3.0f}, {"O1", "O", -2.0f}});
    Species_From_Atom_List(c, std::nullopt, 25.0f);
    Free_Atom_Config_List(c);
    EXPECT_TRUE(c.Atoms.empty());
    EXPECT_EQ(c.Atom_Count + c.Species_Count + c.Cation_Count + c.Anion_Count, 0);
    // Kept: tolerance, species and radii (FE+3 ionic 0.64, O-2 listed 1.40).
    EXPECT_EQ(c.Tolerance, 25.0f);
    EXPECT_EQ(c.Species, (std::vector<std::string>{"FE+3", "O-2 "}));
    EXPECT_EQ(c.Eff_Radius, (std::vector<float>{0.64f, 1.40f}));
    Allocate_Atom_Config_List(one, c);
    EXPECT_EQ(c.Atoms.size(), 1u);
}

TEST_F(BvConfig, ErrorStaysUntilCleared) {
    Set_BVS_Error("earlier");
    Atom_Config_List c = make_config({{"Fe1", "Fe", 3.0f}, {"O1", "O", -2.0f}});
    Species_From_Atom_List(c);
    EXPECT_TRUE(BVS_Error());
    EXPECT_EQ(BVS_Error_Message(), "earlier");
    EXPECT_EQ(c.Species_Count, 2);
    Clear_BVS_Error();
    EXPECT_FALSE(BVS_Error());
    EXPECT_EQ(BVS_Error_Message(), "");
}

TEST(BvAnions, ListAndLookUp) {
    // The 14 cells joined give the stored 56-character list.
    std::string joined;
    for (std::string_view a : BV_Anion_List) joined += a;
    EXPECT_EQ(joined, "O-2 F-1 CL-1BR-1I-1 S-2 SE-2TE-2N-3 P-3 AS-3H-1 O-1 SE-1");
    EXPECT_EQ(find_bv_anion("O-2 "), 1);
    EXPECT_EQ(find_bv_anion("O-2"), 1);
    EXPECT_EQ(find_bv_anion("SE-1"), 14);
    EXPECT_EQ(find_bv_anion("se-1"), 0);
    EXPECT_EQ(find_bv_anion("S-1 "), 0);
    EXPECT_EQ(BV_Anion_Radii[12], 1.35f);  // O-1
}

}  // namespace
}  // namespace kestrel::tables
