// SPDX-License-Identifier: GPL-3.0-or-later
// Operators: products, inverse, reduction, the two writers and the two readers.
#include "kestrel/symmetry/sym_op.hpp"

#include "kestrel/core/fixed_text.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using namespace kestrel::symmetry;
using kestrel::core::Mat3;
using kestrel::core::Vec3;
namespace oracle = kestrel::symmetry::oracle;

// Takes the nine numbers as nested braces, so a matrix in the case tables reads row by row like
// the triplet it stands for, and the tests need not know how Mat3 stores its elements.
Mat3<int> rows(const int (&r)[3][3]) { return Mat3<int>::from_rows(r); }

// The writer fills the string it is given without changing its length, so the 50 blanks set the
// room for the text and trim_right drops what is left over.
std::string int_text(const Mat3<int>& r, const Vec3<float>& t) {
    std::string s(50, ' ');
    Int_Sym_Op_To_Text(r, t, s);
    return std::string(kestrel::core::trim_right(s));
}
std::string real_text(const Mat3<float>& m, const Vec3<float>& t) {
    std::string s(50, ' ');
    Sym_Op_To_Text(m, t, s);
    return std::string(kestrel::core::trim_right(s));
}
// Copies the flat element array index by index, which keeps every element in place because both
// matrices come from the same template and share one layout.
Mat3<float> to_real(const Mat3<int>& r) {
    Mat3<float> m;
    for (std::size_t i = 0; i < 9; ++i) m.e[i] = static_cast<float>(r.e[i]);
    return m;
}

// Each case goes through both writers from one integer matrix, so a difference between the two
// expected columns is a real difference between the writers. The zero row is the one case where
// they differ.
TEST(SymOpText, WritersOnTheExamples) {
    struct Case {
        const char* name;
        Mat3<int> r;
        Vec3<float> t;
        const char* int_form;
        const char* real_form;
    };
    // Expected texts follow from the rows. In "coefficient 2" the row (2,0,0) with -0.25 gives
    // 2x-1/4, and the row (0,-3,1) with 0.5 gives -3y+z+1/2: a coefficient of 1 is left out, as is
    // a leading plus, and the constant comes last as a fraction.
    const Case cases[] = {
        {"identity", rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0, 0, 0}, "x,y,z", "x,y,z"},
        {"inversion", rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}), {0, 0, 0}, "-x,-y,-z", "-x,-y,-z"},
        {"threefold", rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), {0, 0, 1.0f / 3}, "-y,x-y,z+1/3",
         "-y,x-y,z+1/3"},
        {"constant row", rows({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}), {0, 0.25f, 0}, "x,1/4,z", "x,1/4,z"},
        // A zero row with zero translation: "0" from the real writer, empty from the integer one.
        {"zero row", rows({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}), {0, 0, 0}, "x,,z", "x,0,z"},
        {"coefficient 2", rows({{2, 0, 0}, {0, 1, 0}, {0, -3, 1}}), {-0.25f, 0, 0.5f}, "2x-1/4,y,-3y+z+1/2",
         "2x-1/4,y,-3y+z+1/2"},
        {"negative constant", rows({{0, 0, 1}, {-1, 1, 0}, {0, 1, 0}}), {0, 0, -0.75f}, "z,-x+y,y-3/4",
         "z,-x+y,y-3/4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int_text(c.r, c.t), c.int_form);
        EXPECT_EQ(real_text(to_real(c.r), c.t), c.real_form);
    }
    // Fractional coefficients only the real writer knows.
    Mat3<float> m = Mat3<float>::from_rows({{0.5f, 0, 0}, {0, 2.0f / 3, 0}, {0, 0.25f, -0.5f}});
    // The numerator goes before the letter and the denominator after it: 2/3 in the y column
    // becomes 2y/3, and -0.5 in the z column becomes -z/2.
    EXPECT_EQ(real_text(m, {0, 0, 0}), "x/2,2y/3,y/4-z/2");
    // The caller's length cuts.
    std::string shorter(5, ' ');
    // The whole triplet, -y,x-y,z+1/3, has 12 characters. Only the first 5 fit, and the string is
    // cut there without growing and without regard to where a term ends.
    Int_Sym_Op_To_Text(rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), {0, 0, 1.0f / 3}, shorter);
    EXPECT_EQ(shorter, "-y,x-");
}

// Every operator of every setting: the integer writer gives the oracle's canonical
// triplet, and the reader gives the operator back.
TEST(SymOpText, RoundTripOverAllSettings) {
    std::string error;
    const auto table =
        oracle::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt", &error);
    // These two checks stop the test at once, because a table that failed to load would leave the
    // loops below with nothing to compare.
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(table.size(), 612u);
    std::size_t checked = 0;
    for (const auto& row : table) {
        for (const auto& op : row.ops) {
            Mat3<int> r;
            // The oracle keeps its rotation as a flat array, row after row: element (1,2) is at
            // index 3*1+2 = 5.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) r(i, j) = op.r[static_cast<std::size_t>(3 * i + j)];
            // The oracle's translations are whole numbers of 24ths, so 8 becomes 1/3 and 12
            // becomes 1/2. The division is done in float, hence the tolerance when the value is
            // read back.
            const Vec3<float> t{op.t[0] / 24.0f, op.t[1] / 24.0f, op.t[2] / 24.0f};
            const std::string text = int_text(r, t);
            const std::string expected = oracle::format_triplet(op);
            ASSERT_EQ(text, expected) << "row " << row.row;
            Mat3<int> back;
            Vec3<float> tb;
            // The reader returns the determinant of the rotation. For a symmetry operator in a
            // lattice basis it must be 1 or -1, which is checked apart from the matrix itself.
            const int det = Read_Sym_Op_Text(text, 1, back, &tb);
            ASSERT_FALSE(Symmetry_Error()) << text << ": " << Symmetry_Error_Message();
            ASSERT_EQ(back, r) << text;
            ASSERT_EQ(std::abs(det), 1) << text;
            for (std::size_t k = 0; k < 3; ++k) ASSERT_NEAR(tb[k], t[k], 1e-6) << text;
            ++checked;
        }
    }
    // Guards against rows that loaded but hold few or no operators, which the loops would pass
    // over silently.
    EXPECT_GT(checked, 9000u);  // 9385 operators in the 612 settings
}

TEST(SymOpText, ReaderExamples) {
    struct Case {
        const char* text;
        int start;
        Mat3<int> r;
        Vec3<float> t;
        int det;
    };
    // The determinants can be checked by hand: "-1/4+2y,x,z" has the rows (0,2,0), (1,0,0),
    // (0,0,1), so 0*0 - 2*1 = -2. Start columns count from 1: "SYMM " takes five characters, so
    // the triplet begins at column 6.
    const Case cases[] = {
        {"x,y+1/2,z+1/2", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0, 0.5f, 0.5f}, 1},
        {"X, Y , Z", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0, 0, 0}, 1},
        {"x+0.5,y,z", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0.5f, 0, 0}, 1},
        {"1/2+x,y,z", 1, rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0.5f, 0, 0}, 1},
        {"-1/2-x,y,z", 1, rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {-0.5f, 0, 0}, -1},
        {"2x,y,z", 1, rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0, 0, 0}, 2},
        {"-x+y,-x,z+1/12", 1, rows({{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}), {0, 0, 1.0f / 12}, 1},
        // A coefficient digit after the constant leaves the constant's sign alone.
        {"1/2-2x,y,z", 1, rows({{-2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0.5f, 0, 0}, -2},
        {"-1/4+2y,x,z", 1, rows({{0, 2, 0}, {1, 0, 0}, {0, 0, 1}}), {-0.25f, 0, 0}, -2},
        // A start column past a label; text after the third component is ignored.
        {"SYMM -y,x,z*junk", 6, rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Mat3<int> r;
        // Filled with 9, which no case expects, so a component the reader failed to write would
        // show up, even where the expected translation is zero.
        Vec3<float> t{9, 9, 9};
        EXPECT_EQ(Read_Sym_Op_Text(c.text, c.start, r, &t), c.det);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(r, c.r);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(t[k], c.t[k], 1e-6);
    }
}

TEST(SymOpText, ReaderErrors) {
    struct Case {
        const char* text;
        std::optional<bool> check;
        const char* message;
    };
    // The middle field is passed on as the optional check argument. Leaving it empty acts like
    // true for "x,y", while the fraction with false shows that malformed text is an error even
    // with the check off.
    const Case cases[] = {
        {"x,,z", std::nullopt, " Blank operator field"},
        {"x,y,q", std::nullopt, " Invalid character... q in operator string"},
        {"   ", std::nullopt, " Blank operator field"},
        {"x,y", std::nullopt, " The above operator is wrong: x,y"},
        {"x,y", true, " The above operator is wrong: x,y"},
        {"x,y,", std::nullopt, " Blank operator field"},
        // A fraction needs both numbers and a denominator other than zero.
        {"x+1/0,y,z", std::nullopt, " Wrong fraction in operator string: x+1/0,y,z"},
        {"x+1/,y,z", std::nullopt, " Wrong fraction in operator string: x+1/,y,z"},
        {"x,y-/2,z", std::nullopt, " Wrong fraction in operator string: x,y-/2,z"},
        {"x,y,z+3/00", false, " Wrong fraction in operator string: x,y,z+3/00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Mat3<int> r;
        Read_Sym_Op_Text(c.text, 1, r, nullptr, c.check);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
    }
    // Fewer components repeat the last one; without the check that is no error.
    Mat3<int> r;
    // The missing third component copies y, giving two equal rows and so determinant 0. The call
    // also has to clear the error left by the last case in the loop above.
    EXPECT_EQ(Read_Sym_Op_Text("x,y", 1, r, nullptr, false), 0);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(r, rows({{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}));
}

TEST(SymOpText, MomentReader) {
    Mat3<int> r;
    // Starts at 7, a value no call below should give, so the first check proves that the reader
    // wrote it.
    int tr = 7;
    Read_Moment_Op_Text("u,-v,w,+1", r, tr);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(r, rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}));
    EXPECT_EQ(tr, 1);
    // This reader takes no start column, so it has to get past the label by itself.
    Read_Moment_Op_Text("MSYM u,-v,w,-1", r, tr);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(r, rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}));
    EXPECT_EQ(tr, -1);
    // No time reversal: "w" is taken as it and fails to read; rows u, v, v.
    Read_Moment_Op_Text("u,v,w", r, tr);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(tr, 0);
    EXPECT_EQ(r, rows({{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}));
    // The same text with the check on: the repeated row v makes the matrix singular, and that is
    // now reported.
    Read_Moment_Op_Text("u,v,w", r, tr, true);
    EXPECT_EQ(Symmetry_Error_Message(), " The above operator is wrong u,v,w");
    // Unlike the other reader, which accepts "2x", this one refuses a digit as a coefficient.
    Read_Moment_Op_Text("u,2v,w,1", r, tr);
    EXPECT_EQ(Symmetry_Error_Message(), " Invalid character... 2 in Sym. Op.");
    Read_Moment_Op_Text("u,,w,1", r, tr);
    EXPECT_EQ(Symmetry_Error_Message(), " Blank operator field u,,w,1");
}

TEST(SymOp, ApplyComposeInvert) {
    // 4+ along z with a screw part, and a mirror: (4 m)(x) = 4(m(x)).
    const Sym_Op four{rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), {0, 0, 0.25f}};
    const Sym_Op mirror{rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), {0.5f, 0, 0}};
    const Vec3<float> x{0.1f, 0.2f, 0.3f};
    // The right-hand operator acts first. Here p is y,x+1/2,z+1/4 and takes x to (0.2, 0.6, 0.55);
    // the opposite order would give (0.3, -0.1, 0.55), so swapped arguments cannot pass.
    const Sym_Op p = Compose_Sym_Ops(four, mirror);
    const Vec3<float> direct = Apply_Sym_Op(p, x);
    const Vec3<float> stepwise = Apply_Sym_Op(four, Apply_Sym_Op(mirror, x));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(direct[k], stepwise[k], 1e-6);
    // -y,x,z+1/4 applied to (0.1, 0.2, 0.3) is (-0.2, 0.1, 0.55).
    const Vec3<float> y = Apply_Sym_Op(four, x);
    EXPECT_NEAR(y[0], -0.2f, 1e-6);
    EXPECT_NEAR(y[1], 0.1f, 1e-6);
    EXPECT_NEAR(y[2], 0.55f, 1e-6);
    // The inverse composed with the operator is the identity.
    Sym_Op inv;
    Invert_Sym_Op(p.Rotation_Part, p.Translation_Part, inv.Rotation_Part, inv.Translation_Part);
    EXPECT_FALSE(Symmetry_Error());
    const Sym_Op id = Compose_Sym_Ops(inv, p);
    EXPECT_TRUE(Same_Sym_Op(id, Sym_Op{Mat3<int>::identity(), {0, 0, 0}}));
    // Singular rotation.
    Mat3<int> ir;
    Vec3<float> it{};
    // Rows two and three are equal, so the determinant is 0 and no inverse exists. Besides the
    // error, both outputs must come back zeroed rather than half computed.
    Invert_Sym_Op(rows({{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}), {0.5f, 0, 0}, ir, it);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), "Inversion Matrix Failed");
    EXPECT_EQ(ir, Mat3<int>{});
    EXPECT_EQ(it, (Vec3<float>{0, 0, 0}));
}

TEST(SymOp, SameAbsentReduceHexagonal) {
    const Sym_Op a{Mat3<int>::identity(), {0.5f, 0, 0}};
    // The two comparisons bracket the tolerance on a translation: a difference of 0.0001 counts as
    // equal, 0.0003 does not.
    EXPECT_TRUE(Same_Sym_Op(a, Sym_Op{Mat3<int>::identity(), {0.5001f, 0, 0}}));
    EXPECT_FALSE(Same_Sym_Op(a, Sym_Op{Mat3<int>::identity(), {0.5003f, 0, 0}}));
    const Sym_Op list[2] = {Sym_Op{}, a};
    // The operator sits in the second place, so it is found with a count of 2 but lies outside the
    // part searched with 1 or 0.
    EXPECT_FALSE(Sym_Op_Absent_From_List(a, 2, list));
    EXPECT_TRUE(Sym_Op_Absent_From_List(a, 1, list));
    EXPECT_TRUE(Sym_Op_Absent_From_List(a, 0, list));
    EXPECT_FALSE(Sym_Op_Absent_From_List(a, 99, list));  // count beyond the list is clipped

    std::vector<Vec3<float>> t{{-0.25f, 1.0f, 0.5f}, {-9.75f, 2.25f, 0.0f}};
    int flag = 0;
    // Translations are brought into the range from 0 up to but not including 1: -0.25 becomes
    // 0.75, 1.0 becomes 0, and -9.75 becomes 0.25 after ten whole cells. The flag goes from 0 to
    // 1.
    Reduce_Op_Translations(2, 1, t, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(t[0][0], 0.75f, 1e-6);
    EXPECT_NEAR(t[0][1], 0.0f, 1e-6);
    EXPECT_NEAR(t[1][0], 0.25f, 1e-5);
    EXPECT_NEAR(t[1][1], 0.25f, 1e-6);

    const Mat3<int> three = rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});  // column 2 is (-1, -1, 0)
    const Mat3<int> four = rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    const Mat3<int> hex[2] = {Mat3<int>::identity(), three};
    const Mat3<int> tetra[2] = {Mat3<int>::identity(), four};
    const Mat3<int> first_only[2] = {three, four};
    EXPECT_TRUE(Has_Hexagonal_Rotations(2, hex));
    EXPECT_FALSE(Has_Hexagonal_Rotations(2, tetra));
    EXPECT_FALSE(Has_Hexagonal_Rotations(2, first_only));  // the first rotation is not examined
    EXPECT_FALSE(Has_Hexagonal_Rotations(1, hex));
}

// Random and binary texts never crash, hang or read out of bounds.
TEST(SymOpText, FuzzReaders) {
    // A fixed seed lets a failing run be repeated.
    std::mt19937 rng(12345);
    const std::string alphabet = "xyzXYZuvwUVW+-/.,*0123456789 msyd";
    for (int iter = 0; iter < 20000; ++iter) {
        std::string s(rng() % 40, ' ');
        // About one character in four is an arbitrary byte, zero and non-ASCII values included.
        // The rest come from the readers' own alphabet, so that many texts get past the first
        // character.
        for (char& c : s)
            c = (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        Mat3<int> r;
        Vec3<float> t;
        int tr;
        // Start columns run from -5 to 44 while texts have at most 39 characters, so positions
        // before the first column and past the end are both tried.
        Read_Sym_Op_Text(s, static_cast<int>(rng() % 50) - 5, r, &t, rng() % 2 == 0);
        Read_Moment_Op_Text(s, r, tr, true);
        // Messages can quote the input, so their length has to stay bounded whatever the text
        // holds.
        EXPECT_LE(Symmetry_Error_Message().size(), 150u);
    }
    // Long digit strings overflow to infinity, never to undefined behaviour;
    // a denominator of zeros is a wrong fraction.
    Mat3<int> r;
    Vec3<float> t;
    Read_Sym_Op_Text("x+" + std::string(500, '9') + "/" + std::string(500, '0') + ",y,z", 1, r, &t);
    EXPECT_TRUE(Symmetry_Error());
    // A denominator with nonzero digits is accepted even when both numbers overflow. The quotient
    // has no useful value, so only the absence of an error is checked.
    Read_Sym_Op_Text("x+" + std::string(500, '9') + "/" + std::string(500, '7') + ",y,z", 1, r, &t);
    EXPECT_FALSE(Symmetry_Error());
    std::string out(30, ' ');
    // NaN, infinities and 1e30 have no int value, and converting them directly would be undefined.
    // What is written for them is left open; the point is that the writers return and keep the
    // length.
    Sym_Op_To_Text(Mat3<float>::from_rows({{NAN, 1e30f, -1e-30f}, {INFINITY, 0, 0}, {0, 0, 1}}),
                   {NAN, 1e30f, -INFINITY}, out);
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int literal.
    // It is a hard case for a writer, since its absolute value overflows.
    Int_Sym_Op_To_Text(rows({{2147483647, -2147483647 - 1, 5000}, {0, 0, 0}, {0, 0, 1}}),
                       {NAN, 1e30f, -INFINITY}, out);
    EXPECT_EQ(out.size(), 30u);
}

}  // namespace
