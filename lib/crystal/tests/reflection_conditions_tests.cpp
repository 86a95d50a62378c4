// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reflection_conditions.hpp"

#include "fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/reciprocal_asu.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kestrel::crystal {
namespace {

using testing::group_of;

using symmetry::Space_Group_Data;

std::string pad(std::string_view s, std::size_t n) { return core::fixed(s, n); }

// The catalogue's texts as the report quotes them, spacing and spelling kept.
const char* const catalogue_texts[58] = {
    /*  1 */ "(h k l)    h+k=2n : xy0 centred face (C)",
    /*  2 */ "(h k l)    k+l=2n : 0yz centred face (A)",
    /*  3 */ "(h k l)    h+l=2n : x0z centred face (B)",
    /*  4 */ "(h k l)  h+k+l=2n : body centred (I)",
    /*  5 */ "(h k l)  h,k,l same parity: all-face centred (F)",
    /*  6 */ "(h k l) -h+k+l=3n : rhombohedrally centred (R)",
    /*  7 */ "(  0  k  l)     k=2n : (100) glide plane with b/2 translation (b)",
    /*  8 */ "(  0  k  l)     l=2n : (100) glide plane with c/2 translation (c)",
    /*  9 */ "(  0  k  l)   k+l=2n : (100) glide plane with b/2 + c/2 translations (n)",
    /* 10 */ "(  0  k  l)   k+l=4n : (100) glide plane with b/4 +- c/4 translations (d)",
    /* 11 */ "(  h  0  l)     h=2n : (010) glide plane with a/2 translation (a)",
    /* 12 */ "(  h  0  l)     l=2n : (010) glide plane with c/2 translation (c)",
    /* 13 */ "(  h  0  l)   l+h=2n : (010) glide plane with c/2 + a/2 translations (n)",
    /* 14 */ "(  h  0  l)   l+h=4n : (010) glide plane with c/4 +- a/4 translations (d)",
    /* 15 */ "(  h  k  0)     h=2n : (001) glide plane with a/2 translation (a)",
    /* 16 */ "(  h  k  0)     k=2n : (001) glide plane with b/2 translation (b)",
    /* 17 */ "(  h  k  0)   h+k=2n : (001) glide plane with a/2 + b/2 translations (n)",
    /* 18 */ "(  h  k  0)   h+k=4n : (001) glide plane with a/4 +- b/4 translations (d)",
    /* 19 */ "(  h  -h   0 l) l=2n : (11-20) glide plane with c/2 translation (c)",
    /* 20 */ "(  0   k  -k l) l=2n : (-2110) glide plane with c/2 translation (c)",
    /* 21 */ "( -h   0   h l) l=2n : (1-210) glide plane with c/2 translation (c)",
    /* 22 */ "(  h   h -2h l) l=2n : (1-100) glide plane with c/2 translation (c)",
    /* 23 */ "(-2h   h   h l) l=2n : (01-10) glide plane with c/2 translation (c)",
    /* 24 */ "(  h -2h   h l) l=2n : (-1010) glide plane with c/2 translation (c)",
    /* 25 */ "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
    /* 26 */ "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
    /* 27 */ "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
    /* 28 */ "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
    /* 29 */ "(  h  h  l)  2h+l=4n : (1-10) glide plane with a/4 +- b/4 +- c/4 translation (d)",
    /* 30 */ "(  h -h  l)     l=2n : (110)  glide plane with c/2 translation (c,n)",
    /* 31 */ "(  h -h  l)  2h+l=4n : (110)  glide plane with a/4 +- b/4 +- c/4 translation (d)",
    /* 32 */ "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
    /* 33 */ "(  h  k  k)  2k+h=4n : (01-1) glide plane with +-a/4 + b/4 +- c/4 translation(d)",
    /* 34 */ "(  h  k -k)     h=2n : (011)  glide plane with a/2 translation (a,n)",
    /* 35 */ "(  h  k -k)  2k+h=4n : (011)  glide plane with +-a/4 + b/4 +- c/4 translation(d)",
    /* 36 */ "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
    /* 37 */ "(  h  k  h)  2h+k=4n : (-101) glide plane with +-a/4 +- b/4 + c/4 translation(d)",
    /* 38 */ "( -h  k  h)     k=2n : (101)  glide plane with b/2 translation (b,n)",
    /* 39 */ "( -h  k  h)  2h+k=4n : (101)  glide plane with +-a/4 +- b/4 + c/4 translation(d)",
    /* 40 */ "(h 0 0)      h=2n : screw axis // [100] with  a/2 translation (21)",
    /* 41 */ "(h 0 0)      h=2n : screw axis // [100] with 2a/4 translation (42)",
    /* 42 */ "(h 0 0)      h=4n : screw axis // [100] with  a/4 translation (41)",
    /* 43 */ "(h 0 0)      h=4n : screw axis // [100] with 3a/4 translation (43)",
    /* 44 */ "(0 k 0)      k=2n : screw axis // [010] with  b/2 translation (21)",
    /* 45 */ "(0 k 0)      k=2n : screw axis // [010] with 2b/4 translation (42)",
    /* 46 */ "(0 k 0)      k=4n : screw axis // [010] with  b/4 translation (41)",
    /* 47 */ "(0 k 0)      k=4n : screw axis // [010] with 3b/4 translation (43)",
    /* 48 */ "(0 0 l)      l=2n : screw axis // [00l] with  c/2 translation (21)",
    /* 49 */ "(0 0 l)      l=2n : screw axis // [00l] with 2c/4 translation (42)",
    /* 50 */ "(0 0 l)      l=4n : screw axis // [00l] with  c/4 translation (41)",
    /* 51 */ "(0 0 l)      l=4n : screw axis // [00l] with 3c/4 translation (43)",
    /* 52 */ "(0 0 0 l)    l=2n : screw axis // [00l] axis with 3c/6 translation (63)",
    /* 53 */ "(0 0 0 l)    l=3n : screw axis // [00l] axis with  c/3 translation (31)",
    /* 54 */ "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/3 translation (32)",
    /* 55 */ "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/6 translation (62)",
    /* 56 */ "(0 0 0 l)    l=3n : screw axis // [00l] axis with 4c/6 translation (64)",
    /* 57 */ "(0 0 0 l)    l=6n : screw axis // [00l] axis with  c/6 translation (61)",
    /* 58 */ "(0 0 0 l)    l=6n : screw axis // [00l] axis with 5c/6 translation (65)",
};

TEST(ReflectionConditions, TextsAreTheCatalogueTexts) {
    reflection_conditions_state().Condition_Texts_Ready = false;
    Init_Reflection_Condition_Texts();
    EXPECT_TRUE(reflection_conditions_state().Condition_Texts_Ready);
    for (int i = 0; i < 58; ++i) {
        EXPECT_EQ(reflection_condition_rows[i].Number, i + 1);
        EXPECT_EQ(reflection_conditions_state().Condition_Texts[i], pad(catalogue_texts[i], 80)) << "row " << i + 1;
    }
    // Rows 25 and 28 carry one text, as do 26 and 32, 27 and 36.
    EXPECT_EQ(std::string(catalogue_texts[24]), catalogue_texts[27]);
    EXPECT_EQ(std::string(catalogue_texts[25]), catalogue_texts[31]);
    EXPECT_EQ(std::string(catalogue_texts[26]), catalogue_texts[35]);
}

// Rows of one test share their trial set: same plane, rule and modulus.
TEST(ReflectionConditions, RowsOfOneTestShareTheirTrials) {
    for (const Reflection_Condition_Row& r : reflection_condition_rows) {
        const Reflection_Condition_Row& t = reflection_condition_rows[r.Test_Row - 1];
        ASSERT_LE(r.Test_Row, r.Number);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.Form[i], t.Form[i]) << r.Number;
            for (int j = 0; j < 3; ++j) EXPECT_EQ(r.Plane[i][j], t.Plane[i][j]) << r.Number;
        }
        EXPECT_EQ(r.Modulus, t.Modulus) << r.Number;
    }
}

// Hand readings of the absences (International Tables A) for the groups
// named; serial rows hold too when a glide implies them (each row stands
// alone). The fixture test below checks the same against cctbx.
TEST(ReflectionConditions, NamedGroups) {
    struct Case {
        const char* symbol;
        std::vector<int> rows;
    };
    const Case cases[] = {
        // h0l: l=2n (c glide, row 12); 0k0: k=2n (21 along b, row 44); 00l
        // with l odd lies in h0l (row 48).
        {"P 1 21/c 1", {12, 44, 48}},
        // C centring (row 1) and what it implies on 0kl (7), h0l (11), hk0
        // (17), h00 (40), 0k0 (44).
        {"C 1 2/m 1", {1, 7, 11, 17, 40, 44}},
        // 0kl: k+l=2n (n, row 9), hk0: h=2n (a, row 15); h00, 0k0, 00l by them.
        {"P n m a", {9, 15, 40, 44, 48}},
        // C (1); 0kl: k=2n (7); h0l: h,l=2n (11, 12, 13); hk0 (17); serial 40, 44, 48.
        {"C m c m", {1, 7, 11, 12, 13, 17, 40, 44, 48}},
        // F (1, 2, 3, 5; 111 has h+k+l odd and is present, so not 4); 0kl:
        // k,l=2n and k+l=4n in the three axial planes (7-18); hhl: h+l=2n
        // leaves (1,1,1) present (no diagonal row); h00: h=4n (40-51).
        {"F d -3 m", {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                      40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51}},
        // The same with the inversion off the origin (centre kind 0).
        {"F d -3 m:1", {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                        40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51}},
        // hh-2hl and its two images (22, 23, 24), (h,h,l) tried for every
        // group (25); 000l: l=2n (52); l=3n fails at (0,0,2).
        {"P 63/m m c", {22, 23, 24, 25, 52}},
        // 000l: l=6n: all serial hexagonal rows (Laue 6/m).
        {"P 61", {52, 53, 54, 55, 56, 57, 58}},
        // 000l: l=3n: rows 53, 54 only (Laue -3, not 6/m).
        {"P 31", {53, 54}},
        // Nothing absent.
        {"P 1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_reflection_conditions(group_of(c.symbol)), c.rows) << c.symbol;
}

// Every setting of the table against cctbx (see the fixture's header).
TEST(ReflectionConditions, EverySettingAgreesWithCctbx) {
    const auto records = testing::read_fixture("reflection_conditions_cctbx.txt", "row");
    ASSERT_EQ(records.size(), 612u);
    for (const auto& rec : records) {
        const int row = static_cast<int>(rec.at("row").at(0));
        const symmetry::Spgr_Table_Row& setting = symmetry::spgr_rows[row - 1];
        SCOPED_TRACE(::testing::Message() << "row " << row << " " << setting.hm_symbol());
        const Space_Group_Data g = group_of(core::trim_right(setting.hall_symbol()), "HAL");
        ASSERT_EQ(g.Group_Number, static_cast<int>(rec.at("row").at(1)));
        std::vector<int> expected;
        if (rec.count("holds"))
            for (double x : rec.at("holds")) expected.push_back(static_cast<int>(x));
        EXPECT_EQ(find_reflection_conditions(g), expected);
    }
}

// The P 1 report, written out from the layout: per section a one-blank
// line, the title, its dashes and a one-blank line (each behind the blank
// column of list style), then the closing line.
std::vector<std::string> p1_report() {
    return {"  ",
            "  >>> Integral reflections conditions for centred lattices:",
            " " + std::string(58, '-'),
            "  ",
            "      =====>>> no general reflection condition",
            "  ",
            "  >>> Zonal reflections conditions for glide planes:",
            " " + std::string(51, '-'),
            "  ",
            "      =====>>> no zonal reflection condition",
            "  ",
            "  >>> Serial reflections conditions for screw axes:",
            " " + std::string(51, '-'),
            "  ",
            "      =====>>> no serial reflection condition"};
}

TEST(ReflectionConditions, P1ReportAndLines) {
    const Space_Group_Data g = group_of("P 1");
    std::vector<std::string> records;
    Reflection_Conditions_Records(g, records);
    EXPECT_EQ(records, p1_report());
    // Lines: trailing blanks dropped, padded to the element length (132 as
    // the calculator passes them); the rest of the array blanked.
    std::vector<std::string> lines(100, std::string(132, 'x'));
    int count = -1;
    Clear_Reflection_Error();
    Reflection_Conditions_Lines(g, count, lines);
    ASSERT_EQ(count, 15);
    const std::vector<std::string> expected = p1_report();
    for (int i = 0; i < 15; ++i) EXPECT_EQ(lines[i], pad(core::trim_right(expected[i]), 132)) << i;
    for (int i = 15; i < 100; ++i) EXPECT_EQ(lines[i], std::string(132, ' ')) << i;
    EXPECT_FALSE(Reflection_Error());
    // A record never filled: nothing is absent, so the report is that of P 1;
    // it has no Laue class to describe.
    Reflection_Conditions_Records(Space_Group_Data{}, records);
    EXPECT_EQ(records, p1_report());
    EXPECT_FALSE(Reciprocal_Asu_Records(Space_Group_Data{}, records));
    EXPECT_EQ(Reflection_Error_Message(), " SpaceGroup Laue Wrong");
    Clear_Reflection_Error();
}

TEST(ReflectionConditions, ConditionLinesLayout) {
    // F m -3 m: rows 1, 2, 3 and 5 hold, 4 (111 present) and 6 do not.
    reflection_conditions_state().Condition_Texts_Ready = false;
    reflection_conditions_state().Condition_Texts.fill("");
    std::vector<std::string> records;
    Centring_Conditions_Records(group_of("F m -3 m"), records);
    // "     #", the number in two columns, ": " and the 80-character text: 90 in all.
    const std::vector<std::string> expected = {
        "  ",
        "  >>> Integral reflections conditions for centred lattices:",
        " " + std::string(58, '-'),
        "  ",
        "     # 1: " + pad("(h k l)    h+k=2n : xy0 centred face (C)", 80),
        "     # 2: " + pad("(h k l)    k+l=2n : 0yz centred face (A)", 80),
        "     # 3: " + pad("(h k l)    h+l=2n : x0z centred face (B)", 80),
        "     # 5: " + pad("(h k l)  h,k,l same parity: all-face centred (F)", 80),
    };
    EXPECT_EQ(records, expected);
    // A section writer fills the texts when nothing has yet.
    EXPECT_TRUE(reflection_conditions_state().Condition_Texts_Ready);
    // P 4/m c c: 0kl: l=2n (8) and h0l (12); hhl: l=2n gives rows 25 and 28
    // with one text, h-hl (30); 00l: l=2n (49, the tetragonal row).
    Glide_Conditions_Records(group_of("P 4/m c c"), records);
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[1], "  >>> Zonal reflections conditions for glide planes:");
    EXPECT_EQ(records[6], "     #25: " + pad(catalogue_texts[24], 80));
    EXPECT_EQ(records[7], "     #28: " + pad(catalogue_texts[24], 80));
    Screw_Conditions_Records(group_of("P 4/m c c"), records);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[4], "     #49: " + pad(catalogue_texts[48], 80));
    // Largest report: 12 header lines and 28 conditions for F d -3 m.
    Reflection_Conditions_Records(group_of("F d -3 m"), records);
    EXPECT_EQ(records.size(), 40u);
}

TEST(ReflectionConditions, LinesInMemoryOnlyAndCutAtTheirRoom) {
    // Nothing is written beside the caller, even in a directory it cannot write.
    const auto old_dir = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("refl_cond_" + std::to_string(::getpid()));
    std::filesystem::create_directory(dir);
    std::filesystem::current_path(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::vector<std::string> lines(100, std::string(132, ' '));
    int count = 0;
    Reflection_Conditions_Lines(group_of("P 1 21/c 1"), count, lines);
    std::filesystem::current_path(old_dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
    // 12 header lines, the integral closing line and rows 12, 44, 48.
    ASSERT_EQ(count, 16);
    EXPECT_EQ(lines[9], pad("     #12: (  h  0  l)     l=2n : (010) glide plane with c/2 translation (c)", 132));

    // Room for 10 of the 15 lines of P 1, 20 characters each: cut, reported.
    Clear_Reflection_Error();
    std::vector<std::string> few(10, std::string(20, 'x'));
    Reflection_Conditions_Lines(group_of("P 1"), count, few);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(few[1], "  >>> Integral refle");
    EXPECT_EQ(few[9], "      =====>>> no zo");
    EXPECT_TRUE(Reflection_Error());
    EXPECT_EQ(Reflection_Error_Message(), " Reflection conditions: 15 lines, room for 10 only");
    Clear_Reflection_Error();
}

TEST(ReflectionConditions, WritersAndUnits) {
    const Space_Group_Data g = group_of("C m c m");
    // Without a unit nothing is written; the texts are filled.
    reflection_conditions_state().Condition_Texts_Ready = false;
    Write_Reflection_Conditions(g);
    EXPECT_TRUE(reflection_conditions_state().Condition_Texts_Ready);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("refl_cond_" + std::to_string(::getpid()) + ".lis");
    const int unit = 78;
    ASSERT_EQ(core::unit_open(unit, path.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Reflection_Conditions(g, unit);
    Write_Centring_Conditions(g);  // no unit: nothing
    Write_Screw_Conditions(g, unit);
    ASSERT_EQ(core::unit_close(unit), 0);
    std::vector<std::string> expected, screw, got;
    Reflection_Conditions_Records(g, expected);
    Screw_Conditions_Records(g, screw);
    expected.insert(expected.end(), screw.begin(), screw.end());
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) got.push_back(l);
    std::filesystem::remove(path);
    EXPECT_EQ(got, expected);
}

// ---------------------------------------------------------------------------
// Reciprocal asymmetric unit

// The second line from the layout: three blanks, " [", the Laue class in 5
// columns, "]", two blanks, the text in 110 columns (123 in all).
std::string asu_line(std::string_view laue, std::string_view text) {
    return "    [" + pad(laue, 5) + "]  " + pad(text, 110);
}

TEST(ReciprocalAsuText, TextsByNumberAxisAndClass) {
    struct Case {
        const char* symbol;
        const char* option;
        const char* laue;
        const char* text;
    };
    const Case cases[] = {
        {"P -1", nullptr, "-1", "hkl: l >=0    hk0: h >=0    0k0: k >=0"},
        {"P 1 21/c 1", nullptr, "2/m", "hkl: k >=0, l >=0   hk0: h >=0"},
        {"P 1 1 21/b", nullptr, "2/m", "hkl: k >=0, l >=0   h0l: h >=0"},
        {"P 21/b 1 1", nullptr, "2/m", "hkl: h >=0, l >=0   0kl: l >=0"},
        // Setting choice "-b1": the letter after the minus sign.
        {"A -2ya", "HAL", "2/m", "hkl: k >=0, l >=0   hk0: h >=0"},
        {"P n m a", nullptr, "mmm", "hkl: h >=0, k >=0, l >=0"},
        {"I 41/a", nullptr, "4/m", "hkl: h >=0, l >=0 with k >=0 if h =0 and k >0 if h >0"},
        {"P 4/m c c", nullptr, "4/mmm", "hkl: h >=0, k >=0, l >=0 and h >=k"},
        {"R -3", nullptr, "-3", "hkl: h+k>0, l>0    hk0: h>0, k>=0"},
        {"P -3 1 m", nullptr, "-31m", "hkl: h >=0, h >=k >0   and  h0l: h >=0, l >=0"},
        {"P -3 m 1", nullptr, "-3m1", "hkl: h >=0  h >=k  and   hhl: h >=0, l >=0"},
        {"P 6/m", nullptr, "6/m", "hkl: h > 0, k > 0, l >=0   and  0kl: k >=0, l >=0"},
        {"P 63/m m c", nullptr, "6/mmm", "hkl: h >=0, k >=0, l >=0 with h >=k"},
        {"P a -3", nullptr, "m-3", "hkl: h > l, k > l, l >=0  and   hkk: k >=0, h >=k"},
        {"F d -3 m", nullptr, "m-3m", "hkl: h >=0, k >=0, l >=0 with h >=k  and k >=l"},
        // Rhombohedral axes: the rule of the class on the obverse hexagonal indices.
        {"R -3:R", nullptr, "-3 R",
         "HKL: H+K>0, L>0    HK0: H>0, K>=0    of the hexagonal indices H=h-k, K=k-l, L=h+k+l"},
        {"R -3 c:R", nullptr, "-3m R",
         "HKL: H >=0  H >=K  and   HHL: H >=0, L >=0    of the hexagonal indices H=h-k, K=k-l, L=h+k+l"},
    };
    Clear_Reflection_Error();
    for (const Case& c : cases) {
        const Space_Group_Data g =
            group_of(c.symbol, c.option ? std::optional<std::string_view>(c.option) : std::nullopt);
        ASSERT_EQ(g.Laue_Class, pad(c.laue, 5)) << c.symbol;
        std::vector<std::string> r;
        ASSERT_TRUE(Reciprocal_Asu_Records(g, r)) << c.symbol;
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0], " => Reciprocal Asymmetric Unit ");
        EXPECT_EQ(r[1], asu_line(c.laue, c.text)) << c.symbol;
        EXPECT_EQ(r[1].size(), 123u);
    }
    EXPECT_FALSE(Reflection_Error());
}

// What the rhombohedral texts say: on rhombohedral axes the accepted member
// of each set is the reflection whose hexagonal indices the class rule accepts.
TEST(ReciprocalAsuText, RhombohedralTextDescribesTheRule) {
    for (const char* symbol : {"R -3:R", "R -3 m:R"}) {
        const Space_Group_Data g = group_of(symbol);
        ASSERT_TRUE(on_rhombohedral_axes(g)) << symbol;
        const std::string_view rule = std::string_view(symbol) == "R -3:R" ? "-3" : "-3m";
        int accepted = 0;
        for (int h = -4; h <= 4; ++h)
            for (int k = -4; k <= 4; ++k)
                for (int l = -4; l <= 4; ++l) {
                    const Hkl x{h, k, l};
                    if (x == Hkl{0, 0, 0}) continue;
                    const Hkl hex{h - k, k - l, h + k + l};
                    const bool by_text = Asu_Hkl_Trigonal(hex, rule) == hex;
                    EXPECT_EQ(Asu_Hkl(x, g) == x, by_text) << symbol << " " << h << k << l;
                    accepted += by_text;
                }
        EXPECT_GT(accepted, 0);
    }
}

TEST(ReciprocalAsuText, FailuresKeepTheTextAndWriteNothing) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("refl_asu_" + std::to_string(::getpid()) + ".lis");
    const int unit = 79;
    ASSERT_EQ(core::unit_open(unit, path.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    Clear_Reflection_Error();
    Write_Reciprocal_Asu(group_of("P m m m"), unit);
    EXPECT_FALSE(Reflection_Error());

    // No table number and a class outside the list.
    Space_Group_Data odd = group_of("P 4 m m");
    odd.Group_Number = 0;
    odd.Laue_Class = pad("4mm", 5);
    Write_Reciprocal_Asu(odd, unit);
    EXPECT_TRUE(Reflection_Error());
    EXPECT_EQ(Reflection_Error_Message(), " SpaceGroup Laue Wrong");
    EXPECT_EQ(reflection_conditions_state().Asu_Line_Text.substr(10), pad("hkl: h >=0, k >=0, l >=0", 110));
    // The error is not cleared by the next call.
    Write_Reciprocal_Asu(group_of("P m m m"), unit);
    EXPECT_TRUE(Reflection_Error());
    Clear_Reflection_Error();

    // A monoclinic setting naming no unique axis: an error, not the old text.
    Space_Group_Data mono = group_of("P 1 21/c 1");
    mono.Table_Setting = pad("x1", 5);
    Write_Reciprocal_Asu(mono, unit);
    EXPECT_EQ(Reflection_Error_Message(),
              " SpaceGroup Monoclinic axis Wrong: setting choice \"x1\" names no unique axis");
    Clear_Reflection_Error();

    // The library's own Laue symbols, without a table number, get the texts of
    // the rules that Asu_Hkl applies to them.
    Space_Group_Data trig = group_of("P -3 m 1");
    trig.Group_Number = 0;
    Write_Reciprocal_Asu(trig, unit);
    EXPECT_FALSE(Reflection_Error());
    ASSERT_EQ(core::unit_close(unit), 0);

    std::vector<std::string> got;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) got.push_back(l);
    std::filesystem::remove(path);
    const std::vector<std::string> expected = {
        " => Reciprocal Asymmetric Unit ", asu_line("mmm", "hkl: h >=0, k >=0, l >=0"),
        " => Reciprocal Asymmetric Unit ", asu_line("mmm", "hkl: h >=0, k >=0, l >=0"),
        " => Reciprocal Asymmetric Unit ", asu_line("-3m1", "hkl: h >=0  h >=k  and   hhl: h >=0, l >=0")};
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kestrel::crystal
