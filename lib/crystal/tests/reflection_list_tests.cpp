// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reflection_list.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace kestrel::crystal {
namespace {

using testing::group_of;
using testing::cell_of;

using symmetry::Space_Group_Data;

std::vector<Hkl_Record> unique(const Crystal_Cell& c, const Space_Group_Data& g, float v1, float v2,
                               std::string_view mode = "s", bool friedel = true) {
    std::vector<Hkl_Record> refs(20000);
    int n = -1;
    Generate_Unique_Reflections(c, g, friedel, v1, v2, mode, n, refs);
    refs.resize(static_cast<std::size_t>(n));
    return refs;
}

TEST(ReflectionLists, CubicListInOrder) {
    // P m -3 m, a = 4, s_max = 0.25: s = |h| / 8, multiplicities of m-3m.
    const auto list = unique(cell_of({4, 4, 4}, {90, 90, 90}), group_of("P m -3 m"), 0.0f, 0.25f);
    const std::vector<Hkl_Record> expected = {{{1, 0, 0}, 6, 0.125f},
                                              {{1, 1, 0}, 12, float(std::sqrt(2.0) / 8)},
                                              {{1, 1, 1}, 8, float(std::sqrt(3.0) / 8)},
                                              {{2, 0, 0}, 6, 0.25f}};
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].H, expected[i].H);
        EXPECT_EQ(list[i].Mult, expected[i].Mult);
        EXPECT_NEAR(list[i].S, expected[i].S, 1e-6f);
    }
}

TEST(ReflectionLists, LimitsModesAndCapacity) {
    const Crystal_Cell c = cell_of({5.1f, 6.3f, 7.7f}, {78.4f, 85.2f, 69.9f});
    const Space_Group_Data g = group_of("P -1");
    EXPECT_TRUE(unique(c, g, 0, 0).empty());
    EXPECT_EQ(unique(c, g, 0.5f, 0.1f), unique(c, g, 0.1f, 0.5f));
    // d-spacings 1 and 5 A are s 0.5 and 0.1.
    EXPECT_EQ(unique(c, g, 1.0f, 5.0f, "R"), unique(c, g, 0.1f, 0.5f));
    for (const auto& r : unique(c, g, 0.1f, 0.5f)) {
        EXPECT_GE(r.S, 0.1f);
        EXPECT_LE(r.S, 0.5f);
    }
    // Cut at the capacity: the first of the scan, then ordered.
    std::vector<Hkl_Record> few(5);
    int n = 0;
    Generate_Unique_Reflections(c, g, true, 0.0f, 0.5f, "s", n, few);
    EXPECT_EQ(n, 5);
    Reflection_List list;
    Generate_Reflection_List(c, g, true, 0.0f, 0.5f, "s", 0, list);
    EXPECT_EQ(list.Num_Refs, 0);
    EXPECT_TRUE(list.Refs.empty());
    Generate_Reflection_List(c, g, true, 0.0f, 0.3f, "s", 100000, list);
    const auto plain = unique(c, g, 0.0f, 0.3f);
    ASSERT_EQ(list.Num_Refs, static_cast<int>(plain.size()));
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(list.Refs[i].H, plain[i].H);
        EXPECT_EQ(list.Refs[i].Fobs, 0.0f);
    }
}

TEST(ReflectionLists, FriedelPairsAndMonoclinicAxes) {
    const Crystal_Cell c = cell_of({4, 5, 6}, {90, 90, 90});
    // P 1 with Friedel pairs: (1,0,0) and (-1,0,0) give one entry.
    auto has = [](const std::vector<Hkl_Record>& l, Hkl h) {
        return std::any_of(l.begin(), l.end(), [&](const Hkl_Record& r) { return r.H == h; });
    };
    const auto p1 = unique(c, group_of("P 1"), 0, 0.3f);
    EXPECT_TRUE(has(p1, {1, 0, 0}) != has(p1, {-1, 0, 0}));
    // Without Friedel pairs both are listed, each once.
    const auto p1_mates = unique(c, group_of("P 1"), 0, 0.3f, "s", false);
    EXPECT_TRUE(has(p1_mates, {1, 0, 0}) && has(p1_mates, {-1, 0, 0}));
    EXPECT_EQ(p1_mates.size(), 2 * p1.size());
    std::set<Hkl> distinct;
    for (const auto& r : p1_mates) distinct.insert(r.H);
    EXPECT_EQ(distinct.size(), p1_mates.size());
    const Crystal_Cell mb = cell_of({4, 5, 6}, {90, 100, 90});
    const auto b = unique(mb, group_of("P 1 2/m 1"), 0, 0.4f);
    EXPECT_TRUE(has(b, {-1, 0, 1}) && has(b, {1, 0, 1}));
    const Crystal_Cell ma = cell_of({4, 5, 6}, {100, 90, 90});
    const auto a = unique(ma, group_of("P 2/m 1 1"), 0, 0.4f);
    EXPECT_TRUE(has(a, {1, 1, 1}) && has(a, {1, -1, 1}));
    EXPECT_FALSE(has(a, {1, 0, -1}));
    EXPECT_TRUE(has(a, {1, 0, 1}));
}

TEST(ReflectionLists, BoxInLoopOrder) {
    const Crystal_Cell c = cell_of({4, 4, 4}, {90, 90, 90});
    Reflection_List list;
    int n = 0;
    Generate_Reflections_Box(c, group_of("P m -3 m"), 0.0f, 2.0f, n, list, std::nullopt,
                             std::array<int, 6>{0, 0, 0, 1, 1, 1});
    const std::vector<Hkl> expected = {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    const std::vector<int> mults = {6, 6, 12, 6, 12, 12, 8};
    ASSERT_EQ(n, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list.Refs[i].H, expected[i]);
        EXPECT_EQ(list.Refs[i].Mult, mults[i]);
    }
    // h fastest instead: (1,0,0) comes first.
    std::vector<Hkl_Record> refs(3);
    Generate_Reflections_Box_Hkl(c, group_of("P m -3 m"), 0.0f, 2.0f, n, refs, std::array<int, 3>{1, 2, 3},
                                 std::array<int, 6>{0, 0, 0, 1, 1, 1});
    EXPECT_EQ(n, 3);  // cut at the capacity
    EXPECT_EQ(refs[0].H, (Hkl{1, 0, 0}));
    // Absent reflections are left out of a box too: I-centred, h + k + l odd.
    Generate_Reflections_Box(c, group_of("I m -3 m"), 0.0f, 2.0f, n, list, std::nullopt,
                             std::array<int, 6>{0, 0, 0, 1, 1, 1});
    EXPECT_EQ(n, 3);
}

TEST(ReflectionLists, Allocation) {
    Reflection_List list;
    Allocate_Reflection_List(list, 3);
    EXPECT_EQ(list.Num_Refs, 3);
    EXPECT_EQ(list.Refs.size(), 3u);
    for (int n : {0, -2}) {
        Allocate_Reflection_List(list, n);
        EXPECT_EQ(list.Num_Refs, n);
        EXPECT_TRUE(list.Refs.empty());
    }
    Allocate_Reflection_List(list);
    EXPECT_EQ(list.Num_Refs, 0);
}

// Every setting of the table against cctbx (see the fixture's header): the
// count, the sets of equivalents (by checksums of their largest members and
// of the multiplicities), and the absences of a small box.
TEST(ReflectionLists, EverySettingAgreesWithCctbx) {
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/reflection_lists.txt");
    ASSERT_TRUE(in);
    constexpr long long mod = 1000000007;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        int row = 0, count = 0, absent = 0;
        float p[6], s_max = 0;
        long long h1 = 0, h2 = 0;
        ss >> row;
        for (float& x : p) ss >> x;
        ss >> s_max >> count >> h1 >> h2 >> absent;
        ASSERT_TRUE(ss) << line;
        const symmetry::Spgr_Table_Row& setting = symmetry::spgr_rows[row - 1];
        SCOPED_TRACE(::testing::Message() << "row " << row << " " << setting.hm_symbol());
        // By the Hall symbol ("P 2" would read as the HM symbol of P 1 2 1).
        Space_Group_Data g;
        symmetry::Set_SpaceGroup(core::trim_right(setting.hall_symbol()), g, std::nullopt, std::nullopt, "HAL");
        ASSERT_FALSE(symmetry::Symmetry_Error());
        ASSERT_EQ(g.Group_Number, setting.Number);
        const Crystal_Cell c = cell_of({p[0], p[1], p[2]}, {p[3], p[4], p[5]});
        const auto list = unique(c, g, 0.0f, s_max);
        EXPECT_EQ(static_cast<int>(list.size()), count);
        long long s1 = 0, s2 = 0;
        for (const auto& r : list) {
            int n = 0;
            std::vector<Hkl> orbit;
            Equivalent_Reflections(r.H, g, true, n, orbit);
            const Hkl k = *std::max_element(orbit.begin(), orbit.end());
            const long long x = ((k[0] + 64LL) * 128 + (k[1] + 64)) * 128 + (k[2] + 64);
            s1 = (s1 + x * x) % mod;
            s2 = (s2 + r.Mult * x) % mod;
        }
        EXPECT_EQ(s1, h1);
        EXPECT_EQ(s2, h2);
        int absent_here = 0;
        for (int h = -3; h <= 3; ++h)
            for (int k = -3; k <= 3; ++k)
                for (int l = -3; l <= 3; ++l)
                    if (Reflection_Absent({h, k, l}, g)) ++absent_here;
        EXPECT_EQ(absent_here, absent);
        ++rows;
    }
    EXPECT_EQ(rows, 612);
}

// The ordered list is the scan's list put in the order the library's index
// sort gives its S (ties included), through every generator that orders.
TEST(ReflectionLists, OrderIsTheIndexSortOfTheScan) {
    const struct {
        const char* symbol;
        Vec3<float> lengths, angles;
        float s_max;
    } cases[] = {
        {"P -1", {9.1f, 10.3f, 11.7f}, {81, 86, 79}, 0.5f},   // long, ties by rounding only
        {"P m -3 m", {7.0f, 7.0f, 7.0f}, {90, 90, 90}, 0.9f},  // many exact ties
        {"P 31 2 (0 0 1)", {4.3f, 4.3f, 7.4f}, {90, 90, 120}, 0.8f},  // no table number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const Crystal_Cell cell = cell_of(c.lengths, c.angles);
        Space_Group_Data g;
        symmetry::Set_SpaceGroup(c.symbol, g);
        ASSERT_FALSE(symmetry::Symmetry_Error());
        std::vector<Hkl_Record> scanned(40000), ordered(40000);
        int n_scan = 0, n = 0;
        Generate_Unique_Reflections(cell, g, true, 0.0f, c.s_max, "s", n_scan, scanned, true);
        Generate_Unique_Reflections(cell, g, true, 0.0f, c.s_max, "s", n, ordered);
        ASSERT_EQ(n, n_scan);
        ASSERT_GT(n, 100);
        std::vector<float> s(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = scanned[i].S;
        std::vector<int> index(s.size());
        core::SORT(s, n, index);
        std::vector<Reflection> refl(static_cast<std::size_t>(n) + 5);
        int n_refl = 0;
        Generate_Reflections_Refl(cell, g, true, 0.0f, c.s_max, "s", n_refl, refl);
        Reflection_List list;
        Generate_Reflection_List(cell, g, true, 0.0f, c.s_max, "s", 40000, list);
        ASSERT_EQ(n_refl, n);
        ASSERT_EQ(list.Num_Refs, n);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const Hkl_Record& e = scanned[static_cast<std::size_t>(index[i])];
            ASSERT_EQ(ordered[i], e) << i;
            ASSERT_EQ(refl[i].H, e.H) << i;
            ASSERT_EQ(list.Refs[i].H, e.H) << i;
            ASSERT_EQ(list.Refs[i].Mult, e.Mult) << i;
        }
    }
}

// The scan of the cubic, tetragonal and hexagonal classes skips the indices
// their rule refuses; the list must be every reflection of the index box
// (h, k, l from 0, l fastest) that the rule keeps as it stands, lies within
// the limit and is not absent, in that order, with its multiplicity. Groups
// of each bounded rule (m-3m, m-3, 4/mmm, 6/mmm) and of an unbounded one
// (4/m), with and without centring.
TEST(ReflectionLists, ScanListsWhatTheRuleKeepsInBoxOrder) {
    const struct {
        const char* symbol;
        Vec3<float> lengths, angles;
    } cases[] = {
        {"F m -3 m", {9.0f, 9.0f, 9.0f}, {90, 90, 90}},   {"P m -3 m", {5.0f, 5.0f, 5.0f}, {90, 90, 90}},
        {"I a -3", {8.0f, 8.0f, 8.0f}, {90, 90, 90}},     {"P m -3", {6.0f, 6.0f, 6.0f}, {90, 90, 90}},
        {"I 4/m m m", {5.0f, 5.0f, 9.0f}, {90, 90, 90}},  {"P 4/n c c", {7.0f, 7.0f, 6.0f}, {90, 90, 90}},
        {"P 63/m m c", {4.0f, 4.0f, 7.0f}, {90, 90, 120}}, {"P 6/m", {5.0f, 5.0f, 4.0f}, {90, 90, 120}},
        {"I 41/a", {6.0f, 6.0f, 11.0f}, {90, 90, 90}},
    };
    const float s_max = 0.7f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const Crystal_Cell cell = cell_of(c.lengths, c.angles);
        Space_Group_Data g;
        symmetry::Set_SpaceGroup(c.symbol, g);
        ASSERT_FALSE(symmetry::Symmetry_Error());
        std::vector<Hkl_Record> scanned(20000);
        int n = 0;
        Generate_Unique_Reflections(cell, g, true, 0.0f, s_max, "s", n, scanned, true);
        std::vector<Hkl_Record> box;
        for (int h = 0; h <= static_cast<int>(2 * c.lengths[0] * s_max) + 1; ++h)
            for (int k = 0; k <= static_cast<int>(2 * c.lengths[1] * s_max) + 1; ++k)
                for (int l = 0; l <= static_cast<int>(2 * c.lengths[2] * s_max) + 1; ++l) {
                    const Hkl H{h, k, l};
                    if (H == Hkl{} || Asu_Hkl(H, g) != H) continue;
                    const float s = Reflection_Sintl(H, cell);
                    if (s > s_max || Reflection_Absent(H, g)) continue;
                    box.push_back({H, Reflection_Multiplicity(H, g, true), s});
                }
        ASSERT_EQ(n, static_cast<int>(box.size()));
        ASSERT_GT(n, 20);
        for (std::size_t i = 0; i < box.size(); ++i) EXPECT_EQ(scanned[i], box[i]) << i;
    }
}

// Every reflection of the sphere belongs to one listed set: the
// multiplicities of a unique list add up to the number of reflections that
// are not absent (counted over the whole box), with Friedel pairs merged or
// kept apart, for table settings and for groups of no table.
TEST(ReflectionLists, MultiplicitiesCoverTheSphere) {
    const struct {
        const char* hall;
        std::array<float, 6> cell;
    } cases[] = {
        {"P 31 2 (0 0 1)", {4.3f, 4.3f, 7.4f, 90, 90, 120}}, {"P 4x", {7.0f, 4.1f, 4.1f, 90, 90, 90}},
        {"I 4x 2", {7.0f, 4.1f, 4.1f, 90, 90, 90}},          {"P 6 (1 2 0)", {4.3f, 4.3f, 7.4f, 90, 90, 120}},
        {"P 31 2 (0 0 4)", {4.3f, 4.3f, 7.4f, 90, 90, 120}}, {"-P 4 2 3", {5.0f, 5.0f, 5.0f, 90, 90, 90}},
        {"P 2y (1 0 0)", {3.9f, 5.0f, 6.6f, 90, 109, 90}},
    };
    const float s_max = 0.45f;
    for (const auto& c : cases) {
        Space_Group_Data g;
        symmetry::Set_SpaceGroup(c.hall, g, std::nullopt, std::nullopt, "HAL");
        ASSERT_FALSE(symmetry::Symmetry_Error()) << c.hall;
        const Crystal_Cell cell = cell_of({c.cell[0], c.cell[1], c.cell[2]}, {c.cell[3], c.cell[4], c.cell[5]});
        int in_sphere = 0;
        const int m = 2 * 8;  // beyond 2 a s_max + 1 for every cell here
        for (int h = -m; h <= m; ++h)
            for (int k = -m; k <= m; ++k)
                for (int l = -m; l <= m; ++l)
                    if ((h != 0 || k != 0 || l != 0) && Reflection_Sintl({h, k, l}, cell) <= s_max &&
                        !Reflection_Absent({h, k, l}, g))
                        ++in_sphere;
        for (const bool friedel : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.hall << (friedel ? " Friedel" : " mates apart"));
            int total = 0;
            std::set<Hkl> listed;
            for (const auto& r : unique(cell, g, 0.0f, s_max, "s", friedel)) {
                total += r.Mult;
                EXPECT_TRUE(listed.insert(r.H).second);
            }
            EXPECT_EQ(total, in_sphere);
        }
    }
}

// The 261 standard settings under cctbx's own Hall symbols, some of which
// spell a setting otherwise than the table (see the fixture's header): each
// is named by its number and its unique list is complete, set by set. Then
// ten settings of no table (number 0), whose lists must be complete too.
TEST(ReflectionLists, CctbxHallSpellingsOfTheStandardSettings) {
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/unique_lists_cctbx_hall.txt");
    ASSERT_TRUE(in);
    constexpr long long mod = 1000000007;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const int number = std::stoi(line.substr(0, tab1));
        const std::string hall = line.substr(tab1 + 1, tab2 - tab1 - 1);
        std::istringstream ss(line.substr(tab2 + 1));
        int count = 0;
        float p[6], s_max = 0;
        long long h1 = 0, h2 = 0;
        for (float& x : p) ss >> x;
        ss >> s_max >> count >> h1 >> h2;
        ASSERT_TRUE(ss) << line;
        SCOPED_TRACE(::testing::Message() << number << " \"" << hall << "\"");
        Space_Group_Data g;
        symmetry::Set_SpaceGroup(hall, g, std::nullopt, std::nullopt, "HAL");
        ASSERT_FALSE(symmetry::Symmetry_Error()) << symmetry::Symmetry_Error_Message();
        EXPECT_EQ(g.Group_Number, number);
        if (number != 0) EXPECT_NE(core::trim(g.HM_Symbol), "");
        const Crystal_Cell c = cell_of({p[0], p[1], p[2]}, {p[3], p[4], p[5]});
        const auto list = unique(c, g, 0.0f, s_max);
        EXPECT_EQ(static_cast<int>(list.size()), count);
        long long s1 = 0, s2 = 0;
        for (const auto& r : list) {
            int n = 0;
            std::vector<Hkl> orbit;
            Equivalent_Reflections(r.H, g, true, n, orbit);
            const Hkl k = *std::max_element(orbit.begin(), orbit.end());
            const long long x = ((k[0] + 64LL) * 128 + (k[1] + 64)) * 128 + (k[2] + 64);
            s1 = (s1 + x * x) % mod;
            s2 = (s2 + r.Mult * x) % mod;
        }
        EXPECT_EQ(s1, h1);
        EXPECT_EQ(s2, h2);
        ++rows;
    }
    EXPECT_EQ(rows, 261 + 10);
}

}  // namespace
}  // namespace kestrel::crystal
