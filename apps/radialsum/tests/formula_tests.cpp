// SPDX-License-Identifier: GPL-3.0-or-later
// The chemical formula parser and the text and number utilities.
#include <gtest/gtest.h>

#include <map>

#include "kestrel/core/fixed_text.hpp"
#include "pair_kinds.hpp"

namespace kestrel::radialsum {
namespace {

using Amounts = std::vector<std::pair<std::string, float>>;

// Pads the formula to 140 characters, parses it into marked lists and returns the species as pairs
// in the order found. The success flag and the distinct count are handed out only when the caller
// passes a pointer.
Amounts parse(std::string_view formula, bool* ok = nullptr, int* distinct = nullptr,
              std::size_t capacity = 20) {
    std::vector<std::string> sym(capacity, "??");
    std::vector<float> amt(capacity, -1.0f);
    // Starting below zero makes a refusal that leaves the count alone give an empty result, since
    // the loop below then never runs.
    int ns = -1;
    const bool good = Parse_Chemical_Formula(core::fixed(formula, 140), sym, amt, &ns, distinct);
    if (ok) *ok = good;
    Amounts out;
    for (int s = 0; s < ns; ++s)
        out.emplace_back(sym[static_cast<std::size_t>(s)], amt[static_cast<std::size_t>(s)]);
    return out;
}

// Element totals as Composition(f).get_el_amt_dict() of pymatgen gives them
// (pymatgen is not installed here: the totals are counted by hand from each
// formula, brackets times their multiplier).
TEST(ChemicalFormula, ElementTotalsOfOrdinaryFormulas) {
    struct Case {
        const char* formula;
        std::map<std::string, double> totals;
    };
    // Symbols are two characters wide, so one-letter elements carry a trailing blank: "O " matches
    // where "O" would not.
    const Case cases[] = {
        {"Fe2O3", {{"Fe", 2}, {"O ", 3}}},
        {"CaCO3", {{"Ca", 1}, {"C ", 1}, {"O ", 3}}},
        {"Ca(OH)2", {{"Ca", 1}, {"O ", 2}, {"H ", 2}}},
        {"Ca3(PO4)2", {{"Ca", 3}, {"P ", 2}, {"O ", 8}}},
        {"Fe0.5Mn0.5O", {{"Fe", 0.5}, {"Mn", 0.5}, {"O ", 1}}},
        {"Al2(SO4)3", {{"Al", 2}, {"S ", 3}, {"O ", 12}}},
        {"Si8.000O16.000", {{"Si", 8}, {"O ", 16}}},
        {"Mg(OH)2(H2O)4", {{"Mg", 1}, {"O ", 6}, {"H ", 10}}},
        {"NaCl", {{"Na", 1}, {"Cl", 1}}},
        // A group of 44 characters, longer than a 40-character piece.
        {"Si8.000O16.000Al2.000Fe1.500Mg3.250Ca0.500",
         {{"Si", 8}, {"O ", 16}, {"Al", 2}, {"Fe", 1.5}, {"Mg", 3.25}, {"Ca", 0.5}}},
        {"SiO4(Mg0.9Fe0.1)2", {{"Mg", 1.8}, {"Fe", 0.2}, {"Si", 1}, {"O ", 4}}},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const Amounts a = parse(c.formula, &ok);
        EXPECT_TRUE(ok) << c.formula;
        std::map<std::string, double> got;
        // Repeated species are added up here: Mg(OH)2(H2O)4 yields O as 2 and then 4, total 6, and
        // H as 2 and then 8, total 10.
        for (const auto& [s, v] : a) got[s] += v;
        // Comparing sizes first catches surplus species. A missing one shows in the next loop,
        // where got[s] inserts 0 and fails against the expected amount.
        ASSERT_EQ(got.size(), c.totals.size()) << c.formula;
        for (const auto& [s, v] : c.totals) EXPECT_NEAR(got[s], v, 1e-5) << c.formula << " " << s;
    }
}

// Where the parser differs from a chemist's reading, by its rules.
TEST(ChemicalFormula, StatedQuirks) {
    struct Case {
        const char* formula;
        Amounts species;
    };
    const Case cases[] = {
        // A capital second letter starts a new symbol.
        {"FE2O3", {{"F ", 1}, {"E ", 2}, {"O ", 3}}},
        // A blank inside a group is a species of its own.
        {"Fe2 O3", {{"Fe", 2}, {"  ", 1}, {"O ", 3}}},
        // Amounts are read whole, not from their first six characters
        // (which gave 12.010 and 0.3333).
        {"C12.01070", {{"C ", 12.0107f}}},
        {"Si0.333333O", {{"Si", 0.333333f}, {"O ", 1}}},
        // Two multipliers in a row multiply the same group twice.
        {"(OH)2(3)", {{"O ", 6}, {"H ", 6}}},
        // Species are kept in order, repeats not merged.
        {"Fe0.5Fe0.5O", {{"Fe", 0.5}, {"Fe", 0.5}, {"O ", 1}}},
        {"     ", {}},
        // Text after a multiplier and a blank is not read.
        {"(Mg0.9Fe0.1)2 SiO4", {{"Mg", 1.8f}, {"Fe", 0.2f}}},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const Amounts a = parse(c.formula, &ok);
        EXPECT_TRUE(ok) << c.formula;
        ASSERT_EQ(a.size(), c.species.size()) << c.formula;
        // Compared by position, unlike the totals above, because the order and the repeats are
        // part of what is tested.
        for (std::size_t s = 0; s < a.size(); ++s) {
            EXPECT_EQ(a[s].first, c.species[s].first) << c.formula;
            EXPECT_NEAR(a[s].second, c.species[s].second, 1e-5) << c.formula;
        }
    }
    // The list has three entries, Fe, Fe and O, but the distinct count takes Fe once and gives 2.
    int distinct = 0;
    parse("Fe0.5Fe0.5O", nullptr, &distinct);
    EXPECT_EQ(distinct, 2);
}

// Formulas the parser refuses: the lists and counts stay as they were.
TEST(ChemicalFormula, RefusalsLeaveTheListsUntouched) {
    struct Case {
        const char* formula;
        std::size_t capacity;
        const char* message;
    };
    const Case cases[] = {
        // 21 pieces for 20 entries.
        {"(H)(H)(H)(H)(H)(H)(H)(H)(H)(H)(H)", 20, " Formula is too long! Limited to"},
        // Five species for a capacity of 4, in one group and over two.
        {"FeMnCoNiCu", 4, " Formula is too long! Limited to"},
        {"FeMn(CoNiCu)2", 4, " Formula is too long! Limited to"},
        // "2SO4" is no number.
        {"(NH4)2SO4", 20, "the multiplier '2SO4' is not a number"},
        {"(Mg0.9Fe0.1)2SiO4", 20, "the multiplier '2SiO4' is not a number"},
        {"Fe1.2.3O", 20, "the amount '1.2.3' is not a number"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> sym(c.capacity, "??");
        std::vector<float> amt(c.capacity, -1.0f);
        // No parse can yield a count of -7, so finding it afterwards proves that neither counter
        // was written.
        int ns = -7, nd = -7;
        std::string message;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(Parse_Chemical_Formula(c.formula, sym, amt, &ns, &nd, &message)) << c.formula;
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The reason must reach both the message argument and standard output. Trimming the
        // expected text keeps its leading blank from mattering.
        EXPECT_NE(message.find(std::string(core::trim(c.message))), std::string::npos) << message;
        EXPECT_NE(out.find(std::string(core::trim(c.message))), std::string::npos) << out;
        EXPECT_EQ(ns, -7);
        EXPECT_EQ(nd, -7);
        // Checking all entries also catches a parser that stores species before it knows that the
        // rest fits: in FeMn(CoNiCu)2 the first group alone would fit the 4 entries.
        for (std::size_t s = 0; s < c.capacity; ++s) {
            EXPECT_EQ(sym[s], "??");
            EXPECT_EQ(amt[s], -1.0f);
        }
    }
    // Exactly the capacity fits, the last amount included.
    bool ok = false;
    const Amounts a = parse("FeMnCoNi3", &ok, nullptr, 4);
    EXPECT_TRUE(ok);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[3].second, 3.0f);
}

// Random formulas over a small capacity: whatever the text, nothing is
// written past the lists (their neighbours keep their marks), and the count
// never exceeds the capacity.
TEST(ChemicalFormula, NothingIsWrittenOutsideTheLists) {
    const std::string alphabet = "FeMnOHCa()0123456789. \\tXyz";
    // A fixed seed makes each run try the same formulas, so a failure can be repeated. Unsigned
    // arithmetic wraps on overflow, which the generator relies on.
    unsigned state = 12345u;
    for (int trial = 0; trial < 3000; ++trial) {
        std::string f;
        // Lengths run from 0 to 29; the first is 12345 % 30 = 15.
        const int len = static_cast<int>(state % 30u);
        for (int c = 0; c < len; ++c) {
            state = state * 1103515245u + 12345u;
            // The upper bits choose the character, because the low bits of such a generator repeat
            // after short periods.
            f.push_back(alphabet[(state >> 16) % alphabet.size()]);
        }
        // This extra step keeps the sequence moving. Without it a length of 0 would leave the
        // state unchanged, and all later trials would be empty too.
        state = state * 1103515245u + 12345u;
        // Six entries are made but only the first three are handed over, so entries 3 to 5 act as
        // guards that show a write past the end.
        std::vector<std::string> sym(6, "##");
        std::vector<float> amt(6, -9.0f);
        int ns = -1, nd = -1;
        ::testing::internal::CaptureStdout();
        const bool ok =
            Parse_Chemical_Formula(f, std::span(sym).first(3), std::span(amt).first(3), &ns, &nd);
        ::testing::internal::GetCapturedStdout();
        for (std::size_t s = 3; s < 6; ++s) {
            ASSERT_EQ(sym[s], "##") << f;
            ASSERT_EQ(amt[s], -9.0f) << f;
        }
        // The counts are checked only on success, since a refusal leaves them at -1.
        if (ok) {
            ASSERT_GE(ns, 0) << f;
            ASSERT_LE(ns, 3) << f;
            ASSERT_LE(nd, ns) << f;
        }
        // The splitter edits its text, so it gets a copy and f stays whole for the failure
        // messages. It also sees brackets here, which the parser would normally have split off.
        std::string text = f;
        int n = 0;
        Split_Formula_Group(text, std::span(sym).first(3), std::span(amt).first(3), n);
        ASSERT_LE(n, 3);
        ASSERT_EQ(sym[3], "##");
    }
}

// A group without brackets, split at the capacity: the rest stays in text.
TEST(ChemicalFormula, SplitFormulaGroupKeepsTheRest) {
    std::string text = core::fixed("Fe2O3Mn4", 20);
    std::vector<std::string> sym(2);
    std::vector<float> amt(2);
    int n = 0;
    Split_Formula_Group(text, sym, amt, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(sym[0], "Fe");
    EXPECT_EQ(amt[1], 3.0f);
    // The unread part moves to the front and the text keeps its 20 characters, so a caller can go
    // on with the same string.
    EXPECT_EQ(std::string(core::trim_right(text)), "Mn4");
    EXPECT_EQ(text.size(), 20u);
}

TEST(TextUtilities, EditingSplittingAndMatching) {
    std::string s = "  \ta   b";
    // These routines work on fixed-length text: the result is filled with blanks up to the
    // original length, so the length is part of each comparison.
    s.resize(12, ' ');
    Squeeze_Blanks(s);
    EXPECT_EQ(s, core::fixed("a b", 12));

    std::vector<std::string> f(4, std::string(10, ' '));
    int n = 0;
    // A delimiter in first place closes an empty field, hence three fields: empty, OH and 2.
    Parse_Delimited_Fields("(OH)2", "()", f, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(core::trim_right(f[0]), "");
    EXPECT_EQ(core::trim_right(f[1]), "OH");
    EXPECT_EQ(core::trim_right(f[2]), "2");
    // A backslash before a delimiter makes it ordinary text and is itself dropped, so one field
    // a(b remains.
    Parse_Delimited_Fields("a\\(b", "()", f, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(core::trim_right(f[0]), "a(b");
    Parse_Delimited_Fields("a((b", "()", f, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(core::trim_right(f[1]), "");
    EXPECT_EQ(core::trim_right(f[2]), "b");
    // More fields than entries are counted, not stored.
    std::vector<std::string> two(2, std::string(4, ' '));
    Parse_Delimited_Fields("a(b(c(d", "()", two, n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(core::trim_right(two[1]), "b");

    std::string text = core::fixed("x, y", 10), field(5, ' ');
    char sep = '?';
    // The comma ends the field and is reported, and the blank after it is consumed as well:
    // trim_right would not hide a blank left in front of y.
    Split_At_Delimiter(text, ", ", field, &sep);
    EXPECT_EQ(core::trim_right(field), "x");
    EXPECT_EQ(sep, ',');
    EXPECT_EQ(core::trim_right(text), "y");

    EXPECT_EQ(Upper_Unquoted("set 'abc' x  "), "SET 'abc' X");
    EXPECT_EQ(Lower_Unquoted("SET \"ABC\" X"), "set \"ABC\" x");

    int match = 0;
    // Positions count from 1. The bracket at 2 skips the inner pair at 4 and 6 and meets its
    // partner at 8; starting from 8 searches backwards.
    Find_Matching_Bracket("a(b(c)d)e", 2, match);
    EXPECT_EQ(match, 8);
    Find_Matching_Bracket("a(b(c)d)e", 8, match);
    EXPECT_EQ(match, 2);
    // Both failing calls must leave this mark alone: one bracket has no partner, and the other
    // position holds a letter.
    match = -1;
    ::testing::internal::CaptureStdout();
    Find_Matching_Bracket("a(b", 2, match);
    Find_Matching_Bracket("a(b", 1, match);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(match, -1);
    EXPECT_EQ(out, " ( has no matching delimiter\n a is not a valid delimiter\n");

    // The literal is split because a hex escape takes every hex digit that follows: joined, \x01
    // and c would become the single character 0x1c.
    std::string w = core::fixed(
        " a\tb \x01"
        "c",
        8);
    Drop_Whitespace(w);
    EXPECT_EQ(w, core::fixed("abc", 8));
    std::string l = core::fixed("a1-b2 C", 8);
    Keep_Letters(l);
    EXPECT_EQ(l, core::fixed("abC", 8));
    // A doubled backslash leaves one, single ones vanish, even at the end, and the leading blanks
    // go too.
    std::string b = core::fixed("  a\\\\b\\c\\", 10);
    Remove_Backslashes(b);
    EXPECT_EQ(b, core::fixed("a\\bc", 10));
    std::string sh = "abcd";
    // A positive shift moves the text right and a negative one left. What leaves the string is
    // lost, so shifting back does not restore the d.
    Shift_Text(sh, 1);
    EXPECT_EQ(sh, " abc");
    Shift_Text(sh, -2);
    EXPECT_EQ(sh, "bc  ");
    Shift_Text(sh, 9);
    EXPECT_EQ(sh, "    ");
    std::string ins = "abcdef";
    // The trailing blanks of the inserted piece are not inserted, and ef falls off the end because
    // the length stays 6.
    Insert_Text(ins, "XY  ", 3);
    EXPECT_EQ(ins, "abXYcd");
    std::string r = "a--b--c ";
    Remove_First_Substring(r, "--");
    EXPECT_EQ(r, "ab--c   ");
    Remove_All_Substrings(r, "--");
    EXPECT_EQ(r, "abc     ");
}

TEST(NumberUtilities, ReadersFormattersAndTrimming) {
    float r4 = 9.0f;
    int status = -9;
    Read_Number_R4("1.5e", r4, status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(r4, 0.0f);
    Read_Number_R4("2.5", r4, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r4, 2.5f);
    // 1e39 is above the largest float, about 3.4e38.
    Read_Number_R4("1e39", r4, status);
    EXPECT_EQ(status, 15);
    int i4 = 0;
    // Halves round away from zero, to 3 here and to -3 below.
    Read_Number_I4("2.5", i4, status);
    EXPECT_EQ(i4, 3);
    Read_Number_I4("-2.5", i4, status);
    EXPECT_EQ(i4, -3);
    Read_Number_I4("3e10", i4, status);
    EXPECT_EQ(status, 15);
    // 3e10 exceeds the 32-bit range, and the -3 of the previous read is kept.
    EXPECT_EQ(i4, -3);
    std::int64_t i8 = 0;
    Read_Number_I8("1e18", i8, status);
    EXPECT_EQ(i8, 1000000000000000000LL);
    Read_Number_I8("1e19", i8, status);
    EXPECT_EQ(status, 15);
    double r8 = 7.0;
    Read_Number_R8("abc", r8, status);
    EXPECT_GT(status, 0);
    EXPECT_EQ(r8, 7.0);

    std::string t(12, ' ');
    Format_Number_R4(1.25f, t, "f10.4");
    // The text starts in column 1 although f10.4 would right-justify it in ten columns.
    EXPECT_EQ(t, core::fixed("1.2500", 12));
    Format_Number_I4(100, t, "i5");
    EXPECT_EQ(t, core::fixed("100", 12));

    // One zero stays after the decimal point, an exponent is kept, and 100 is untouched because it
    // has no point.
    const std::pair<const char*, const char*> trims[] = {{"1.2500", "1.25"},
                                                         {"3.000", "3.0"},
                                                         {"1.5000E+02", "1.5E+02"},
                                                         {"2.0000E-03", "2.0E-03"},
                                                         {"100", "100"}};
    for (const auto& [in, want] : trims) {
        std::string s = core::fixed(in, 12);
        Trim_Trailing_Zeros(s);
        EXPECT_EQ(s, core::fixed(want, 12)) << in;
    }
    ::testing::internal::CaptureStdout();
    // The blanks after the name are dropped before the equals sign, and 1.2500 prints as 1.25.
    Write_Named_Value_I4(6, "count  ", 100, "i5");
    Write_Named_Value_R8(6, "x", 1.25, "f10.4");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " count = 100\n x = 1.25\n");
}

// 5 + 2 * 2^10 + 17 * 2^20 + 3 * 2^40 unpacks into its four fields.
TEST(PairCodeUtilities, UnpackRows) {
    // The fields start at bits 0, 10, 20 and 40. The LL suffix matters, as 1 << 40 does not fit a
    // 32-bit int. The second code, 1, fills only the first field.
    const std::int64_t codes[] = {5 + 2 * 1024LL + 17 * (1LL << 20) + 3 * (1LL << 40), 1};
    const auto m = Unpack_Pair_Codes(codes);
    ASSERT_EQ(m.rows(), 2);
    EXPECT_EQ(m(0, 0), 5);
    EXPECT_EQ(m(0, 1), 2);
    EXPECT_EQ(m(0, 2), 17);
    EXPECT_EQ(m(0, 3), 3);
    EXPECT_EQ(m(1, 0), 1);
    EXPECT_EQ(m(1, 3), 0);
}

}  // namespace
}  // namespace kestrel::radialsum
