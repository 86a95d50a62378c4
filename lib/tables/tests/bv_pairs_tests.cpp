// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/tables/bv_parameters.hpp"
#include "kestrel/tables/ion_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kt = kestrel::tables;

namespace {

// A configuration holding only what the fills read: the counts and the texts.
kt::Atom_Config_List species(std::vector<std::string> cations, std::vector<std::string> anions) {
    kt::Atom_Config_List c;
    c.Cation_Count = static_cast<int>(cations.size());
    c.Anion_Count = static_cast<int>(anions.size());
    c.Species_Count = c.Cation_Count + c.Anion_Count;
    c.Species = cations;
    c.Species.insert(c.Species.end(), anions.begin(), anions.end());
    return c;
}

class BvPairs : public ::testing::Test {
protected:
    void SetUp() override {
        kt::Clear_BVS_Error();
        kt::Free_BV_Pair_Tables();
    }
    void TearDown() override {
        kt::Clear_BVS_Error();
        kt::Free_BV_Pair_Tables();
    }
};

TEST_F(BvPairs, ClassicFillGivesTheTablePairs) {
    // Species 1 LI+1, 2 NA+1, 3 SI+4, 4 O-2, 5 N-3.
    kt::Fill_BVS_Pair_Table(species({"LI+1", "NA+1", "SI+4"}, {"O-2 ", "N-3 "}));
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    struct Case { int c, a; float d0; int ref; };
    // d0 and reference from bvparm2009.cif, first line of each pair (ref a = 1, b = 2):
    //   Li 1 O -2 1.466 a (line 886); Na 1 O -2 1.803 a (line 1034);
    //   Si 4 O -2 1.624 b (line 1481); Li+1 N-3 1.61 and Na+1 N-3 1.93 (both ref b), as
    //   the example rows LI+1 and NA+1 give in anion column 9. B0 0.37 throughout.
    const Case cases[] = {{1, 4, 1.466f, 1}, {2, 4, 1.803f, 1}, {3, 4, 1.624f, 2},
                          {1, 5, 1.61f, 2},  {2, 5, 1.93f, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "pair " << k.c << "," << k.a);
        EXPECT_FLOAT_EQ(kt::BVS_D0()(k.c, k.a), k.d0);
        EXPECT_FLOAT_EQ(kt::BVS_D0()(k.a, k.c), k.d0);
        EXPECT_FLOAT_EQ(kt::BVS_B0()(k.c, k.a), 0.37f);
        EXPECT_EQ(kt::BV_Ref_Index()(k.a, k.c), k.ref);
    }
    // Cation-cation, anion-anion and diagonal entries keep their creation values.
    for (auto [i, j] : {std::pair{1, 1}, {1, 2}, {4, 4}, {4, 5}}) {
        EXPECT_EQ(kt::BVS_D0()(i, j), 0.0f);
        EXPECT_FLOAT_EQ(kt::BVS_B0()(i, j), 0.37f);
        EXPECT_EQ(kt::BV_Ref_Index()(i, j), 0);
    }
    EXPECT_EQ(kt::BV_Reference_Texts[1].substr(0, 25), "Brown and Altermatt, (198");
    // Species numbers outside 1..5 read the creation values, never outside the table.
    EXPECT_EQ(kt::BVS_D0().size(), 5);
    EXPECT_EQ(kt::BVS_D0()(0, 4), 0.0f);
    EXPECT_EQ(kt::BVS_D0()(6, 1), 0.0f);
    EXPECT_FLOAT_EQ(kt::BVS_B0()(-3, 99), 0.37f);
}

TEST_F(BvPairs, SoftFillTakesSoftRowsAndFallsBack) {
    // AC+3 has a classic row but no soft one; species 1 AC+3, 2 NA+1, 3 O-2.
    kt::Fill_BVS_Pair_Table(species({"AC+3", "NA+1"}, {"O-2 "}), true);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    // Soft row NA+1, column O-2: R0 1.56225, b 0.482, reference 33 (the example row).
    EXPECT_FLOAT_EQ(kt::BVS_D0()(2, 3), 1.56225f);
    EXPECT_FLOAT_EQ(kt::BVS_B0()(3, 2), 0.482f);
    EXPECT_EQ(kt::BV_Ref_Index()(2, 3), 33);
    // Classic AC+3-O-2: d0 2.24, B0 0.37, Brese and O'Keeffe (2) (bvparm2009, Ac 3 O -2).
    EXPECT_FLOAT_EQ(kt::BVS_D0()(1, 3), 2.24f);
    EXPECT_FLOAT_EQ(kt::BVS_B0()(1, 3), 0.37f);
    EXPECT_EQ(kt::BV_Ref_Index()(1, 3), 2);
}

TEST_F(BvPairs, FillErrorsNameWhatIsMissing) {
    struct Case {
        const char* what;
        kt::Atom_Config_List config;
        bool soft;
        bool energy;
        std::string message;
    };
    kt::Atom_Config_List bad_counts = species({"NA+1"}, {"O-2 "});
    bad_counts.Species_Count = 3;  // one species text short
    const Case cases[] = {
        {"no species", species({}, {}), false, false,
         " The number of different species is zero, tables cannot be set"},
        {"counts beyond the list", bad_counts, false, false,
         " The species counts do not match the species list, tables cannot be set"},
        {"unknown cation", species({"XX+1"}, {"O-2 "}), false, false,
         " Cation not found on the internal list: XX+1"},
        {"unknown anion", species({"NA+1"}, {"C-4 "}), false, false,
         " Anion not found on the internal list: C-4 "},
        // Soft NA+1 holds values in anion columns 1..9 only: O-1 (column 13) is empty,
        // B0 0 there.
        {"empty soft pair", species({"NA+1"}, {"O-1 "}), true, false,
         " Bond-Valence parameters not found for pair: NA+1-O-1"},
        {"energy, anion not O-2", species({"NA+1"}, {"F-1 "}), false, true,
         " Anion not found on the internal list: F-1 "},
        // P-3 is a pair-table anion but has no ion-table entry.
        {"energy soft, anion P-3", species({"NA+1"}, {"P-3 "}), true, true,
         " Anion not found on the internal list: P-3 "},
        // Soft AS+3 has no BR-1 value (R0 and b 0 in column 4).
        {"energy soft, empty pair", species({"AS+3"}, {"BR-1"}), true, true,
         " Bond-Valence parameters not found for pair: AS+3-BR-1"},
        {"energy, cation without oxide row", species({"XX+2"}, {"O-2 "}), false, true,
         " Cation not found on the internal list: XX+2"},
        // Soft RE+3 lists CL-1, BR-1 and S-2 only: its O-2 pair is all zero.
        {"energy soft, RE+3 with O-2", species({"RE+3"}, {"O-2 "}), true, true,
         " Bond-Valence parameters not found for pair: RE+3-O-2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        kt::Clear_BVS_Error();
        if (k.energy)
            kt::Fill_BVEL_Pair_Table(k.config, k.soft);
        else
            kt::Fill_BVS_Pair_Table(k.config, k.soft);
        EXPECT_TRUE(kt::BVS_Error());
        EXPECT_EQ(kt::BVS_Error_Message(), k.message);
        for (const auto* t : {&kt::BVS_D0(), &kt::BVS_B0(), &kt::BVEL_D0(), &kt::BVEL_Alpha()})
            for (int i = 1; i <= t->size(); ++i)
                for (int j = 1; j <= t->size(); ++j) EXPECT_TRUE(std::isfinite((*t)(i, j)));
    }
}

// Which built-in tables are marked loaded: classic, soft, oxide energy, ion.
struct Loaded {
    bool bvs, soft, oxide, ion;
    bool operator==(const Loaded&) const = default;
};
Loaded loaded_now() {
    return {kt::BVS_Param_Table_Allocated(), kt::Soft_BV_Table_Allocated(),
            kt::BVEL_Oxide_Table_Allocated(), kt::Ion_Table_Allocated()};
}
void release_all() {
    kt::Free_BVS_Param_Table();
    kt::Free_Soft_BV_Table();
    kt::Free_BVEL_Oxide_Table();
    kt::Remove_Ion_Table();
}

TEST(BvParameterTables, LoadAndReleaseMarkEachTable) {
    release_all();
    EXPECT_EQ(loaded_now(), (Loaded{false, false, false, false}));
    // Each loader marks its own table; a second load keeps it; the same rows
    // (one storage) are read before, during and after.
    const kt::BVS_Param_Entry* al = kt::find_bvs_param_row("AL+3");
    ASSERT_NE(al, nullptr);
    kt::Load_BVS_Param_Table();
    kt::Load_BVS_Param_Table();
    EXPECT_EQ(loaded_now(), (Loaded{true, false, false, false}));
    kt::Load_Soft_BV_Table();
    EXPECT_EQ(loaded_now(), (Loaded{true, true, false, false}));
    kt::Load_BVEL_Pair_Table();  // the oxide energy table under its other name
    EXPECT_EQ(loaded_now(), (Loaded{true, true, true, false}));
    EXPECT_EQ(kt::find_bvs_param_row("AL+3"), al);
    // Releases: one release ends a table; a release of an absent one does nothing.
    kt::Free_BV_Pair_Table();
    EXPECT_EQ(loaded_now(), (Loaded{false, true, true, false}));
    kt::Free_BVS_Param_Table();
    EXPECT_EQ(loaded_now(), (Loaded{false, true, true, false}));
    kt::Remove_Bvel_Table();
    EXPECT_EQ(loaded_now(), (Loaded{false, true, false, false}));
    kt::Free_Soft_BV_Table();
    kt::Free_Soft_BV_Table();
    EXPECT_EQ(loaded_now(), (Loaded{false, false, false, false}));
    EXPECT_EQ(kt::find_bvs_param_row("AL+3"), al);
    EXPECT_EQ(al->d0[0], kt::BVS_Param_Table[al - kt::BVS_Param_Table].d0[0]);
}

TEST_F(BvPairs, FillsReleaseTheirTablesAtTheirNormalEndOnly) {
    struct Case {
        const char* what;
        kt::Atom_Config_List config;
        bool energy, soft, error;
        Loaded after;  // starting from every table released
    };
    const Case cases[] = {
        {"classic", species({"NA+1"}, {"O-2 "}), false, false, false, {false, false, false, false}},
        {"classic soft", species({"NA+1"}, {"O-2 "}), false, true, false,
         {false, false, false, false}},
        {"energy", species({"NA+1"}, {"O-2 "}), true, false, false, {false, false, false, false}},
        {"energy soft", species({"NA+1"}, {"O-2 "}), true, true, false,
         {false, false, false, false}},
        // A fill that stops on an error returns with what it loaded still loaded.
        {"classic, unknown cation", species({"XX+1"}, {"O-2 "}), false, false, true,
         {true, false, false, false}},
        {"classic soft, unknown anion", species({"NA+1"}, {"C-4 "}), false, true, true,
         {true, true, false, false}},
        {"energy, anion not O-2", species({"NA+1"}, {"F-1 "}), true, false, true,
         {false, false, true, false}},
        {"energy soft, empty pair", species({"AS+3"}, {"BR-1"}), true, true, true,
         {false, true, false, true}},
        // No species: nothing is loaded at all.
        {"no species", species({}, {}), false, false, true, {false, false, false, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        release_all();
        kt::Clear_BVS_Error();
        if (k.energy)
            kt::Fill_BVEL_Pair_Table(k.config, k.soft);
        else
            kt::Fill_BVS_Pair_Table(k.config, k.soft);
        EXPECT_EQ(kt::BVS_Error(), k.error) << kt::BVS_Error_Message();
        const Loaded now = loaded_now();
        EXPECT_EQ(now.bvs, k.after.bvs);
        EXPECT_EQ(now.soft, k.after.soft);
        EXPECT_EQ(now.oxide, k.after.oxide);
        EXPECT_EQ(now.ion, k.after.ion);
        // The next fill after a stop proceeds normally and releases everything.
        kt::Clear_BVS_Error();
        kt::Fill_BVS_Pair_Table(species({"NA+1"}, {"O-2 "}), k.soft);
        EXPECT_FALSE(kt::BVS_Error());
        EXPECT_FALSE(kt::BVS_Param_Table_Allocated());
        EXPECT_FALSE(kt::Soft_BV_Table_Allocated());
    }
    release_all();
}

TEST_F(BvPairs, NoSpeciesLeavesEarlierTablesAlone) {
    kt::Fill_BVS_Pair_Table(species({"NA+1"}, {"O-2 "}));
    kt::Fill_BVS_Pair_Table(species({}, {}));
    EXPECT_TRUE(kt::BVS_Error());
    // The NA+1-O-2 pair of the first fill, 1.803 (bvparm2009 line 1034).
    ASSERT_EQ(kt::BVS_D0().size(), 2);
    EXPECT_FLOAT_EQ(kt::BVS_D0()(1, 2), 1.803f);
}

TEST_F(BvPairs, EnergyFillForAnOxide) {
    // Species 1 NA+1, 2 TI+4, 3 O-2.
    const kt::Atom_Config_List cfg = species({"NA+1", "TI+4"}, {"O-2 "});
    kt::Fill_BVEL_Pair_Table(cfg);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    // Oxide row "NA+1 ": 6.52, 1.56225, 6.0, 0.57523, 2.37433, 2.07469, reference 33,
    // printed to 5 decimals (so within 5e-6 of the stored values).
    EXPECT_NEAR(kt::BVEL_Nc()(1, 3), 6.52f, 5e-6f);
    EXPECT_NEAR(kt::BVEL_R0()(3, 1), 1.56225f, 5e-6f);
    EXPECT_NEAR(kt::BVEL_Rcut()(1, 3), 6.0f, 5e-6f);
    EXPECT_NEAR(kt::BVEL_D0()(1, 3), 0.57523f, 5e-6f);
    EXPECT_NEAR(kt::BVEL_Rmin()(1, 3), 2.37433f, 5e-6f);
    EXPECT_NEAR(kt::BVEL_Alpha()(1, 3), 2.07469f, 5e-6f);
    EXPECT_EQ(kt::BV_Ref_Index()(1, 3), 33);
    EXPECT_EQ(kt::BVEL_D0()(1, 2), 0.0f);

    // The same from the soft row and the ion table. In double precision (python3):
    //   Na (block 1, Vc 1, nc 3, s 0.04746), O (Va -2, na 2, s 0.14752), R0 1.56225,
    //   b 0.482, Nc 6.52: Rmin = R0(0.9185 + 0.2285|sc - sa|) - b ln(Vc/Nc) = 2.374335,
    //   D0 = 14.4 b^2 Vc|Va| / (sqrt(nc na) 2 Rmin) = 0.575227, alpha = 1/b = 2.074689;
    //   Ti (block 2, Vc 4, nc 4, s 0.03569), R0 1.72394, b 0.503, Nc 6:
    //   Rmin 1.831440, D0 = 14.4 b^2 sqrt(Vc|Va|) / (sqrt(nc na) Rmin) = 1.989325,
    //   alpha 1.988072. Single precision: within 2e-5.
    kt::Set_Ion_Table();
    kt::Fill_BVEL_Pair_Table(cfg, true);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_FALSE(kt::Ion_Table_Allocated());  // released at the end of the fill
    EXPECT_NEAR(kt::BVEL_Rmin()(1, 3), 2.374335f, 2e-5f);
    EXPECT_NEAR(kt::BVEL_D0()(3, 1), 0.575227f, 2e-5f);
    EXPECT_NEAR(kt::BVEL_Alpha()(1, 3), 2.074689f, 2e-5f);
    EXPECT_NEAR(kt::BVEL_Rmin()(2, 3), 1.831440f, 2e-5f);
    EXPECT_NEAR(kt::BVEL_D0()(2, 3), 1.989325f, 2e-5f);
    EXPECT_NEAR(kt::BVEL_Alpha()(3, 2), 1.988072f, 2e-5f);
    EXPECT_FLOAT_EQ(kt::BVEL_Nc()(2, 3), 6.0f);
    EXPECT_FLOAT_EQ(kt::BVEL_Rcut()(2, 3), 5.5f);

    // A bond-valence fill after the energy fill re-creates the references.
    kt::Fill_BVS_Pair_Table(cfg);
    EXPECT_EQ(kt::BV_Ref_Index()(1, 3), 1);  // Na 1 O -2, ref a
    EXPECT_FLOAT_EQ(kt::BVEL_D0()(1, 3), kt::BVEL_D0()(3, 1));  // energy tables kept
}

TEST_F(BvPairs, SoftEnergyPairWithoutCoordinationTakesSix) {
    // Soft AL+3, column F-1: R0 1.4197, b 0.519, Nc 0 -> 6. With Al (Vc 3, s 0.02185)
    // and F (s 0.14262), in double precision:
    //   Rmin = 1.4197 (0.9185 + 0.2285 * 0.12077) - 0.519 ln(3/6) = 1.702916.
    kt::Fill_BVEL_Pair_Table(species({"AL+3"}, {"F-1 "}), true);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_FLOAT_EQ(kt::BVEL_Nc()(1, 2), 6.0f);
    EXPECT_NEAR(kt::BVEL_Rmin()(1, 2), 1.702916f, 2e-5f);
    // GE+2 with CL-1 is listed with Nc 0 as well (R0 2.07494, b 0.49, Rcut 5.5).
    kt::Fill_BVEL_Pair_Table(species({"GE+2"}, {"CL-1"}), true);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_FLOAT_EQ(kt::BVEL_Nc()(1, 2), 6.0f);
    EXPECT_FLOAT_EQ(kt::BVEL_R0()(2, 1), 2.07494f);
    EXPECT_FLOAT_EQ(kt::BVEL_Rcut()(1, 2), 5.5f);
}

TEST_F(BvPairs, UserLinesFillCationsTheTablesLack) {
    // Species 1 NA+1, 2 XX+2 (in no table), 3 O-2, 4 S-2.
    const kt::Atom_Config_List cfg = species({"NA+1", "XX+2"}, {"O-2 ", "S-2 "});
    // Lower case and the anion first; the later of two lines for one pair wins;
    // a blank line is skipped; three words set d0 and keep B0.
    const std::vector<std::string> lines = {"xx+2 o-2 2.1 0.41", "", "O-2 XX+2 2.2 0.42",
                                            "XX+2 S-2 2.5"};
    kt::Fill_BVS_Pair_Table(cfg, lines);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_FLOAT_EQ(kt::BVS_D0()(2, 3), 2.2f);
    EXPECT_FLOAT_EQ(kt::BVS_B0()(3, 2), 0.42f);
    EXPECT_FLOAT_EQ(kt::BVS_D0()(4, 2), 2.5f);
    EXPECT_FLOAT_EQ(kt::BVS_B0()(2, 4), 0.37f);  // creation value
    EXPECT_EQ(kt::BV_Ref_Index()(2, 3), 0);
    // NA+1 from the table after the lines: Na 1 O -2 1.803 (bvparm2009 line 1034), ref a.
    EXPECT_FLOAT_EQ(kt::BVS_D0()(1, 3), 1.803f);
    EXPECT_EQ(kt::BV_Ref_Index()(1, 3), 1);

    // Energy lines: Nc R0 Rcut D0 Rmin alpha, written as given.
    const kt::Atom_Config_List ox = species({"XX+2"}, {"O-2 "});
    const std::vector<std::string> morse = {"XX+2 O-2 6 1.7 6.0 0.9 2.1 1.9"};
    kt::Fill_BVEL_Pair_Table(ox, morse);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_FLOAT_EQ(kt::BVEL_Nc()(1, 2), 6.0f);
    EXPECT_FLOAT_EQ(kt::BVEL_Rmin()(2, 1), 2.1f);
    EXPECT_FLOAT_EQ(kt::BVEL_Alpha()(1, 2), 1.9f);
}

TEST_F(BvPairs, BadUserLinesEndTheFill) {
    const kt::Atom_Config_List cfg = species({"NA+1", "XX+2"}, {"O-2 ", "S-2 "});
    struct Case { const char* line; bool energy; std::string message; };
    const Case cases[] = {
        {"XX+2 O-2", false, "Cation-Anion D0,b parameters must be provided"},
        {"XX+2 O-2 6 1.7 6.0 0.9 2.1", true,
         "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided"},
        {"YY+2 O-2 2.1 0.4", false, "The given Cation or Anion cannot be found in the atom list"},
        {"S-2 O-2 2.1 0.4", false, "One of the given cations is not found in the atom list"},
        {"XX+2 O-2 2.1 abc", false, "Cation-Anion parameter is not a valid number: abc"},
        // B0 0 would make the bond valence infinite.
        {"XX+2 O-2 2.1 0", false, "Cation-Anion parameter is not a valid number: 0"},
        {"XX+2 O-2 6 1.7 6.0 nan 2.1 1.9", true, "Cation-Anion parameter is not a valid number: nan"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        kt::Clear_BVS_Error();
        if (k.energy) {
            const std::vector<std::string> lines = {"XX+2 O-2 6 1.7 6.0 0.9 2.1 1.9", k.line};
            kt::Fill_BVEL_Pair_Table(species({"XX+2"}, {"O-2 "}), lines);
            EXPECT_FLOAT_EQ(kt::BVEL_Rmin()(1, 2), 2.1f);
        } else {
            const std::vector<std::string> lines = {"XX+2 S-2 2.5 0.4", k.line};
            kt::Fill_BVS_Pair_Table(cfg, lines);
            // The line before the bad one kept its effect.
            EXPECT_FLOAT_EQ(kt::BVS_D0()(2, 4), 2.5f);
        }
        EXPECT_TRUE(kt::BVS_Error());
        EXPECT_EQ(kt::BVS_Error_Message(), k.message);
    }
    // A count beyond the lines given reads only those lines.
    kt::Clear_BVS_Error();
    const std::vector<std::string> one = {"XX+2 O-2 2.0 0.4"};
    kt::Apply_User_BVS_Params(cfg, 5, one);
    EXPECT_FALSE(kt::BVS_Error());
    EXPECT_FLOAT_EQ(kt::BVS_D0()(2, 3), 2.0f);
}

}  // namespace
