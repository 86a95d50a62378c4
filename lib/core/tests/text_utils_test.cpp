// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/text_utils.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <vector>

namespace kc = kestrel::core;
namespace fs = std::filesystem;

namespace {

// Output texts start as question marks, so a position that a routine leaves unwritten fails the
// comparison with the blank-padded result. The size passed here plays the part of the declared
// length of the output.
std::string out_text(std::size_t n) { return std::string(n, '?'); }

TEST(TextCase, ConvertsOnlyAsciiLetters) {
    EXPECT_EQ(kc::Upper_Case("abc_xyz 1"), "ABC_XYZ 1");
    EXPECT_EQ(kc::Lower_Case("ABC_XYZ 1  "), "abc_xyz 1  ");
    // Accented bytes (Latin-1 and UTF-8) and the neighbours of the ranges
    // ('@', '[', '`', '{') pass unchanged.
    const std::string odd = "\xe9\xc3\xa9@[`{ zZaA";
    EXPECT_EQ(kc::Upper_Case(odd), "\xe9\xc3\xa9@[`{ ZZAA");
    EXPECT_EQ(kc::Lower_Case(odd), "\xe9\xc3\xa9@[`{ zzaa");
    // The explicit length 12 keeps the zero byte and the x behind it (5 + 1 + 4 + 2); without it
    // the string would end at "Case". The conversion must go by the string's size, not stop at a
    // zero byte.
    std::string s("mixed Case\0x", 12);
    kc::Upper_Case_In_Place(s);
    EXPECT_EQ(s, std::string("MIXED CASE\0X", 12));
    EXPECT_EQ(kc::Upper_Case(""), "");
}

// Blanks inside the text are squeezed out and the result is filled up again to the length without
// trailing blanks. " a b " has trimmed length 4, so "ab" comes back with two blanks behind it, not
// three.
TEST(TextBlanks, StripBlanksKeepsTrimmedLength) {
    struct Case { std::string in, out; } cases[] = {
        {"   ", ""},
        {" a b ", "ab  "},
        {"a b  c", "abc   "},
        {"a\tb c", "a\tbc "},  // a tab is not a blank
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.in + "'");
        EXPECT_EQ(kc::Strip_Blanks(c.in), c.out);
    }
}

// Each list comes with its own count, and membership has to hold in both directions. {A,B} against
// {A,B,C} fails through the extra C, while {A,A,B} and {A,B,B} agree because repeats add nothing.
// Counts of zero or below compare as equal, whatever the lists hold.
TEST(TextSets, SameTextSetIgnoresOrderAndRepeats) {
    const std::vector<std::string> ba = {"B", "A"}, ab = {"A", "B"}, abc = {"A", "B", "C"};
    EXPECT_TRUE(kc::Same_Text_Set(ba, 2, ab, 2));
    EXPECT_FALSE(kc::Same_Text_Set(ba, 2, abc, 3));
    EXPECT_FALSE(kc::Same_Text_Set(abc, 3, ab, 3));  // C is missing, and list 2 is short
    const std::vector<std::string> aab = {"A", "A", "B"}, abb = {"A", "B", "B"};
    EXPECT_TRUE(kc::Same_Text_Set(aab, 3, abb, 3));
    const std::vector<std::string> l4 = {"Ab  ", "Cd  "}, l5 = {"Ab   ", "Cd   "};
    EXPECT_FALSE(kc::Same_Text_Set(l4, 2, l5, 2));  // declared lengths 4 and 5
    const std::vector<std::string> lower = {"ab  ", "Cd  "};
    EXPECT_FALSE(kc::Same_Text_Set(l4, 2, lower, 2));  // case matters
    EXPECT_TRUE(kc::Same_Text_Set(ab, 0, abc, 0));
    EXPECT_TRUE(kc::Same_Text_Set(ab, -1, abc, -1));
    EXPECT_FALSE(kc::Same_Text_Set(ab, 3, abc, 3));  // count beyond list 1
}

TEST(TextReal, RealToTextLayouts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The field column holds only the first w characters; the loop adds the blanks up to 40. Minus
    // infinity is expected as INF without a sign, right-adjusted like NaN.
    struct Case { float x; int w; std::string field; } cases[] = {
        {3.14159f, 8, " 3.14159"},  // c = 3.14259: g = 3 after one division, d = 8 - 3 = 5
        {123.456f, 8, " 123.456"},  // three divisions: g = 5, d = 3
        {-3.14159f, 8, "-3.14159"},  // one column kept for the sign: L = 999999
        {1.0e9f, 8, "0.10E+10"},  // c > L = 9999999: E8.2
        {-1.0e7f, 8, "-0.1E+08"},  // |c| > L = 999999: d = 8 - 1 - 6 = 1
        {0.0f, 8, " 0.00000"},  // c = 0.001: g = 3, d = 5
        {nan, 6, "   NaN"},
        {-inf, 6, "   INF"},
        {inf, 3, "INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string r = kc::Real_To_Text(c.x, c.w);
        ASSERT_EQ(r.size(), 40u);
        EXPECT_EQ(r, c.field + std::string(40 - c.field.size(), ' '));
    }
}

TEST(TextReal, RealToTextOutsideTheWidthLimits) {
    // Widths above 40 are 40; widths below 1 give a blank text; every width
    // and magnitude keeps the 40 characters.
    EXPECT_EQ(kc::Real_To_Text(2.5f, 99), kc::Real_To_Text(2.5f, 40));
    EXPECT_EQ(kc::Real_To_Text(2.5f, 0), std::string(40, ' '));
    EXPECT_EQ(kc::Real_To_Text(2.5f, std::numeric_limits<int>::min()), std::string(40, ' '));
    // NaN needs three columns, so a width of 2 is filled with asterisks instead of a cut word.
    EXPECT_EQ(kc::Real_To_Text(std::numeric_limits<float>::quiet_NaN(), 2), "**" + std::string(38, ' '));
    // The widths run to 41 to take in one value beyond the limit of 40.
    for (int w = 1; w <= 41; ++w)
        for (float x : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                        1.0e-30f, -7.5f}) {
            const std::string r = kc::Real_To_Text(x, w);
            ASSERT_EQ(r.size(), 40u) << "w=" << w << " x=" << x;
            // Nothing may stand to the right of the field. At widths 40 and 41 the search starts
            // at position 40, the end of the text, and so finds nothing.
            EXPECT_EQ(r.find_first_not_of(' ', static_cast<std::size_t>(std::min(w, 40))), std::string::npos)
                << "w=" << w << " x=" << x;
        }
}

TEST(TextSubstrings, CountAndCut) {
    // Matches do not overlap: after a hit the count goes on behind it, so "aaa" holds "aa" once
    // and "aaaa" twice. Trailing blanks of the searched text do not count, which makes "b  " match
    // as "b" and leaves a blank one with nothing to find.
    struct Count { std::string text, sub; int n; } counts[] = {
        {"ababab", "ab", 3}, {"aaaa", "aa", 2}, {"aaa", "aa", 1}, {"abc", "x", 0},
        {"abc", "   ", 0}, {"a b a b", "b  ", 2}, {"", "a", 0},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.text + "|" + c.sub);
        EXPECT_EQ(kc::Count_Substring(c.text, c.sub), c.n);
    }
    // The part before the last separator is padded to the trimmed length of the input:
    // "dir\name\file" has 13 characters, so the 8 kept ones are followed by 5 blanks. Without a
    // match the trimmed text comes back whole.
    EXPECT_EQ(kc::Text_Before_Last("dir\\name\\file  ", "\\"), "dir\\name     ");
    EXPECT_EQ(kc::Text_Before_Last("no match  ", "/"), "no match");
    EXPECT_EQ(kc::Text_Before_Last("a::b::c", ":: "), "a::b   ");

    std::string r = out_text(10);
    kc::Text_After_Last("C:\\data\\run.dat", "\\", r);
    EXPECT_EQ(r, "run.dat   ");
    kc::Text_After_Last("a::b", "::", r);
    // The cut lies one character behind the start of the last match, whatever the separator's
    // length. In "a::b" the match starts at the second character, so the second colon stays in the
    // result.
    EXPECT_EQ(r, ":b        ");
    kc::Text_After_Last("plain", "/", r);
    EXPECT_EQ(r, "plain     ");
    std::string small = out_text(3);
    kc::Text_After_Last("x/abcdef", "/", small);
    EXPECT_EQ(small, "abc");
}

TEST(TextPaths, DirectoryPartAndExtension) {
    std::string r = out_text(12);
    // Both separators split a path.
    for (const char* p : {"C:\\data\\run.dat", "C:\\data/run.dat", "C:/data/run.dat"}) {
        SCOPED_TRACE(p);
        kc::Path_Directory_Part(p, r);
        // The first 7 characters are "C:" with the separator and "data"; the separator before the
        // file name is dropped, and 5 blanks fill the text to 12.
        EXPECT_EQ(r, std::string(p).substr(0, 7) + "     ");
    }
    kc::Path_Directory_Part("file.dat", r);
    // A path without a separator is returned whole, not as a blank directory.
    EXPECT_EQ(r, "file.dat    ");

    // The optional flag tells whether the point belongs to the result; leaving it out gives the
    // same as true. The buffer r is reused from case to case, so the comparison over 12 characters
    // also catches remains of the previous one.
    struct Ext { std::string path; std::optional<bool> dot; std::string out; } exts[] = {
        {"C:\\data\\run.dat", std::nullopt, ".dat"},
        {"C:\\data\\run.dat", true, ".dat"},
        {"C:\\data\\run.dat", false, "dat"},
        {"noext", std::nullopt, ""},
        {"dir.d/noext", false, "d/noext"},  // the point of a directory counts
    };
    for (const auto& e : exts) {
        SCOPED_TRACE(e.path);
        kc::File_Extension(e.path, r, e.dot);
        EXPECT_EQ(r, kc::fixed(e.out, 12));
    }
}

TEST(TextFractions, RealToFractionTextForms) {
    // A plus sign stands in front of the number field, but a minus takes a column inside it. Hence
    // 1000 overflows to "+***" and -1000 to "****" in the wide form, and -99 still fits the three
    // narrow columns. With the narrow form a positive decimal has three places, a negative one
    // four.
    struct Case { float x; std::string wide, narrow; } cases[] = {
        {0.5f, "+1/2", "+1/2"},
        {-0.3333333f, "-1/3", "-1/3"},
        {0.625f, "+5/8", "+5/8"},
        {1.5f, "+3/2", "+3/2"},
        {2.0f / 3.0f, "+2/3", "+2/3"},
        {3.0f, "+3", "+3"},
        {0.0f, "0", "0"},
        {-2.0f, "-2", "-2"},
        {0.1f, "+1/10", "+0.100"},        // 1/10 needs a two-digit denominator
        {1.0f / 24.0f, "+1/24", "+0.042"},  // 0.041666668 to 3 decimals
        {0.123f, "+0.1230", "+0.123"},
        {-0.123f, "-0.1230", "-0.1230"},
        {999.0f, "+999", "+**"},            // the narrow integer field holds 2 digits
        {1000.0f, "+***", "+**"},
        {-1000.0f, "****", "***"},
        {-99.0f, "-99", "-99"},
        {std::numeric_limits<float>::quiet_NaN(), "****", "***"},
        {3.0e38f, "+***", "+**"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wide);
        std::string t = out_text(12);
        kc::Real_To_Fraction_Text(c.x, t);
        EXPECT_EQ(t, kc::fixed(c.wide, 12));
        kc::Real_To_Fraction_Text_Narrow(c.x, t);
        EXPECT_EQ(t, kc::fixed(c.narrow, 12));
    }
    // The smallest numerator wins (2/4 and 3/6 are 1/2 too).
    std::string t = out_text(6);
    kc::Real_To_Fraction_Text(-0.5f, t);
    EXPECT_EQ(t, "-1/2  ");
    // A short text receives what fits.
    std::string shorter = out_text(4);
    kc::Real_To_Fraction_Text(0.123f, shorter);
    // The full text would be "+0.1230"; the four characters that fit are kept, with no rounding to
    // the shorter length.
    EXPECT_EQ(shorter, "+0.1");
    std::string empty;
    kc::Real_To_Fraction_Text(0.5f, empty);
    EXPECT_EQ(empty, "");
}

TEST(TextFractions, FractionsFollowTheTolerance) {
    // 0.5 + 1e-4 is 1/2 only once the tolerance exceeds the deviation.
    std::string t = out_text(10);
    kc::Real_To_Fraction_Text(0.5001f, t);
    EXPECT_EQ(t, "+0.5001   ");
    // The tolerance is state that outlasts the call. It is reset before the result is checked, so
    // the tests that follow see the default again whatever the outcome here.
    kc::Set_Math_Epsilon(1.0e-3f);
    kc::Real_To_Fraction_Text(0.5001f, t);
    kc::Reset_Math_Epsilon();
    EXPECT_EQ(t, "+1/2      ");
}

TEST(TextFractions, VectorTexts) {
    // Components are the single-number texts without their plus sign and padding, joined by
    // commas. An overflowing 1000 therefore shows two asterisks in the narrow form and three in
    // the wide one, while -1000 shows three and four.
    struct Case { std::array<float, 3> v; std::string narrow, wide; } cases[] = {
        {{0.0f, 0.0f, 0.0f}, "(0,0,0)", "(0,0,0)"},
        {{0.5f, -0.5f, 1.25f}, "(1/2,-1/2,5/4)", "(1/2,-1/2,5/4)"},
        {{-0.25f, 0.75f, 1.0f}, "(-1/4,3/4,1)", "(-1/4,3/4,1)"},
        {{0.1f, 1.0f / 24.0f, -0.123f}, "(0.100,0.042,-0.1230)", "(1/10,1/24,-0.1230)"},
        {{-1000.0f, 1000.0f, 0.123f}, "(***,**,0.123)", "(****,***,0.1230)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.narrow);
        std::string t = out_text(40);
        kc::Vector_To_Fraction_Text(c.v, t);
        EXPECT_EQ(t, kc::fixed(c.narrow, 40));
        kc::Vector_To_Fraction_Text_Wide(c.v, t);
        EXPECT_EQ(t, kc::fixed(c.wide, 40));
    }
    std::string shorter = out_text(5);
    kc::Vector_To_Fraction_Text(std::array<float, 3>{0.5f, 0.5f, 0.0f}, shorter);
    EXPECT_EQ(shorter, "(1/2,");
}

// Gives each test a directory of its own and leaves no unit open behind it. Open units outlive the
// fixture object, and the search for a free unit expects to begin at 1, so a unit left over from
// another test would change its result.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("kestrel_text_utils_" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Units are closed before the directory goes, since some systems refuse to remove a file
        // that is still open. TearDown also runs after a failed ASSERT, so an aborted test is
        // cleaned up too.
        kc::close_all_units();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(TextFiles, FindFreeUnitSkipsOpenUnits) {
    int unit = 0;
    kc::Find_Free_Unit(unit);
    EXPECT_EQ(unit, 1);
    const std::string p = (dir_ / "f").string();
    // The file must exist before the loops below open it as Old. The temporary stream closes at
    // the end of this statement.
    std::ofstream(p) << "x\n";
    for (int u = 1; u <= 3; ++u)
        ASSERT_EQ(kc::unit_open(u, p, kc::Open_Status::Old, kc::Open_Action::Read), 0);
    kc::Find_Free_Unit(unit);
    EXPECT_EQ(unit, 4);
    // With 1..499 all taken (5 and 6 by the standard streams) there is none.
    for (int u = 4; u <= kc::Max_Unit_Number; ++u) {
        if (u != kc::Stdin_Unit && u != kc::Stdout_Unit) {
            ASSERT_EQ(kc::unit_open(u, p, kc::Open_Status::Old, kc::Open_Action::Write), 0);
        }
    }
    kc::Find_Free_Unit(unit);
    EXPECT_EQ(unit, -1);
    // With the other numbers still taken, the one just released is the only possible answer, which
    // shows that the search reaches far beyond the first gap.
    kc::unit_close(300);
    kc::Find_Free_Unit(unit);
    EXPECT_EQ(unit, 300);
}

TEST_F(TextFiles, CheckDirectoryPathWithAndWithoutSeparator) {
    const std::string d = dir_.string();
    std::ofstream((dir_ / "file").string()) << "";
    // A plain file is no directory even though its path exists, and blank paths name none. The
    // last case is a single name of 600 characters, longer than common file systems accept; it
    // must give false, not an error.
    struct Case { std::string path; bool exists; } cases[] = {
        {d, true},
        {d + "/", true},
        {d + "\\", true},  // a closing separator of the other system
        {d + "/   ", true},
        {d + "/missing", false},
        {d + "/missing/", false},
        {(dir_ / "file").string(), false},
        {"", false},
        {"    ", false},
        {std::string(600, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        EXPECT_EQ(kc::Check_Directory_Path(c.path), c.exists);
    }
}

TEST_F(TextFiles, WriteDateTimeLayout) {
    const std::string p = (dir_ / "stamp.txt").string();
    ASSERT_EQ(kc::unit_open(20, p, kc::Open_Status::New, kc::Open_Action::Write), 0);
    std::string text = out_text(50);
    kc::Write_Date_Time(20, &text);
    // Closing the unit first makes sure that its output has reached the file before it is read
    // back.
    ASSERT_EQ(kc::unit_close(20), 0);
    // The clock moves on, so only the layout and the ranges are matched; the seconds pattern also
    // admits a leap second of 60.
    const std::string date_time = R"(Date: (0[1-9]|[12][0-9]|3[01])/(0[1-9]|1[0-2])/[0-9]{4}  )"
                                  R"(Time: ([01][0-9]|2[0-3]):[0-5][0-9]:[0-6][0-9]\.[0-9]{3})";
    // The stamp takes 4 + 36 = 40 characters, which leaves exactly 10 blanks of the 50.
    EXPECT_TRUE(std::regex_match(text, std::regex("#   " + date_time + " {10}"))) << text;

    std::ifstream in(p);
    std::string first, second, third;
    ASSERT_TRUE(std::getline(in, first));
    ASSERT_TRUE(std::getline(in, second));
    // The unit receives exactly two lines, an empty one and the stamp.
    EXPECT_FALSE(std::getline(in, third));
    EXPECT_EQ(first, "");
    EXPECT_TRUE(std::regex_match(second, std::regex(" => " + date_time))) << second;

    std::string shorter = out_text(9);
    kc::Write_Date_Time(std::nullopt, &shorter);
    EXPECT_EQ(shorter, "#   Date:");
    kc::Write_Date_Time();  // neither argument: nothing to do
}

}  // namespace

namespace {

TEST(TextRobustness, OddAndBinaryInputsKeepTheirContracts) {
    std::mt19937 gen(12345);
    // The distribution yields int because the standard does not allow a character type for it; the
    // value is cast to char when stored.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::string> inputs = {"", " ", std::string(5000, 'a'), std::string(3, '\0'),
                                       "\\\\//..", std::string(70000, ' ') + "x"};
    for (int len : {1, 7, 64, 1000})
        for (int k = 0; k < 20; ++k) {
            std::string s(static_cast<std::size_t>(len), ' ');
            for (char& c : s) c = static_cast<char>(byte(gen));
            inputs.push_back(s);
        }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& a = inputs[i];
        // Pairs each input with another one as its search text. There are 6 fixed and 80 random
        // inputs; 7 and 86 have no common factor, so each input serves once as b, and 6i + 3 is
        // odd, so none meets itself.
        const std::string& b = inputs[(i * 7 + 3) % inputs.size()];
        EXPECT_EQ(kc::Upper_Case(a).size(), a.size());
        // Holds for arbitrary bytes only if both conversions leave non-letters alone.
        EXPECT_EQ(kc::Lower_Case(kc::Upper_Case(a)), kc::Lower_Case(a));
        EXPECT_EQ(kc::Strip_Blanks(a).size(), kc::len_trim(a));
        EXPECT_GE(kc::Count_Substring(a, b), 0);
        EXPECT_EQ(kc::Text_Before_Last(a, b).size(), kc::len_trim(a));
        std::string r = out_text(17);
        kc::Text_After_Last(a, b, r);
        kc::Path_Directory_Part(a, r);
        kc::File_Extension(a, r, false);
        EXPECT_EQ(r.size(), 17u);
        EXPECT_FALSE(kc::Check_Directory_Path(a + "/\x01no such dir"));
    }
    // Reals of every class keep the output lengths.
    const float specials[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min(), -0.0f, 2147483648.0f};
    for (float x : specials) {
        SCOPED_TRACE(x);
        std::string t = out_text(10);
        kc::Real_To_Fraction_Text(x, t);
        kc::Real_To_Fraction_Text_Narrow(x, t);
        EXPECT_EQ(t.size(), 10u);
        std::string v = out_text(28);
        kc::Vector_To_Fraction_Text(std::array<float, 3>{x, x, x}, v);
        kc::Vector_To_Fraction_Text_Wide(std::array<float, 3>{x, -x, x}, v);
        EXPECT_EQ(v.size(), 28u);
        EXPECT_EQ(kc::Real_To_Text(x, 12).size(), 40u);
    }
}

}  // namespace
