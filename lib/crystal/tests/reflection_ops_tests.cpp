// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reciprocal_asu.hpp"
#include "kestrel/crystal/reflection_ops.hpp"

#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <gtest/gtest.h>

#include "kestrel/core/fixed_text.hpp"

#include "fixture.hpp"

#include <set>

namespace kestrel::crystal {
namespace {

using testing::group_of;

using symmetry::Space_Group_Data;

TEST(ReflectionAbsence, LatticeAndScrewAbsences) {
    struct Case {
        const char* group;
        Hkl h;
        bool absent;
    };
    // C 2/m: h + k odd absent; P 21 (b axis): 0 k 0 with k odd; F d -3 m:
    // h k l all even or all odd, 0 k l with k + l = 4n, h h l with h + l = 2n,
    // h 0 0 with h = 4n (222 is allowed by the group, absent only for the
    // diamond site); I 41/a m d: h + k + l even.
    const Case cases[] = {
        {"C 1 2/m 1", {1, 0, 0}, true},  {"C 1 2/m 1", {0, 1, 1}, true},  {"C 1 2/m 1", {1, 1, 0}, false},
        {"C 1 2/m 1", {2, 0, 1}, false}, {"P 1 21 1", {0, 1, 0}, true},   {"P 1 21 1", {0, 2, 0}, false},
        {"P 1 21 1", {1, 1, 0}, false},  {"F d -3 m", {0, 0, 0}, false},  {"F d -3 m", {2, 0, 0}, true},
        {"F d -3 m", {4, 0, 0}, false},  {"F d -3 m", {2, 2, 2}, false},  {"F d -3 m", {1, 1, 1}, false},
        {"I 41/a m d", {1, 0, 0}, true}, {"P 1", {0, 0, 0}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Reflection_Absent(k.h, group_of(k.group)), k.absent)
            << k.group << " " << k.h[0] << k.h[1] << k.h[2];
    EXPECT_TRUE(Reflection_Absent_Real({0.0001f, 1.0f, 0.0f}, group_of("P 1 21 1")));
    Space_Group_Data empty;
    EXPECT_FALSE(Reflection_Absent({1, 0, 0}, empty));
}

TEST(ReflectionMultiplicity, PointGroupExamples) {
    const Space_Group_Data m3m = group_of("P m -3 m");
    // Multiplicities of m-3m, counted by hand: the 6, 12, 8, 24 and 48 faces.
    const std::pair<Hkl, int> cubic[] = {{{1, 0, 0}, 6}, {{1, 1, 0}, 12}, {{1, 1, 1}, 8}, {{1, 2, 0}, 24}, {{1, 2, 3}, 48}};
    for (const auto& [h, m] : cubic) EXPECT_EQ(Reflection_Multiplicity(h, m3m, false), m);
    EXPECT_EQ(Reflection_Multiplicity({1, 2, 3}, group_of("P -1"), false), 2);
    EXPECT_EQ(Reflection_Multiplicity({1, 2, 3}, group_of("P 1"), false), 1);
    EXPECT_EQ(Reflection_Multiplicity({1, 2, 3}, group_of("P 1"), true), 2);
    // P 2 (b axis), no Friedel pairs: (1,0,0) and its image (-1,0,0) are two
    // reflections (cctbx: space_group_info('P 2').group().multiplicity((1,0,0), True) = 2).
    EXPECT_EQ(Reflection_Multiplicity({1, 0, 0}, group_of("P 1 2 1"), false), 2);
    EXPECT_EQ(Reflection_Multiplicity({1, 0, 0}, group_of("P 1 2 1"), true), 2);
    EXPECT_EQ(Reflection_Multiplicity({0, 1, 0}, group_of("P 1 2 1"), false), 1);
    EXPECT_EQ(Reflection_Multiplicity_Real({1, 2, 3}, m3m, false), 48);
}

// An origin-choice-1 group (inversion off the origin, centre kind 0) is
// centrosymmetric: its reflections have the multiplicities and the inverted
// equivalents of the origin-choice-2 setting.
TEST(ReflectionMultiplicity, InversionOffTheOriginIsCentrosymmetric) {
    const Space_Group_Data one = group_of("P n n n:1"), two = group_of("-P 2ab 2bc");
    ASSERT_EQ(one.Centre_Kind, 0);
    ASSERT_EQ(two.Centre_Kind, 2);
    for (const Hkl& h : {Hkl{1, 2, 3}, Hkl{1, 0, 0}, Hkl{1, 1, 0}}) {
        EXPECT_EQ(Reflection_Multiplicity(h, one, false), Reflection_Multiplicity(h, two, false));
        int n1 = 0, n2 = 0;
        std::vector<Hkl> l1, l2;
        Equivalent_Reflections(h, one, false, n1, l1);
        Equivalent_Reflections(h, two, false, n2, l2);
        EXPECT_EQ(std::set<Hkl>(l1.begin(), l1.end()), std::set<Hkl>(l2.begin(), l2.end()));
        EXPECT_TRUE(Reflections_Equivalent(h, {-h[0], -h[1], -h[2]}, one));
    }
}

TEST(ReflectionEquivalence, FriedelAndLists) {
    const Space_Group_Data p2 = group_of("P 1 2 1");
    EXPECT_FALSE(Reflections_Equivalent({1, 2, 3}, {-1, -2, -3}, p2));
    EXPECT_FALSE(Reflections_Equivalent({1, 2, 3}, {-1, -2, -3}, p2, false));
    EXPECT_TRUE(Reflections_Equivalent({1, 2, 3}, {-1, -2, -3}, p2, true));
    EXPECT_TRUE(Reflections_Equivalent({1, 2, 3}, {-1, 2, -3}, p2));
    EXPECT_TRUE(Reflections_Equivalent_Real({1, 2, 3}, {-1.0001f, 2, -3}, p2));
    int n = 0;
    std::vector<Hkl> list;
    Equivalent_Reflections({1, 2, 3}, group_of("P 1 2/m 1"), false, n, list);
    const std::vector<Hkl> expected = {{1, 2, 3}, {-1, 2, -3}, {-1, -2, -3}, {1, -2, 3}};
    EXPECT_EQ(n, 4);
    EXPECT_EQ(list, expected);
    // (1,0,0) in 2/m has two equivalents, each listed once.
    Equivalent_Reflections({1, 0, 0}, group_of("P 1 2/m 1"), false, n, list);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(n, Reflection_Multiplicity({1, 0, 0}, group_of("P 1 2/m 1"), false));
    // Every list has the multiplicity's length: m-3m for a few reflections.
    for (const Hkl& h : {Hkl{1, 2, 3}, Hkl{2, 2, 0}, Hkl{3, 1, 1}}) {
        Equivalent_Reflections(h, group_of("F m -3 m"), false, n, list);
        EXPECT_EQ(n, Reflection_Multiplicity(h, group_of("F m -3 m"), false));
        EXPECT_EQ(std::set<Hkl>(list.begin(), list.end()).size(), list.size());
    }
}

TEST(ReflectionPhase, ImageAndPhaseShift) {
    symmetry::Sym_Op op;
    symmetry::Read_Sym_Op_Text("-x,y+1/2,-z", 1, op.Rotation_Part, &op.Translation_Part);
    ASSERT_FALSE(symmetry::Symmetry_Error());
    Hkl k;
    float phase = 0;
    // 30 - 360 (1 . 1/2) = -150 = 210 mod 360.
    Reflections_Equivalent_Phase({1, 1, 1}, 30, op, k, phase);
    EXPECT_EQ(k, (Hkl{-1, 1, -1}));
    EXPECT_NEAR(phase, 210.0f, 1e-4f);
}

TEST(ReflectionSintl, MetricAndDirections) {
    Crystal_Cell cubic;
    Build_Crystal_Cell({4, 4, 4}, {90, 90, 90}, cubic);
    EXPECT_EQ(Reflection_Sintl({0, 0, 0}, cubic), 0.0f);
    EXPECT_NEAR(Reflection_Sintl({1, 0, 0}, cubic), 0.125f, 1e-7f);
    Crystal_Cell hex;
    Build_Crystal_Cell({3, 3, 5}, {90, 90, 120}, hex);
    // Hexagonal d(100) = a sqrt(3) / 2, so s = 1 / (a sqrt 3).
    EXPECT_NEAR(Reflection_Sintl({1, 0, 0}, hex), 1.0 / (3 * std::sqrt(3.0)), 1e-6);
    // The reciprocal vector of (0,0,1) is along z in the default frame.
    const Vec3<float> u = Reflection_Cartesian_Unit_Int({0, 0, 2}, hex);
    EXPECT_NEAR(u[2], 1.0f, 1e-6f);
    EXPECT_EQ(Reflection_Cartesian_Unit_Int({0, 0, 0}, hex), (Vec3<float>{}));
}

TEST(ReflectionCount, Estimates) {
    // 8 (0.5)^3 1.05 4 pi 100 / 3 = 439.8.
    EXPECT_EQ(Get_Max_Num_Reflections(0.5f, 100.0f), 439);
    EXPECT_EQ(Get_Max_Num_Reflections(0.5f, 100.0f, std::nullopt, 4), 219);
    EXPECT_EQ(Get_Max_Num_Reflections(0.5f, 100.0f, std::nullopt, 1), 878);
    EXPECT_EQ(Get_Max_Num_Reflections(0.3f, 250.0f, 0.1f), 229);
}

TEST(ReflectionParity, Vectors) {
    Parity_Vectors v;
    EXPECT_FALSE(Hkl_Vector_Parity({1, 0, 0}, v));
    v = {1, true, 3, {0.5f, 0, 0}};
    EXPECT_TRUE(Hkl_Vector_Parity({1, 0, 0}, v));   // nint(2 . 0.5) = 1, odd
    EXPECT_FALSE(Hkl_Vector_Parity({2, 0, 0}, v));
    v = {1, true, 4, {0.5f, 0, 0, 0}};
    EXPECT_FALSE(Hkl_Vector_Parity({1, 0, 0}, v));  // d = 0.5 not integral
    EXPECT_TRUE(Hkl_Vector_Parity({2, 0, 0}, v));
}

TEST(ReciprocalAsu, ClassRulesByHand) {
    struct Case {
        Hkl (*rule)(const Hkl&, std::string_view);
        const char* text;
        Hkl in, out;
    };
    auto mono = [](const Hkl& h, std::string_view a) { return Asu_Hkl_Monoclinic(h, a); };
    auto tri = [](const Hkl& h, std::string_view) { return Asu_Hkl_Triclinic(h); };
    const Case cases[] = {
        {tri, "", {0, -2, 0}, {0, 2, 0}},           {tri, "", {-1, 2, 0}, {1, -2, 0}},
        {tri, "", {2, 3, -1}, {-2, -3, 1}},         {mono, "b", {1, 2, 0}, {1, 2, 0}},
        {mono, "b", {-1, 2, 0}, {0, 0, 0}},         {mono, "b", {1, -2, 3}, {0, 0, 0}},
        {mono, "", {-1, -2, -3}, {1, 2, 3}},        {mono, "b", {-3, 0, 0}, {3, 0, 0}},
        {mono, "a", {0, -5, 1}, {0, -5, 1}},        {mono, "a", {0, 5, 1}, {0, 5, 1}},
        {mono, "a", {0, 5, -1}, {0, -5, 1}},        {mono, "a", {5, -5, 0}, {0, 0, 0}},
        {mono, "a", {5, 5, 0}, {5, 5, 0}},          {mono, "x", {1, 1, 1}, {0, 0, 0}},
        {Asu_Hkl_Tetragonal, "4/mmm", {2, 1, 3}, {2, 1, 3}},   {Asu_Hkl_Tetragonal, "4/mmm", {1, 2, 3}, {0, 0, 0}},
        {Asu_Hkl_Tetragonal, "4/mmm", {2, 1, -3}, {0, 0, 0}},  {Asu_Hkl_Tetragonal, "  4/MMM", {2, 1, 3}, {2, 1, 3}},
        {Asu_Hkl_Tetragonal, "4mm", {2, 1, 3}, {0, 0, 0}},     {Asu_Hkl_Trigonal, "-3m", {3, 3, 3}, {3, 3, 3}},
        {Asu_Hkl_Trigonal, "-3m", {3, 3, -3}, {0, 0, 0}},      {Asu_Hkl_Trigonal, "-3m", {2, 3, 1}, {2, 3, 1}},
        {Asu_Hkl_Trigonal, "-3m", {3, 2, -1}, {0, 0, 0}},      {Asu_Hkl_Trigonal, "-31m", {3, 2, -1}, {3, 2, -1}},
        {Asu_Hkl_Trigonal, "-31m", {2, 0, -1}, {0, 0, 0}},     {Asu_Hkl_Trigonal, "-31m", {2, 0, 1}, {2, 0, 1}},
        {Asu_Hkl_Cubic, "m-3", {3, 1, 1}, {3, 1, 1}},          {Asu_Hkl_Cubic, "m-3", {3, 2, 1}, {3, 2, 1}},
        {Asu_Hkl_Cubic, "m-3", {1, 3, 1}, {0, 0, 0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.rule(k.in, k.text), k.out) << k.text << " " << k.in[0] << " " << k.in[1] << " " << k.in[2];
    for (const char* t : {"4/m", "4/mmm"}) EXPECT_EQ(Asu_Hkl_Tetragonal({0, 0, 0}, t), (Hkl{}));
    EXPECT_EQ(Asu_Hkl_Sign_All({0, 0, 0}), (Hkl{}));
}

TEST(ReciprocalAsu, GroupsWithoutARule) {
    Space_Group_Data g = group_of("P 4/m m m");
    g.Group_Number = 231;
    EXPECT_EQ(Asu_Hkl({2, 1, 3}, g), (Hkl{}));
    g.Group_Number = 0;
    g.Laue_Class = "-31m ";
    EXPECT_EQ(Asu_Hkl({3, 2, -1}, g), (Hkl{3, 2, -1}));  // the library's symbol selects -31m
    g.Laue_Class = "4mm  ";
    EXPECT_EQ(Asu_Hkl({2, 1, 3}, g), (Hkl{}));
    EXPECT_EQ(Asu_Hkl_From_Ops({1, 2, 3}, group_of("P 4/m m m")), (Hkl{2, 1, 3}));
}

// For every setting of the table, every set of equivalent reflections with
// indices up to 4 (Friedel mates included) has exactly one member the rules
// accept, and Asu_Hkl_From_Ops brings every member to it. Rhombohedral-axes
// settings included.
TEST(ReciprocalAsu, OneAcceptedMemberPerOrbitInEverySetting) {
    const int r = 4;
    int settings = 0;
    for (const symmetry::Spgr_Table_Row& row : symmetry::spgr_rows) {
        Space_Group_Data g;
        // By the Hall symbol ("P 2" would read as the HM symbol of P 1 2 1).
        symmetry::Set_SpaceGroup(core::trim_right(row.hall_symbol()), g, std::nullopt, std::nullopt, "HAL");
        ASSERT_FALSE(symmetry::Symmetry_Error()) << row.hall_symbol();
        ASSERT_EQ(g.Group_Number, row.Number);
        // Laue orbits: the point operators with Friedel pairs.
        std::set<Hkl> seen;
        int bad = 0;
        for (int h = -r; h <= r; ++h)
            for (int k = -r; k <= r; ++k)
                for (int l = -r; l <= r; ++l) {
                    const Hkl x{h, k, l};
                    if (x == Hkl{} || seen.count(x)) continue;
                    int n = 0;
                    std::vector<Hkl> orbit;
                    Equivalent_Reflections(x, g, true, n, orbit);
                    // A reflection and its Friedel mate normalise alike: the
                    // orbit must give one accepted member, itself in the orbit.
                    std::set<Hkl> members;
                    for (const Hkl& y : orbit) {
                        seen.insert(y);
                        const Hkl a = Asu_Hkl(y, g);
                        if (a != Hkl{}) members.insert(a);
                    }
                    const std::set<Hkl> in_orbit(orbit.begin(), orbit.end());
                    if (members.size() != 1 || !in_orbit.count(*members.begin())) {
                        ++bad;
                        continue;
                    }
                    if ((h + 2 * k + 3 * l) % 5 == 0) EXPECT_EQ(Asu_Hkl_From_Ops(x, g), *members.begin());
                }
        EXPECT_EQ(bad, 0) << row.hm_symbol() << " " << row.hall_symbol();
        ++settings;
    }
    EXPECT_EQ(settings, 612);
}

// The per-list tests give what the per-reflection routines give, for every
// setting of the table and for operator lists that are no group (a
// rotation without its centring copies, a lone fourfold), where they fall
// back to the routines themselves.
TEST(ReflectionTests, PerListTestsAgreeWithTheRoutines) {
    std::vector<Space_Group_Data> groups;
    for (const symmetry::Spgr_Table_Row& row : symmetry::spgr_rows) {
        Space_Group_Data g;
        symmetry::Set_SpaceGroup(core::trim_right(row.hall_symbol()), g, std::nullopt, std::nullopt, "HAL");
        ASSERT_FALSE(symmetry::Symmetry_Error()) << row.hall_symbol();
        groups.push_back(std::move(g));
    }
    Space_Group_Data broken = groups[227 - 1];  // a row of F centring: drop one operator
    broken.Operators.pop_back();
    --broken.General_Multiplicity;
    groups.push_back(broken);
    Space_Group_Data lone = groups[0];  // P 1 with a fourfold and no powers of it
    symmetry::Sym_Op four;
    four.Rotation_Part = Mat3<int>{0, -1, 0, 1, 0, 0, 0, 0, 1};
    four.Translation_Part = {0.0f, 0.0f, 0.25f};
    lone.Operators.push_back(four);
    lone.General_Multiplicity = lone.Reduced_Op_Count = 2;
    groups.push_back(lone);
    for (const Space_Group_Data& g : groups) {
        SCOPED_TRACE(g.Hall_Symbol);
        const Reflection_Absence_Test absence(g);
        const Reflection_Multiplicity_Test with_mates(g, true), without(g, false);
        for (int h = -4; h <= 4; ++h)
            for (int k = -4; k <= 4; ++k)
                for (int l = -4; l <= 4; ++l) {
                    const Hkl H{h, k, l};
                    ASSERT_EQ(absence.absent(H), Reflection_Absent(H, g)) << h << " " << k << " " << l;
                    ASSERT_EQ(with_mates.multiplicity(H), Reflection_Multiplicity(H, g, true)) << h << " " << k << " " << l;
                    ASSERT_EQ(without.multiplicity(H), Reflection_Multiplicity(H, g, false)) << h << " " << k << " " << l;
                }
    }
}

// Without Friedel's law, in every acentric setting of the table: each set of
// reflections equivalent under the rotations alone maps to one index of the
// set, and a reflection whose Friedel mate lies in another set (an acentric
// reflection) maps to another index than its mate.
TEST(ReciprocalAsu, BijvoetMatesKeepTheirOwnIndicesWithoutFriedel) {
    const int r = 3;
    int acentric = 0;
    for (const symmetry::Spgr_Table_Row& row : symmetry::spgr_rows) {
        Space_Group_Data g;
        symmetry::Set_SpaceGroup(core::trim_right(row.hall_symbol()), g, std::nullopt, std::nullopt, "HAL");
        ASSERT_FALSE(symmetry::Symmetry_Error()) << row.hall_symbol();
        if (g.Centre_Kind != 1) continue;
        ++acentric;
        int bad = 0;
        for (int h = -r; h <= r; ++h)
            for (int k = -r; k <= r; ++k)
                for (int l = -r; l <= r; ++l) {
                    const Hkl x{h, k, l};
                    if (x == Hkl{}) continue;
                    const Hkl b = Asu_Hkl_From_Ops(x, g, false);
                    int n = 0;
                    std::vector<Hkl> orbit;
                    Equivalent_Reflections(x, g, false, n, orbit);
                    const std::set<Hkl> in_orbit(orbit.begin(), orbit.end());
                    if (!in_orbit.count(b)) ++bad;
                    for (const Hkl& y : orbit)
                        if (Asu_Hkl_From_Ops(y, g, false) != b) ++bad;
                    const Hkl minus{-h, -k, -l};
                    if (!in_orbit.count(minus) && Asu_Hkl_From_Ops(minus, g, false) == b) ++bad;
                }
        EXPECT_EQ(bad, 0) << row.hm_symbol() << " " << row.hall_symbol();
    }
    // The acentric settings of the table (of 612): none is skipped unseen.
    EXPECT_GT(acentric, 300);
    // With Friedel's law, or in a centric group, the Laue-class index.
    const Space_Group_Data p212121 = group_of("P 21 21 21");
    EXPECT_EQ(Asu_Hkl_From_Ops({-1, -2, -3}, p212121, true), Asu_Hkl_From_Ops({-1, -2, -3}, p212121));
    EXPECT_NE(Asu_Hkl_From_Ops({1, 2, 3}, p212121, false), Asu_Hkl_From_Ops({-1, -2, -3}, p212121, false));
    const Space_Group_Data pnma = group_of("P n m a");
    EXPECT_EQ(Asu_Hkl_From_Ops({-1, -2, -3}, pnma, false), Asu_Hkl_From_Ops({1, 2, 3}, pnma, false));
}

}  // namespace
}  // namespace kestrel::crystal
