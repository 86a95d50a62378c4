// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the Hermann-Mauguin symbol reader: the syntax checks and their
// messages, the splitting of every table symbol into its crystal system, and
// the triclinic and monoclinic operators against cctbx's groups
// (tests/data/standard_groups.txt, tests/data/setting_groups.txt).
#include "kestrel/symmetry/hm_symbol.hpp"
#include "kestrel/symmetry/lattice.hpp"

#include "kestrel/symmetry/generator_table.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::symmetry {
namespace {

namespace oracle = kestrel::symmetry::oracle;

using Rot = core::Mat3<int>;
using Tr = core::Vec3<float>;

// Directions written as texts, laid out direction-fastest.
HM_Directions make_directions(std::string_view d1, std::string_view d2 = "",
                              std::string_view d3 = "") {
    // Characters beyond the fourth of a text are dropped without notice, so a table row with a
    // longer text would test only its first four. Places not written keep what a default
    // HM_Directions holds.
    HM_Directions dirs;
    const std::string_view all[3] = {d1, d2, d3};
    for (int d = 0; d < 3; ++d)
        for (std::size_t p = 0; p < all[d].size() && p < 4; ++p) dirs(d, static_cast<int>(p)) = all[d][p];
    return dirs;
}

// The carriage return is part of the expected text, since the messages are compared exactly. It
// stands after "plane" here but after "axis" in the next constant.
const std::string axis_plane =
    " A rotation axis cannot be immediately followed by a plane\r within the same symmetry direction";
const std::string plane_axis =
    " A mirror plane cannot be immediately followed by a rotation axis\r"
    " within the same symmetry direction";

// The rows follow the order of the passes, and the first offence met decides the message: E in
// direction 1 hides a 5 in direction 2, and the other way round. An edit that reorders the passes
// or the directions shows up here as a different message, not as a missing error.
TEST(HmSymbolSyntax, MessagesOfTheFourPasses) {
    struct Case {
        const char* d1;
        const char* d2;
        const char* d3;
        std::string message;  // empty: passes
    };
    // Two digits side by side are a screw axis, whose second digit must be smaller than the first:
    // 43 and 32 pass, while 24 and 12 are refused. A slash lifts the ban on a plane after an axis,
    // as in 2/M, but not the ban on two planes, as in A/B.
    const Case cases[] = {
        {"", "", "", ""},
        {"21/C", "", "", ""},
        {"2/M", "-3", "M", ""},
        {"65", "P", "", ""},  // a 5 after the first position and a P pass
        {"-4", "2", "D", ""},
        // pass 1: alphabet, direction by direction
        {"E", "", "", " The symbol: E is not allowed"},
        {"2", "5", "", " The fivefold axis is not allowed"},
        {"E", "5", "", " The symbol: E is not allowed"},
        {"5", "E", "", " The fivefold axis is not allowed"},
        {"2", "M", ":", " The symbol: : is not allowed"},
        {"m", "", "", " The symbol: m is not allowed"},
        // pass 2: order within a direction
        {"2121", "", "", " The symbol: 2 has been repeated within the same symmetry direction"},
        {"M-3M", "", "", " The symbol: M has been repeated within the same symmetry direction"},
        {"--", "", "", " The symbol: - has been repeated within the same symmetry direction"},
        {"2M", "", "", axis_plane},
        {"M2", "", "", plane_axis},
        {"2", "", "21M", axis_plane},
        // pass 3: planes
        {"NMA", "", "", " There is more than one plane within the same symmetry direction"},
        {"A/B", "", "", " There is more than one plane within the same symmetry direction"},
        // pass 4: screw axes read high digit first
        {"24", "", "", " Screw axis: 2 4 not allowed"},
        {"46", "", "", " Screw axis: 4 6 not allowed"},
        {"2", "12", "", " Screw axis: 1 2 not allowed"},
        {"43", "32", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.d1) + "|" + c.d2 + "|" + c.d3);
        // An old error is planted before the call so that the passing rows prove something: they
        // expect no error and an empty message, which holds only if the checker clears the state
        // itself.
        Set_Symmetry_Error("stale");
        Check_HM_Symbol_Syntax(make_directions(c.d1, c.d2, c.d3));
        // Flag and text are checked separately, because a row with an empty message must leave
        // both of them clear.
        EXPECT_EQ(Symmetry_Error(), !c.message.empty());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
    }
    // Lengths with the carriage return counted by hand: 58 + 1 + 35, 65 + 1 + 35.
    EXPECT_EQ(axis_plane.size(), 94u);
    EXPECT_EQ(plane_axis.size(), 101u);
}

// In block form the character at position p of direction d, both from 0, sits at index 3 * p + d.
// The same letters can therefore be legal or not depending on the blanks between them.
TEST(HmSymbolSyntax, BlockFormIsDirectionFastest) {
    // "2/M" in direction 1 occupies block positions 0, 3, 6.
    Check_HM_Symbol_Syntax(std::string_view("2  /  M     "));
    EXPECT_FALSE(Symmetry_Error());
    // Indices 0 and 1 are the first characters of directions 1 and 2, so axis and plane never meet
    // in one direction. The block is also shorter than twelve characters and is still accepted.
    Check_HM_Symbol_Syntax(std::string_view("2M"));  // directions "2" and "M"
    EXPECT_FALSE(Symmetry_Error());
    // Index 3 is the second character of direction 1, so the M now follows the 2 directly and pass
    // 2 refuses it.
    Check_HM_Symbol_Syntax(std::string_view("2  M"));  // direction 1 "2M"
    EXPECT_EQ(Symmetry_Error_Message(), axis_plane);
    // direction() counts from 0 and returns four characters, padded with blanks, so the expected
    // text needs its trailing blank.
    EXPECT_EQ(HM_Directions::from_block("2  /  M").direction(0), "2/M ");
}

// The predicates take a text, not a character: trailing blanks are ignored, while an empty text or
// two significant characters give false. Plane letters must be upper case, but coordinate letters
// are accepted in either case.
TEST(HmSymbolSyntax, Predicates) {
    EXPECT_EQ(HM_Allowed_Characters.size(), 16u);
    for (char c = '1'; c <= '6'; ++c) EXPECT_TRUE(Is_Rotation_Axis_Digit(std::string(1, c)));
    EXPECT_TRUE(Is_Rotation_Axis_Digit("3  "));
    for (const char* s : {"0", "7", "", " ", "12", "A"}) EXPECT_FALSE(Is_Rotation_Axis_Digit(s)) << s;
    for (const char* s : {"A", "B", "C", "D", "M", "N", "N "}) EXPECT_TRUE(Is_Plane_Letter(s)) << s;
    for (const char* s : {"a", "E", "P", "", "MN"}) EXPECT_FALSE(Is_Plane_Letter(s)) << s;
    for (const char* s : {"x", "X", "y", "Y", "z", "Z "}) EXPECT_TRUE(Is_Coordinate_Letter(s)) << s;
    for (const char* s : {"w", "", "xy"}) EXPECT_FALSE(Is_Coordinate_Letter(s)) << s;
    for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(Is_Decimal_Digit(std::string(1, c)));
    for (const char* s : {"a", " ", "", "/"}) EXPECT_FALSE(Is_Decimal_Digit(s)) << s;
}

// The directions are compared as the reader leaves them: upper case, four characters, blank
// padded. Reading does not judge the syntax, so a symbol that is refused later, such as Pnma,
// still gets a system and directions here.
TEST(HmSymbolReading, DirectionsOfTheSymbol) {
    struct Case {
        const char* symbol;
        int system;
        const char* lattice_symbol;
        const char* d1;
        const char* d2;
        const char* d3;
    };
    // For "P21/c" the P is split off even without a blank, leaving the single direction 21/C. The
    // reader takes this as monoclinic with y as the unique axis and moves it to the middle, giving
    // 1, 21/C, 1. A lone -1, 1 or -6 stays in direction 1 with blanks after it. A 3 in the first
    // direction gives system 5, and in the second system 7.
    const Case cases[] = {
        {"P21/c", 2, "mP", "1   ", "21/C", "1   "},
        {"  c 2/c", 2, "mC", "1   ", "2/C ", "1   "},
        {"P 1 1 21/b", 2, "mP", "1   ", "1   ", "21/B"},
        {"P -1", 1, "aP", "-1  ", "    ", "    "},
        {"R 1", 1, "aR", "1   ", "    ", "    "},
        {"Pnma", 2, "mP", "1   ", "NMA ", "1   "},  // one direction: monoclinic, refused later
        {"P 4/m m m 1", 4, "tP", "4/M ", "M   ", "1   "},  // a fourth direction overwrites the third
        {"P 21/cc", 2, "mP", "1   ", "21/C", "1   "},     // a fifth character overwrites the fourth
        {"R -3 c", 5, "hR", "-3  ", "C   ", "    "},
        {"P 63/m m c", 6, "hP", "63/M", "M   ", "C   "},
        {"F d -3 m", 7, "cF", "D   ", "-3  ", "M   "},
        {"I 41/a m d", 4, "tI", "41/A", "M   ", "D   "},
        {"P -6", 6, "hP", "-6  ", "    ", "    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const HM_Symbol_Reading r = read_hm_symbol(c.symbol);
        ASSERT_TRUE(r.lattice_ok);
        EXPECT_EQ(r.Crystal_System_Code, c.system);
        EXPECT_EQ(r.Lattice_Symbol, c.lattice_symbol);
        EXPECT_EQ(r.directions.direction(0), c.d1);
        EXPECT_EQ(r.directions.direction(1), c.d2);
        EXPECT_EQ(r.directions.direction(2), c.d3);
    }
    // At this stage 0 goes with the centrosymmetric symbol and 1 with the acentric one. The centre
    // that HM_Symbol_To_Generators returns is coded differently: 2 for P 21/c and 1 for an
    // acentric group.
    EXPECT_EQ(read_hm_symbol("P 21/c").Centric_Flag, 0);
    EXPECT_EQ(read_hm_symbol("P 21 21 21").Centric_Flag, 1);
    // Lattice index P A B C I R F against position in P A B C F I R.
    const char* letters = "PABCFIR";
    const int index[] = {1, 2, 3, 4, 7, 5, 6};
    for (int i = 0; i < 7; ++i) {
        const HM_Symbol_Reading r = read_hm_symbol(std::string(1, letters[i]) + " 1");
        EXPECT_EQ(r.lattice_position, i + 1);
        EXPECT_EQ(r.Lattice_Index, index[i]);
    }
}

// Crystal system of a space-group number (the ranges of International Tables).
int system_of_number(int n) {
    // The limits rise, so the first one that holds decides: 148 fails n <= 142, passes n <= 167
    // and gives 5. The input is taken to be a valid group number; nothing here rejects one outside
    // 1 to 230.
    if (n <= 2) return 1;
    if (n <= 15) return 2;
    if (n <= 74) return 3;
    if (n <= 142) return 4;
    if (n <= 167) return 5;
    if (n <= 194) return 6;
    return 7;
}

TEST(HmSymbolReading, EveryTableSymbolPassesAndSplitsIntoItsSystem) {
    // Indexed by system code minus 1. The letter h stands twice because systems 5 and 6 share the
    // hexagonal family.
    const std::string family = "amothhc";
    int suffixed = 0;
    int rhombohedral_axes = 0;
    // A failed ASSERT inside the lambda returns from the lambda only, so one bad symbol does not
    // stop the remaining rows from being checked.
    auto check = [&](std::string_view symbol, int number) {
        SCOPED_TRACE(std::string(symbol) + " (group " + std::to_string(number) + ")");
        // A setting suffix (":1", ":R") is no part of the syntax: callers
        // remove it first.
        if (const auto colon = symbol.find(':'); colon != std::string_view::npos) {
            // The suffix is counted before the view is shortened, as the text after the colon is
            // lost to the rest of the check. The syntax checker would otherwise refuse the colon
            // itself.
            ++suffixed;
            if (symbol.substr(colon, 2) == ":R") ++rhombohedral_axes;
            symbol = symbol.substr(0, colon);
        }
        const HM_Symbol_Reading r = read_hm_symbol(symbol);
        ASSERT_TRUE(r.lattice_ok);
        Check_HM_Symbol_Syntax(r.directions);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        const int system = system_of_number(number);
        EXPECT_EQ(r.Crystal_System_Code, system);
        const char first = symbol[symbol.find_first_not_of(' ')];
        // For system 6 the expected letter is P whatever letter the row starts with; the other
        // systems keep their own. Group 148 starting with R thus gives "hR", and group 194 gives
        // "hP".
        const std::string expected{family[static_cast<std::size_t>(system - 1)],
                                   system == 6 ? 'P' : static_cast<char>(std::toupper(first))};
        EXPECT_EQ(r.Lattice_Symbol, expected);
    };
    // The generator table is ordered by group number, so row i holds group i + 1, and only the
    // leading generator_symbol_length characters of its text are the symbol.
    for (std::size_t i = 0; i < generator_table_rows_count; ++i)
        check(generator_row_text(generator_table_rows[i]).substr(0, generator_symbol_length),
              static_cast<int>(i) + 1);
    EXPECT_EQ(suffixed, 0);
    for (const Spgr_Table_Row& row : spgr_rows) check(row.hm_symbol(), row.Number);
    // The seven R groups (146, 148, 155, 160, 161, 166, 167) in rhombohedral
    // axes; the other suffixed rows are origin choices.
    EXPECT_EQ(rhombohedral_axes, 7);
    EXPECT_GT(suffixed, rhombohedral_axes);
}

struct Result {
    int system = -7, centre = -7, lattice = -7, count = -7;
    std::vector<Rot> rotations = std::vector<Rot>(24);
    std::vector<Tr> translations = std::vector<Tr>(24);
    std::string lattice_symbol = "??";
};

// Errors are not in the result but in the module's symmetry state, so a caller has to look at
// Symmetry_Error() before the next call that may change it.
Result run(std::string_view symbol) {
    Result r;
    HM_Symbol_To_Generators(r.system, r.centre, r.lattice, r.count, r.rotations, r.translations,
                            r.lattice_symbol, symbol);
    return r;
}

using oracle::exact;

// The float translations become exact integers here, so operators can be compared with ==. The
// order of the reader's list is kept.
std::vector<oracle::ExactOp> ops_of(const Result& r) {
    std::vector<oracle::ExactOp> ops;
    for (int k = 0; k < r.count; ++k)
        ops.push_back(exact(r.rotations[static_cast<std::size_t>(k)],
                            r.translations[static_cast<std::size_t>(k)]));
    return ops;
}

// A text that does not parse is recorded as a test failure and yields an empty list, so the
// calling test goes on.
std::vector<oracle::ExactOp> triplets(std::string_view list) {
    auto ops = oracle::parse_triplet_list(list);
    EXPECT_TRUE(ops.has_value()) << list;
    return ops.value_or(std::vector<oracle::ExactOp>{});
}

// The lists hold the reduced operators only. Centring copies and, for centre 2, the products with
// the inversion are left out, so C 2/c lists two operators although its group has eight per cell.
TEST(HmSymbolOperators, WorkedExamples) {
    struct Case {
        const char* symbol;
        int system, lattice, centre;
        const char* lattice_symbol;
        const char* ops;
    };
    // In P 21/c the twofold along y gives -x,y,-z, the screw part adds 1/2 along y and the c glide
    // 1/2 along z: -x,y+1/2,-z+1/2. The inversion then turns this into the glide plane
    // x,-y+1/2,z+1/2. For P 21/n the glide part is 1/2 along both x and z, while P c has no axis
    // and keeps the mirror itself.
    const Case cases[] = {
        {"p 21/c", 2, 1, 2, "mP", "x,y,z;-x,y+1/2,-z+1/2"},
        {"P21/c", 2, 1, 2, "mP", "x,y,z;-x,y+1/2,-z+1/2"},
        {"P 1 21/c 1", 2, 1, 2, "mP", "x,y,z;-x,y+1/2,-z+1/2"},
        {"C 2/c", 2, 4, 2, "mC", "x,y,z;-x,y,-z+1/2"},
        {"P 1 1 21/b", 2, 1, 2, "mP", "x,y,z;-x,-y+1/2,z+1/2"},
        {"P 21/b 1 1", 2, 1, 2, "mP", "x,y,z;x+1/2,-y+1/2,-z"},
        {"P c", 2, 1, 1, "mP", "x,y,z;x,-y,z+1/2"},
        {"P 21/n", 2, 1, 2, "mP", "x,y,z;-x+1/2,y+1/2,-z+1/2"},
        {"F 1 2/m 1", 2, 7, 2, "mF", "x,y,z;-x,y,-z"},
        // Two directions: the blank third one is no unique axis.
        {"P 1 2", 2, 1, 1, "mP", "x,y,z;-x,y,-z"},
        {"P 1", 1, 1, 1, "aP", "x,y,z"},
        {"P -1", 1, 1, 2, "aP", "x,y,z"},
        {"I -1", 1, 5, 2, "aI", "x,y,z"},
        // Only the first 20 characters after the leading blanks count.
        {"   P 1 21/c 1          X", 2, 1, 2, "mP", "x,y,z;-x,y+1/2,-z+1/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const Result r = run(c.symbol);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(r.system, c.system);
        EXPECT_EQ(r.lattice, c.lattice);
        EXPECT_EQ(r.centre, c.centre);
        EXPECT_EQ(r.lattice_symbol, c.lattice_symbol);
        // The symbol's lattice becomes the module's current lattice.
        EXPECT_EQ(kestrel::symmetry::lattice_state().Lattice_Type_Index, c.lattice);
        // This is a comparison of lists, not of sets: the identity has to come first and the order
        // is part of what is tested.
        EXPECT_EQ(ops_of(r), triplets(c.ops));
        for (int k = 0; k < r.count; ++k)
            for (float t : r.translations[static_cast<std::size_t>(k)]) {
                // Translations must be reduced to one cell, so -1/2 has to arrive as 1/2 and a
                // full 1 as 0.
                EXPECT_GE(t, 0.0f);
                EXPECT_LT(t, 1.0f);
            }
    }
}

// How much is written depends on where the reading fails. With a bad lattice letter the index
// becomes 0 and the system and lattice symbol stay untouched. With a later failure the system,
// lattice index and lattice symbol are already set, but the centre is not.
TEST(HmSymbolOperators, ErrorsAndWhatTheyLeave) {
    struct Case {
        const char* symbol;
        std::string message;
        int lattice;        // expected Lattice_Index
        int system;         // -7: not written
        const char* lattice_symbol;
    };
    const std::string wrong = " Wrong space-group symbol: ";
    // The echoed symbol keeps its case and leading blanks. "Fm-3m" without blanks is one
    // direction, M-3M, read as system 5 with "hF" before the repeated M is refused. In the row
    // ending in X, the X is the 20th character and is still read; in the worked examples it is the
    // 21st and is ignored.
    const Case cases[] = {
        {"X 1", wrong + "X 1", 0, -7, "??"},
        {"  x 1", wrong + "  x 1", 0, -7, "??"},
        {"21/c", wrong + "21/c", 0, -7, "??"},
        {"", wrong, 0, -7, "??"},
        {"     ", wrong + "     ", 0, -7, "??"},
        {"Pnma", " There is more than one plane within the same symmetry direction", 1, 2, "mP"},
        {"P212121", " The symbol: 2 has been repeated within the same symmetry direction", 1, 2, "mP"},
        {"C m c e", " The symbol: E is not allowed", 4, 3, "oC"},
        {"P 2 5", " The fivefold axis is not allowed", 1, 3, "oP"},
        {"Fm-3m", " The symbol: M has been repeated within the same symmetry direction", 7, 5, "hF"},
        {"F d -3 m:2", " The symbol: : is not allowed", 7, 7, "cF"},
        {"R -3 c:R", " The symbol: : is not allowed", 6, 5, "hR"},
        {"P 1 21/c 1         X", " The symbol: X is not allowed", 1, 2, "mP"},
        // No unique direction: refused rather than read as a mirror.
        {"P", wrong + "P", 1, 2, "mP"},
        {"P P", wrong + "P P", 1, 2, "mP"},
        {"P 1 1 1", wrong + "P 1 1 1", 1, 2, "mP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const Result r = run(c.symbol);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
        EXPECT_EQ(r.lattice, c.lattice);
        EXPECT_EQ(r.system, c.system);
        EXPECT_EQ(r.lattice_symbol, c.lattice_symbol);
        EXPECT_EQ(r.centre, -7);
        // A caller that overlooks the error still finds a valid list holding the identity alone,
        // with no half-built operator behind it.
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.rotations[0], Rot::identity());
        EXPECT_EQ(r.rotations[1], Rot{});
    }
    // Fewer than 24 places: nothing beyond them is touched.
    int s = 0, c = -7, l = 0, n = 0;
    std::vector<Rot> rot(2);
    std::vector<Tr> tr(2);
    std::string ls = "??";
    // P 21/c would need only two places, yet the call is refused: the requirement is a fixed 24,
    // whatever the symbol.
    HM_Symbol_To_Generators(s, c, l, n, rot, tr, ls, "P 21/c");
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), " Fewer than 24 operator places for a space-group symbol");
    EXPECT_EQ(c, -7);
}

// Centring translations of each lattice letter, in the conventional cell.
std::vector<oracle::ExactOp> centrings(char letter) {
    // The zero translation is not listed, so the number of lattice points per cell is the size of
    // the list plus one. P falls to the default and gives an empty list. R is given on hexagonal
    // axes.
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

// The HM operators with the centrings and, for Centre_Kind 2, the inversion
// at the origin close to the oracle's whole group.
void expect_same_group(std::string_view symbol, const std::vector<oracle::ExactOp>& expected) {
    // The reader's output is expanded to the whole group and compared with the oracle's list. The
    // helper returns nothing, so a failed ASSERT ends only this symbol and the caller's loop goes
    // on.
    SCOPED_TRACE(std::string(symbol));
    const Result r = run(symbol);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    std::vector<oracle::ExactOp> gens = ops_of(r);
    // The string follows the lattice index, which starts at 1: index 7 gives F and index 5 gives
    // I.
    const char letter = "PABCIRF"[r.lattice - 1];
    for (const auto& op : centrings(letter)) gens.push_back(op);
    if (r.centre == 2) gens.push_back(triplets("-x,-y,-z")[0]);
    // The limit of 1024 stops a wrong set of generators from growing without end. The flag is
    // checked separately so that a cut list is reported as such.
    bool truncated = false;
    const auto group = oracle::closure(gens, 1024, &truncated);
    EXPECT_FALSE(truncated);
    std::vector<oracle::ExactOp> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(group, want);
    // The reduced set holds one operator per coset of centring and inversion.
    const std::size_t cosets = (centrings(letter).size() + 1) * (r.centre == 2 ? 2 : 1);
    // The closure would hide a redundant operator in the reduced list, so the count is tested as
    // well. For C 2/c there are (1 + 1) * 2 = 4 cosets, and 2 operators times 4 gives the 8 of the
    // full group.
    EXPECT_EQ(static_cast<std::size_t>(r.count) * cosets, want.size());
    const bool has_inversion = std::find(want.begin(), want.end(), triplets("-x,-y,-z")[0]) != want.end();
    EXPECT_EQ(r.centre == 2, has_inversion);
}

TEST(HmSymbolOperators, TriclinicAndMonoclinicStandardGroups) {
    std::string error;
    const auto rows = oracle::load_oracle_file(
        std::string(KESTREL_SYMMETRY_TEST_DATA) + "/standard_groups.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GE(rows.size(), 15u);
    for (int n = 1; n <= 15; ++n) {
        // The file is used by position, so its rows must stand in group order; otherwise a symbol
        // would be compared with another group's operators.
        ASSERT_EQ(rows[static_cast<std::size_t>(n - 1)].row, n);
        expect_same_group(generator_row_text(generator_table_rows[n - 1]).substr(0, generator_symbol_length),
                          rows[static_cast<std::size_t>(n - 1)].ops);
    }
}

TEST(HmSymbolOperators, TriclinicAndMonoclinicSettings) {
    std::string error;
    const auto rows = oracle::load_oracle_file(
        std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rows.size(), 612u);
    int checked = 0;
    for (const auto& row : rows) {
        // The row numbers in the file start at 1, while spgr_rows is indexed from 0.
        const Spgr_Table_Row& setting = spgr_rows[row.row - 1];
        if (setting.Number > 15) continue;
        expect_same_group(setting.hm_symbol(), row.ops);
        ++checked;
    }
    // Rows 1 to 162 of the table are groups 1 to 15.
    EXPECT_EQ(checked, 162);
}

// The step multiplies every operator present by the secondary one and appends the products, so the
// count doubles from 2 to 4 and the first two entries remain the factors.
TEST(HmSymbolOperators, ProductStep) {
    HM_Operator_Work work;
    work.rotations[0] = Rot::identity();
    work.rotations[1] = Rot::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
    work.translations[1] = {0.0f, 0.5f, 0.0f};
    work.op_count = 2;
    work.secondary_rotation = Rot::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    work.secondary_translation = {0.0f, 0.0f, 0.25f};
    // The step only sets the error; clear what earlier tests left.
    Clear_Symmetry_Error();
    HM_Product_Step(work);
    ASSERT_FALSE(Symmetry_Error());
    ASSERT_EQ(work.op_count, 4);
    // (M, w) after each operator, composed exactly by the oracle.
    const auto m = triplets("-y,x,z+1/4")[0];
    // The secondary operator is applied last. On -x,y+1/2,-z it gives -y+1/2,-x,-z+1/4 after
    // reduction to the cell; the opposite order would give y,x+1/2,-z+3/4, so the test catches
    // swapped factors.
    const auto first = triplets("x,y,z;-x,y+1/2,-z");
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(exact(work.rotations[static_cast<std::size_t>(2 + k)],
                        work.translations[static_cast<std::size_t>(2 + k)]),
                  oracle::compose(m, first[static_cast<std::size_t>(k)]))
            << k;

    // Doubling 13 would give 26, more than the 24 places. The step has to refuse before it changes
    // the count.
    work.op_count = 13;
    HM_Product_Step(work);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), " Too many operators from the space-group symbol");
    EXPECT_EQ(work.op_count, 13);
    Clear_Symmetry_Error();
}

TEST(HmSymbolOperators, AnyTextIsReadSafely) {
    // The seed is fixed, so a failing trial comes back in the next run.
    std::mt19937 gen(20240611u);
    const std::string alphabet = "PABCFIRpabcfir123456DMNE/-: 0\t";
    for (int trial = 0; trial < 20000; ++trial) {
        // Every third text is made of raw bytes. The others use characters that occur in symbols,
        // with a few foreign ones, so that some get past the first checks. Lengths run from 0 to
        // 47, well beyond the 20 characters that are read.
        const bool binary = trial % 3 == 0;
        const std::size_t length = gen() % 48;
        std::string text(length, ' ');
        for (char& c : text)
            c = binary ? static_cast<char>(gen() & 0xFF) : alphabet[gen() % alphabet.size()];
        const Result r = run(text);
        if (Symmetry_Error()) {
            EXPECT_FALSE(Symmetry_Error_Message().empty()) << text;
            EXPECT_LE(Symmetry_Error_Message().size(), 150u);
            EXPECT_EQ(r.count, 1);
            // After an error only the message and the count are defined for this test; the system
            // and centre may still hold -7.
            continue;
        }
        SCOPED_TRACE(text);
        ASSERT_TRUE(r.count >= 1 && r.count <= 24);
        ASSERT_TRUE(r.centre == 1 || r.centre == 2);
        ASSERT_TRUE(r.system >= 1 && r.system <= 7);
        for (int k = 0; k < r.count; ++k)
            for (float t : r.translations[static_cast<std::size_t>(k)]) {
                ASSERT_GE(t, 0.0f);
                ASSERT_LT(t, 1.0f);
            }
    }
    // A very long symbol is cut, and a long bad one still gives a bounded message.
    run(std::string(100000, ' ') + "P 21/c" + std::string(100000, 'X'));
    // The leading blanks do not use up the 20 characters, so the symbol is reached, and the X
    // characters right behind it are what make it fail.
    EXPECT_TRUE(Symmetry_Error());
    run(std::string(100000, 'X'));
    // The fixed part of the message takes 27 characters, so 123 of the X characters fit before the
    // cut at 150.
    EXPECT_EQ(Symmetry_Error_Message().size(), 150u);
}

}  // namespace
}  // namespace kestrel::symmetry
