// SPDX-License-Identifier: GPL-3.0-or-later
// Hall symbols to operators: the notation's worked cases, the messages, and
// every Hall symbol of the setting table against the cctbx operator sets.
#include "kestrel/symmetry/hall_symbol.hpp"

#include "group_oracle.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

using core::Mat3;
using core::Vec3;

struct Hall_Result {
    int system = -1, centre = -1, lattice = -1, count = -1, generators = -1;
    std::vector<Mat3<int>> rotations = std::vector<Mat3<int>>(24);
    std::vector<Vec3<float>> translations = std::vector<Vec3<float>>(24);
    std::string symbol = "xx";
    Vec3<float> centre_at{9, 9, 9};
};

Hall_Result run(std::string_view text) {
    Hall_Result r;
    Hall_Symbol_To_Generators(r.system, r.centre, r.lattice, r.count, r.rotations, r.translations,
                              r.symbol, r.centre_at, r.generators, text);
    return r;
}

using oracle::exact;

// Every operator of the group: the reduced set times the current lattice's
// centrings, and times the inversion (at 2 * Inversion_Centre) when centric.
std::vector<oracle::ExactOp> expand(const Hall_Result& r) {
    const Lattice_State& lat = lattice_state();
    std::vector<oracle::ExactOp> all;
    for (int k = 0; k < r.count; ++k) {
        const Mat3<int>& rot = r.rotations[static_cast<std::size_t>(k)];
        const Vec3<float>& t = r.translations[static_cast<std::size_t>(k)];
        for (int c = 0; c < lat.Lattice_Translation_Count; ++c) {
            const Vec3<float>& v = lat.Lattice_Translations[static_cast<std::size_t>(c)];
            all.push_back(exact(rot, {t[0] + v[0], t[1] + v[1], t[2] + v[2]}));
            if (r.centre == 1) continue;
            Mat3<int> minus;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) minus(i, j) = -rot(i, j);
            const Vec3<float>& x = r.centre_at;
            all.push_back(exact(minus, {2 * x[0] - t[0] - v[0], 2 * x[1] - t[1] - v[1],
                                        2 * x[2] - t[2] - v[2]}));
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

bool contains(const Hall_Result& r, const int (&rows)[3][3], const Vec3<float>& t) {
    const oracle::ExactOp want = exact(Mat3<int>::from_rows(rows), t);
    for (int k = 0; k < r.count; ++k)
        if (exact(r.rotations[static_cast<std::size_t>(k)], r.translations[static_cast<std::size_t>(k)]) == want)
            return true;
    return false;
}

// All 612 setting-table symbols against cctbx's all_ops(). None of them puts
// a prime or double prime after an X or Y first axis (the primes occur only
// in "P 3 2\"" and its relatives, first axis Z), so no row is exempt.
TEST(HallSymbolTable, EverySettingMatchesCctbx) {
    std::string error;
    const std::vector<oracle::OracleRow> rows =
        oracle::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt", &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(rows.size(), 612u);
    const oracle::ExactOp inversion{{-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}};
    for (const oracle::OracleRow& row : rows) {
        const std::string_view hall = spgr_rows[row.row - 1].hall_symbol();
        SCOPED_TRACE("row " + std::to_string(row.row) + " \"" + std::string(hall) + "\"");
        const Hall_Result r = run(hall);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        std::vector<oracle::ExactOp> want = row.ops;
        std::sort(want.begin(), want.end());
        const std::vector<oracle::ExactOp> got = expand(r);
        // Equal lists (not only sets): no operator is repeated.
        EXPECT_EQ(got, want);
        const auto centrings = std::count_if(want.begin(), want.end(), [](const oracle::ExactOp& op) {
            return op.is_pure_translation();
        }) + 1;
        EXPECT_EQ(lattice_state().Lattice_Translation_Count, centrings);
        const bool centric = std::any_of(want.begin(), want.end(),
                                         [&](const oracle::ExactOp& op) { return op.r == inversion.r; });
        const bool at_origin = std::find(want.begin(), want.end(), inversion) != want.end();
        // Rows 362 "B 2ab 2c -1ac" and 365 "C 2bc 2n -1ab": the "-1" centre
        // (1/4,0,1/4), (1/4,1/4,0) differs from the origin by half a
        // centring, so cctbx finds one at the origin too, while the symbol
        // names the one off the origin (kind 0); the operator sets agree.
        const bool off_origin_named = row.row == 362 || row.row == 365;
        EXPECT_EQ(r.centre, !centric ? 1 : at_origin && !off_origin_named ? 2 : 0);
        const char letter = hall[hall[0] == '-' ? 1 : 0];
        EXPECT_EQ(r.symbol[1], letter);
        EXPECT_EQ(r.lattice, static_cast<int>(std::string_view("PABCIRF").find(letter)) + 1);
        EXPECT_GE(r.system, 1);
        EXPECT_LE(r.system, 7);
    }
}

struct Shape_Case {
    const char* text;
    int centre, count, generators;
    const char* symbol;
};

TEST(HallSymbol, WorkedCases) {
    // Orders: the reduced set has |G| / (centrings * (centric ? 2 : 1)) members.
    const Shape_Case cases[] = {
        {"P 1", 1, 1, 1, "aP"},       {"-P 1", 2, 1, 1, "aP"},      {"P -1", 2, 1, 1, "aP"},
        {"P 2 2 -1n", 0, 4, 2, "oP"}, {"-P 2ac 2n", 2, 4, 2, "oP"}, {"P 61 2 (0 0 -1)", 1, 12, 2, "hP"},
        {"P 3*", 1, 3, 1, "hP"},      {"P 2 2 3", 1, 12, 3, "cP"},  {"-F 4 2 3", 2, 24, 3, "cF"},
        {"R 3 2\"", 1, 6, 2, "hR"},   {"-I 4 2 3", 2, 24, 3, "cI"}, {"-P 6 2", 2, 12, 2, "hP"},
        // A "-1" at the origin after other symbols is the centre, not a
        // second member of each pair: the set of "-P 2".
        {"P 2 -1", 2, 2, 2, "mP"},
    };
    for (const Shape_Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Hall_Result r = run(c.text);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(r.centre, c.centre);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.generators, c.generators);
        EXPECT_EQ(r.symbol, c.symbol);
    }
}

TEST(HallSymbol, GeneratorsAndShifts) {
    Hall_Result r = run("-P 2ac 2n");
    // 2ac: (-x,-y,z) + (1/2,0,1/2); 2n, default axis x: (x,-y,-z) + (1/2,1/2,1/2).
    EXPECT_TRUE(contains(r, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0.5f, 0, 0.5f}));
    EXPECT_TRUE(contains(r, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {0.5f, 0.5f, 0.5f}));

    r = run("P 2 2 -1n");
    // -1n: n = (6,6,6) twelfths, centre at half of it, (1/4,1/4,1/4).
    EXPECT_FLOAT_EQ(r.centre_at[0], 0.25f);
    EXPECT_FLOAT_EQ(r.centre_at[1], 0.25f);
    EXPECT_FLOAT_EQ(r.centre_at[2], 0.25f);

    r = run("P 61 2 (0 0 -1)");
    // 2 after 6 takes the prime axis, -y,-x,-z; shift V = (0,0,-1)/12 gives
    // t = V - R V = (0,0,-2)/12, i.e. 5/6. The 61 screw (0,0,1/6) is unchanged.
    EXPECT_TRUE(contains(r, {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}, {0, 0, 5.0f / 6}));
    EXPECT_TRUE(contains(r, {{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 0, 1.0f / 6}));

    // Third symbol 3 defaults to the body diagonal: z,x,y.
    EXPECT_TRUE(contains(run("P 3*"), {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0}));
    EXPECT_TRUE(contains(run("P 2 2 3"), {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0}));

    // Primes after an X or Y first axis, from this system's own table.
    EXPECT_TRUE(contains(run("P 2x 2'"), {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {0, 0, 0}));
    EXPECT_TRUE(contains(run("P 2y 2'"), {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {0, 0, 0}));
    EXPECT_TRUE(contains(run("P 2x 2\""), {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {0, 0, 0}));
    EXPECT_TRUE(contains(run("P 2y 2\""), {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, {0, 0, 0}));
    // An improper symbol negates the matrix: -2 along z is the mirror x,y,-z.
    EXPECT_TRUE(contains(run("P -2c"), {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 0, 0.5f}));
}

TEST(HallSymbol, CaseBlanksAndLength) {
    const Hall_Result upper = run("P 2YB");
    const Hall_Result lower = run("  p 2yb");
    EXPECT_EQ(expand(lower), expand(upper));
    // Only 16 characters are read: a longer symbol is refused, not cut.
    run("P 2 2 2         2x");
    EXPECT_EQ(Symmetry_Error_Message(), " Invalid Hall symbol \"P 2 2 2         2X\": longer than 16 characters");
}

TEST(HallSymbol, EntryStateAndLattice) {
    Hall_Result r;
    for (auto& m : r.rotations) m = Mat3<int>::from_rows({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
    for (auto& t : r.translations) t = {7, 7, 7};
    r.symbol = "xxyz";
    Hall_Symbol_To_Generators(r.system, r.centre, r.lattice, r.count, r.rotations, r.translations,
                              r.symbol, r.centre_at, r.generators, "-F 4 2 3");
    ASSERT_FALSE(Symmetry_Error());
    EXPECT_EQ(r.symbol, "cFyz");
    EXPECT_EQ(r.system, 7);
    for (std::size_t k = static_cast<std::size_t>(r.count); k < 24; ++k) {
        EXPECT_EQ(r.rotations[k], Mat3<int>{});
        EXPECT_EQ(r.translations[k], (Vec3<float>{}));
    }
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 4);
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "F");
}

struct Error_Case {
    const char* text;
    const char* message;
    int lattice;
};

TEST(HallSymbol, Malformed) {
    const Error_Case cases[] = {
        {"Q 2", " IBRAVL is Equal Zero", 0},
        {"", " IBRAVL is Equal Zero", 0},
        {"-", " IBRAVL is Equal Zero", 0},
        // the element at the second blank has no rotation
        {"P  2", " Invalid Hall symbol \"P  2\": rotation order 1, 2, 3, 4 or 6 expected at position 3", 1},
        {"P 5", " Invalid Hall symbol \"P 5\": character '5' where a rotation order 1, 2, 3, 4 or 6 belongs at position 3", 1},
        // screw digit after a twofold, and along the body diagonal (no component)
        {"P 2x1", " Invalid Hall symbol \"P 2X1\": screw digit '1' not allowed after this rotation at position 5", 1},
        {"P 3*1", " Invalid Hall symbol \"P 3*1\": screw digit '1' not allowed after this rotation at position 5", 1},
        // prime after a prime first axis; order 1 takes no axis
        {"P 2'", " Invalid Hall symbol \"P 2'\": axis ' not allowed for the rotation order 2 at position 3", 1},
        {"P 1'", " Invalid Hall symbol \"P 1'\": axis ' not allowed for the rotation order 1 at position 3", 1},
        {"P 4*", " Invalid Hall symbol \"P 4*\": axis * not allowed for the rotation order 4 at position 3", 1},
        // double prime after an asterisk first axis
        {"P 3* 2\"", " Invalid Hall symbol \"P 3* 2\"\": axis \" not allowed for the rotation order 2 at position 6", 1},
        {"P 1 1 1 1 1", " More than four matrix symbols in the Hall symbol", 1},
        // Characters the notation does not hold are refused, not skipped.
        {"P21/c", " Invalid Hall symbol \"P21/C\": no blank after the lattice letter at position 2", 1},
        {"Fm-3m", " Invalid Hall symbol \"FM-3M\": no blank after the lattice letter at position 2", 7},
        {"P 2/m 2/m 2/m", " Invalid Hall symbol \"P 2/M 2/M 2/M\": character '/' not allowed in a matrix symbol at position 4", 1},
        {"R 3 2:h", " Invalid Hall symbol \"R 3 2:H\": character ':' not allowed in a matrix symbol at position 6", 6},
        {"P 2 2 -1q", " Invalid Hall symbol \"P 2 2 -1Q\": character 'Q' after -1 at position 9", 0},
        {"P 61 2 (0 0 x)", " Invalid Hall symbol \"P 61 2 (0 0 X)\": character 'X' in the shift at position 13", 1},
        {"P 61 2 (0 0 1", " Invalid Hall symbol \"P 61 2 (0 0 1\": no closing parenthesis at position 13", 1},
        {"P 61 2 (0 1)", " Invalid Hall symbol \"P 61 2 (0 1)\": a shift needs three components at position 12", 1},
        {"P 61 2 (0 0 1 1)", " Invalid Hall symbol \"P 61 2 (0 0 1 1)\": more than three shift components at position 15", 1},
    };
    for (const Error_Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Hall_Result r = run(c.text);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
        EXPECT_EQ(r.lattice, c.lattice);
    }
}

TEST(HallSymbol, CapacitiesAndGarbage) {
    // "P 2 2" has four operators; two columns cannot hold them.
    int system, centre, lattice, count, generators;
    std::vector<Mat3<int>> rot(2);
    std::vector<Vec3<float>> tr(2);
    std::string symbol = "  ";
    Vec3<float> at{};
    Hall_Symbol_To_Generators(system, centre, lattice, count, rot, tr, symbol, at, generators, "P 2 2");
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), " Dimension of the operator arrays exceeded");
    // Empty arrays and an empty symbol text are survived too.
    std::string none;
    Hall_Symbol_To_Generators(system, centre, lattice, count, {}, {}, none, at, generators, "-P 1");
    EXPECT_TRUE(Symmetry_Error());

    // Threefolds about z and x of the hexagonal table generate no finite group.
    const Hall_Result inf = run("P 3 3x");
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message().substr(0, 28), " Dimension of Table exceeded");

    // Any bytes: no crash, a count within the table.
    unsigned seed = 12345;
    for (int trial = 0; trial < 3000; ++trial) {
        std::string text;
        const int length = static_cast<int>(seed % 40);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            const char pool[] = "PABCIRF-123456 ()XYZ'\"*abcnuvwd0789Q\x01\xff";
            text += (seed >> 16) % 3 == 0 ? static_cast<char>(seed >> 8) : pool[(seed >> 16) % (sizeof pool - 1)];
        }
        seed = seed * 1103515245u + 12345u;
        const Hall_Result r = run(text);
        if (!Symmetry_Error()) {
            EXPECT_GE(r.count, 1);
            EXPECT_LE(r.count, 24);
        }
    }
}

}  // namespace
}  // namespace kestrel::symmetry
