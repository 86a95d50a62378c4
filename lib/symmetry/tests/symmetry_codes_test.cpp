// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the symmetry codes of atoms: hand-written codes in both directions,
// the round trip over every codable translation, and unreadable codes.
#include "kestrel/symmetry/symmetry_codes.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kestrel::symmetry {
namespace {

using V = core::Vec3<float>;

std::string code_of(int n, const V& t, std::size_t length = 12) {
    std::string code(length, '#');
    Sym_Code_Text(n, t, code);
    return code;
}

// Expected codes written by hand from the rule "_" n, then "." and the three
// digits t + 5 when t is not zero; blank for operator 1 alone and for n < 1.
TEST(SymmetryCodes, TextOfOperatorAndTranslation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int n;
        V t;
        const char* code;
    };
    const Case cases[] = {
        {1, {0, 0, 0}, ""},
        {2, {0, 0, 0}, "_2"},
        {1, {1, 0, -1}, "_1.654"},
        {3, {0, 0, 1}, "_3.556"},
        {12, {-1, -1, 0}, "_12.445"},
        {0, {1, 1, 1}, ""},
        {-4, {0, 0, 0}, ""},
        {999, {4, -5, 0}, "_999.905"},
        {1000, {0, 0, 0}, "_***"},
        {1000, {0, 0, 1}, "_***.556"},
        {5, {5, 0, 0}, "_5.*55"},     // 5 + 5 = 10 does not fit one digit
        {5, {-6, 0, 0}, "_5.*55"},    // -6 + 5 = -1 does not fit one digit
        {7, {0.49f, 0.51f, -0.5f}, "_7.564"},  // nearest integers 0, 1, -1
        {2, {nan, 1e30f, 0}, "_2.**5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " -> " + c.code);
        EXPECT_EQ(code_of(c.n, c.t), core::fixed(c.code, 12));
    }
    // The caller's length: cut, never written beyond.
    EXPECT_EQ(code_of(12, {-1, -1, 0}, 5), "_12.4");
    EXPECT_EQ(code_of(12, {-1, -1, 0}, 0), "");
}

TEST(SymmetryCodes, ReadFromLabel) {
    struct Case {
        const char* label;
        int n;
        V t;
    };
    const Case cases[] = {
        {"_3.556", 3, {0, 0, 1}},
        {"_2", 2, {0, 0, 0}},
        {"Fe1_2.655", 2, {1, 0, 0}},
        {"   Fe1_2.655  ", 2, {1, 0, 0}},   // leading blanks removed first
        {"_12.445", 12, {-1, -1, 0}},
        {"", 1, {0, 0, 0}},
        {"        ", 1, {0, 0, 0}},
        {"_4.56", 4, {-5, 0, 1}},           // digits read as 56: 0-5, 5-5, 6-5
        {"3.556", 3, {0, 0, 1}},            // no "_": n read from the start
        {"_999.905", 999, {4, -5, 0}},
        // Only 20 characters count: "...P_2.6" ends the field, k = 6.
        {"ABCDEFGHIJKLMNOP_2.655", 2, {-5, -5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.label + "'");
        int n = -7;
        V t{9, 9, 9};
        Sym_Code_From_Label(c.label, n, t);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(t, c.t);
    }
}

// Writing then reading gives back the operator and every translation with
// components -5..4 (the identity alone comes back from the blank code).
// "Cu12" alone is not a code (no "_": "Cu12" would be the number).
TEST(SymmetryCodes, RoundTripOverAllCodableTranslations) {
    int failures = 0;
    std::string first;
    for (int n : {1, 2, 12, 192, 999}) {
        for (int a = -5; a <= 4; ++a)
            for (int b = -5; b <= 4; ++b)
                for (int c = -5; c <= 4; ++c) {
                    const V t{float(a), float(b), float(c)};
                    const std::string code = code_of(n, t, 8);
                    int n_read = 0;
                    V t_read{};
                    // An atom name stands in front of a code, never alone.
                    const std::string label = core::is_blank(code) ? code : "Cu12" + code;
                    Sym_Code_From_Label(label, n_read, t_read);
                    if (Symmetry_Error() || n_read != n || t_read != t) {
                        if (failures++ == 0) first = code;
                    }
                }
    }
    EXPECT_EQ(failures, 0) << "first failing code: '" << first << "'";
}

// A code whose operator or translation part is not an integer gives the
// identity and an error naming the code.
TEST(SymmetryCodes, UnreadableCodeIsReported) {
    const std::string op = " Operator number of the symmetry code is not an integer: ";
    const std::string tr = " Translation of the symmetry code is not an integer: ";
    struct Case {
        const char* label;
        std::string message;
    };
    const Case cases[] = {
        {"_", op + "_"},
        {"_x.556", op + "_x.556"},
        {"  Fe1.556", op + "Fe1.556"},        // no "_": "Fe1" is the number
        {"Cu12", op + "Cu12"},
        {"_.556", op + "_.556"},
        {"a.b_3", op + "a.b_3"},              // "." before "_": nothing between
        {"_99999999999", op + "_99999999999"},  // beyond int32
        {"_2 3", op + "_2 3"},                // two numbers
        {"_3.", tr + "_3."},
        {"_3.5x6", tr + "_3.5x6"},
        {"_3.-12", tr + "_3.-12"},            // signs are not code digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.label + "'");
        int n = -7;
        V t{9, 9, 9};
        Sym_Code_From_Label(c.label, n, t);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(t, (V{0, 0, 0}));
    }
    // The next good code clears the error.
    int n = 0;
    V t{};
    Sym_Code_From_Label("_2", n, t);
    EXPECT_FALSE(Symmetry_Error());
}

}  // namespace
}  // namespace kestrel::symmetry
