// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the orthorhombic, tetragonal, trigonal, hexagonal and cubic
// operators of Hermann-Mauguin symbols: the worked examples, and every
// setting of the table closed with its centrings and inversion against
// cctbx's group of the row's Hall symbol (tests/data/setting_groups.txt).
#include "kestrel/symmetry/hm_symbol.hpp"

#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::symmetry {
namespace {

namespace oracle = kestrel::symmetry::oracle;

using Rot = core::Mat3<int>;
using Tr = core::Vec3<float>;

struct Result {
    int system = -7, centre = -7, lattice = -7, count = -7;
    std::vector<Rot> rotations = std::vector<Rot>(24);
    std::vector<Tr> translations = std::vector<Tr>(24);
    std::string lattice_symbol = "??";
};

Result run(std::string_view symbol) {
    Result r;
    HM_Symbol_To_Generators(r.system, r.centre, r.lattice, r.count, r.rotations, r.translations,
                            r.lattice_symbol, symbol);
    return r;
}

using oracle::exact;

std::vector<oracle::ExactOp> ops_of(const Result& r) {
    std::vector<oracle::ExactOp> ops;
    for (int k = 0; k < r.count && k < 24; ++k)
        ops.push_back(exact(r.rotations[static_cast<std::size_t>(k)],
                            r.translations[static_cast<std::size_t>(k)]));
    return ops;
}

std::vector<oracle::ExactOp> triplets(std::string_view list) {
    auto ops = oracle::parse_triplet_list(list);
    EXPECT_TRUE(ops.has_value()) << list;
    return ops.value_or(std::vector<oracle::ExactOp>{});
}

// Centring translations of each lattice letter, in the conventional cell.
std::vector<oracle::ExactOp> centrings(char letter) {
    switch (letter) {
        case 'A': return triplets("x,y+1/2,z+1/2");
        case 'B': return triplets("x+1/2,y,z+1/2");
        case 'C': return triplets("x+1/2,y+1/2,z");
        case 'I': return triplets("x+1/2,y+1/2,z+1/2");
        case 'R': return triplets("x+2/3,y+1/3,z+1/3;x+1/3,y+2/3,z+2/3");
        case 'F': return triplets("x,y+1/2,z+1/2;x+1/2,y,z+1/2;x+1/2,y+1/2,z");
        default: return {};
    }
}

// The whole group of a symbol: its operators with the centrings and, for
// Centre_Kind 2, the inversion at the origin, closed. Empty on an error.
std::vector<oracle::ExactOp> group_of(const Result& r) {
    if (Symmetry_Error() || r.lattice < 1 || r.lattice > 7) return {};
    std::vector<oracle::ExactOp> gens = ops_of(r);
    for (const auto& op : centrings("PABCIRF"[r.lattice - 1])) gens.push_back(op);
    if (r.centre == 2) gens.push_back(triplets("-x,-y,-z")[0]);
    return oracle::closure(gens, 1024);
}

// The table symbol without its setting suffix, and the suffix.
std::pair<std::string, std::string> split_suffix(std::string_view symbol) {
    std::string s(symbol.substr(0, symbol.find_last_not_of(' ') + 1));
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) return {s, ""};
    return {s.substr(0, colon), s.substr(colon)};
}

struct Example {
    const char* symbol;
    int system, lattice, centre, count;
    const char* lattice_symbol;
    int first;        // 0-based place of the first operator listed
    const char* ops;  // operators first, first + 1, ... as the worked examples state them
};

// The operators stated for these symbols, with the system, lattice, centre
// kind and count that the symbol's characters decide.
const Example examples[] = {
    // Orthorhombic.
    {"P m m 2", 3, 1, 1, 4, "oP", 1, "-x,y,z;x,-y,z;-x,-y,z"},
    {"P 2 2 21", 3, 1, 1, 4, "oP", 1, "x,-y,-z;-x,y,-z+1/2;-x,-y,z+1/2"},
    {"P 21 21 2", 3, 1, 1, 4, "oP", 1, "x+1/2,-y+1/2,-z;-x+1/2,y+1/2,-z;-x,-y,z"},
    {"P 21 21 21", 3, 1, 1, 4, "oP", 1, "x+1/2,-y+1/2,-z;-x,y+1/2,-z+1/2;-x+1/2,-y,z+1/2"},
    {"P m a 2", 3, 1, 1, 4, "oP", 1, "-x+1/2,y,z;x+1/2,-y,z;-x,-y,z"},
    {"P m n 21", 3, 1, 1, 4, "oP", 1, "-x,y,z;x+1/2,-y,z+1/2;-x+1/2,-y,z+1/2"},
    {"P n a 21", 3, 1, 1, 4, "oP", 1, "-x+1/2,y+1/2,z+1/2;x+1/2,-y+1/2,z;-x,-y,z+1/2"},
    {"F d d 2", 3, 7, 1, 4, "oF", 1, "-x+1/4,y+1/4,z+1/4;x+1/4,-y+1/4,z+1/4"},
    {"F d d d", 3, 7, 2, 4, "oF", 1, "x,-y+1/4,-z+1/4;-x+1/4,y,-z+1/4;-x+1/4,-y+1/4,z"},
    {"P n m a", 3, 1, 2, 4, "oP", 1, "x+1/2,-y+1/2,-z+1/2;-x,y+1/2,-z;-x+1/2,-y,z+1/2"},
    {"P 21/n 21/m 21/a", 3, 1, 2, 4, "oP", 1, "x+1/2,-y+1/2,-z+1/2;-x,y+1/2,-z;-x+1/2,-y,z+1/2"},
    {"C m c a", 3, 4, 2, 4, "oC", 1, "x+1/2,-y+1/2,-z;-x+1/2,y,-z+1/2;-x,-y+1/2,z+1/2"},
    {"C m c m", 3, 4, 2, 4, "oC", 1, "x,-y,-z;-x,y,-z+1/2;-x,-y,z+1/2"},
    {"I m m a", 3, 5, 2, 4, "oI", 1, "x+1/2,-y+1/2,-z+1/2;-x+1/2,y,-z+1/2;-x,-y+1/2,z"},
    {"C m m a", 3, 4, 2, 4, "oC", 1, "x+1/2,-y+1/2,-z;-x+1/2,y,-z;-x,-y+1/2,z"},
    {"P 21 m a", 3, 1, 1, 4, "oP", 1, "x+1/2,-y,-z;x,-y,z;x+1/2,y,-z"},
    {"P b 21 m", 3, 1, 1, 4, "oP", 1, "-x,y+1/2,z;-x,y+1/2,-z;x,y,-z"},
    {"P 2 m m", 3, 1, 1, 4, "oP", 1, "x,-y,-z;x,-y,z;x,y,-z"},
    {"P m 2 m", 3, 1, 1, 4, "oP", 1, "-x,y,z;-x,y,-z;x,y,-z"},
    {"I 2 2 2", 3, 5, 1, 4, "oI", 1, "x,-y,-z;-x,y,-z;-x,-y,z"},
    {"F m m m", 3, 7, 2, 4, "oF", 1, "x,-y,-z;-x,y,-z;-x,-y,z"},
    // Tetragonal.
    {"P 41", 4, 1, 1, 4, "tP", 1, "-y,x,z+1/4;-x,-y,z+1/2;y,-x,z+3/4"},
    {"P -4", 4, 1, 1, 4, "tP", 1, "y,-x,-z;-x,-y,z;-y,x,-z"},
    {"P 4/m", 4, 1, 2, 4, "tP", 1, "-y,x,z;-x,-y,z;y,-x,z"},
    {"P 42/n", 4, 1, 2, 4, "tP", 1, "-y,x+1/2,z+1/2;-x+1/2,-y+1/2,z;y+1/2,-x,z+1/2"},
    {"I 41/a", 4, 5, 2, 4, "tI", 1, "-y+3/4,x+1/4,z+1/4;-x+1/2,-y,z+1/2;y+3/4,-x+3/4,z+3/4"},
    {"P 41 21 2", 4, 1, 1, 8, "tP", 4, "y,x,-z;x+1/2,-y+1/2,-z+3/4;-y,-x,-z+1/2;-x+1/2,y+1/2,-z+1/4"},
    {"I 41/a m d", 4, 5, 2, 8, "tI", 1,
     "-y+1/4,x+3/4,z+1/4;-x+1/2,-y,z+1/2;y+1/4,-x+1/4,z+3/4;"
     "-x,y,z;y+3/4,x+3/4,z+1/4;x+1/2,-y,z+1/2;-y+3/4,-x+1/4,z+3/4"},
    // w(1) = 1/2 + 1/2 of the 4/n and the b glide reduces to 0.
    {"P 4/n b m", 4, 1, 2, 8, "tP", 1,
     "-y+1/2,x,z;-x+1/2,-y+1/2,z;y,-x+1/2,z;-x,y+1/2,z;y+1/2,x+1/2,z;x+1/2,-y,z;-y,-x,z"},
    // Trigonal and hexagonal, in hexagonal axes.
    {"P 31", 5, 1, 1, 3, "hP", 1, "-y,x-y,z+1/3;-x+y,-x,z+2/3"},
    {"P 3", 5, 1, 1, 3, "hP", 1, "-y,x-y,z;-x+y,-x,z"},
    {"R 3", 5, 6, 1, 3, "hR", 1, "-y,x-y,z;-x+y,-x,z"},
    {"R -3", 5, 6, 2, 3, "hR", 1, "-y,x-y,z;-x+y,-x,z"},
    {"P 31 1 2", 5, 1, 1, 6, "hP", 3, "-y,-x,-z+2/3;-x+y,y,-z+1/3;x,x-y,-z"},
    {"P 31 2 1", 5, 1, 1, 6, "hP", 3, "y,x,-z;x-y,-y,-z+2/3;-x,-x+y,-z+1/3"},
    {"R -3 c", 5, 6, 2, 6, "hR", 0, "x,y,z;-y,x-y,z;-x+y,-x,z;-y,-x,z+1/2;-x+y,y,z+1/2;x,x-y,z+1/2"},
    {"P -6", 6, 1, 1, 6, "hP", 1, "-y,x-y,z;-x+y,-x,z;x,y,-z;-y,x-y,-z;-x+y,-x,-z"},
    {"P 6/m", 6, 1, 2, 6, "hP", 1, "x-y,x,z;-y,x-y,z;-x,-y,z;-x+y,-x,z;y,-x+y,z"},
    {"P 61 2 2", 6, 1, 1, 12, "hP", 6, "y,x,-z+1/3"},
    {"P 63/m m c", 6, 1, 2, 12, "hP", 1,
     "x-y,x,z+1/2;-y,x-y,z;-x,-y,z+1/2;-x+y,-x,z;y,-x+y,z+1/2;"
     "-y,-x,z;-x,-x+y,z+1/2;-x+y,y,z;y,x,z+1/2;x,x-y,z;x-y,-y,z+1/2"},
    {"P -6 2 c", 6, 1, 1, 12, "hP", 1,
     "-y,x-y,z;-x+y,-x,z;x,y,-z+1/2;-y,x-y,-z+1/2;-x+y,-x,-z+1/2;"
     "y,x,-z;x-y,-y,-z;-x,-x+y,-z;y,x,z+1/2;x-y,-y,z+1/2;-x,-x+y,z+1/2"},
    // Cubic.
    {"P 21 3", 7, 1, 1, 12, "cP", 1,
     "x+1/2,-y+1/2,-z;-x,y+1/2,-z+1/2;-x+1/2,-y,z+1/2;y,z,x;-y+1/2,-z,x+1/2;"
     "y+1/2,-z+1/2,-x;-y,z+1/2,-x+1/2;z,x,y;-z,x+1/2,-y+1/2;-z+1/2,-x,y+1/2;z+1/2,-x+1/2,-y"},
    {"I 21 3", 7, 5, 1, 12, "cI", 1,
     "x+1/2,-y+1/2,-z;-x,y+1/2,-z+1/2;-x+1/2,-y,z+1/2;y,z,x;-y+1/2,-z,x+1/2;"
     "y+1/2,-z+1/2,-x;-y,z+1/2,-x+1/2;z,x,y;-z,x+1/2,-y+1/2;-z+1/2,-x,y+1/2;z+1/2,-x+1/2,-y"},
    {"F d -3 m", 7, 7, 2, 24, "cF", 0, "x,y,z;x,-y+1/4,-z+1/4;-x+1/4,y,-z+1/4;-x+1/4,-y+1/4,z"},
    {"F d -3 m", 7, 7, 2, 24, "cF", 12, "y,x,z;-y+1/4,x,-z+1/4"},
    {"P 41 3 2", 7, 1, 1, 24, "cP", 12, "y+3/4,x+1/4,-z+1/4"},
    {"P 43 3 2", 7, 1, 1, 24, "cP", 12, "y+1/4,x+3/4,-z+3/4"},
    {"I a -3 d", 7, 5, 2, 24, "cI", 12, "y+1/4,x+1/4,z+1/4"},
    // No 21 arrangement in an F lattice.
    {"F 41 3 2", 7, 7, 1, 24, "cF", 12, "y+1/4,x+1/4,-z+1/4"},
    {"P 2 3", 7, 1, 1, 12, "cP", 1, "x,-y,-z;-x,y,-z;-x,-y,z;y,z,x"},
    {"P -4 3 m", 7, 1, 1, 24, "cP", 12, "y,x,z"},
};

TEST(HmAxesOperators, WorkedExamples) {
    for (const Example& c : examples) {
        SCOPED_TRACE(c.symbol);
        const Result r = run(c.symbol);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(r.system, c.system);
        EXPECT_EQ(r.lattice, c.lattice);
        EXPECT_EQ(r.centre, c.centre);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.lattice_symbol, c.lattice_symbol);
        const auto got = ops_of(r);
        const auto want = triplets(c.ops);
        ASSERT_LE(c.first + want.size(), got.size());
        EXPECT_EQ(std::vector<oracle::ExactOp>(got.begin() + c.first,
                                               got.begin() + c.first + static_cast<long>(want.size())),
                  want);
        EXPECT_TRUE(got[0].is_identity_rotation() && got[0].t == oracle::ExactOp{}.t);
        for (int k = 0; k < r.count; ++k)
            for (float t : r.translations[static_cast<std::size_t>(k)]) {
                EXPECT_GE(t, 0.0f);
                EXPECT_LT(t, 1.0f);
            }
    }
}

// Symbols that read the same as another one, operator for operator.
TEST(HmAxesOperators, EquivalentSpellings) {
    const std::pair<const char*, const char*> pairs[] = {
        // A fourth direction overwrites the third.
        {"P 4/m m m 1", "P 4/m m m"},
        {"P 21/n 21/m 21/a", "P n m a"},
        {"f d -3 m", "F d -3 m"},
        {"  I41/a m d", "I 41/a m d"},
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " / " + b);
        const Result ra = run(a);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        const Result rb = run(b);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(ops_of(ra), ops_of(rb));
        EXPECT_EQ(ra.centre, rb.centre);
        EXPECT_EQ(ra.system, rb.system);
    }
}

// Rows of the table whose group the operators of the HM rules do not give.
// Set_SpaceGroup builds every one of them from the row's Hall symbol: the
// suffixed rows because of their suffix, these seven by their position.
bool built_from_hall_symbol_only(int row) {
    // P N M 21, P 21 N M, P M 21 N (31), B A M B (66), C 4 2 21 (90),
    // C -4 B 2 (117), F -4 D 2 (122): the rules place their axes elsewhere.
    constexpr int rows[] = {211, 213, 215, 375, 429, 457, 463};
    return std::find(std::begin(rows), std::end(rows), row) != std::end(rows);
}

TEST(HmAxesOperators, EverySettingAgainstItsHallGroup) {
    std::string error;
    const auto rows = oracle::load_oracle_file(
        std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rows.size(), 612u);
    // The group of each unsuffixed symbol, for the suffixed rows.
    std::map<std::string, std::vector<oracle::ExactOp>> unsuffixed;
    for (const auto& row : rows) {
        const auto [symbol, suffix] = split_suffix(spgr_rows[row.row - 1].hm_symbol());
        auto ops = row.ops;
        std::sort(ops.begin(), ops.end());
        if (suffix.empty()) unsuffixed.emplace(symbol, ops);
    }
    int equal = 0, suffixed = 0, by_position = 0;
    for (const auto& row : rows) {
        const Spgr_Table_Row& setting = spgr_rows[row.row - 1];
        if (setting.Number < 16) continue;  // triclinic and monoclinic: tested with the reader
        const auto [symbol, suffix] = split_suffix(setting.hm_symbol());
        SCOPED_TRACE("row " + std::to_string(row.row) + " " + symbol + suffix);
        const Result r = run(symbol);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        auto want = row.ops;
        std::sort(want.begin(), want.end());
        const auto got = group_of(r);
        // One operator per coset of the centrings and the inversion at the
        // origin, which the group holds exactly when Centre_Kind is 2.
        const std::size_t cosets = (centrings("PABCIRF"[r.lattice - 1]).size() + 1) *
                                   (r.centre == 2 ? 2u : 1u);
        EXPECT_EQ(static_cast<std::size_t>(r.count) * cosets, got.size());
        EXPECT_EQ(r.centre == 2, std::binary_search(got.begin(), got.end(), triplets("-x,-y,-z")[0]));
        if (!suffix.empty()) {
            // Origin choice 1 (":1") and rhombohedral axes (":R"): the rules
            // give origin choice 2 and hexagonal axes, the unsuffixed row.
            ASSERT_TRUE(suffix == ":1" || suffix == ":R") << suffix;
            EXPECT_NE(got, want);
            ASSERT_TRUE(unsuffixed.count(symbol)) << "no unsuffixed row";
            EXPECT_EQ(got, unsuffixed.at(symbol));
            ++suffixed;
        } else if (built_from_hall_symbol_only(row.row)) {
            // Same order, another group (axes shifted): stays listed only
            // while the rules disagree with the row.
            EXPECT_NE(got, want);
            ++by_position;
        } else {
            EXPECT_EQ(got, want);
            ++equal;
        }
    }
    // 612 rows, 162 of them triclinic or monoclinic.
    EXPECT_EQ(equal + suffixed + by_position, 612 - 162);
    EXPECT_EQ(suffixed, 46);  // 39 origin-choice rows and 7 rhombohedral ones
    EXPECT_EQ(by_position, 7);
}

// Any symbol that passes the checks yields at most 24 proper or improper
// operators with translations in [0, 1), or an error; never anything else.
TEST(HmAxesOperators, AnySymbolYieldsSoundOperators) {
    std::mt19937 random(20240611u);
    const std::string_view alphabet = "123456ABCDMNP/- ";
    const std::string_view lattices = "PABCFIR";
    int built = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::string symbol(1, lattices[random() % lattices.size()]);
        const int words = 1 + static_cast<int>(random() % 4);
        for (int w = 0; w < words; ++w) {
            symbol += ' ';
            const int length = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < length; ++c) symbol += alphabet[random() % alphabet.size()];
        }
        SCOPED_TRACE(symbol);
        const Result r = run(symbol);
        if (Symmetry_Error()) {
            EXPECT_FALSE(Symmetry_Error_Message().empty());
            EXPECT_EQ(r.centre, -7);
            continue;
        }
        ++built;
        ASSERT_GE(r.count, 1);
        ASSERT_LE(r.count, 24);
        EXPECT_TRUE(r.centre == 1 || r.centre == 2);
        for (int k = 0; k < r.count; ++k) {
            const Rot& m = r.rotations[static_cast<std::size_t>(k)];
            const int det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                            m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                            m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
            EXPECT_EQ(std::abs(det), 1) << "operator " << k;
            for (float t : r.translations[static_cast<std::size_t>(k)]) {
                EXPECT_GE(t, 0.0f);
                EXPECT_LT(t, 1.0f);
            }
        }
    }
    EXPECT_GT(built, 0);
}

// Two directions after a main axis name no standard group: the axis alone.
TEST(HmAxesOperators, TwoDirectionTetragonalSymbolKeepsTheAxis) {
    const Result r = run("P 4 m");
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(ops_of(r), triplets("x,y,z;-y,x,z;-x,-y,z;y,-x,z"));
}

}  // namespace
}  // namespace kestrel::symmetry
