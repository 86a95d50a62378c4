// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice letters, the current lattice, naming and closure of centring sets.
#include "kestrel/symmetry/lattice.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

using namespace kestrel::symmetry;
using kestrel::core::Vec3;
namespace oracle = kestrel::symmetry::oracle;

// Runs one of the two namers that take a count, the vectors and an output text. The
// three-character buffer starts as question marks, so any position the namer leaves unwritten
// shows up when the result is compared with a letter and two blanks.
std::string letter_of(void (*f)(int, std::span<const Vec3<float>>, std::string&),
                      std::vector<Vec3<float>> v) {
    std::string l(3, '?');
    f(static_cast<int>(v.size()), v, l);
    return l;
}

// The centring translations of each letter agree with cctbx's for the lattice
// settings "A 1" .. "F 1" (rows 1..7 of setting_groups.txt).
TEST(Lattice, LettersAgainstOracleCentrings) {
    std::string error;
    const auto table =
        oracle::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GE(table.size(), 7u);
    for (std::size_t row = 0; row < 7; ++row) {
        const char letter = table[row].key[2];  // "1 A 1 | A 1"
        SCOPED_TRACE(std::string(1, letter));
        // Both sides are compared as whole numbers of 24ths, which removes float rounding: 1/2
        // becomes 12 and 2/3 becomes 16. Sets make the order of the translations irrelevant.
        std::set<std::array<int, 3>> expected;
        for (const auto& op : table[row].ops) expected.insert(op.t);
        // This call replaces the current lattice, which lattice_state() then exposes. The leading
        // blank checks that the letter is found when it is not the first character.
        Lattice_Centring_From_Symbol(std::string(" ") + letter + " 1");
        ASSERT_FALSE(Symmetry_Error());
        const Lattice_State& st = lattice_state();
        EXPECT_EQ(st.Lattice_Type_Letter, std::string(1, letter));
        // Lattice_Type_Index counts from 1, while the letter and text tables are indexed from 0.
        EXPECT_EQ(Lattice_Bravais_Letters[static_cast<std::size_t>(st.Lattice_Type_Index - 1)], letter);
        EXPECT_EQ(Centring_Texts[static_cast<std::size_t>(st.Lattice_Type_Index - 1)].substr(2, 1),
                  std::string(1, letter));
        std::set<std::array<int, 3>> got;
        std::vector<Vec3<float>> centrings;
        for (int j = 0; j < st.Lattice_Translation_Count; ++j) {
            const auto& v = st.Lattice_Translations[static_cast<std::size_t>(j)];
            got.insert({static_cast<int>(std::lround(24 * v[0])), static_cast<int>(std::lround(24 * v[1])),
                        static_cast<int>(std::lround(24 * v[2]))});
            // Slot 0 holds the null translation, which the namers are not given. For P the list
            // therefore stays empty.
            if (j > 0) centrings.push_back(v);
            for (const auto& op : table[row].ops) {
                const Vec3<float> t{op.t[0] / 24.0f, op.t[1] / 24.0f, op.t[2] / 24.0f};
                EXPECT_TRUE(Is_Lattice_Translation(t, std::string(1, letter)));
            }
        }
        EXPECT_EQ(got, expected);
        // The namers give the letter back from the translations.
        EXPECT_EQ(letter_of(Lattice_Symbol_Of_Centrings, centrings), std::string(1, letter) + "  ");
        EXPECT_EQ(letter_of(Lattice_Symbol_Of_Vectors, centrings), std::string(1, letter) + "  ");
        // n goes in as the number of vectors supplied and comes back as the number after closure.
        // The centrings of a conventional letter are already closed, so it must not change; F, for
        // example, stays at 3.
        int n = static_cast<int>(centrings.size());
        // The array is larger than the input because closure appends the sums it finds after the
        // first n entries.
        std::vector<Vec3<float>> work(192);
        std::copy(centrings.begin(), centrings.end(), work.begin());
        std::string l(1, ' ');
        Lattice_Type_Of_Group(n, work, l);
        EXPECT_EQ(l, std::string(1, letter));
        EXPECT_EQ(n, static_cast<int>(centrings.size()));
    }
}

// The steps share the current lattice and build on each other: some expectations hold only because
// of what an earlier call left behind, so their order matters.
TEST(Lattice, CentringFromSymbol) {
    // The minus sign of a Hall symbol is skipped to reach the letter. The count of 2 is the null
    // vector plus (1/2,1/2,1/2).
    Lattice_Centring_From_Symbol("-I 4bd 2");
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "I");
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 2);
    // A lower-case letter is accepted here and stored in upper case.
    Lattice_Centring_From_Symbol("r");
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "R");
    EXPECT_EQ(lattice_state().Lattice_Type_Index, 6);
    EXPECT_FLOAT_EQ(lattice_state().Lattice_Translations[1][0], 2.0f / 3);
    // An unknown letter is an error, yet the state still changes: the letter is stored and only
    // the null translation remains. The index keeps the 6 set by the preceding "r".
    Lattice_Centring_From_Symbol("Q");
    EXPECT_EQ(Symmetry_Error_Message(), "Wrong Lattice Symbol Q");
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 1);
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "Q");
    EXPECT_EQ(lattice_state().Lattice_Type_Index, 6);  // unchanged

    const std::vector<Vec3<float>> thirds{{1.0f / 3, 0, 0}, {2.0f / 3, 0, 0}};
    // Two vectors give a count of 3 because the null translation takes slot 0, so thirds[1] lands
    // in slot 2.
    Lattice_Centring_From_Symbol("Z", 2, thirds);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 3);
    EXPECT_EQ(lattice_state().Lattice_Type_Index, 8);
    EXPECT_EQ(lattice_state().Lattice_Translations[2], thirds[1]);
    // With Z current, "Z" tests against its vectors; "z" does not.
    EXPECT_TRUE(Is_Lattice_Translation({4.0f / 3, 1, 0}, "Z "));
    // The vector is thirds[0] plus the whole cells (1,1,0), so the case of the letter alone
    // decides between the two answers.
    EXPECT_FALSE(Is_Lattice_Translation({4.0f / 3, 1, 0}, "z"));

    Lattice_Centring_From_Symbol("Z");
    EXPECT_EQ(Symmetry_Error_Message(), "Unconventional Lattice Symbol Z needs centring vectors");
    // The expected message names Z although the symbol passed is x. The x itself is stored as
    // given, without the change of case seen for "r".
    Conventional_Lattice_Centring("x");
    EXPECT_EQ(Symmetry_Error_Message(), "Unconventional Lattice Symbol Z needs centring vectors");
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "x");

    // More vectors than the lattice holds (191), or than were given: stored up
    // to the capacity, with an error.
    std::vector<Vec3<float>> many(300, Vec3<float>{0.5f, 0, 0});
    Lattice_Centring_From_Symbol("Z", 300, many);
    EXPECT_EQ(Symmetry_Error_Message(), "Too many centring vectors for the lattice");
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 192);
    // The count claims five vectors but the span holds two, so two are stored and the total with
    // the null vector is 3.
    Lattice_Centring_From_Symbol("Z", 5, thirds);
    EXPECT_EQ(Symmetry_Error_Message(), "Too many centring vectors for the lattice");
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 3);
}

TEST(Lattice, SymbolOfCentrings) {
    struct Case {
        const char* name;
        std::vector<Vec3<float>> v;
        // Expected from Lattice_Symbol_Of_Centrings, which answers Z for a set it does not
        // recognise.
        const char* strict;
        const char* lenient;
    };
    const Case cases[] = {
        {"A and B", {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}}, "F", "F"},
        {"I", {{0.5f, 0.5f, 0.5f}}, "I", "I"},
        {"quarter", {{0.25f, 0.25f, 0.25f}}, "Z", "P"},
        {"four", {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}, "Z", "I"},
        {"none", {}, "P", "P"},
        {"A then I", {{0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}, "I", "I"},
        {"unreduced", {{0, -0.5f, 0.5f}}, "Z", "P"},  // no reduction before the twelfths
        {"not finite", {{NAN, 0, 0}, {INFINITY, 0.5f, 0}}, "Z", "P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(letter_of(Lattice_Symbol_Of_Centrings, c.v), std::string(c.strict) + "  ");
        EXPECT_EQ(letter_of(Lattice_Symbol_Of_Vectors, c.v), std::string(c.lenient) + "  ");
    }
}

TEST(Lattice, TypeOfGroupClosure) {
    struct Case {
        const char* name;
        std::vector<Vec3<float>> v;
        const char* letter;
        // Number of vectors expected after closure, with null vectors and duplicates dropped.
        int n;
    };
    // Closure adds sums reduced to the cell. For "two faces", (0,1/2,1/2) + (1/2,0,1/2) =
    // (1/2,1/2,1) reduces to the C vector, giving three vectors and F. For "one third", doubling
    // (2/3,1/3,1/3) gives (4/3,2/3,2/3), which reduces to (1/3,2/3,2/3), so one vector becomes
    // two.
    const Case cases[] = {
        {"two faces", {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}}, "F", 3},
        {"one third", {{2.0f / 3, 1.0f / 3, 1.0f / 3}}, "R", 2},
        {"duplicate", {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}, "I", 1},
        {"null", {{0, 0, 0}, {0, 0, 0}}, "P", 0},
        // Three halves close to the seven non-null halves of a halved cell.
        {"three axes", {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}, "Z", 7},
        {"not finite", {{NAN, 0, 0}, {INFINITY, 0, 0}}, "Z", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3<float>> work(192);
        std::copy(c.v.begin(), c.v.end(), work.begin());
        int n = static_cast<int>(c.v.size());
        std::string l(1, ' ');
        Lattice_Type_Of_Group(n, work, l);
        EXPECT_EQ(l, c.letter);
        EXPECT_EQ(n, c.n);
    }
    // A closure that outgrows the array stops at its capacity with an error.
    std::vector<Vec3<float>> small{{1.0f / 24, 0, 0}, {0, 1.0f / 24, 0}, {}, {}, {}};
    // Only the first two entries are input; the other three are spare room. Steps of 1/24 along
    // two axes generate 24 * 24 = 576 translations, far more than five slots can hold.
    int n = 2;
    std::string l(1, ' ');
    // The error state is shared, so it is cleared first to make sure the message checked below
    // comes from this call.
    Clear_Symmetry_Error();
    Lattice_Type_Of_Group(n, small, l);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(l, "Z");
    EXPECT_EQ(Symmetry_Error_Message(), "Centring vectors exceed the capacity of the array");
}

TEST(Lattice, TranslationTests) {
    // (1/2,1/2,1) is the C vector plus one cell along c, so it passes for C in either case. It
    // fails for A, and also for "CA", although that text begins with C.
    EXPECT_TRUE(Is_Lattice_Translation({0.5f, 0.5f, 1}, "C"));
    EXPECT_TRUE(Is_Lattice_Translation({0.5f, 0.5f, 1}, "c"));
    EXPECT_FALSE(Is_Lattice_Translation({0.5f, 0.5f, 1}, "A"));
    EXPECT_FALSE(Is_Lattice_Translation({0.5f, 0.5f, 1}, "CA"));
    // Whole-cell translations belong to every lattice, so they pass whatever the letter, even the
    // unknown q.
    for (const char* l : {"P", "A", "R", "F", "Z", "q", ""}) EXPECT_TRUE(Is_Lattice_Translation({1, 0, -2}, l)) << l;
    // Adding the cells (1,0,-1) gives (2/3,1/3,1/3), a centring vector of R.
    EXPECT_TRUE(Is_Lattice_Translation({-1.0f / 3, 1.0f / 3, 4.0f / 3}, "R"));
    EXPECT_TRUE(Is_Lattice_Translation({0.5f, -0.5f, 0}, "F"));

    // The differences of the translations decide these cases: a - b = (1,-1,0) is whole cells and
    // passes even for P, while a - c = (1/2,1/2,0) is a centring of C but not of I.
    const Sym_Op a{kestrel::core::Mat3<int>::identity(), {0.5f, 0.5f, 0.25f}};
    const Sym_Op b{kestrel::core::Mat3<int>::identity(), {-0.5f, 1.5f, 0.25f}};
    const Sym_Op c{kestrel::core::Mat3<int>::identity(), {0, 0, 0.25f}};
    EXPECT_TRUE(Same_Sym_Op_Mod_Lattice(a, b, "P"));
    EXPECT_TRUE(Same_Sym_Op_Mod_Lattice(a, c, "C"));
    EXPECT_FALSE(Same_Sym_Op_Mod_Lattice(a, c, "I"));
    // The translation of d still matches a modulo C, so the changed rotation element is the only
    // reason for the operators to differ.
    Sym_Op d = c;
    d.Rotation_Part(0, 0) = -1;
    EXPECT_FALSE(Same_Sym_Op_Mod_Lattice(a, d, "C"));
}

// The inline integrality test of the lattice routines gives the answer of
// core::Is_Integral_Value (std::round, Math_Epsilon) for every kind of
// value: at and beside the tolerance, at halves (ties), across 2^22 and
// 2^23, and for infinities and NaN.
TEST(Lattice, FastIntegralTestAgreesWithTheLibrarys) {
    // From 2^22 = 4194304 floats are 0.5 apart, so halves still exist there; 8388607.5 is the last
    // one, and from 2^23 = 8388608 every finite float is whole.
    std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -2.5f, 4194303.5f, 4194304.0f,
                                 4194304.5f, -4194304.5f, 8388607.5f, 8388608.0f, 1.0e30f,
                                 INFINITY, -INFINITY, NAN};
    for (const float base : {0.0f, 1.0f, -1.0f, 3.0f, -7.0f, 1000.0f, 123456.0f, 4194300.0f})
        for (const float eps : {1e-5f, 1e-3f, 0.01f, 0.25f})
            for (int step = -3; step <= 3; ++step) {
                const float edge = base + eps;
                // Only the sign of step matters here: nextafter gives the neighbour below the
                // edge, the edge itself or the neighbour above. Near 4194300 floats are 0.25
                // apart, so adding 1e-5 leaves the base unchanged.
                values.push_back(std::nextafter(edge, edge + static_cast<float>(step)));
                values.push_back(base - eps + static_cast<float>(step) * 1e-7f);
                values.push_back(base + 0.5f + static_cast<float>(step) * 1e-7f);
            }
    // The extra tolerance of 0.5 puts the ties exactly on the limit, since a half lies 0.5 from
    // both neighbouring integers.
    for (const float eps : {1e-5f, 1e-3f, 0.01f, 0.25f, 0.5f}) {
        // integral_within takes the tolerance as an argument, while Is_Integral_Value reads the
        // shared one, so both must be given the same eps.
        kestrel::core::Set_Math_Epsilon(eps);
        for (const float v : values)
            EXPECT_EQ(kestrel::core::integral_within(v, eps), kestrel::core::Is_Integral_Value(v))
                << v << " eps " << eps;
    }
    // The tolerance is global and would otherwise stay at 0.5 for tests that run later in the same
    // process.
    kestrel::core::Reset_Math_Epsilon();
}

}  // namespace
