// SPDX-License-Identifier: GPL-3.0-or-later
// Built-in bond-valence parameter tables: printed rows, invariants, look-ups.
#include "kestrel/tables/bv_parameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace kt = kestrel::tables;

namespace {

std::string key(const char* k, int n) { return std::string(k, static_cast<std::size_t>(n)); }

struct Bvs_Case {
    const char* cation;
    const char* anion;
    float d0, B0;
    int ref;
};

struct Soft_Case {
    const char* cation;
    const char* anion;
    float R0, B0, Nc, Rcut;
    int ref;
};

}  // namespace

// Whole LI+1 and NA+1 rows as the pair-table examples give them (d0 of the 14
// columns, B0 0.37 throughout, references).
TEST(BvParameterTables, PrintedWholeRows) {
    struct Row {
        const char* cation;
        float d0[14];
        int ref[14];
    };
    const Row rows[] = {
        {"LI+1", {1.466f, 1.36f, 1.91f, 2.02f, 2.22f, 1.94f, 2.09f, 2.3f, 1.61f, 0, 0, 0, 0, 0},
         {1, 1, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0}},
        {"NA+1",
         {1.803f, 1.677f, 2.15f, 2.33f, 2.56f, 2.3f, 2.41f, 2.64f, 1.93f, 2.36f, 2.53f, 1.68f, 0, 0},
         {1, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 0, 0}},
    };
    for (const Row& r : rows) {
        const kt::BVS_Param_Entry* row = kt::find_bvs_param_row(r.cation);
        ASSERT_NE(row, nullptr) << r.cation;
        for (int k = 0; k < kt::bv_anion_count; ++k) {
            EXPECT_FLOAT_EQ(row->d0[k], r.d0[k]) << r.cation << " column " << k;
            EXPECT_FLOAT_EQ(row->B0[k], 0.37f) << r.cation << " column " << k;
            EXPECT_EQ(row->Ref[k], r.ref[k]) << r.cation << " column " << k;
        }
    }
}

// Pairs as Brown's 2006 table (data/demeter-bvparm2006.cif) gives them, read
// line by line: the first line of the pair citing a ... af, over the whole file.
// "Al 3 O -2 1.620 0.37 e" stands before Brown and Altermatt's 1.644 line;
// "Bi 3 Br -1 2.59 0.37 e" after the split-off "Bi 2 Se -2" line; "Sn 3 Cl -1
// 2.36 0.37 b" among the Sn 2 lines, so SN+2 with CL-1 is "Sn 2 Cl -1 2.41 e";
// "N -3 N -3 1.44 0.35 e" is N+3 with N-3; TC+7 and W+5 with O-2 are lines of
// entry e. Sm 3 Cl -1 and Sn 2 O -2 of reference b read 1.977 and 1.94 in 2006,
// misprints that the 2009, 2011 and 2020 revisions mend (2.466, 1.984: Sm-Cl
// 1.977 would give SmCl3's Sm, nine Cl at about 2.9 A, a sum near 0.7).
TEST(BvParameterTables, PairsOfBrowns2006Table) {
    const Bvs_Case cases[] = {
        {"AL+3", "O-2", 1.620f, 0.37f, 5}, {"AL+3", "F-1", 1.545f, 0.37f, 1},
        {"CA+2", "BR-1", 2.507f, 0.37f, 5}, {"SN+2", "CL-1", 2.41f, 0.37f, 5},
        {"SN+3", "CL-1", 2.36f, 0.37f, 2}, {"BI+2", "SE-2", 2.70f, 0.35f, 5},
        {"BI+3", "BR-1", 2.59f, 0.37f, 5}, {"N+3", "N-3", 1.44f, 0.35f, 5},
        {"TC+7", "O-2", 1.90f, 0.37f, 5},  {"W+5", "O-2", 1.89f, 0.37f, 5},
        {"SM+3", "CL-1", 2.466f, 0.37f, 2}, {"SN+2", "O-2", 1.984f, 0.37f, 2},
        {"NI+2", "O-2", 1.654f, 0.37f, 1}, {"EU+3", "CL-1", 2.48f, 0.37f, 5},
    };
    for (const Bvs_Case& c : cases) {
        const kt::BVS_Param_Entry* row = kt::find_bvs_param_pair(c.cation, c.anion);
        ASSERT_NE(row, nullptr) << c.cation << " " << c.anion;
        const int k = kt::bv_anion_column(c.anion);
        EXPECT_FLOAT_EQ(row->d0[k], c.d0) << c.cation << " " << c.anion;
        EXPECT_FLOAT_EQ(row->B0[k], c.B0) << c.cation << " " << c.anion;
        EXPECT_EQ(row->Ref[k], c.ref) << c.cation << " " << c.anion;
    }
    // The Se line that the 2006 file labels Bi 2 leaves BI+3 without SE-2; BI+2 and
    // SN+3 hold their one line each.
    EXPECT_EQ(kt::find_bvs_param_pair("BI+3", "SE-2"), nullptr);
    for (const char* c : {"BI+2", "SN+3"}) {
        const kt::BVS_Param_Entry* r = kt::find_bvs_param_row(c);
        ASSERT_NE(r, nullptr) << c;
        int n = 0;
        for (int k = 0; k < kt::bv_anion_count; ++k) n += kt::bvs_pair_present(*r, k);
        EXPECT_EQ(n, 1) << c;
    }
}

// Pairs of the classic table's rows printed in full (anion: d0, B0, Ref).
TEST(BvParameterTables, PrintedClassicPairs) {
    const Bvs_Case cases[] = {
        {"AC+3", "BR-1", 2.75f, 0.40f, 16}, {"AG+1", "S-2", 2.119f, 0.37f, 1},
        {"B+3", "S-2", 1.77f, 0.37f, 5},    {"B+3", "H-1", 1.14f, 0.37f, 2},
        {"CF+3", "BR-1", 2.55f, 0.40f, 16}, {"CF+3", "CL-1", 2.45f, 0.37f, 2},
        {"CL+7", "O-2", 1.632f, 0.37f, 1},  {"FE+3", "N-3", 1.815f, 0.37f, 10},
        {"GA+1", "SE-1", 2.55f, 0.37f, 5},  {"H+1", "O-2", 0.569f, 0.94f, 5},
        {"H+1", "F-1", 0.70779f, 0.558f, 34}, {"MO+9", "O-2", 1.879f, 0.30f, 26},
        {"MO+9", "H-1", 1.73f, 0.37f, 2},   {"NH+1", "CL-1", 2.619f, 0.37f, 19},
        {"O+2", "O-2", 1.50f, 0.35f, 5},    {"PB+2", "O-2", 1.963f, 0.49f, 17},
        {"PB+2", "N-3", 2.18f, 0.40f, 5},   {"U+2", "O-1", 2.08f, 0.37f, 5},
        {"U+6", "O-2", 2.051f, 0.519f, 18}, {"U+6", "N-3", 1.93f, 0.35f, 5},
    };
    for (const Bvs_Case& c : cases) {
        const kt::BVS_Param_Entry* row = kt::find_bvs_param_pair(c.cation, c.anion);
        ASSERT_NE(row, nullptr) << c.cation << " " << c.anion;
        const int k = kt::bv_anion_column(c.anion);
        EXPECT_FLOAT_EQ(row->d0[k], c.d0) << c.cation << " " << c.anion;
        EXPECT_FLOAT_EQ(row->B0[k], c.B0) << c.cation << " " << c.anion;
        EXPECT_EQ(row->Ref[k], c.ref) << c.cation << " " << c.anion;
    }
}

// Soft pairs (R0, B0, Nc, Rcut, Ref) of the rows given in full and of the
// pair-table examples (TI+4 and NA+1 with O-2, AL+3 with F-1).
TEST(BvParameterTables, PrintedSoftPairs) {
    const Soft_Case cases[] = {
        {"AG+1", "O-2", 1.78239f, 0.394f, 4.438f, 5.0f, 33},
        {"AG+1", "TE-2", 2.34487f, 0.42f, 0.0f, 5.0f, 34},
        // AL+3 with F-1: the pair-table example's Nc 0; R0, B0, Rcut from bvse.dat
        // "Al 3 F -1 5.327 1.4197 5.5 ... alpha 1.926782" (1/1.926782 = 0.519).
        {"AL+3", "F-1", 1.4197f, 0.519f, 0.0f, 5.5f, 34},
        {"GE+2", "CL-1", 2.07494f, 0.49f, 0.0f, 5.5f, 34},
        {"H+1", "O-2", 0.87045f, 0.457f, 1.923f, 4.0f, 33},
        {"H+1", "F-1", 0.70779f, 0.558f, 2.0f, 4.5f, 35},
        {"H+1", "N-3", 0.91281f, 0.54f, 0.0f, 5.0f, 34},
        {"MO+3", "S-2", 2.06172f, 0.519f, 6.0f, 6.0f, 35},
        {"NA+1", "O-2", 1.56225f, 0.482f, 6.52f, 6.0f, 33},
        {"RE+3", "S-2", 2.2071f, 0.401f, 5.0f, 6.0f, 34},
        {"TA+2", "TE-2", 2.20689f, 0.593f, 0.0f, 6.0f, 34},
        {"TI+4", "O-2", 1.72394f, 0.503f, 6.0f, 5.5f, 33},
        // SR+2 with I-1: bvse.dat's commented line "#Sr 2 I -1 9.4 2.3242 7 ...
        // -1.438849" (1/1.438849 = 0.69500); the softBV set's cn only estimated.
        {"SR+2", "I-1", 2.3242f, 0.695f, 0.0f, 7.0f, 34},
        {"ZR+4", "S-2", 2.26265f, 0.626f, 6.333f, 7.0f, 34},
    };
    for (const Soft_Case& c : cases) {
        const kt::Soft_BV_Entry* row = kt::find_soft_bv_pair(c.cation, c.anion);
        ASSERT_NE(row, nullptr) << c.cation << " " << c.anion;
        const int k = kt::bv_anion_column(c.anion);
        EXPECT_FLOAT_EQ(row->R0[k], c.R0) << c.cation << " " << c.anion;
        EXPECT_FLOAT_EQ(row->B0[k], c.B0) << c.cation << " " << c.anion;
        EXPECT_FLOAT_EQ(row->Nc[k], c.Nc) << c.cation << " " << c.anion;
        EXPECT_FLOAT_EQ(row->Rcut[k], c.Rcut) << c.cation << " " << c.anion;
        EXPECT_EQ(row->Ref[k], c.ref) << c.cation << " " << c.anion;
    }
    // Stated repeats: SR+2/I-1 = CA+2/I-1, MG+2/SE-2 = BE+2/SE-2 in all five fields;
    // D+1 has H+1's R0, B0, Rcut from F-1 to TE-2, with Nc 0 and Ref 34, and the O-2
    // pair 0.87141, 0.457, 1.923, 4.0, 34.
    auto same_pair = [](const char* a, const char* b, int k) {
        const kt::Soft_BV_Entry* x = kt::find_soft_bv_row(a);
        const kt::Soft_BV_Entry* y = kt::find_soft_bv_row(b);
        return x && y && x->R0[k] == y->R0[k] && x->B0[k] == y->B0[k] && x->Nc[k] == y->Nc[k] &&
               x->Rcut[k] == y->Rcut[k] && x->Ref[k] == y->Ref[k];
    };
    EXPECT_TRUE(same_pair("SR+2", "CA+2", kt::bv_anion_column("I-1")));
    EXPECT_TRUE(same_pair("MG+2", "BE+2", kt::bv_anion_column("SE-2")));
    const kt::Soft_BV_Entry* d = kt::find_soft_bv_row("D+1");
    const kt::Soft_BV_Entry* h = kt::find_soft_bv_row("H+1");
    ASSERT_TRUE(d && h);
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(d->R0[k], h->R0[k]) << k;
        EXPECT_EQ(d->B0[k], h->B0[k]) << k;
        EXPECT_EQ(d->Rcut[k], h->Rcut[k]) << k;
        EXPECT_EQ(d->Nc[k], 0.0f) << k;
        EXPECT_EQ(d->Ref[k], 34) << k;
    }
    EXPECT_FALSE(kt::soft_bv_pair_listed(*d, 8));
    EXPECT_FLOAT_EQ(d->R0[0], 0.87141f);
    EXPECT_FLOAT_EQ(d->Nc[0], 1.923f);
    EXPECT_EQ(d->Ref[0], 34);

    // The printed AG+1, MO+3 and ZR+4 rows list 8, 5 and 5 pairs, every other absent.
    const std::pair<const char*, int> listed[] = {{"AG+1", 8}, {"MO+3", 5}, {"ZR+4", 5},
                                                  {"RE+3", 3}, {"GE+2", 3}, {"TA+2", 1}};
    for (auto [cation, n] : listed) {
        const kt::Soft_BV_Entry* row = kt::find_soft_bv_row(cation);
        ASSERT_NE(row, nullptr) << cation;
        int count = 0;
        for (int k = 0; k < kt::bv_anion_count; ++k) count += kt::soft_bv_pair_listed(*row, k);
        EXPECT_EQ(count, n) << cation;
    }
}

// The nine oxide rows printed in full: Nc, R0, Rcut, D0, Rmin, alpha (Ref 33 in all).
TEST(BvParameterTables, PrintedOxideRows) {
    struct Row {
        int number;
        const char* symbol;
        float v[6];
    };
    const Row rows[] = {
        {1, "H+1  ", {1.923f, 0.87045f, 4.0f, 1.8858f, 1.12768f, 2.188184f}},
        {2, "LI+1 ", {5.021f, 1.17096f, 5.5f, 0.98816f, 1.94001f, 1.937984f}},
        {4, "B+3  ", {3.417f, 1.35761f, 4.5f, 2.38924f, 1.34003f, 2.597403f}},
        {5, "C+4  ", {3.0f, 1.39826f, 5.0f, 4.79187f, 1.20089f, 2.237136f}},
        {9, "NH4+1", {3.467f, 2.0338f, 6.0f, 0.40537f, 2.45364f, 2.262443f}},
        {33, "MN+7 ", {4.0f, 1.87362f, 6.5f, 4.9163f, 1.48171f, 1.923077f}},
        {40, "FE+3 ", {5.733f, 1.7084f, 5.0f, 1.66681f, 1.86647f, 2.380952f}},
        {111, "CS+1 ", {11.79f, 2.25899f, 6.5f, 0.23307f, 3.13121f, 2.386635f}},
        {132, "W+6  ", {5.688f, 1.90641f, 5.0f, 1.84267f, 1.77713f, 2.493766f}},
    };
    for (const Row& r : rows) {
        const kt::BVEL_Oxide_Entry& e = kt::BVEL_Oxide_Table[r.number - 1];
        EXPECT_EQ(key(e.Symbol, 5), r.symbol) << r.number;
        const float got[6] = {e.Nc, e.R0, e.Rcut, e.D0, e.Rmin, e.alpha};
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(got[i], r.v[i]) << r.symbol << " field " << i;
        EXPECT_EQ(e.Ref, 33) << r.symbol;
    }
    // Pair-table example: NA+1 with O-2, energy values 6.52, 1.56225, 6.0, 0.57523,
    // 2.37433, 2.07469 (alpha shown there to 5 decimals, so to within 5e-6).
    const kt::BVEL_Oxide_Entry* na = kt::find_bvel_oxide_pair("NA+1", "O-2 ");
    ASSERT_NE(na, nullptr);
    EXPECT_FLOAT_EQ(na->Nc, 6.52f);
    EXPECT_FLOAT_EQ(na->Rcut, 6.0f);
    EXPECT_FLOAT_EQ(na->D0, 0.57523f);
    EXPECT_FLOAT_EQ(na->Rmin, 2.37433f);
    EXPECT_NEAR(na->alpha, 2.07469f, 5e-6f);
}

// Row counts and the stated invariants of every row, over the whole tables.
TEST(BvParameterTables, CountsAndInvariants) {
    EXPECT_EQ(sizeof(kt::BVS_Param_Table) / sizeof(kt::BVS_Param_Table[0]), 247u);
    EXPECT_EQ(sizeof(kt::Soft_BV_Table) / sizeof(kt::Soft_BV_Table[0]), 168u);
    EXPECT_EQ(sizeof(kt::BVEL_Oxide_Table) / sizeof(kt::BVEL_Oxide_Table[0]), 132u);

    // Classic: keys strictly ascending but for the stray second CF+3 (row 43, after
    // CL+7 = key 42 of the list); absent pairs d0 0, B0 0.37, Ref 0; present ones Ref
    // 0..35. The O-1 column holds U+2 alone, SE-1 four rows.
    constexpr int stray_index = 42;
    int o1 = 0, se1 = 0;
    for (int i = 0; i < kt::bvs_param_table_size; ++i) {
        const kt::BVS_Param_Entry& r = kt::BVS_Param_Table[i];
        const std::string k = key(r.Symbol, 4);
        const int prev = i - 1 == stray_index ? i - 2 : i - 1;
        if (i > 0 && i != stray_index)
            EXPECT_LT(key(kt::BVS_Param_Table[prev].Symbol, 4), k) << "row " << i + 1;
        for (int c = 0; c < kt::bv_anion_count; ++c) {
            if (r.d0[c] == 0.0f) {
                EXPECT_FLOAT_EQ(r.B0[c], 0.37f) << k << " " << c;
                EXPECT_EQ(r.Ref[c], 0) << k << " " << c;
            } else {
                EXPECT_GT(r.d0[c], 0.5f) << k << " " << c;
                EXPECT_GE(r.Ref[c], 0) << k << " " << c;
                EXPECT_LE(r.Ref[c], 35) << k << " " << c;
            }
        }
        o1 += r.d0[12] > 0.0f;
        se1 += r.d0[13] > 0.0f;
    }
    EXPECT_EQ(o1, 1);
    EXPECT_EQ(se1, 4);
    // The first CF+3 (key 38) is found; the stray one holds only CL-1, same values.
    EXPECT_EQ(kt::find_bvs_param_row("CF+3"), &kt::BVS_Param_Table[37]);
    EXPECT_EQ(key(kt::BVS_Param_Table[41].Symbol, 4), "CL+7");
    const kt::BVS_Param_Entry& second = kt::BVS_Param_Table[stray_index];
    EXPECT_EQ(key(second.Symbol, 4), "CF+3");
    int present = 0;
    for (int c = 0; c < kt::bv_anion_count; ++c) present += kt::bvs_pair_present(second, c);
    EXPECT_EQ(present, 1);
    EXPECT_FLOAT_EQ(second.d0[2], 2.45f);
    EXPECT_FLOAT_EQ(second.d0[0], 0.0f);

    // Soft: strictly ascending keys; a pair is all zero or fully listed with Ref
    // 33/34/35; nothing past column 9; every row lists at least one pair.
    for (int i = 0; i < kt::soft_bv_table_size; ++i) {
        const kt::Soft_BV_Entry& r = kt::Soft_BV_Table[i];
        const std::string k = key(r.Symbol, 4);
        if (i > 0) EXPECT_LT(key(kt::Soft_BV_Table[i - 1].Symbol, 4), k);
        int listed = 0;
        for (int c = 0; c < kt::bv_anion_count; ++c) {
            if (kt::soft_bv_pair_listed(r, c)) {
                ++listed;
                EXPECT_LT(c, 9) << k;
                EXPECT_GT(r.R0[c], 0.0f) << k << " " << c;
                EXPECT_GT(r.Rcut[c], 0.0f) << k << " " << c;
                EXPECT_TRUE(r.Ref[c] >= 33 && r.Ref[c] <= 35) << k << " " << c;
                if (c == 0) EXPECT_GT(r.Nc[c], 0.0f) << k;
            } else {
                EXPECT_EQ(r.R0[c] + r.Nc[c] + r.Rcut[c], 0.0f) << k << " " << c;
                EXPECT_EQ(r.Ref[c], 0) << k << " " << c;
            }
        }
        EXPECT_GT(listed, 0) << k;
    }

    // Oxide: positive reals, Ref 33; except NH4+1 and RE+3, Nc, R0 and Rcut equal the
    // soft O-2 pair of the same key and alpha = 1/B0 to single precision.
    for (const kt::BVEL_Oxide_Entry& e : kt::BVEL_Oxide_Table) {
        const std::string k = key(e.Symbol, 5);
        EXPECT_EQ(e.Ref, 33) << k;
        for (float v : {e.Nc, e.R0, e.Rcut, e.D0, e.Rmin, e.alpha}) EXPECT_GT(v, 0.0f) << k;
        if (k == "NH4+1" || k == "RE+3 ") continue;
        const kt::Soft_BV_Entry* s = kt::find_soft_bv_pair(k, "O-2");
        ASSERT_NE(s, nullptr) << k;
        EXPECT_FLOAT_EQ(s->Nc[0], e.Nc) << k;
        EXPECT_FLOAT_EQ(s->R0[0], e.R0) << k;
        EXPECT_FLOAT_EQ(s->Rcut[0], e.Rcut) << k;
        EXPECT_NEAR(1.0f / s->B0[0], e.alpha, 4e-7f * e.alpha) << k;
    }
}

// Look-ups: present pairs, missing cations and anions, absent pairs (B0 = 0 in the
// soft table), exact case and blank padding.
TEST(BvParameterTables, Finders) {
    EXPECT_EQ(kt::bv_anion_column("O-2 "), 0);
    EXPECT_EQ(kt::bv_anion_column("O-2"), 0);
    EXPECT_EQ(kt::bv_anion_column("SE-1"), 13);
    EXPECT_EQ(kt::bv_anion_column("o-2 "), -1);
    EXPECT_EQ(kt::bv_anion_column("CL-2"), -1);

    // Row 18 is B+3 (18th key of the classic list); any filler but a blank misses.
    EXPECT_EQ(kt::find_bvs_param_row("B+3 "), &kt::BVS_Param_Table[17]);
    EXPECT_EQ(kt::find_bvs_param_row("B+3"), &kt::BVS_Param_Table[17]);
    EXPECT_EQ(kt::find_bvs_param_row("B+3x"), nullptr);
    EXPECT_EQ(kt::find_bvs_param_row("fe+3"), nullptr);
    // MO+2 has no row and does not fall back to MO+9.
    EXPECT_EQ(kt::find_bvs_param_row("MO+2"), nullptr);
    // FE+3 with P-3 and U+2 with O-2: absent pairs; the row is there.
    EXPECT_NE(kt::find_bvs_param_row("FE+3"), nullptr);
    EXPECT_EQ(kt::find_bvs_param_pair("FE+3", "P-3 "), nullptr);
    EXPECT_EQ(kt::find_bvs_param_pair("U+2", "O-2 "), nullptr);
    EXPECT_EQ(kt::find_bvs_param_pair("FE+3", "XX-1"), nullptr);
    // Soft: first row AG+1, last ZR+4; RE+3 with O-2 is absent (B0 0), so a caller
    // never divides by it; columns 10 to 14 are absent everywhere; NH4+1 has no row.
    EXPECT_EQ(kt::find_soft_bv_row("AG+1"), &kt::Soft_BV_Table[0]);
    EXPECT_EQ(kt::find_soft_bv_row("ZR+4"), &kt::Soft_BV_Table[167]);
    const kt::Soft_BV_Entry* re3 = kt::find_soft_bv_row("RE+3");
    ASSERT_NE(re3, nullptr);
    EXPECT_EQ(re3->B0[0], 0.0f);
    EXPECT_FALSE(kt::soft_bv_pair_listed(*re3, 0));
    EXPECT_EQ(kt::find_soft_bv_pair("RE+3", "O-2 "), nullptr);
    EXPECT_EQ(kt::find_soft_bv_pair("NA+1", "P-3 "), nullptr);
    EXPECT_EQ(kt::find_soft_bv_pair("NA+1", "SE-1"), nullptr);
    EXPECT_FALSE(kt::soft_bv_pair_listed(*re3, -1));
    EXPECT_FALSE(kt::soft_bv_pair_listed(*re3, 14));
    EXPECT_EQ(kt::find_soft_bv_row("NH4+1"), nullptr);
    EXPECT_NE(kt::find_soft_bv_row("NH+1"), nullptr);

    // Oxide: FE+3 is row 40; lower case misses; only O-2 is an anion here; NH4+1 is
    // reached only by its own 5-character text.
    EXPECT_EQ(kt::find_bvel_oxide_row("FE+3"), &kt::BVEL_Oxide_Table[39]);
    EXPECT_EQ(kt::find_bvel_oxide_pair("FE+3", "O-2 "), &kt::BVEL_Oxide_Table[39]);
    EXPECT_EQ(kt::find_bvel_oxide_row("Fe+3"), nullptr);
    EXPECT_EQ(kt::find_bvel_oxide_pair("FE+3", "F-1 "), nullptr);
    EXPECT_EQ(kt::find_bvel_oxide_row("NH+1"), nullptr);
    EXPECT_EQ(kt::find_bvel_oxide_row("NH4+1"), &kt::BVEL_Oxide_Table[8]);
    EXPECT_EQ(kt::find_bvel_oxide_row("MO+2"), nullptr);
}
