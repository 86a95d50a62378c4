// SPDX-License-Identifier: GPL-3.0-or-later
// The format layer beyond the gfortran table: format errors, kind mismatches,
// multi-value reads, round trips and a fuzz loop for the sanitizers.
#include <chrono>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/format_places.hpp"
#include "kestrel/core/list_values.hpp"

using namespace kestrel::core;

TEST(FormatPut, RulesOfTheFixedFields) {
    // The cases the writers rely on; each checked by hand against the rules.
    struct Case { std::string got, want; };
    const Case cases[] = {
        {fmt_fixed(0.125, 5, 2), " 0.12"},     // exact tie, to even
        {fmt_fixed(0.5, 4, 3), ".500"},        // no room for the leading zero
        {fmt_fixed(-0.0001, 6, 3), "-0.000"},  // sign kept on a value rounded to 0
        {fmt_exp(1e9, 8, 2), "0.10E+10"},
        {fmt_general(0.0, 12, 4), "   0.000    "},
        {fmt_int(-2147483648LL, 11), "-2147483648"},
        {fmt_int(-9223372036854775807LL - 1, 0), "-9223372036854775808"},
        {fmt_int(123, 2), "**"},
        {fmt_fixed(1e300, 6, 2), "******"},
        {fmt_exp(1e-320, 12, 3), "   0.100-319"},  // subnormal 9.99989e-321 rounds to 0.100e-319
        {fmt_general(1e5, 10, 3, 1), "  0.100E+6"},  // N = 6 > d: E form, one exponent digit
        {fmt_exp(1e10, 10, 3, 1), "**********"},    // exponent 11 needs two digits
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    std::string s = "x";
    put_text(s, "abc", 5);
    put_text(s, "abc", 1);
    put_text(s, "abc");
    EXPECT_EQ(s, "x  abcaabc");
}

TEST(FormatPut, WideExponentsStayInsideTheirField) {
    // gfortran pads an Ew.dEe exponent with zeros to e digits at any e (probed
    // for e = 10..45): (e30.3e15) of 1 is "0.100E+" and 15 digits, 8 blanks in front.
    EXPECT_EQ(fmt_exp(1.0, 30, 3, 15), std::string(8, ' ') + "0.100E+" + std::string(14, '0') + "1");
    // 1 + 1 + 3 + 2 + 40 columns do not fit in 30, nor any exponent in 1.
    EXPECT_EQ(fmt_exp(1.0, 30, 3, 40), std::string(30, '*'));
    EXPECT_EQ(fmt_exp(-2.5, 1, 1, 15), "*");
    // The minimal width takes the whole exponent: "0.250E+" and 30 digits.
    EXPECT_EQ(fmt_exp(2.5, 0, 3, 30), "0.250E+" + std::string(29, '0') + "1");
    // The largest exponent width the parser accepts, in a field too narrow
    // for it (w = 2^20), and in the minimal width: "-0.1E+" and 2^20 - 6
    // digits fill a record of 2^20 columns.
    std::vector<std::string> recs;
    std::string err;
    const std::vector<Fmt_Value> v{1.0};
    ASSERT_TRUE(format_write(Format("(e1048576.1e1048576)"), v, recs, &err)) << err;
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], std::string(1u << 20, '*'));
    const std::vector<Fmt_Value> neg{-1.0};
    ASSERT_TRUE(format_write(Format("(e0.1e1048570)"), neg, recs, &err)) << err;
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size(), 1u << 20);
    EXPECT_EQ(recs[0].substr(0, 8), "-0.1E+00");
    EXPECT_EQ(recs[0].back(), '1');
}

TEST(FormatParse, ErrorsNameTheColumn) {
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        {"i4", "Format error at column 1: missing initial left parenthesis"},
        {"(i4,f8)", "Format error at column 7: period required"},
        {"(i4", "Format error at column 4: missing right parenthesis"},
        {"(i4,)", "Format error at column 5: descriptor expected"},
        {"(0i4)", "Format error at column 2: zero repeat count"},
        {"(i4,'abc)", "Format error at column 5: unterminated literal"},
        {"(i4) x", "Format error at column 6: text after the closing parenthesis"},
        {"(q4)", "Format error at column 2: unexpected character 'q'"},
        {"(a0)", "Format error at column 3: positive width required"},
        {"(t0)", "Format error at column 3: positive position required"},
        {"(i99999999)", "Format error at column 3: number too large"},
        {"(i4.5)", "Format error at column 6: minimum digit count exceeds the width"},
        {"(())", "Format error at column 3: empty group"},
        {"(-2i4)", "Format error at column 2: a sign is allowed only before P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Format f(c.text);
        EXPECT_FALSE(f.valid());
        EXPECT_EQ(f.error(), c.message);
    }
    // A text ending in a count: the parser stays inside the text (each text is
    // copied to a buffer of its own size, so that a read past it is caught).
    const Case cut[] = {
        {"(2", "Format error at column 3: missing right parenthesis"},
        {"(5 ", "Format error at column 4: missing right parenthesis"},
        {"(i4,3", "Format error at column 6: missing right parenthesis"},
        {"(a,9", "Format error at column 5: missing right parenthesis"},
        {"(f8.3,1x,2", "Format error at column 11: missing right parenthesis"},
        {"(-1", "Format error at column 2: a sign is allowed only before P"},
    };
    for (const Case& c : cut) {
        SCOPED_TRACE(c.text);
        std::string_view text(c.text);
        std::unique_ptr<char[]> exact(new char[text.size()]);
        std::copy(text.begin(), text.end(), exact.get());
        Format f(std::string_view(exact.get(), text.size()));
        EXPECT_FALSE(f.valid());
        EXPECT_EQ(f.error(), c.message);
    }
    // The view ends before "x)": what follows it is not part of the text.
    EXPECT_EQ(Format(std::string_view("(2x)", 2)).error(), "Format error at column 3: missing right parenthesis");
    // Case, blanks and missing commas as the run time accepts them.
    for (const char* ok : {"(I4,F8.0,TR1,A5)", " ( i 4 , 2 ( f8.3 1x ) , a ) ", "(1PE12.4)", "()", "(sp,i3,ss,i3)"}) {
        SCOPED_TRACE(ok);
        EXPECT_TRUE(Format(ok).valid()) << Format(ok).error();
    }
    std::vector<std::string> recs;
    std::string err;
    std::vector<Fmt_Value> v{1LL};
    EXPECT_FALSE(format_write(Format("(i4,f8)"), v, recs, &err));
    EXPECT_EQ(err, "Format error at column 7: period required");
    int i = 0;
    Fmt_Target t{&i};
    EXPECT_EQ(format_read("1", Format("(i"), std::span(&t, 1)), fmt_status_format);
}

TEST(FormatWrite, KindMismatchAndEndlessFormats) {
    std::vector<std::string> recs;
    std::string err;
    const std::vector<Fmt_Value> v{3LL, 2.5};
    EXPECT_FALSE(format_write(Format("(2i4)"), v, recs, &err));
    EXPECT_EQ(err, "Expected INTEGER for item 2 in formatted transfer, got REAL");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], "   3");  // what was written before the fault
    const std::vector<Fmt_Value> t{std::string_view("ab")};
    EXPECT_FALSE(format_write(Format("(f8.2)"), t, recs, &err));
    EXPECT_EQ(err, "Expected REAL for item 1 in formatted transfer, got CHARACTER");
    EXPECT_FALSE(format_write(Format("(a)"), v, recs, &err));
    EXPECT_EQ(err, "Expected CHARACTER for item 1 in formatted transfer, got INTEGER");
    // G takes any kind.
    const std::vector<Fmt_Value> g{7LL, std::string_view("ab")};
    ASSERT_TRUE(format_write(Format("(2g5.2)"), g, recs, &err)) << err;
    EXPECT_EQ(recs[0], "    7   ab");
    // Values left but nothing to take them: an error, not an endless loop.
    EXPECT_FALSE(format_write(Format("('x')"), v, recs, &err));
    EXPECT_EQ(err, "Insufficient data descriptors in format after reversion");
    EXPECT_FALSE(format_write(Format("(i1,(1x))"), v, recs, &err));
    EXPECT_EQ(err, "Insufficient data descriptors in format after reversion");
    EXPECT_FALSE(format_write(Format("(1000000(1000000(1x)),i1)"), v, recs, &err));
    EXPECT_EQ(err, "Record longer than 1048576 characters");
}

// Whether a value fits its field, against what gfortran 12 writes. Each row
// was checked by hand with a program of write(*,'("[",<field>,"]")') <value>
// (values as double precision literals): true where it writes the value,
// false where it writes asterisks (Infinity and NaN, which it spells, are
// false: no reader takes them back).
TEST(FitsField, AgainstTheRunTimesFixedIntegerAndExponentFields) {
    using N = Number_Field;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Fmt_Value value;
        N field;
        int scale;
        bool plus;
        bool fits;
        const char* written;  // gfortran's field
    } rows[] = {
        {9999999.0, N::F(8, 0), 0, false, true, "9999999."},
        {9999999.5, N::F(8, 0), 0, false, false, "********"},
        {-999999.4, N::F(8, 0), 0, false, true, "-999999."},
        {-999999.6, N::F(8, 0), 0, false, false, "********"},
        {99999.99, N::F(8, 2), 0, false, true, "99999.99"},
        {-9999.99, N::F(8, 2), 0, false, true, "-9999.99"},
        {-10000.0, N::F(8, 2), 0, false, false, "********"},
        {-10809.08, N::F(8, 2), 0, false, false, "********"},
        {-99.9999, N::F(8, 4), 0, false, true, "-99.9999"},
        {-999.9999, N::F(8, 4), 0, false, false, "********"},
        {-0.5, N::F(4, 2), 0, false, true, "-.50"},  // the zero before the point dropped
        {0.5, N::F(3, 2), 0, false, true, ".50"},
        {-0.5, N::F(3, 2), 0, false, false, "***"},
        {std::numeric_limits<double>::max(), N::F(8, 2), 0, false, false, "********"},
        {123.0, N::F(8, 2), 2, false, true, "12300.00"},  // 2P
        {1230.0, N::F(8, 2), 2, false, false, "********"},
        {9.99, N::F(5, 2), 0, true, true, "+9.99"},  // SP
        {10.0, N::F(5, 2), 0, true, false, "*****"},
        {-99LL, N::I(3), 0, false, true, "-99"},
        {-100LL, N::I(3), 0, false, false, "***"},
        {999LL, N::I(3), 0, false, true, "999"},
        {1000LL, N::I(3), 0, false, false, "***"},
        {-5LL, N::I(4, 3), 0, false, true, "-005"},
        {-5LL, N::I(3, 3), 0, false, false, "***"},
        {-123456789LL, N::I(0), 0, false, true, "-123456789"},
        {1.5e100, N::E(10, 3), 0, false, true, " 0.150+101"},
        {-1.5, N::E(8, 3), 0, false, false, "********"},
        {-1.5, N::E(9, 3), 0, false, true, "-.150E+01"},
        {1.0e10, N::E(10, 3, 1), 0, false, false, "**********"},
        {1.0e8, N::E(10, 3, 1), 0, false, true, "  0.100E+9"},
        {1234.5, N::G(10, 3), 0, false, true, " 0.123E+04"},
        {1234.5, N::G(7, 3), 0, false, false, "*******"},
        {inf, N::F(8, 2), 0, false, false, "Infinity"},
        {-inf, N::F(8, 2), 0, false, false, "    -Inf"},
        {std::nan(""), N::E(10, 3), 0, false, false, "       NaN"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.written);
        EXPECT_EQ(fits_field(r.value, r.field, r.scale, r.plus), r.fits);
    }
    // A number of the other kind, and a text, fit no numeric field.
    EXPECT_FALSE(fits_field(5LL, N::F(8, 2)));
    EXPECT_FALSE(fits_field(5.0, N::I(8)));
    EXPECT_FALSE(fits_field(std::string_view("12"), N::I(8)));
    EXPECT_TRUE(fits_field(5LL, N::G(8, 2)));
}

// format_write names the first number that its field cannot hold, past
// texts and through format reversion.
TEST(FitsField, FormatWriteNamesTheFirstValueThatDoesNotFit) {
    const double nan = std::nan("");
    const struct {
        const char* format;
        std::vector<Fmt_Value> values;
        std::size_t first_unfit;
    } rows[] = {
        {"(f12.4,4(a,f8.2))", {10.0, std::string_view("\t"), 1.0, std::string_view("\t"), 2.0}, 5},  // all fit
        {"(f12.4,4(a,f8.2))",
         {10.0, std::string_view("\t"), 1.0, std::string_view("**"), -10809.08, std::string_view("\t"), 1e9}, 4},
        {"(i3,(f5.1))", {7LL, 1.0, 2.0, 1000.0, 5e6}, 3},  // the third real, after reversion
        {"(2f8.2)", {1.0, nan}, 1},
        {"(i3)", {12LL, 1000LL}, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        std::vector<std::string> recs;
        std::size_t unfit = 99;
        EXPECT_TRUE(format_write(Format(r.format), r.values, recs, nullptr, &unfit));
        EXPECT_EQ(unfit, r.first_unfit);
    }
}

// The place of each number, counted by hand from the descriptors: a text
// (under A or G) has none; "/" and reversion start a record at column 0.
TEST(FormatWrite, PlacesOfTheNumbers) {
    struct Case {
        const char* format;
        std::vector<Fmt_Value> values;
        std::vector<std::pair<std::size_t, std::size_t>> places;
    } cases[] = {
        {"(2f6.2,/,i3,a,g8.2)", {1.0, 2.0, 3, std::string_view("x"), std::string_view("y")}, {{0, 0}, {0, 6}, {1, 0}}},
        {"(i2,(f5.1))", {1, 2.0, 3.0}, {{0, 0}, {0, 2}, {1, 0}}},
        {"('ab',t6,i2,1x,g7.1,tl3,i1)", {4, 5, 6}, {{0, 5}, {0, 8}, {0, 12}}},
        {"(3i4)", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> recs;
        std::vector<Fmt_Field_Place> at{{9, 9}};
        ASSERT_TRUE(format_write_placed(Format(c.format), c.values, recs, at)) << c.format;
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const Fmt_Field_Place& p : at) got.emplace_back(p.record, p.column);
        EXPECT_EQ(got, c.places) << c.format;
    }
}

TEST(FormatWrite, TotalOutputIsBounded) {
    // Records of 2^20 columns each, 2^20 of them: stopped at 2^26 characters
    // (64 full records), with the records written so far.
    std::vector<std::string> recs;
    std::string err;
    EXPECT_FALSE(format_write(Format("(1048576(1048575x,'a'/))"), {}, recs, &err));
    EXPECT_EQ(err, "Output longer than 67108864 characters");
    EXPECT_LE(recs.size(), 65u);
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].size(), 1u << 20);
    EXPECT_EQ(recs[0].back(), 'a');
}

TEST(FormatWrite, RecordCountIsBounded) {
    // 999^3 empty records asked for: refused at record 2^16 + 1 under the
    // limit on records (not the one on a record's length), with the 2^16
    // records written so far; a write of exactly 2^16 records (2^16 - 1
    // slashes: 255 * 257 = 2^16 - 1) passes, one slash more does not.
    std::vector<std::string> recs;
    std::string err;
    EXPECT_FALSE(format_write(Format("(999(999(999/)))"), {}, recs, &err));
    EXPECT_EQ(err, "More than 65536 records in one write");
    EXPECT_EQ(recs.size(), 1u << 16);
    EXPECT_TRUE(format_write(Format("(255(257/))"), {}, recs, &err)) << err;
    EXPECT_EQ(recs.size(), 1u << 16);
    EXPECT_FALSE(format_write(Format("(255(257/),/)"), {}, recs, &err));
    EXPECT_EQ(err, "More than 65536 records in one write");
}

TEST(FormatWrite, ScaleFactorOutOfRangeStopsTheWrite) {
    // gfortran: (-1P,G13.1) of -67280.007 (E form, -d < k fails) stops with
    // iostat 5006 and this message; what was written before stays.
    std::vector<std::string> recs;
    std::string err;
    const std::vector<Fmt_Value> v{5LL, -67280.007, 1.5};
    EXPECT_FALSE(format_write(Format("(i2,-1P,G13.1)"), v, recs, &err));
    EXPECT_EQ(err, "Scale factor out of range in format specifier 'E' or 'D'");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], " 5");
    // G in F form ignores the scale factor: 1.5 as F9.0 "       2." and 4 blanks.
    EXPECT_TRUE(format_write(Format("(-1P,G13.1)"), std::span(v).subspan(2), recs, &err)) << err;
    EXPECT_EQ(recs[0], "       2.    ");
    // The single-field writers have no error channel: asterisks, as before.
    EXPECT_EQ(fmt_exp(1.5, 6, 0), "******");
    EXPECT_EQ(fmt_general(1.5, 6, 0), "******");
}

TEST(FormatRead, FieldsOfOneRecord) {
    int i = -1;
    double x = -1;
    float y = -1;
    std::string s(5, '#');
    const Fmt_Target t[] = {&i, &x, &y, &s};
    // i4 "  12", f8.0 "  1.5e2 ", tr1 skips "|", f3.1 "123" (implied point), a5.
    EXPECT_EQ(format_read("  12  1.5e2 |123abcde", Format("(i4,f8.0,tr1,f3.1,a5)"), t), 0);
    EXPECT_EQ(i, 12);
    EXPECT_DOUBLE_EQ(x, 150.0);
    EXPECT_FLOAT_EQ(y, 12.3f);
    EXPECT_EQ(s, "abcde");
    // A short record reads as blank-padded.
    EXPECT_EQ(format_read("7", Format("(i1,i2)"), std::span(t, 1)), 0);
    EXPECT_EQ(format_read("7", Format("(i1,i2)"), std::span(t, 2)), fmt_status_format);  // i2 into a double
    // A fault keeps the targets read so far.
    i = -1;
    x = -1;
    EXPECT_EQ(format_read("  34 1.5.5", Format("(i4,f6.0)"), std::span(t, 2)), fmt_status_value);
    EXPECT_EQ(i, 34);
    EXPECT_EQ(x, -1);
    // T moves back; "/" asks for a record this read does not have.
    EXPECT_EQ(format_read("123456", Format("(t4,i2,tl5,f2.0)"), std::span(t, 2)), 0);
    EXPECT_EQ(i, 45);
    EXPECT_DOUBLE_EQ(x, 12.0);  // TL5 from column 6 back to column 1
    EXPECT_EQ(format_read("12", Format("(i1/i1)"), std::span(t, 1)), 0);  // the slash is never used
    int j = 0;
    const Fmt_Target two[] = {&i, &j};
    EXPECT_EQ(format_read("12", Format("(i1/i1)"), two), fmt_status_end);
    EXPECT_EQ(format_read("12", Format("(i1)"), two), fmt_status_end);  // reversion
    EXPECT_EQ(format_read("12", Format("('a',i1)"), two), fmt_status_format);
    // 2^40 record steps without a transfer: refused after the idle limit
    // instead of walking them all.
    EXPECT_EQ(format_read("12", Format("(1048576(1048576/))"), std::span(t, 1)), fmt_status_format);
}

// How many fields, from the first, a record reaches: a field whose first
// column lies within the record's text (trailing blanks left out). A blank
// field inside the text is reached (it reads 0 by the formatted-read rule);
// fields after the text's end are not, whether the record stops there or
// goes on in blanks.
TEST(FormatRead, FieldsTheRecordReaches) {
    struct Case {
        const char* record;
        const char* format;
        std::size_t reached;
    };
    // (3i4,2f8.2,i4): h in columns 1-4, k 5-8, l 9-12, I 13-20, sigma 21-28,
    // code 29-32.
    const Case cases[] = {
        {"   1   2   3   12.50    0.40   1", "(3i4,2f8.2,i4)", 6},
        {"   1   2   3   12.50    0.40", "(3i4,2f8.2,i4)", 5},       // the code left out
        {"   1   2   3   12.50", "(3i4,2f8.2,i4)", 4},               // cut after the intensity
        {"   1   2   3   12.50              ", "(3i4,2f8.2,i4)", 4}, // the same, blank-padded
        {"   1   2   3           0.40   1", "(3i4,2f8.2,i4)", 6},    // a blank intensity inside the line
        {"   1   2   3   12.50    0", "(3i4,2f8.2,i4)", 5},          // ends inside the sigma's field
        {"", "(3i4,2f8.2,i4)", 0},
        {"123456", "(t4,i2,tl5,f2.0)", 2},                           // tabs: columns 4-5, then 1-2
        {"12", "(i1/i1)", 1},                                        // the second field is on another record
    };
    for (const Case& c : cases) {
        int h = 0, k = 0, l = 0, code = 0;
        double x = 0, y = 0;
        const Fmt_Target six[] = {&h, &k, &l, &x, &y, &code};
        const Fmt_Target tabbed[] = {&h, &x};
        const Fmt_Target slashed[] = {&h, &k};
        const std::string f = c.format;
        std::span<const Fmt_Target> t = f == "(t4,i2,tl5,f2.0)" ? std::span<const Fmt_Target>(tabbed)
                                        : f == "(i1/i1)"        ? std::span<const Fmt_Target>(slashed)
                                                                : std::span<const Fmt_Target>(six);
        std::size_t reached = 99;
        (void)format_read(c.record, Format(c.format), t, reached);
        EXPECT_EQ(reached, c.reached) << '"' << c.record << "\" " << c.format;
    }
}

TEST(FormatRead, IntegerOverflowOfTheWidestTarget) {
    // 2^64 * 10 = 184467440737095516160 and 2^63 * 10 = 92233720368547758080
    // wrap to 0 in 64 bits; both exceed the long long range (2^63 - 1 and
    // -2^63), one digit past the extreme values that still read.
    struct Case { const char* text; int status; long long value; };
    const Case cases[] = {
        {"184467440737095516160", fmt_status_overflow, -1},
        {"-92233720368547758080", fmt_status_overflow, -1},
        {"9223372036854775808", fmt_status_overflow, -1},
        {"9223372036854775807", 0, 9223372036854775807LL},
        {"-9223372036854775808", 0, -9223372036854775807LL - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long long v = -1;
        Fmt_Target t{&v};
        EXPECT_EQ(format_read(c.text, Format("(i25)"), std::span(&t, 1)), c.status);
        EXPECT_EQ(v, c.value);
        v = -1;
        EXPECT_EQ(list_read(c.text, std::span(&t, 1)), c.status == 0 ? 0 : fmt_status_value);
        EXPECT_EQ(v, c.value);
    }
}

// The number forms of Fortran input that the readers of data files meet,
// into 32-bit and 64-bit reals: what is read and what is refused. A number
// beyond its target's range is refused (status 5011, the target untouched)
// rather than read as an infinity. Expected values are the decimal values
// of the texts rounded to the target (hand-derived; FLT_MAX = 3.40282347e38,
// a float rounds to infinity from 3.40282357e38 on, DBL_MAX = 1.797693e308).
TEST(FormatRead, NumberFormsAcceptedAndRefusedByTargetRange) {
    constexpr double untouched = -999.0;
    struct Case {
        const char* format;  // "*": list-directed
        const char* text;
        bool single;         // a float target, else a double
        int status;
        double value;        // read value, or untouched
    };
    const Case cases[] = {
        // Accepted: the Q exponent letter, an exponent without a letter,
        // blanks inside a field, D and E letters, the implied decimals.
        {"(f6.0)", "  2q3 ", true, 0, 2000.0},
        {"(f8.0)", " 482+8  ", true, 0, 4.82e10},
        {"(f8.0)", " 482-3  ", true, 0, 0.482},
        {"(f8.0)", " 1 5 e 2", true, 0, 1500.0},
        {"(f8.0)", "1.5d+38 ", true, 0, 1.5e38},
        {"(f6.2)", "  1234", true, 0, 12.34},
        {"(e16.0)", "3.4028235e38", true, 0, static_cast<double>(3.40282347e38f)},
        {"(f8.0)", "  1e39  ", false, 0, 1e39},
        {"(f8.0)", " 1e-50  ", true, 0, 0.0},  // below the range: zero
        {"*", "2Q3", true, 0, 2000.0},
        {"*", "1d308", false, 0, 1e308},
        // Points at either end, signs, exponents; a blank field reads 0.
        {"(f6.0)", "    1.", true, 0, 1.0},
        {"(f6.0)", "   .5 ", true, 0, 0.5},
        {"(f6.0)", "  -.5 ", true, 0, -0.5},
        {"(f6.0)", "   +2 ", true, 0, 2.0},
        {"(f6.0)", "1.5E-3", false, 0, 0.0015},
        {"(f6.0)", "  1d3 ", true, 0, 1000.0},
        {"(f6.0)", "      ", true, 0, 0.0},
        // Refused: a field that holds characters but no mantissa digit, a
        // doubled point, an exponent mark without digits.
        {"(f6.0)", "   -  ", true, fmt_status_value, untouched},
        {"(f6.0)", "   +  ", true, fmt_status_value, untouched},
        {"(f6.0)", "   .  ", true, fmt_status_value, untouched},
        {"(f6.0)", "   e5 ", true, fmt_status_value, untouched},
        {"(f6.0)", "  --1 ", true, fmt_status_value, untouched},
        {"(f6.0)", "0.25.5", true, fmt_status_value, untouched},
        {"(f7.0)", "5.64.02", false, fmt_status_value, untouched},
        {"(f6.0)", "    1e", true, fmt_status_value, untouched},
        {"(f6.0)", " 1.5e-", true, fmt_status_value, untouched},
        {"*", "-", true, fmt_status_value, untouched},
        {"*", "e5", true, fmt_status_value, untouched},
        // Refused: beyond a float, or beyond a double.
        {"(f6.0)", " 2q954", true, fmt_status_overflow, untouched},
        {"(f6.0)", " 2q954", false, fmt_status_overflow, untouched},
        {"(f8.0)", " 482+851", true, fmt_status_overflow, untouched},
        {"(f8.0)", " 482+851", false, fmt_status_overflow, untouched},
        {"(f8.0)", "  1e39  ", true, fmt_status_overflow, untouched},
        {"(f8.0)", " -1 e 39", true, fmt_status_overflow, untouched},
        {"(e16.0)", "3.4028236e38", true, fmt_status_overflow, untouched},
        {"(f8.0)", "1.0e400 ", false, fmt_status_overflow, untouched},
        {"*", "2q954", true, fmt_status_overflow, untouched},
        {"*", "-1d39", true, fmt_status_overflow, untouched},
        {"*", "1e99999", false, fmt_status_overflow, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " [" + c.text + "]" + (c.single ? " float" : " double"));
        float f = static_cast<float>(untouched);
        double d = untouched;
        const Fmt_Target t = c.single ? Fmt_Target(&f) : Fmt_Target(&d);
        const int st = std::string(c.format) == "*" ? list_read(c.text, std::span(&t, 1))
                                                    : format_read(c.text, Format(c.format), std::span(&t, 1));
        EXPECT_EQ(st, c.status);
        if (c.single) EXPECT_EQ(f, static_cast<float>(c.value));
        else EXPECT_EQ(d, c.value);
        EXPECT_EQ(targets_finite(std::span(&t, 1)), true);
    }
    // The texts Inf and NaN read as the run time reads them; targets_finite
    // tells them apart for the readers that need finite values.
    float inf = 0.0f, nan = 0.0f;
    int count = 0;
    const Fmt_Target both[] = {&inf, &nan, &count};
    EXPECT_EQ(list_read("Inf NaN 3", both), 0);
    EXPECT_TRUE(std::isinf(inf));
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_FALSE(targets_finite(std::span(both, 1)));
    EXPECT_FALSE(targets_finite(std::span(both + 1, 1)));
    EXPECT_TRUE(targets_finite(std::span(both + 2, 1)));
    // fits_float: the same bound as a float read (2^128 - 2^103 rounds to
    // infinity, the double just below it to FLT_MAX).
    EXPECT_TRUE(fits_float(3.4028235e38));
    EXPECT_TRUE(fits_float(std::nextafter(0x1.ffffffp127, 0.0)));
    EXPECT_FALSE(fits_float(0x1.ffffffp127));
    EXPECT_FALSE(fits_float(-1e39));
    EXPECT_FALSE(fits_float(std::nan("")));
}

TEST(FormatRead, RoundTripsOfWrittenValues) {
    // Writing with 17 significant digits and reading back gives the same bits.
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> mant(-10, 10);
    std::uniform_int_distribution<int> ex(-300, 300);
    Format e("(e25.17e3)");
    for (int n = 0; n < 2000; ++n) {
        double x = mant(gen) * std::pow(10.0, ex(gen));
        std::string s = fmt_exp(x, 25, 17, 3);
        double y = 0;
        Fmt_Target t{&y};
        ASSERT_EQ(format_read(s, e, std::span(&t, 1)), 0) << s;
        ASSERT_EQ(x, y) << s;
        long long k = static_cast<long long>(gen() >> 2) * (n % 2 ? -1 : 1);
        std::string si = fmt_int(k, 0);
        long long kb = 0;
        Fmt_Target ti{&kb};
        ASSERT_EQ(list_read(si, std::span(&ti, 1)), 0) << si;
        ASSERT_EQ(k, kb);
    }
}

TEST(ListRead, SeparatorsRepeatsNullsAndEnds) {
    int a = -1, b = -1, c = -1;
    double x = -1;
    std::string s(4, '#');
    const Fmt_Target t[] = {&a, &b, &x, &s, &c};
    EXPECT_EQ(list_read(" 1, 2*3.5d0 'it''s' 9", std::span(t, 1)), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(list_read(" 1 , 2 ,1.5D1, \"q\" ,8", t), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_DOUBLE_EQ(x, 15.0);
    EXPECT_EQ(s, "q   ");
    EXPECT_EQ(c, 8);
    // Null values keep their targets; "/" ends the read.
    EXPECT_EQ(list_read("5,,2*,/ 99", t), 0);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 2);
    EXPECT_DOUBLE_EQ(x, 15.0);
    EXPECT_EQ(s, "q   ");
    EXPECT_EQ(c, 8);  // not reached: the slash came first
    // 3*7 fills a, b and x; abc fills s; the text ends before c.
    c = -1;
    EXPECT_EQ(list_read("3*7 abc", t), fmt_status_end);
    EXPECT_EQ(b, 7);
    EXPECT_DOUBLE_EQ(x, 7.0);
    EXPECT_EQ(s, "abc ");
    EXPECT_EQ(c, -1);
    // A real into an integer and a malformed number are faults.
    EXPECT_EQ(list_read("4 1.5", t), fmt_status_value);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(list_read("1 2 1.5.", t), fmt_status_value);
    EXPECT_EQ(list_read("0*1", t), fmt_status_value);
}

TEST(FormatFuzz, RandomFormatsAndRecordsDoNotCrash) {
    // Random and binary format texts and records: any status, no fault under
    // the sanitizers, no hang.
    std::mt19937 gen(2024);
    const std::string alphabet = "iIfFeEgGaAxXtTlLrRpPsS0123456789.,()/:'\"+- \t\x01\xff";
    auto pick = [&](std::size_t n, bool binary) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += binary ? static_cast<char>(gen() & 0xff) : alphabet[gen() % alphabet.size()];
        return s;
    };
    std::vector<std::string> recs;
    std::string err;
    for (int n = 0; n < 20000; ++n) {
        bool binary = n % 7 == 0;
        std::string text = (n % 3 ? "(" : "") + pick(gen() % 24, binary) + (n % 5 ? ")" : "");
        Format f(text);
        if (!f.valid()) {
            EXPECT_EQ(f.error().rfind("Format error at column ", 0), 0u) << text;
        }
        int i = 0;
        long long l = 0;
        float y = 0;
        double x = 0;
        std::string s(3, ' ');
        const Fmt_Target t[] = {&i, &x, &s, &l, &y};
        std::string record = pick(gen() % 40, binary);
        int st = format_read(record, f, t);
        EXPECT_TRUE(st == 0 || st == -1 || st > 0);
        st = list_read(record, t);
        EXPECT_TRUE(st == 0 || st == -1 || st > 0);
        const std::vector<Fmt_Value> v{static_cast<long long>(gen()) - (1LL << 31), std::ldexp(1.0, int(gen() % 2000) - 1000),
                                       std::string_view(record), -std::nan(""), 1.0 / 0.0 * (n % 2 ? 1 : -1)};
        format_write(f, v, recs, &err);
    }
}

// The count of targets passed over lets a read go on in the next record:
// values, null values and repeats each count; "/" ends the read with status 0.
TEST(ListRead, FilledCountForAReadOverSeveralRecords) {
    float v[5] = {-1, -1, -1, -1, -1};
    const Fmt_Target t[] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
    std::size_t filled = 99;
    EXPECT_EQ(list_read(" 1, ,", t, filled), -1);
    EXPECT_EQ(filled, 2u);  // "1" and one null value
    EXPECT_EQ(list_read("2*7", std::span(t).subspan(filled), filled), -1);
    EXPECT_EQ(filled, 2u);
    EXPECT_EQ(list_read("8 9 10", std::span(t).subspan(4), filled), 0);
    EXPECT_EQ(filled, 1u);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], -1.0f);
    EXPECT_EQ(v[2], 7.0f);
    EXPECT_EQ(v[3], 7.0f);
    EXPECT_EQ(v[4], 8.0f);
    EXPECT_EQ(list_read("3 /", t, filled), 0);
    EXPECT_EQ(filled, 1u);
    EXPECT_EQ(list_read("", t, filled), -1);
    EXPECT_EQ(filled, 0u);
}

// A line that holds a number beyond the values its reader takes: repeats
// count their values, null values, words and what follows "/" are none.
TEST(ListRead, NumbersBeyondTheValuesTaken) {
    const struct {
        const char* text;
        std::size_t count;
        bool more;
    } cases[] = {
        {"2.507 2.507 2.0345 120", 4, false},
        {"2*507 2.507 2.0345 120", 4, true},  // 507 507 2.507 2.0345, then 120
        {"2*2.507 2.0345 120", 4, false},
        {"5*1", 4, true},
        {"4*1", 4, false},
        {"5.43 1,5 5.43 90 90 90", 6, true},  // 1,5 is two values
        {"1 2 3 4 5 6 7", 6, true},
        {"1 2 3 4 5 6,", 6, false},           // a null value
        {"1 2 3 4 5 6 , 7", 6, true},         // one comma among blanks separates
        {"1 2 3 4 5 6 ,, 7", 6, false},       // a null value takes the place
        {"1 2 3 4 ! a comment", 4, false},
        {"1 2 3 4 degrees", 4, false},
        {"1 2 3 4 / 5", 4, false},
        {"1 2 3 4 nan", 4, false},
        {"1 2 3", 4, false},                  // fewer values than taken
        {"1 2 3 4 'text' 5", 4, false},
    };
    for (const auto& c : cases) EXPECT_EQ(list_holds_more(c.text, c.count), c.more) << c.text;
}
