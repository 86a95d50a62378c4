// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/text_numbers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_state.hpp"

namespace kc = kestrel::core;

namespace {

constexpr std::array<char, 3> xyz = {'x', 'y', 'z'};
constexpr std::array<char, 3> abc = {'a', 'b', 'c'};
const std::string illegal = " The provided symbol is illegal: ";

using Mat3 = std::array<std::array<float, 3>, 3>;  // [row][column]

Mat3 read_triplet(std::string_view text, std::array<char, 3> symbols = xyz) {
    float m[3][3] = {};
    kc::Read_Linear_Triplet(text, m, symbols);
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
    return r;
}

Mat3 product(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

void expect_matrix(const Mat3& m, const Mat3& expected) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expected[i][j], 1e-6) << "(" << i << "," << j << ")";
}

void expect_error(const std::string& message) {
    EXPECT_TRUE(kc::Text_Error_Flag());
    EXPECT_EQ(kc::Text_Error_Message(), message);
}

void expect_no_error() {
    EXPECT_FALSE(kc::Text_Error_Flag()) << kc::Text_Error_Message();
}

}  // namespace

TEST(TextNumbersCutFirstWord, TakesWordsAndLeftAdjustsTheRest) {
    std::string line = "  alpha beta   gamma";
    std::string word(4, ' ');
    int rest = -1, length = -1;
    kc::Cut_First_Word(line, &rest, &word, &length);
    EXPECT_EQ(word, "alph");  // cut to the word's declared length
    EXPECT_EQ(length, 5);     // the word's own length
    EXPECT_EQ(line, "beta   gamma        ");
    EXPECT_EQ(rest, 12);

    std::string full = "abc";  // no blank: the whole line is the word
    kc::Cut_First_Word(full, &rest, &word, &length);
    EXPECT_EQ(word, "abc ");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(full, "   ");
    EXPECT_EQ(rest, 0);

    std::string blank = "   ";
    word = "xxxx";
    kc::Cut_First_Word(blank, &rest, &word, &length);
    EXPECT_EQ(word, "    ");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(rest, 0);

    std::string one = "z";
    kc::Cut_First_Word(one);
    EXPECT_EQ(one, " ");
}

TEST(TextNumbersGetnum, ReadsNumbersAndIntegerParts) {
    struct Case {
        const char* line;
        std::vector<float> values;
        std::vector<int> ints;
    };
    const Case cases[] = {
        {"1.5 -2 3E2 .5 1e-3", {1.5f, -2.0f, 300.0f, 0.5f, 0.001f}, {1, -2, 3, 0, 1}},
        // 12.7 x 10^1; the integer part ignores the exponent.
        {"12.7E1", {127.0f}, {12}},
        // A point at either end, a signed point, an exponent with a sign.
        {"1. .5 -.5 1e5 1.5E-3", {1.0f, 0.5f, -0.5f, 1e5f, 0.0015f}, {1, 0, 0, 1, 1}},
        {"  -0.25E-1   7 ", {-0.025f, 7.0f}, {0, 7}},
        // Leading zeros beyond the single range are no NaN.
        {"00000000000000000000000000000000000000000000000000012", {12.0f}, {12}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<float> v(8, 9.0f);
        std::vector<int> iv(8, 9);
        int n = -1;
        EXPECT_TRUE(kc::GETNUM(c.line, v, iv, n));  // true: every word read
        ASSERT_EQ(n, static_cast<int>(c.values.size()));
        expect_no_error();
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_NEAR(v[i], c.values[i], 1e-6f * std::max(1.0f, std::fabs(c.values[i])));
            EXPECT_EQ(iv[i], c.ints[i]);
        }
        for (std::size_t i = static_cast<std::size_t>(n); i < 8; ++i) {
            EXPECT_EQ(v[i], 0.0f);  // the rest of the arrays is zeroed
            EXPECT_EQ(iv[i], 0);
        }
    }
}

TEST(TextNumbersGetnum, ReportsBadWords) {
    const std::string bad_char = "The variable cannot be computed as a number in GETNUM";
    const std::string bad_digit = "Limits of digit variable exceeded in GETNUM";
    struct Case {
        const char* line;
        int count;
        const std::string* message;
    };
    const Case cases[] = {
        {"+5", 0, &bad_char},  {"1D3", 0, &bad_char},   {"5 x", 1, &bad_char},
        {"1\t2", 0, &bad_char}, {"1-2", 0, &bad_digit}, {"3 -.5 E5E", 2, &bad_digit},
        {"--1", 0, &bad_digit},
        // Words that are typing faults, not numbers: a doubled point, an
        // exponent mark without digits, a mantissa without a digit. The
        // second number of a line keeps the first one read.
        {"0.25.5", 0, &bad_digit}, {"1 5.64.02", 1, &bad_digit}, {"1.2.3", 0, &bad_digit},
        {"1e", 0, &bad_digit},     {"90.0E", 0, &bad_digit},     {"1.5e-", 0, &bad_digit},
        {"1e-", 0, &bad_digit},    {"-", 0, &bad_digit},         {".", 0, &bad_digit},
        {"-.", 0, &bad_digit},     {"E", 0, &bad_digit},         {"e5", 0, &bad_digit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        float v[4];
        int iv[4];
        int n = -1;
        EXPECT_FALSE(kc::GETNUM(c.line, v, iv, n));  // false: the error is set
        EXPECT_EQ(n, c.count);
        expect_error(*c.message);
    }
    // The next call starts clean.
    float v[1];
    int iv[1];
    int n = 0;
    EXPECT_TRUE(kc::GETNUM("1", v, iv, n));  // true: every word read
    expect_no_error();
}

TEST(TextNumbersGetnum, GuardsHugeNumbersAndFullArrays) {
    std::vector<float> v(3);
    std::vector<int> iv(3);
    int n = 0;
    // Integer parts beyond 32 bits saturate at +-(2^31 - 1).
    EXPECT_TRUE(kc::GETNUM("99999999999 -123456789012.5 2147483647", v, iv, n));  // true: every word read
    ASSERT_EQ(n, 3);
    expect_no_error();
    EXPECT_EQ(iv[0], std::numeric_limits<int>::max());
    EXPECT_EQ(iv[1], -std::numeric_limits<int>::max());
    EXPECT_EQ(iv[2], 2147483647);
    EXPECT_NEAR(v[0], 1e11f, 1e5f);
    EXPECT_NEAR(v[1], -123456789012.5f, 1e5f);

    EXPECT_TRUE(kc::GETNUM("1E99999999999999 0E999999 2E-99999999999", v, iv, n));  // true: every word read
    ASSERT_EQ(n, 3);
    EXPECT_TRUE(std::isinf(v[0]));
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);

    // One more number than the arrays hold: the first ones are kept.
    float small[2];
    int ismall[5];
    EXPECT_FALSE(kc::GETNUM("1 2 3", small, ismall, n));  // false: the error is set
    EXPECT_EQ(n, 2);
    EXPECT_EQ(small[0], 1.0f);
    EXPECT_EQ(small[1], 2.0f);
    expect_error("Dimension of the values array exceeded in GETNUM");
}

TEST(TextNumbersReadValuesWithSigma, ReadsUncertaintiesInLastDecimals) {
    struct Case {
        const char* text;
        std::vector<float> values, sigmas;
    };
    const Case cases[] = {
        // 12 in units of the one decimal of -0.5: 1.2 (the usual reading of
        // 0.5(12)).
        {"1.234(5) 2.0 -0.5(12)", {1.234f, 2.0f, -0.5f}, {0.005f, 0.0f, 1.2f}},
        {"-1.23(45)", {-1.23f}, {0.45f}},
        {"123(4)", {123.0f}, {4.0f}},
        // The exponent's characters count as decimals: 3 / 10^4.
        {"2.5E-1(3)", {0.25f}, {0.0003f}},
        // Characters after ")" are ignored.
        {"  5.4321(3)x", {5.4321f}, {0.0003f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float v[4], s[4];
        int n = -1;
        const bool read_result = kc::Read_Values_With_Sigma(c.text, v, s, n);
        EXPECT_EQ(read_result, !kc::Text_Error_Flag());
        expect_no_error();
        ASSERT_EQ(n, static_cast<int>(c.values.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(v[i], c.values[i], 1e-6f * std::max(1.0f, std::fabs(c.values[i])));
            EXPECT_NEAR(s[i], c.sigmas[i], 1e-6f * std::max(1.0f, c.sigmas[i]));
        }
    }
}

TEST(TextNumbersReadValuesWithSigma, ReportsErrorsKeepingWhatWasRead) {
    struct Case {
        const char* text;
        int count;
        const char* message;
    };
    const Case cases[] = {
        {"   ", 0, "Blank line"},
        {"1.5(2", 0, "Wrong format using Standard values"},
        {"1.5)2(", 0, "Wrong format using Standard values"},
        {"1.5(x)", 1, "Bad format"},
        {"1.5()", 1, "Bad format"},
        {"2 (3)", 1, "Bad format"},
        {"1 2 3", 2, "Dimension of the values array exceeded in Read_Values_With_Sigma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float v[2], s[3];
        int n = -1;
        const bool read_result = kc::Read_Values_With_Sigma(c.text, v, s, n);
        EXPECT_EQ(read_result, !kc::Text_Error_Flag());
        EXPECT_EQ(n, c.count);
        expect_error(c.message);
        if (n > 0) {
            EXPECT_GT(v[0], 0.9f);  // the value read before the failure stays
        }
    }
}

TEST(TextNumbersReadFractionValue, SignsNumbersAndFractions) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"", 1.0f},     {"   ", 1.0f},  {"+", 1.0f},       {"-", -1.0f},      {"3/4", 0.75f},
        {"-1/3", -1.0f / 3.0f}, {"0.25", 0.25f}, {" 2.5e1 junk", 25.0f}, {"1/-4", -0.25f},
    };
    kc::Clear_Text_Error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float v = 99.0f;
        kc::Read_Fraction_Value(c.text, v);
        EXPECT_NEAR(v, c.value, 1e-6f);
    }
    expect_no_error();

    struct Bad {
        const char* text;
        const char* shown;
    };
    // A fraction without a value (zero denominator, quotient beyond single
    // precision) is refused with the whole fraction, never read as infinity.
    const Bad bad[] = {{"/2", ""},       {"abc  ", "abc"},     {"2/x", "x"},
                       {"q/2", "q"},     {"1/0", "1/0"},       {" -0/0 ", "-0/0"},
                       {"1e30/1e-30", "1e30/1e-30"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        kc::Clear_Text_Error();
        float v = 99.0f;
        kc::Read_Fraction_Value(b.text, v);
        EXPECT_EQ(v, 0.0f);
        expect_error(illegal + b.shown);
    }
    // It does not clear the pair: an earlier error survives a good read.
    float v = 0.0f;
    kc::Read_Fraction_Value("1/2", v);
    EXPECT_TRUE(kc::Text_Error_Flag());
    EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST(TextNumbersLinearExpression, Coefficients) {
    struct Case {
        const char* text;
        std::array<char, 3> symbols;
        std::array<float, 3> coefficients;
    };
    const Case cases[] = {
        {"x-y", xyz, {1, -1, 0}},
        {"-x/2+3z", xyz, {-0.5f, 0, 3}},
        {"x-y+1/2", xyz, {1, -1, 0}},  // the constant is dropped
        {"-x-y-z", xyz, {-1, -1, -1}},  // three signs, one leading
        {"2x/3", xyz, {2.0f / 3.0f, 0, 0}},
        {"z/4 - 2 y", xyz, {0, -2, 0.25f}},
        {"X", xyz, {0, 0, 0}},  // symbols match in exact case only
        {"2a+b", abc, {2, 1, 0}},
        {"", xyz, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kc::Clear_Text_Error();
        std::array<float, 3> r = {9, 9, 9};
        kc::Read_Linear_Expression(c.text, r, c.symbols);
        expect_no_error();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.coefficients[i], 1e-6f);
    }
}

TEST(TextNumbersLinearExpression, RepeatedSymbolsAndTooManyTerms) {
    // A symbol in two terms, more than three signs, and four terms without a
    // leading sign cannot be read: the row is not silently zero.
    for (const char* text : {"x+x", "-x+y-z+1/2", "x-y+z-1/2", "a+b+c+d+e"}) {
        SCOPED_TRACE(text);
        kc::Clear_Text_Error();
        std::array<float, 3> r = {9, 9, 9};
        kc::Read_Linear_Expression(text, r, text[0] == 'a' ? abc : xyz);
        expect_error(illegal + text);
        if (text[0] != 'x' || text[1] != '+') {
            EXPECT_EQ(r, (std::array<float, 3>{0, 0, 0}));
        }
    }
    // A leading blank before three signs is no fourth term.
    kc::Clear_Text_Error();
    std::array<float, 3> r{};
    kc::Read_Linear_Expression("  -x-y-z", r, xyz);
    expect_no_error();
    EXPECT_EQ(r, (std::array<float, 3>{-1, -1, -1}));
}

TEST(TextNumbersLinearTriplet, OperatorRows) {
    const Mat3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    expect_matrix(read_triplet("x,y,z"), identity);
    expect_no_error();

    // (x,y,z) -> (-y, x-y, z): a threefold rotation in hexagonal axes.
    const Mat3 r3 = read_triplet(" -y, x-y, z");
    expect_matrix(r3, {{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}});
    // Its cube is the identity.
    expect_matrix(product(r3, product(r3, r3)), identity);
    // y-x,-x,z+1/2 (translation dropped) is the inverse rotation: its square
    // is the rotation above and their product the identity.
    const Mat3 r3i = read_triplet("y-x,-x,z+1/2");
    expect_matrix(r3i, {{{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    expect_matrix(product(r3i, r3i), r3);
    expect_matrix(product(r3, r3i), identity);

    expect_matrix(read_triplet("2a+b,c,-b", abc), {{{2, 1, 0}, {0, 0, 1}, {0, -1, 0}}});
    // One comma: empty middle row; no comma: the whole text is the third row.
    expect_matrix(read_triplet("x,y"), {{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}});
    expect_matrix(read_triplet("z"), {{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}});
    expect_no_error();

    // Every part is read; the message is that of the last failure.
    read_triplet("x+x,y,z-z");
    expect_error(illegal + "z-z");
}

TEST(TextNumbersSettingTransformation, MatrixAndOrigin) {
    struct Case {
        const char* text;
        Mat3 matrix;
        std::array<float, 3> origin;
    };
    const Case cases[] = {
        {"(a,b,c;0,0,0)", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}},
        {"a-b,a+b,c;1/2,0,0", {{{1, -1, 0}, {1, 1, 0}, {0, 0, 1}}}, {0.5f, 0, 0}},
        // Parts in the other order, upper case.
        {"1/2,0,0;A-B,A+B,C", {{{1, -1, 0}, {1, 1, 0}, {0, 0, 1}}}, {0.5f, 0, 0}},
        // Empty components read 1, a lone sign -1.
        {"a,b,c;0,,-", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 1, -1}},
        {"-b,a,c;1/4,-1/4,3/4", {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, {0.25f, -0.25f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float m[3][3];
        std::array<float, 3> o = {9, 9, 9};
        kc::Read_Setting_Transformation(c.text, m, o);
        expect_no_error();
        Mat3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
        expect_matrix(r, c.matrix);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(o[i], c.origin[i], 1e-6f);
    }
    // The setting a-b,a+b,c doubles the cell: determinant 1*1 - (-1)*1 = 2.
    float m[3][3];
    std::array<float, 3> o{};
    kc::Read_Setting_Transformation("a-b,a+b,c;1/2,0,0", m, o);
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    EXPECT_NEAR(det, 2.0f, 1e-6f);

    // Own symbols and separator.
    kc::Read_Setting_Transformation("x+y,y,z|0,0,1/4", m, o, std::array<char, 4>{'x', 'y', 'z', '|'});
    expect_no_error();
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[0][1], 1.0f);
    EXPECT_NEAR(o[2], 0.25f, 1e-7f);
}

TEST(TextNumbersSettingTransformation, Messages) {
    struct Case {
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {"a,b,c  ", " No appropriate separator (;) is present in the input string:a,b,c"},
        {"a,b,c;0,0", " Bad origin setting...: 0,0"},
        {"a,b,c;", " Bad origin setting...: "},
        {"a+a,b,c;0,0,0", " Bad matrix setting...: " + illegal + "a+a"},
        {"a,b,c;x,0,0", " Bad origing setting...: " + illegal + "x :: x,0,0"},
        // Both parts fail: the origin's message wins.
        {"a+a,b,c;0,1/y,0", " Bad origing setting...: " + illegal + "y :: 0,1/y,0"},
        // Two or four rows, or an empty one: no matrix (it would hold a zero
        // row and fail later as a singular one).
        {"a,b;0,0,0", " Bad matrix setting...: a,b"},
        {"a,b,c,a;0,0,0", " Bad matrix setting...: a,b,c,a"},
        {"a,,c;0,0,0", " Bad matrix setting...: a,,c"},
        // A zero denominator gives no shift and no coefficient.
        {"a,b,c;1/0,0,0", " Bad origing setting...: " + illegal + "1/0 :: 1/0,0,0"},
        {"a/0,b,c;0,0,0", " Bad matrix setting...: " + illegal + "1/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float m[3][3];
        std::array<float, 3> o{};
        kc::Read_Setting_Transformation(c.text, m, o);
        expect_error(c.message);
    }
}

TEST(TextNumbersValueSigmaText, Layout) {
    struct Case {
        float value, sigma;
        const char* text;
    };
    const Case cases[] = {
        // 0.0023 x 10^3 = 2.3 >= 2: three decimals, digit 2.
        {1.23456f, 0.0023f, " 1.235(2)"},
        // 15 >= 2: no decimals, digits 15; the value rounds to 12346.
        {12345.67f, 15.0f, " 12346(15)"},
        {-0.5f, 0.05f, "-0.50(5)"},
        {2.5f, 0.0f, " 2.50000"},
        {123456.7f, 0.05f, " 123456.70(5)"},
        // 0.0015 x 10^4 = 15: two digits with a leading 1.
        {3.14159f, 0.0015f, " 3.1416(15)"},
        // The uncertainty's sign does not matter.
        {-0.5f, -0.05f, "-0.50(5)"},
        {1.5f, 5e-8f, " 1.50000"},
        // Large values alone in seven significant digits.
        {1234567.0f, 0.0f, " 1234567."},
        {1.0e10f, 0.0f, " 0.1000000E+11"},
        {-2.5e7f, 0.0f, "-0.2500000E+08"},
        // Non-finite uncertainties or values give the value alone.
        {1.5f, std::numeric_limits<float>::quiet_NaN(), " 1.50000"},
        {1.5f, -std::numeric_limits<float>::quiet_NaN(), " 1.50000"},
        {1.5f, std::numeric_limits<float>::infinity(), " 1.50000"},
        {std::numeric_limits<float>::quiet_NaN(), 0.1f, " NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string t(20, '#');
        kc::Value_Sigma_Text(c.value, c.sigma, t);
        EXPECT_EQ(t, kc::fixed(c.text, 20)) << c.value << " " << c.sigma;
    }
    // A huge value with a small uncertainty still fits its digits.
    std::string t(60, ' ');
    kc::Value_Sigma_Text(3.0e38f, 0.5f, t);
    EXPECT_EQ(kc::trim(t).substr(kc::trim(t).size() - 5), ".0(5)");
    EXPECT_EQ(kc::trim(t).size(), 39u + 5u);
    // A short text keeps what fits.
    std::string s(5, ' ');
    kc::Value_Sigma_Text(1.23456f, 0.0023f, s);
    EXPECT_EQ(s, " 1.23");
}

TEST(TextNumbersRobustness, ArbitraryBytesNeverBreakTheReaders) {
    std::mt19937 rng(12345);
    const std::string alphabet = "0123456789.-+eE/(),;\"xyzabcXYZ \t";
    std::uniform_int_distribution<int> length(0, 60), byte(0, 255),
        pick(0, static_cast<int>(alphabet.size()) - 1), mode(0, 1);
    for (int round = 0; round < 3000; ++round) {
        std::string s(static_cast<std::size_t>(length(rng)), ' ');
        const bool binary = mode(rng) == 0;
        for (char& ch : s) ch = binary ? static_cast<char>(byte(rng)) : alphabet[static_cast<std::size_t>(pick(rng))];
        float v[4], sg[4], f = 0.0f;
        int iv[4], n = 0;
        std::array<float, 3> c{}, o{};
        float m[3][3];
        const bool read_result = kc::GETNUM(s, v, iv, n);
        EXPECT_EQ(read_result, !kc::Text_Error_Flag());
        EXPECT_LE(n, 4);
        const bool sigma_result = kc::Read_Values_With_Sigma(s, v, sg, n);
        EXPECT_EQ(sigma_result, !kc::Text_Error_Flag());
        EXPECT_LE(n, 4);
        kc::Read_Fraction_Value(s, f);
        kc::Read_Linear_Expression(s, c, xyz);
        kc::Read_Linear_Triplet(s, m, xyz);
        kc::Read_Setting_Transformation(s, m, o);
        std::string line = s, word(3, ' ');
        kc::Cut_First_Word(line, &n, &word, &n);
    }
    // A long line of numbers is read in one pass.
    std::string big;
    for (int i = 0; i < 100000; ++i) big += "1.5 ";
    std::vector<float> v(100000);
    std::vector<int> iv(100000);
    int n = 0;
    const bool read_result = kc::GETNUM(big, v, iv, n);
    EXPECT_EQ(read_result, !kc::Text_Error_Flag());
    EXPECT_EQ(n, 100000);
    expect_no_error();
    std::string t(16, ' ');
    for (float value : {0.0f, -0.0f, 1e-30f, -3.4e38f, std::numeric_limits<float>::infinity()})
        for (float sigma : {1e-7f, 0.3f, 7.0f, 1e30f, 3.4e38f, -1e-6f})
            kc::Value_Sigma_Text(value, sigma, t);
}
