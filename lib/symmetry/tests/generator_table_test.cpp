// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/generator_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using kestrel::symmetry::oracle::closure;
using kestrel::symmetry::oracle::compose;
using kestrel::symmetry::oracle::ExactOp;
using kestrel::symmetry::oracle::format_triplet;
using kestrel::symmetry::oracle::parse_triplet;
using kestrel::symmetry::oracle::parse_triplet_list;

namespace ks = kestrel::symmetry;

// ---------------------------------------------------------------------------
// The exact-operator helper itself.

TEST(GroupOracle, TripletRoundTrip) {
    // Canonical texts come back unchanged; other spellings normalise.
    const char* canonical[] = {"x,y,z", "-x+1/2,y,-z+3/4", "x-y,x,z+1/6", "-x+y,y,1/4",
                               "-y+3/4,x+1/4,z+1/4", "x+1/3,y+2/3,z+2/3", "0,-z,2x"};
    // ASSERT stops the test before an empty optional is dereferenced on the next line. The last
    // text, "0,-z,2x", has a zero row and a coefficient of 2, so parsing and formatting are held
    // to more than proper symmetry operations.
    for (const char* text : canonical) {
        SCOPED_TRACE(text);
        auto op = parse_triplet(text);
        ASSERT_TRUE(op.has_value());
        EXPECT_EQ(format_triplet(*op), text);
    }
    struct { const char* in; const char* out; } variants[] = {
        {"1/2 - x, y ,3/4-z", "-x+1/2,y,-z+3/4"},
        {"x+1,y-1/2,z+25/24", "x,y+1/2,z+1/24"},  // modulo the lattice
        {"+X,Y,Z+6/12", "x,y,z+1/2"},
    };
    // Shifts come back reduced into [0,1): x+1 loses its whole unit, y-1/2 becomes y+1/2, and
    // 25/24 leaves 1/24. Blanks, capitals, a leading plus sign and a shift written before its
    // variable are accepted on input but do not survive formatting.
    for (const auto& v : variants) {
        SCOPED_TRACE(v.in);
        auto op = parse_triplet(v.in);
        ASSERT_TRUE(op.has_value());
        EXPECT_EQ(format_triplet(*op), v.out);
    }
    const char* bad[] = {"", "x,y", "x,y,z,", "x,y,z+1/5", "x,y,z+1/0", "x,y,w", "x y,z,x",
                         "x,,z", "x,y,z+", "x,y,1234567", "x,y,z;"};
    // A refusal shows as an empty optional. A fifth is refused although 1/24 is accepted above,
    // and a zero denominator must not reach a division. Blanks may surround a sign, but "x y"
    // without one is no component. A trailing separator also fails, since this reader takes
    // exactly one triplet; lists go through parse_triplet_list.
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_triplet(text).has_value());
    }
}

// Both orders are checked because the two operators do not commute, so a compose with swapped
// operands could not pass. With the shift applied last, it acts on the image (-y,x,z) and lands on
// the first component, giving -y+1/2.
TEST(GroupOracle, CompositionAppliesRightOperandFirst) {
    // 4-fold -y,x,z after the shift x+1/2: (x+1/2,y,z) -> (-y, x+1/2, z).
    auto four = *parse_triplet("-y,x,z");
    auto shift = *parse_triplet("x+1/2,y,z");
    EXPECT_EQ(format_triplet(compose(four, shift)), "-y,x+1/2,z");
    EXPECT_EQ(format_triplet(compose(shift, four)), "-y+1/2,x,z");
}

// Orders count operators modulo lattice translations. In the P 62 case, three screws of 2/3 add up
// to z+2, which reduces to z, so the screw alone gives 3 operators and the two-fold axis doubles
// them to 6. The cap of 1024 lies well above the largest order here, 192, so reaching it would
// mean that the generators do not close.
TEST(GroupOracle, ClosureOrders) {
    struct { const char* generators; std::size_t order; } cases[] = {
        // P n m a: point group mmm has 8 operations, primitive lattice.
        {"-x+1/2,-y,z+1/2;-x,y+1/2,-z;-x,-y,-z", 8},
        // C 2/c: 4 point operations times 2 centring vectors.
        {"x+1/2,y+1/2,z;-x,y,-z+1/2;-x,-y,-z", 8},
        // F m -3 m: 48 point operations times 4 centring vectors.
        {"x+1/2,y+1/2,z;x+1/2,y,z+1/2;-x,-y,z;-x,y,-z;z,x,y;y,x,-z;-x,-y,-z", 192},
        // P 62: a 3-fold screw and a 2-fold axis, order 6.
        {"-y,x-y,z+2/3;-x,-y,z", 6},
        {"x,y,z", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generators);
        auto gens = parse_triplet_list(c.generators);
        ASSERT_TRUE(gens.has_value());
        // The flag starts at the wrong value on purpose: the check below passes only if closure
        // itself writes false, not if it leaves the flag alone.
        bool truncated = true;
        EXPECT_EQ(closure(*gens, 1024, &truncated).size(), c.order);
        EXPECT_FALSE(truncated);
    }
    // A shear has infinite order: the cap stops it.
    bool truncated = false;
    // Repeating the shear gives x+2y, x+3y and so on, never returning to an earlier operator.
    // Reduction modulo the lattice touches only shifts, so it cannot close this group; the result
    // must hold exactly 50 operators and the flag must turn true.
    EXPECT_EQ(closure({*parse_triplet("x+y,y,z")}, 50, &truncated).size(), 50u);
    EXPECT_TRUE(truncated);
}

// ---------------------------------------------------------------------------
// The constant image and the rules every row obeys.

// The symbols of the 230 rows, as the table's documentation lists them.
const char* const expected_keys[230] = {
    "P 1", "P -1", "P 2", "P 21", "C 2", "P m", "P c", "C m", "C c", "P 2/m", "P 21/m", "C 2/m",
    "P 2/c", "P 21/c", "C 2/c", "P 2 2 2", "P 2 2 21", "P 21 21 2", "P 21 21 21", "C 2 2 21",
    "C 2 2 2", "F 2 2 2", "I 2 2 2", "I 21 21 21", "P m m 2", "P m c 21", "P c c 2", "P m a 2",
    "P c a 21", "P n c 2", "P m n 21", "P b a 2", "P n a 21", "P n n 2", "C m m 2", "C m c 21",
    "C c c 2", "A m m 2", "A b m 2", "A m a 2", "A b a 2", "F m m 2", "F d d 2", "I m m 2",
    "I b a 2", "I m a 2", "P m m m", "P n n n", "P c c m", "P b a n", "P m m a", "P n n a",
    "P m n a", "P c c a", "P b a m", "P c c n", "P b c m", "P n n m", "P m m n", "P b c n",
    "P b c a", "P n m a", "C m c m", "C m c a", "C m m m", "C c c m", "C m m a", "C c c a",
    "F m m m", "F d d d", "I m m m", "I b a m", "I b c a", "I m m a", "P 4", "P 41", "P 42", "P 43",
    "I 4", "I 41", "P -4", "I -4", "P 4/m", "P 42/m", "P 4/n", "P 42/n", "I 4/m", "I 41/a",
    "P 4 2 2", "P 4 21 2", "P 41 2 2", "P 41 21 2", "P 42 2 2", "P 42 21 2", "P 43 2 2",
    "P 43 21 2", "I 4 2 2", "I 41 2 2", "P 4 m m", "P 4 b m", "P 42 c m", "P 42 n m", "P 4 c c",
    "P 4 n c", "P 42 m c", "P 42 b c", "I 4 m m", "I 4 c m", "I 41 m d", "I 41 c d", "P -4 2 m",
    "P -4 2 c", "P -4 21 m", "P -4 21 c", "P -4 m 2", "P -4 c 2", "P -4 b 2", "P -4 n 2",
    "I -4 m 2", "I -4 c 2", "I -4 2 m", "I -4 2 d", "P 4/m m m", "P 4/m c c", "P 4/n b m",
    "P 4/n n c", "P 4/m b m", "P 4/m n c", "P 4/n m m", "P 4/n c c", "P 42/m m c", "P 42/m c m",
    "P 42/n b c", "P 42/n n m", "P 42/m b c", "P 42/m n m", "P 42/n m c", "P 42/n c m", "I 4/m m m",
    "I 4/m c m", "I 41/a m d", "I 41/a c d", "P 3", "P 31", "P 32", "R 3", "P -3", "R -3",
    "P 3 1 2", "P 3 2 1", "P 31 1 2", "P 31 2 1", "P 32 1 2", "P 32 2 1", "R 3 2", "P 3 m 1",
    "P 3 1 m", "P 3 c 1", "P 3 1 c", "R 3 m", "R 3 c", "P -3 1 m", "P -3 1 c", "P -3 m 1",
    "P -3 c 1", "R -3 m", "R -3 c", "P 6", "P 61", "P 65", "P 62", "P 64", "P 63", "P -6", "P 6/m",
    "P 63/m", "P 6 2 2", "P 61 2 2", "P 65 2 2", "P 62 2 2", "P 64 2 2", "P 63 2 2", "P 6 m m",
    "P 6 c c", "P 63 c m", "P 63 m c", "P -6 m 2", "P -6 c 2", "P -6 2 m", "P -6 2 c", "P 6/m m m",
    "P 6/m c c", "P 63/m c m", "P 63/m m c", "P 2 3", "F 2 3", "I 2 3", "P 21 3", "I 21 3",
    "P m -3", "P n -3", "F m -3", "F d -3", "I m -3", "P a -3", "I a -3", "P 4 3 2", "P 42 3 2",
    "F 4 3 2", "F 41 3 2", "I 4 3 2", "P 43 3 2", "P 41 3 2", "I 41 3 2", "P -4 3 m", "F -4 3 m",
    "I -4 3 m", "P -4 3 n", "F -4 3 c", "I -4 3 d", "P m -3 m", "P n -3 n", "P m -3 n", "P n -3 m",
    "F m -3 m", "F m -3 c", "F d -3 m", "F d -3 c", "I m -3 m", "I a -3 d",
};

// Takes the 1-based group number and subtracts one for the array index. There is no range check,
// so n must lie in 1 to 230.
std::string row_text(int n) { return std::string(ks::generator_row_text(ks::generator_table_rows[n - 1])); }

std::string trimmed(std::string s) {
    // For a string of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased. Leading blanks stay, which the look-up tests rely on when they
    // compare the blank that opens a generator part.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The generator texts of row n (columns 13 on), split at ';', blanks dropped.
std::vector<std::string> generator_texts(int n) {
    std::string body = trimmed(row_text(n).substr(12));
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t semi = body.find(';', start);
        // The last item has no ';' after it, so it runs to the end of the body and is stored
        // before the loop ends. The result therefore has at least one entry, which makes back()
        // valid for callers, and a stray ';' at the end of a row would show up as an empty last
        // entry.
        std::string item = body.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        // Removing the blanks lets the tests compare items by plain string equality, for example
        // with "-x,-y,-z", whether or not the row puts a blank after its separators.
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        out.push_back(item);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

// Fixes the columns that the other helpers cut by: ten characters of symbol, then ':' and a blank,
// with the first generator starting exactly at offset 12. A symbol such as "P 63/m m c" fills its
// ten characters completely, so the colon follows it directly.
TEST(GeneratorTable, KeysAndLayout) {
    for (int n = 1; n <= 230; ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        std::string row = row_text(n);
        // This has to be an ASSERT: the substr and index accesses below are only in range once the
        // length is known.
        ASSERT_EQ(row.size(), 120u);
        EXPECT_EQ(trimmed(row.substr(0, 10)), expected_keys[n - 1]);
        EXPECT_EQ(row[10], ':');
        EXPECT_EQ(row[11], ' ');
        EXPECT_NE(row[12], ' ');
    }
}

TEST(GeneratorTable, RowsGivenInFull) {
    const std::map<int, std::string> full = {
        {1, "P 1       : x,y,z"},
        {2, "P -1      : -x,-y,-z"},
        {14, "P 21/c    : -x,y+1/2,-z+1/2; -x,-y,-z"},
        {15, "C 2/c     : x+1/2,y+1/2,z; -x,y,-z+1/2; -x,-y,-z"},
        {38, "A m m 2   : x,y+1/2,z+1/2; -x,-y,z; x,-y,z"},
        {62, "P n m a   : -x+1/2,-y,z+1/2; -x,y+1/2,-z; -x,-y,-z"},
        {70, "F d d d   : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x+3/4,-y+3/4,z; -x+3/4,y,-z+3/4; -x,-y,-z"},
        {88, "I 41/a    : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -y+3/4,x+1/4,z+1/4; -x,-y,-z"},
        {139, "I 4/m m m : x+1/2,y+1/2,z+1/2; -x,-y,z; -y,x,z; -x,y,-z; -x,-y,-z"},
        {166, "R -3 m    : x+1/3,y+2/3,z+2/3; -y,x-y,z; y,x,-z; -x,-y,-z"},
        {194, "P 63/m m c: -y,x-y,z; -x,-y,z+1/2; y,x,-z; -x,-y,-z"},
        {225, "F m -3 m  : x+1/2,y+1/2,z; x+1/2,y,z+1/2; -x,-y,z; -x,y,-z; z,x,y; y,x,-z; -x,-y,-z"},
        {227, "F d -3 m  : x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+3/4,-y+1/4,z+1/2;-x+1/4,y+1/2,-z+3/4;z,x,y;y+3/4,x+1/4,-z+1/2;-x,-y,-z"},
        {228, "F d -3 c  : x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+1/4,-y+3/4,z+1/2;-x+3/4,y+1/2,-z+1/4;z,x,y;y+3/4,x+1/4,-z;-x,-y,-z"},
        {230, "I a -3 d  : x+1/2,y+1/2,z+1/2; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; z,x,y; y+3/4,x+1/4,-z+1/4; -x,-y,-z"},
    };
    for (const auto& [n, text] : full) {
        SCOPED_TRACE("row " + std::to_string(n));
        // The padding makes the comparison cover the trailing blanks too. The unsigned subtraction
        // needs texts of at most 120 characters; a longer one would wrap to a huge count.
        EXPECT_EQ(row_text(n), text + std::string(120 - text.size(), ' '));
    }
}

TEST(GeneratorTable, SeparatorsAndLength) {
    std::size_t longest = 0;
    int longest_row = 0;
    for (int n = 1; n <= 230; ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        std::string body = trimmed(row_text(n).substr(12));
        std::size_t semis = 0;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] == ';') {
                ++semis;
                bool blank_follows = i + 1 < body.size() && body[i + 1] == ' ';
                bool tight = n == 227 || n == 228;
                // In most rows a blank follows each ';'. Rows 227 and 228 have it only after the
                // first one, so there the expected value is true for separator 1 and false from
                // separator 2 on.
                EXPECT_EQ(blank_follows, !tight || semis == 1) << "separator " << semis;
            } else if (body[i] == ' ') {
                // A blank is accepted only directly after a ';', which also rules out two blanks
                // in a row. Trailing padding does not get here because the body was trimmed.
                EXPECT_TRUE(i > 0 && body[i - 1] == ';') << "stray blank at " << i;
            }
        }
        // The body starts at offset 12, so its last character is in column 12 + size. For row 227
        // the body has 102 characters and ends in column 114.
        std::size_t end = 12 + body.size();  // last column, 1-based
        if (end > longest) {
            longest = end;
            longest_row = n;
        }
    }
    EXPECT_EQ(longest, 114u);
    EXPECT_EQ(longest_row, 227);
}

TEST(GeneratorTable, CountsCentringsAndInversion) {
    // The centring texts that open a row, by lattice letter.
    const std::map<char, std::vector<std::string>> centrings = {
        {'P', {}},
        {'A', {"x,y+1/2,z+1/2"}},
        {'C', {"x+1/2,y+1/2,z"}},
        {'I', {"x+1/2,y+1/2,z+1/2"}},
        {'R', {"x+1/3,y+2/3,z+2/3"}},
        {'F', {"x+1/2,y+1/2,z", "x+1/2,y,z+1/2"}},
    };
    // Sixths are deliberately absent from the set: a row that wrote 1/6 or 5/6 would fail, even
    // though parse_triplet accepts such shifts.
    const std::set<std::string> allowed_shifts = {"1/2", "1/4", "3/4", "1/3", "2/3"};
    std::map<std::size_t, int> rows_by_count;
    int ending_in_inversion = 0;
    for (int n = 1; n <= 230; ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        std::vector<std::string> texts = generator_texts(n);
        ++rows_by_count[texts.size()];
        // The first character of the row is the lattice letter. A letter that the map does not
        // hold makes at() throw, which fails the test.
        const auto& centring = centrings.at(row_text(n)[0]);
        // Apart from row 1, a row needs at least one generator beyond its centrings. As an ASSERT
        // it also keeps texts[i] in range in the next loop.
        ASSERT_GE(texts.size(), centring.size() + (n == 1 ? 0 : 1));
        for (std::size_t i = 0; i < centring.size(); ++i) EXPECT_EQ(texts[i], centring[i]);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            auto op = parse_triplet(texts[i]);
            ASSERT_TRUE(op.has_value());
            // The table's form is the canonical one: variables in order, then
            // the shift.
            EXPECT_EQ(format_triplet(*op), texts[i]);
            // Centrings must come first and nothing after them may be a bare translation. In row 1
            // the centring list is empty, so this also requires that the identity x,y,z does not
            // count as a pure translation.
            EXPECT_EQ(op->is_pure_translation(), i < centring.size());
            EXPECT_EQ(texts[i] == "x,y,z", n == 1);
            // A '+' starts a shift only when a digit follows; in "-x+y" it joins two variables and
            // is skipped. The three characters after the sign are the fraction, such as "3/4". The
            // cast keeps isdigit defined for negative char values.
            for (std::size_t p = texts[i].find('+'); p != std::string::npos; p = texts[i].find('+', p + 1))
                if (std::isdigit(static_cast<unsigned char>(texts[i][p + 1])))
                    EXPECT_EQ(allowed_shifts.count(texts[i].substr(p + 1, 3)), 1u);
            if (texts[i] == "-x,-y,-z") EXPECT_EQ(i + 1, texts.size()) << "inversion not last";
        }
        if (texts.back() == "-x,-y,-z") ++ending_in_inversion;
        // Together with the entry {7, 4} in the expected counts, this means that rows 225 to 228
        // are the only ones with seven generators.
        if (n >= 225 && n <= 228) EXPECT_EQ(texts.size(), 7u);
    }
    EXPECT_EQ(ending_in_inversion, 92);
    const std::map<std::size_t, int> expected_counts = {{1, 9}, {2, 45}, {3, 89}, {4, 58},
                                                        {5, 17}, {6, 8},  {7, 4}};
    // The expected counts add up to 9 + 45 + 89 + 58 + 17 + 8 + 4 = 230, so each row is accounted
    // for. Comparing whole maps also rejects any count of generators that is not listed.
    EXPECT_EQ(rows_by_count, expected_counts);
}

// Each row's generators generate exactly the standard group that an
// independent library lists for that number (every operator, centrings
// included); the inversion closes the row exactly for the centrosymmetric ones.
TEST(GeneratorTable, GeneratesTheStandardGroups) {
    std::string error;
    auto oracle = kestrel::symmetry::oracle::load_oracle_file(
        std::string(KESTREL_SYMMETRY_TEST_DATA) + "/standard_groups.txt", &error);
    // An unreadable data file ends the test here with the loader's message, before the size check
    // and the loop can report anything less clear.
    ASSERT_EQ(error, "");
    ASSERT_EQ(oracle.size(), 230u);
    const ExactOp inversion = *parse_triplet("-x,-y,-z");
    for (std::size_t i = 0; i < oracle.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        SCOPED_TRACE("row " + std::to_string(n));
        // The comparison pairs entries by position, so the file must list the groups in order from
        // 1 to 230. Otherwise a generated group would be held against the wrong reference.
        ASSERT_EQ(oracle[i].row, n);
        ASSERT_EQ(oracle[i].key, std::to_string(n));
        std::vector<ExactOp> gens;
        for (const auto& t : generator_texts(n)) gens.push_back(*parse_triplet(t));
        bool truncated = true;
        std::vector<ExactOp> group = closure(gens, 1024, &truncated);
        EXPECT_FALSE(truncated);
        // Only the reference list is sorted, on a copy. The generated group is compared as it
        // stands, so closure must return its operators in ascending order.
        std::vector<ExactOp> expected = oracle[i].ops;
        std::sort(expected.begin(), expected.end());
        // Equal neighbours in a sorted list are duplicates. Checking this separately tells a
        // faulty reference list apart from a wrong set of generators.
        EXPECT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(group, expected);
        // Centrosymmetric: some operator has the rotation -1.
        bool centric = std::any_of(group.begin(), group.end(),
                                   [&](const ExactOp& op) { return op.r == inversion.r; });
        // The search above compares rotations only, so it would also find a centre away from the
        // origin. The row must nevertheless end in the unshifted -x,-y,-z, which ties each
        // centrosymmetric group to a setting with a centre at the origin.
        EXPECT_EQ(centric, generator_texts(n).back() == "-x,-y,-z");
    }
}

// ---------------------------------------------------------------------------
// The look-up.

const std::string lookup_error = " Error in the symbol or number of the space group";

// Needs s.size() <= n, because the unsigned difference would wrap for a longer string.
std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// Row n's generator part (columns 12 to 120) cut or padded to m characters.
std::string part(int n, std::size_t m) {
    // Starting at offset 11 keeps the blank after the colon, so an expected part begins with a
    // blank. It has 120 - 11 = 109 characters, which resize then cuts or fills up to m.
    std::string p = row_text(n).substr(11);
    p.resize(m, ' ');
    return p;
}

// GoogleTest builds a new fixture for each test, so out starts again as sentinels, but the error
// flag, the message and the loaded table live in the library and carry over from one test to the
// next.
class GeneratorLookup : public ::testing::Test {
protected:
    // A sentinel output, to see whether a look-up wrote it.
    std::string out = std::string(130, '#');
    const std::string untouched = std::string(130, '#');
    bool flag() const { return ks::Spgr_Tables_Error_Flag(); }
};

TEST_F(GeneratorLookup, FindsRows) {
    struct { std::string text; int row; } cases[] = {
        {"14", 14}, {"   14", 14}, {"14 and more words", 14}, {"+14,", 14}, {"14/", 14},
        {"230", 230}, {"1", 1},
        // An empty text reads no number and equals row 1 over zero characters.
        {"", 1},
        {"P 21/c", 14}, {"p 21/C", 14}, {padded("p 21/c", 20), 14}, {padded("P 21/C", 10), 14},
        // Shorter than 10 characters: the first row that begins with it.
        {"P 2 2", 16}, {"P 4/m", 83}, {padded("P 4/m", 10), 83}, {padded("P 4/m m m", 20), 123},
        {"C m c a", 64}, {padded("A b m 2", 12), 39}, {padded("P 63/m m c", 30), 194},
        {padded("F d -3 m", 20), 227},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // Resetting the output keeps the result of the previous case from passing for this one,
        // which matters because several neighbouring cases expect row 14.
        out = untouched;
        ks::Generators_From_Table(c.text, out);
        EXPECT_FALSE(flag());
        // Compares all 130 characters, hence also the 21 blanks that must replace the sentinels
        // after the 109 characters of the row.
        EXPECT_EQ(out, part(c.row, 130));
    }
    ks::Generators_From_Table("14", out);
    EXPECT_EQ(out, padded(" -x,y+1/2,-z+1/2; -x,-y,-z", 130));
    // 227 keeps its tight separators.
    ks::Generators_From_Table("227", out);
    EXPECT_EQ(trimmed(out), " x+1/2,y+1/2,z; x+1/2,y,z+1/2;-x+3/4,-y+1/4,z+1/2;-x+1/4,y+1/2,-z+3/4;"
                            "z,x,y;y+3/4,x+1/4,-z+1/2;-x,-y,-z");
}

// The output string's size is the caller's request: the look-up cuts or pads to it and does not
// resize. With 20 characters the text stops in the middle of the second triplet, and a length of
// zero is still a success.
TEST_F(GeneratorLookup, OutputTakesTheCallersLength) {
    std::string short_out(20, '#');
    ks::Generators_From_Table("70", short_out);
    EXPECT_EQ(short_out, " x+1/2,y+1/2,z; x+1/");
    std::string long_out(130, '#');
    ks::Generators_From_Table("70", long_out);
    EXPECT_EQ(long_out.substr(0, 109), row_text(70).substr(11));
    EXPECT_EQ(long_out.substr(109), std::string(21, ' '));
    std::string none;
    ks::Generators_From_Table("70", none);
    EXPECT_EQ(none, "");
    EXPECT_FALSE(flag());
}

// These texts are valid integers with no row of their own, including both ends of the int range.
// Unlike a text that matches nothing, they overwrite the output with the identity as well as
// setting the flag, so a caller cannot tell failure from the output alone.
TEST_F(GeneratorLookup, NumbersOutOfRangeGiveTheIdentityAndFail) {
    for (const char* text : {"0", "231", "-5", "2147483647", "-2147483648"}) {
        SCOPED_TRACE(text);
        out = untouched;
        ks::Generators_From_Table(text, out);
        EXPECT_TRUE(flag());
        EXPECT_EQ(ks::Spgr_Tables_Error_Message(), lookup_error);
        EXPECT_EQ(out, padded(" x,y,z", 130));
    }
}

TEST_F(GeneratorLookup, FailuresLeaveTheOutputUnchanged) {
    const std::string cases[] = {
        "P21/c", " P 21/c", "P 21 / c", "C m c e", padded("C m c e", 20), "P 21/c    :",
        " ", std::string(40, ' '),
        ",5", "/", "14.0", "1e2", "14a", "+", "- 5", "99999999999", "x,y,z",
        std::string("P 2\0 2", 6), std::string(500, '\xff'),
    };
    // None of these texts reads as an integer or matches a symbol. "99999999999" does not fit an
    // int, so it leaves the output alone instead of giving the identity as 231 does. Inner and
    // leading blanks count in symbols, and a single blank fails although the empty text finds row
    // 1. The string with the embedded zero byte is built with an explicit length, or it would end
    // at that byte.
    for (const auto& text : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        out = untouched;
        ks::Generators_From_Table(text, out);
        EXPECT_TRUE(flag());
        EXPECT_EQ(ks::Spgr_Tables_Error_Message(), lookup_error);
        EXPECT_EQ(out, untouched);
    }
}

// The message outlives the failure that set it, so callers have to test the flag; a message that
// is not empty says nothing about the latest look-up.
TEST_F(GeneratorLookup, SuccessClearsTheFlagAndKeepsTheMessage) {
    ks::Generators_From_Table("P 99", out);
    ASSERT_TRUE(flag());
    ks::Generators_From_Table("P 1", out);
    EXPECT_FALSE(flag());
    EXPECT_EQ(ks::Spgr_Tables_Error_Message(), lookup_error);
    EXPECT_EQ(out, padded(" x,y,z", 130));
}

TEST_F(GeneratorLookup, TableIsWrittenOnlyByTheFirstLookUp) {
    // Makes sure the table is loaded even when this test runs alone, since the checks below read
    // the library's state directly.
    ks::Generators_From_Table("1", out);
    auto& state = ks::spgr_tables_state();
    ASSERT_TRUE(state.Generator_Table_Loaded);
    ASSERT_EQ(state.Generator_Table.size(), 230u);
    for (int n = 1; n <= 230; ++n) ASSERT_EQ(state.Generator_Table[n - 1], row_text(n)) << n;
    // A changed row stays changed: later look-ups do not refill.
    const std::string saved = state.Generator_Table[13];
    // The replacement keeps the row layout: 120 characters with the colon at offset 10. Index 13
    // is row 14, and the part from offset 11 on is " changed", with its leading blank.
    state.Generator_Table[13] = padded("P 21/c    : changed", 120);
    ks::Generators_From_Table("14", out);
    EXPECT_EQ(trimmed(out), " changed");
    // The table is shared with the other tests in this process, and it is not refilled, so the row
    // has to be put back. The ASSERTs all come before the change; one placed between would return
    // early and leave the altered row behind.
    state.Generator_Table[13] = saved;
}

// A blank, comma or slash ends the number, so "+7,8" gives 7 and "3/" gives 3. Any other character
// straight after the digits, such as '.', 'e' or a tab, voids the whole read instead of giving the
// digits so far. Values just outside int give no value; they are neither clamped nor wrapped.
TEST(GeneratorLookupFinders, FreeIntegerRead) {
    struct { const char* text; std::optional<int> value; } cases[] = {
        {"14", 14}, {"  -5 x", -5}, {"+7,8", 7}, {"3/", 3}, {"007", 7},
        {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
        {",5", std::nullopt}, {"/", std::nullopt}, {"1.", std::nullopt}, {"1e3", std::nullopt},
        {"-", std::nullopt}, {"12\t", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ks::read_free_integer(c.text), c.value);
    }
}

TEST(GeneratorTableFill, AllocationConvention) {
    const int image[3] = {4, 5, 6};
    std::vector<int> table;
    ks::fill_table(table, image);
    ASSERT_EQ(table, (std::vector<int>{4, 5, 6}));
    // The remembered address shows that the second fill reuses the memory. The changed element
    // shows that it really writes, and does not skip a table that already holds values.
    const int* storage = table.data();
    table[1] = 0;
    ks::fill_table(table, image);  // writes again into the same storage
    EXPECT_EQ(table, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(table.data(), storage);
    ks::free_table(table);
    EXPECT_TRUE(table.empty());
    // Zero capacity means that the memory was released; clearing the vector alone would leave it
    // empty but still holding its storage. The last fill then shows that a freed table can be used
    // again.
    EXPECT_EQ(table.capacity(), 0u);
    ks::free_table(table);  // not allocated: nothing happens
    ks::fill_table(table, image);
    EXPECT_EQ(table, (std::vector<int>{4, 5, 6}));
}

}  // namespace
