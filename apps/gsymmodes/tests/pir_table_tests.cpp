// SPDX-License-Identifier: GPL-3.0-or-later
// The PIR table: constants, symbol lookup, the loader on a hand-made table
// of four records (P6 at Gamma: the identity irrep and the two-dimensional
// E1 of 60-degree rotations, a line irrep (0,0,g) of P6, and the identity
// irrep of I222), the irrep matrices, the FULL_GROUP_IR block and the export.
#include "pir_database.hpp"
#include "pir_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <unistd.h>

namespace kestrel::gsymmodes {
namespace {

const std::string data_dir = std::string(GSYMMODES_TEST_DATA) + "/pir/";

std::string fixture_text() {
    std::ifstream f(data_dir + "PIR_data.txt");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const Pir_Table& fixture() {
    static Pir_Table t = [] {
        Pir_Table table;
        EXPECT_TRUE(Parse_Pir_Table(fixture_text(), "PIR_data.txt", table)) << Pir_Error_Message();
        return table;
    }();
    return t;
}

constexpr int gm1 = 7622, e1 = 7623, dt1 = 7624, i222 = 640;

TEST(PirConstants, TablesHoldTheirDefiningValues) {
    int total = 0;
    for (int n = 0; n < 230; ++n) {
        const auto [first, last] = Pir_Group_Records[static_cast<std::size_t>(n)];
        EXPECT_EQ(first, total + 1);
        total = last;
    }
    EXPECT_EQ(total, 10294);
    EXPECT_EQ(Pir_Group_Records[229][0], 10259);
    // Code j stands for the single-precision value of its defining number.
    const double s3 = std::sqrt(3.0);
    const double defining[17] = {0,  1,  -1, 0.5, -0.5, 0.25, -0.25, s3 / 2, -s3 / 2, 1 / std::sqrt(2.0),
                                 -1 / std::sqrt(2.0), s3 / 4, -s3 / 4, (1 + s3) / 4, -(1 + s3) / 4,
                                 (s3 - 1) / 4, -(s3 - 1) / 4};
    for (int j = 0; j < 17; ++j)
        EXPECT_EQ(Pir_Constants[static_cast<std::size_t>(j)],
                  static_cast<double>(static_cast<float>(defining[j])))
            << "code " << j + 1;
    std::int8_t code = 8;
    double x = 0;
    ASSERT_TRUE(pir_data_constant(1, code, x));
    EXPECT_EQ(x, 0.8660253882408142);
    x = -0.25;
    ASSERT_TRUE(pir_data_constant(2, code, x));
    EXPECT_EQ(code, 7);
    x = 0.3;
    EXPECT_FALSE(pir_data_constant(2, code, x));
    EXPECT_EQ(Pir_Error_Message(), "Error in pir_data_constant: value of x not found.");
}

TEST(PirSymbols, TypedSymbolsFindTheirGroups) {
    struct Case {
        std::string_view text;
        std::string_view compact;
        int group;
    };
    const Case cases[] = {
        {"P 42/m n m", "P4_2/mnm", 136}, {"P42/m n m", "P4_2/mnm", 136}, {"p 42/m n m", "p4_2/mnm", 0},
        {"P 21 21 21", "P2_12_12_1", 19}, {"P 2_1/c", "P2_1/c", 14},     {"P 6", "P6", 168},
        {"F d -3 m", "Fd-3m", 227},       {"P -4 21 c", "P-42_1c", 114},  {"R -3 c", "R-3c", 167},
        // One word is cut to 6 characters before the screw axis is marked.
        {"P42/mnm", "P4_2/m", 84},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pir_Compact_Symbol(c.text), c.compact) << c.text;
        EXPECT_EQ(Pir_Group_Of_Symbol(Pir_Compact_Symbol(c.text)), c.group) << c.text;
    }
    // More blanks than the 15 positions the search keeps: no symbol.
    EXPECT_EQ(Pir_Compact_Symbol("P 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2"), "");
    EXPECT_EQ(Pir_Group_Of_Symbol(""), 0);
}

TEST(PirLoader, ReadsTheHandMadeTable) {
    const Pir_Table& t = fixture();
    EXPECT_EQ(t.records_read, 4);
    const Pir_Record& r = t.records[e1 - 1];
    EXPECT_EQ(r.group_symbol, "P6        ");
    EXPECT_EQ(r.irrep_label, "GM5GM6  ");
    EXPECT_EQ(r.dimension, 2);
    EXPECT_EQ(r.op_count, 6);
    EXPECT_TRUE(r.k_fixed);
    EXPECT_FALSE(t.records[dt1 - 1].k_fixed);
    EXPECT_EQ(t.records[i222 - 1].op_count, 4);
    EXPECT_EQ(t.records[1].op_count, 0);  // not in the table
    // Operator 2 of E1 is 6+ (x-y, x, z); its matrix codes row by row are
    // 0.5 (4), -0.866 (9), 0.866 (8), 0.5 (4).
    Pir_Operator op;
    ASSERT_TRUE(pir_data_unpack_operatormatrix(t, e1, 2, op));
    EXPECT_EQ(op, Pir_Operator::from_rows({{1, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}));
    const std::int8_t* codes = &t.code_store[r.matrix_offsets[1]];
    EXPECT_EQ(std::vector<int>(codes, codes + 4), (std::vector<int>{4, 9, 8, 4}));
    EXPECT_FALSE(pir_data_unpack_operatormatrix(t, e1, 7, op));
    EXPECT_EQ(Pir_Error_Message(), "Error in pir_data_unpack_operatormatrix: invalid value of opnumber");
    EXPECT_FALSE(pir_data_unpack_operatormatrix(t, 0, 1, op));
}

// Damaged tables fail the load with the line named and leave no records.
TEST(PirLoader, DamagedTablesAreRefused) {
    const std::string good = fixture_text();
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string s = good;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
        return s;
    };
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"broken off in a matrix", good.substr(0, good.find(" 0.50000 -0.86603") + 8), "matrix broken off"},
        {"broken off in a header", good.substr(0, good.find("\"GM5GM6")), "header broken off"},
        {"record number", replaced(" 7623   2", "20000   2"), "record number 20000 out of range"},
        {"dimension", replaced("\"GM5GM6  \"  2", "\"GM5GM6  \" 49"), "dimension outside 1 to 48"},
        {"operators", replaced("\"GM1     \"  1  1  1  1  6", "\"GM1     \"  1  1  1  1 49"),
         "operator count outside 0 to 48"},
        {"8-bit operator value", replaced("   1  -1   0   0", " 128  -1   0   0"), "operator value outside"},
        {"8-bit k value", replaced("  0  0  0  1  0  0", "  0  0  0200  0  0"), "k value outside"},
        {"no constant", replaced(" 0.50000 -0.86603", " 0.30000 -0.86603"), "matrix value matches no constant"},
    };
    for (const auto& c : cases) {
        Pir_Table t;
        EXPECT_FALSE(Parse_Pir_Table(c.text, "tab.txt", t)) << c.name;
        EXPECT_NE(Pir_Error_Message().find(c.message), std::string::npos) << c.name << ": " << Pir_Error_Message();
        EXPECT_EQ(Pir_Error_Message().rfind("tab.txt, line ", 0), 0u) << c.name;
        EXPECT_EQ(t.records_read, 0) << c.name;
    }
    // A table ending between records is a shorter table, not a damaged one.
    Pir_Table t;
    EXPECT_TRUE(Parse_Pir_Table(good.substr(0, good.find(" 7623")), "tab.txt", t));
    EXPECT_EQ(t.records_read, 1);
    EXPECT_TRUE(Parse_Pir_Table("", "tab.txt", t));
    EXPECT_EQ(t.records_read, 0);
}

// Hexagonal integer rotations of the fixture's operators, composed by hand.
using M4 = Pir_Operator;

std::vector<double> irmatrix(const Pir_Table& t, int rec, const M4& op, std::array<double, 3> p = {0, 0, 0}) {
    std::vector<double> m(48 * 48);
    EXPECT_TRUE(pir_data_get_irmatrix(t, rec, p, op, m.data(), 48)) << Pir_Error_Message();
    return m;
}

TEST(PirMatrices, GammaRepresentationIsAnOrthogonalHomomorphism) {
    const Pir_Table& t = fixture();
    std::vector<M4> ops(6);
    for (int g = 0; g < 6; ++g) ASSERT_TRUE(pir_data_unpack_operatormatrix(t, e1, g + 1, ops[static_cast<std::size_t>(g)]));
    const int d = 2;
    for (const auto& g : ops) {
        const auto dg = irmatrix(t, e1, g);
        // D D^T = I
        for (int i = 0; i < d; ++i)
            for (int j = 0; j < d; ++j) {
                double s = 0;
                for (int l = 0; l < d; ++l) s += dg[i + 48 * l] * dg[j + 48 * l];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-6);
            }
        for (const auto& h : ops) {
            // gh with its translation taken modulo the lattice: shifting the
            // product by a lattice vector (1, 0, 0) must not change D(gh).
            M4 gh{};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    for (int l = 0; l < 4; ++l) gh(i, j) += g(i, l) * h(l, j);
            gh(0, 3) += gh(3, 3);
            const auto dgh = irmatrix(t, e1, gh);
            const auto dh = irmatrix(t, e1, h);
            for (int i = 0; i < d; ++i)
                for (int j = 0; j < d; ++j) {
                    double s = 0;
                    for (int l = 0; l < d; ++l) s += dg[i + 48 * l] * dh[l + 48 * j];
                    EXPECT_NEAR(s, dgh[i + 48 * j], 1e-6);
                }
        }
    }
    EXPECT_TRUE(pir_data_test_multiplication_table(t, e1)) << Pir_Error_Message();
    EXPECT_TRUE(pir_data_test_multiplication_table(t, gm1)) << Pir_Error_Message();
    EXPECT_TRUE(pir_data_test_multiplication_table(t, i222)) << Pir_Error_Message();
    // The matrices of 6+ and 6- exchanged: no longer a representation.
    Pir_Table bad = t;
    const Pir_Record& r = bad.records[e1 - 1];
    std::swap_ranges(bad.code_store.begin() + static_cast<std::ptrdiff_t>(r.matrix_offsets[1]),
                     bad.code_store.begin() + static_cast<std::ptrdiff_t>(r.matrix_offsets[1] + 4),
                     bad.code_store.begin() + static_cast<std::ptrdiff_t>(r.matrix_offsets[5]));
    EXPECT_FALSE(pir_data_test_multiplication_table(bad, e1));
    EXPECT_NE(Pir_Error_Message().find("IR matrices do not have the same multiplication table"), std::string::npos);
}

TEST(PirMatrices, TranslationsAndCentring) {
    const Pir_Table& t = fixture();
    // I222: the body centring (1/2, 1/2, 1/2) on the identity is a lattice
    // translation, and D is that of the identity (1 at Gamma).
    const M4 centred = M4::from_rows({{2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, 2}});
    EXPECT_NEAR(irmatrix(t, i222, centred)[0], 1.0, 1e-12);
    // P6: (1/2, 0, 0) is none.
    std::vector<double> m(48 * 48);
    const M4 half = M4::from_rows({{2, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}});
    EXPECT_FALSE(pir_data_get_irmatrix(t, gm1, {0, 0, 0}, half, m.data(), 48));
    EXPECT_EQ(Pir_Error_Message(), "Error in pir_data_get_irmatrix: translational part of operator is invalid");
    // A rotation the record does not hold (the inversion).
    EXPECT_FALSE(pir_data_get_irmatrix(t, gm1, {0, 0, 0}, M4::from_rows({{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}), m.data(), 48));
    EXPECT_EQ(Pir_Error_Message(), "Error in pir_data_get_irmatrix: operator not found");
    // The line record (0, 0, g): the translation (0, 0, 1/8) at g = 1/4 has
    // the phase 2 pi / 32. As a block of size 2 it is a rotation by it.
    Pir_Table two = t;
    two.records[dt1 - 1].dimension = 2;
    const double ph = 2 * M_PI * 0.25 / 8;
    ASSERT_TRUE(pir_data_get_irmatrix_translation(two, dt1, {0, 0, 0.25}, {0, 0, 1, 8}, m.data(), 48));
    EXPECT_NEAR(m[0], std::cos(ph), 1e-12);
    EXPECT_NEAR(m[1 + 48], std::cos(ph), 1e-12);
    EXPECT_NEAR(m[0 + 48 * 1], std::sin(ph), 1e-12);
    EXPECT_NEAR(m[1 + 48 * 0], -std::sin(ph), 1e-12);
    EXPECT_FALSE(pir_data_get_irmatrix_translation(two, dt1, {0, 0, 0.25}, {0, 0, 1, 0}, m.data(), 48));
    EXPECT_EQ(Pir_Error_Message(), "Error in pir_data_get_irmatrix_translation: invalid value of tvector(4)");
    EXPECT_FALSE(pir_data_get_irmatrix_translation(two, dt1, {0, 0, 0.25}, {0, 0, 1, 8}, m.data(), 1));
    // The line record carries its operators' extra translations: with
    // (0, 0, 1/2) on the 2-fold (operator 4) and p = (0, 0, 0.3) the k
    // vector is (0, 0, 0.3) and D(2) = cos(2 pi 0.3 / 2) D0(2) = cos(0.3 pi).
    Pir_Table moved = t;
    moved.records[dt1 - 1].extra_translations[3] = {0, 0, 1, 2};
    Pir_Operator two_fold;
    ASSERT_TRUE(pir_data_unpack_operatormatrix(moved, dt1, 4, two_fold));
    EXPECT_NEAR(irmatrix(moved, dt1, two_fold, {0, 0, 0.3})[0], std::cos(0.3 * M_PI), 1e-12);
    // Size 1 takes only the cosine.
    ASSERT_TRUE(pir_data_get_irmatrix_translation(t, dt1, {0, 0, 0.25}, {0, 0, 1, 8}, m.data(), 48));
    EXPECT_NEAR(m[0], std::cos(ph), 1e-12);
    EXPECT_EQ(m[48], 0.0);
}

TEST(PirMatrices, ComplexBasisIsUnitary) {
    using C = std::complex<double>;
    Pir_Table t = fixture();
    constexpr int nr = 8;
    std::vector<C> u(nr * nr), v(nr * nr), uv(nr * nr);
    // Type 1 over the whole star: the identity.
    ASSERT_TRUE(Pir_To_Complex_Basis(t, e1, u.data(), v.data(), nr));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(u[i + nr * j], C(i == j ? 1.0 : 0.0));
            EXPECT_EQ(v[i + nr * j], C(i == j ? 1.0 : 0.0));
        }
    // A 4-dimensional record of type 2 with one k entry of a two-arm star:
    // quarters 2 and 4 exchanged (P: rows 0..3 take columns 0, 3, 2, 1),
    // then B = (1/sqrt2)[[I,-iI],[I,iI]] on the halves; U = B P. Row 0 is
    // B's row (1, 0, -i, 0)/sqrt2 untouched by P; row 1, B's (0, 1, 0, -i),
    // has its columns 1 and 3 exchanged: (0, -i, 0, 1)/sqrt2. U V = I.
    Pir_Record& r = t.records[e1 - 1];
    r.dimension = 4;
    r.pir_type = 2;
    r.star_arms = 2;
    ASSERT_TRUE(Pir_To_Complex_Basis(t, e1, u.data(), v.data(), nr));
    const double s = 1 / std::sqrt(2.0);
    const C row0[4] = {C(s, 0), C(0), C(0, -s), C(0)};
    const C row1[4] = {C(0), C(0, -s), C(0), C(s, 0)};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(std::abs(u[0 + nr * j] - row0[j]), 0, 1e-15) << j;
        EXPECT_NEAR(std::abs(u[1 + nr * j] - row1[j]), 0, 1e-15) << j;
        EXPECT_EQ(v[j + nr * 1], std::conj(row1[j])) << j;
    }
    Complex_Matrix_Product(u.data(), v.data(), uv.data(), 4, 4, 4, nr, nr, nr);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(std::abs(uv[i + nr * j] - C(i == j ? 1.0 : 0.0)), 0, 1e-15);
}

TEST(PirMatrices, RationalReductions) {
    Rational_Vector c;
    Rational_Vector_Sum({1, 0, 0, 2}, {1, 1, 0, 2}, c);
    // 1/2 + 1/2 = 1, 0 + 1/2 = 1/2: (4, 2, 0, 4) reduced by 2.
    EXPECT_EQ(c, (Rational_Vector{2, 1, 0, 2}));
    Rational_Vector_Difference({1, 1, 1, 2}, {1, 1, 1, 2}, c);
    EXPECT_EQ(c, (Rational_Vector{0, 0, 0, 1}));
    long long zeros[3] = {0, 0, 0};
    Reduce_Integer_Vector(zeros, 3);
    EXPECT_EQ(zeros[0], 0);
    long long v[4] = {-6, 9, 0, 12};
    Reduce_Integer_Vector(v, 4);
    EXPECT_EQ(std::vector<long long>(v, v + 4), (std::vector<long long>{-2, 3, 0, 4}));
}

// The block at Gamma of P6 holds the three records whose first k entry is
// (0,0,0) there: GM1 (1), E1 (2) and the line irrep (0,0,g) at g = 0 (1).
// Operator texts are the Jones symbols of the rotations (gemmi writes the
// same triplets: x-y,x,z / -y,x-y,z / -x,-y,z / -x+y,-x,z / y,-x+y,z); E1 is
// the rotation by 60 n degrees, cos 60 = 0.5 and sin 60 = 0.86603 in f10.5.
const std::vector<std::string> gamma_block = {
    "! Put the number of operators, irreps and dimensions of each irrep   P 6",
    "FULL_GROUP_IR    6   3  1  2  1",
    "SG_SYMM: x,y,z",
    "IRREPR#1    1",
    "IRREPR#2    1  0  0  1",
    "IRREPR#3    1",
    "SG_SYMM: x-y,x,z",
    "IRREPR#1    1",
    "IRREPR#2     0.50000  -0.86603   0.86603   0.50000",
    "IRREPR#3    1",
    "SG_SYMM: -y,x-y,z",
    "IRREPR#1    1",
    "IRREPR#2    -0.50000  -0.86603   0.86603  -0.50000",
    "IRREPR#3    1",
    "SG_SYMM: -x,-y,z",
    "IRREPR#1    1",
    "IRREPR#2   -1  0  0 -1",
    "IRREPR#3    1",
    "SG_SYMM: -x+y,-x,z",
    "IRREPR#1    1",
    "IRREPR#2    -0.50000   0.86603  -0.86603  -0.50000",
    "IRREPR#3    1",
    "SG_SYMM: y,-x+y,z",
    "IRREPR#1    1",
    "IRREPR#2     0.50000   0.86603  -0.86603   0.50000",
    "IRREPR#3    1",
};

TEST(PirDatabase, WritesTheFullGroupBlock) {
    bool loaded = false, written = false;
    std::vector<std::string> lines{"TITLE kept"};
    Read_Pir_Database(lines, data_dir, "P 6", {0, 0, 0}, loaded, written);
    ASSERT_TRUE(written) << Pir_Error_Message();
    EXPECT_TRUE(loaded);
    ASSERT_EQ(lines.size(), gamma_block.size() + 1);
    EXPECT_EQ(lines[0], "TITLE kept");
    for (std::size_t i = 0; i < gamma_block.size(); ++i) EXPECT_EQ(lines[i + 1], gamma_block[i]) << i;

    // The loaded table serves later calls: no file is read again.
    lines.clear();
    Read_Pir_Database(lines, std::string("/nonexistent/"), "168", {0, 0, 0.3f}, loaded, written);
    ASSERT_TRUE(written);
    // Only the line irrep evaluates to (0, 0, 0.3).
    ASSERT_EQ(lines.size(), 2u + 6u * 2u);
    EXPECT_EQ(lines[0], "! Put the number of operators, irreps and dimensions of each irrep   168");
    EXPECT_EQ(lines[1], "FULL_GROUP_IR    6   1  1");
    EXPECT_EQ(lines[4], "SG_SYMM: x-y,x,z");
    EXPECT_EQ(lines[5], "IRREPR#1    1");
}

TEST(PirDatabase, BadRequestsWriteNoBlock) {
    struct Case {
        std::string name;
        std::optional<std::string> dir;
        std::string group;
        std::array<float, 3> k;
    };
    const Case cases[] = {
        {"missing table", std::string("/nonexistent/"), "P 6", {0, 0, 0}},
        {"blank group", data_dir, "   ", {0, 0, 0}},
        {"unknown group", data_dir, "X 9", {0, 0, 0}},
        {"lower case", data_dir, "p 6", {0, 0, 0}},
        {"number out of range", data_dir, "231", {0, 0, 0}},
        {"group not in the table", data_dir, "P 21 21 21", {0, 0, 0}},
        {"no k match", data_dir, "P 6", {0.5f, 0, 0}},
        {"too many blanks", data_dir, "P 6                                      x x x x x x x x x x x x x x x x", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        bool loaded = false, written = true;
        std::vector<std::string> lines{"kept"};
        Read_Pir_Database(lines, c.dir, c.group, c.k, loaded, written);
        EXPECT_FALSE(written) << c.name;
        EXPECT_EQ(lines, std::vector<std::string>{"kept"}) << c.name;
    }
    // A truncated table is not loaded, and is looked for again next time.
    const auto dir = std::filesystem::temp_directory_path() / ("pir_truncated_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string text = fixture_text();
    std::ofstream(dir / "PIR_data.txt") << text.substr(0, text.size() / 2);
    bool loaded = false, written = true;
    std::vector<std::string> lines;
    Read_Pir_Database(lines, dir.string() + "/", "P 6", {0, 0, 0}, loaded, written);
    EXPECT_FALSE(written);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(Pir_Error_Message().find("PIR_data.txt, line "), std::string::npos) << Pir_Error_Message();
    std::filesystem::remove_all(dir);
}

// Calls on a table put in place of the module's (restored afterwards).
struct Swapped_Table {
    explicit Swapped_Table(Pir_Table& t) : table(t) { std::swap(pir_table(), table); }
    ~Swapped_Table() { std::swap(pir_table(), table); }
    Pir_Table& table;
};

TEST(PirDatabase, BoundsOfMatchesAndSymbols) {
    // 24 copies of E1 in P6 match at Gamma and are written; 25 are more
    // than a block holds and write nothing.
    for (const int copies : {24, 25}) {
        Pir_Table t = fixture();
        for (int i = 0; i < copies; ++i) t.records[static_cast<std::size_t>(gm1 - 1 + i)] = t.records[e1 - 1];
        Swapped_Table use(t);
        bool loaded = true, written = false;
        std::vector<std::string> lines;
        Read_Pir_Database(lines, std::nullopt, "P 6", {0, 0, 0}, loaded, written);
        EXPECT_EQ(written, copies == 24) << copies;
        if (written) {
            std::string head = "FULL_GROUP_IR    6  24";
            for (int i = 0; i < 24; ++i) head += "  2";
            EXPECT_EQ(lines[1], head);
            EXPECT_EQ(lines.back(), "IRREPR#24     0.50000   0.86603  -0.86603   0.50000");
        }
    }
    // P 2_1/c, the table's own spelling, is no symbol of the library: the
    // group is built from its number. Gamma, the identity irrep of the four
    // operators x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2.
    const int first14 = Pir_Group_Records[13][0];
    std::string text = "h\nh\nh\n" + std::to_string(first14) +
                       " 1 'P2_1/c' 'GM1+' 1 1 1 1 4\n0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0\n"
                       "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 2\n1\n"
                       "-2 0 0 0 0 2 0 1 0 0 -2 1 0 0 0 2\n1\n"
                       "-2 0 0 0 0 -2 0 0 0 0 -2 0 0 0 0 2\n1\n"
                       "2 0 0 0 0 -2 0 1 0 0 2 1 0 0 0 2\n1\n";
    Pir_Table t;
    ASSERT_TRUE(Parse_Pir_Table(text, "p21c.txt", t)) << Pir_Error_Message();
    EXPECT_TRUE(pir_data_test_multiplication_table(t, first14)) << Pir_Error_Message();
    Swapped_Table use(t);
    for (const char* group : {"P 2_1/c", "P 21/c", "14"}) {
        bool loaded = true, written = false;
        std::vector<std::string> lines;
        Read_Pir_Database(lines, std::nullopt, group, {0, 0, 0}, loaded, written);
        ASSERT_TRUE(written) << group;
        ASSERT_EQ(lines.size(), 2u + 4u * 2u);
        EXPECT_EQ(lines[1], "FULL_GROUP_IR    4   1  1");
        EXPECT_EQ(lines[4], "SG_SYMM: -x,y+1/2,-z+1/2");
    }
}

// The k store holds 350000 values: 456 records of 48 k entries (768 values)
// fill 350208 and fail the load at the k line of record 456 (header at
// line 3 + 455 * 2 + 1 = 914, its k values on 915).
TEST(PirLoader, StoreCapacityIsChecked) {
    std::string text = "h\nh\nh\n";
    std::string k;
    for (int i = 0; i < 48; ++i) k += " 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0";
    k += "\n";
    for (int n = 1; n <= 456; ++n) text += std::to_string(n) + " 0 'P1' 'X' 48 1 1 48 0\n" + k;
    Pir_Table t;
    EXPECT_FALSE(Parse_Pir_Table(text, "big.txt", t));
    EXPECT_NE(Pir_Error_Message().find("the k store is full"), std::string::npos) << Pir_Error_Message();
    EXPECT_EQ(Pir_Error_Message().rfind("big.txt, line 915:", 0), 0u) << Pir_Error_Message();
    EXPECT_TRUE(Parse_Pir_Table(text.substr(0, text.rfind("456 0")), "big.txt", t));
    EXPECT_EQ(t.records_read, 455);
}

TEST(PirDatabase, FileNameWithoutDirectoryIsTheCurrentOne) {
    EXPECT_EQ(Pir_Table_File_Name(std::nullopt), "PIR_data.txt");
    EXPECT_EQ(Pir_Table_File_Name(std::string("/opt/kestrel/  ")), "/opt/kestrel/PIR_data.txt");
}

TEST(PirExport, WritesTheTableLayout) {
    const Pir_Table& t = fixture();
    std::vector<std::string> lines;
    Pir_Matrix_Text_Lines(t, gm1, 1, lines);
    EXPECT_EQ(lines, std::vector<std::string>{" 1"});
    lines.clear();
    Pir_Matrix_Text_Lines(t, e1, 2, lines);
    EXPECT_EQ(lines, std::vector<std::string>{" 0.50000 -0.86603 0.86603 0.50000"});

    // 64 entries of 0.5: 512 characters cut at blanks into lines of at most
    // 80, each later one starting with its blank; joined they are the text.
    Pir_Table big = t;
    Pir_Record& r = big.records[e1 - 1];
    r.dimension = 8;
    r.matrix_offsets[0] = big.code_used;
    std::fill(big.code_store.begin() + static_cast<std::ptrdiff_t>(big.code_used),
              big.code_store.begin() + static_cast<std::ptrdiff_t>(big.code_used + 64), std::int8_t{4});
    lines.clear();
    Pir_Matrix_Text_Lines(big, e1, 1, lines);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 80u);
        EXPECT_EQ(l.front(), ' ');
        joined += l;
    }
    std::string expected;
    for (int i = 0; i < 64; ++i) expected += " 0.50000";
    EXPECT_EQ(joined, expected);
    ASSERT_EQ(lines.size(), 7u);  // 80 = 10 values of 8 characters per line
    EXPECT_EQ(lines[0].size(), 80u);

    // The copy goes to its file through the replacement write.
    const auto dir = std::filesystem::temp_directory_path() / ("pir_copy_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(Write_Pir_Table_Copy(t, (dir / "PIR_data2.txt").string())) << Pir_Error_Message();
    std::ifstream copy(dir / "PIR_data2.txt");
    std::string first;
    std::getline(copy, first);
    EXPECT_EQ(first, "Physically Irreducible Representations of the 230 Crystallographic Space Groups");
    EXPECT_FALSE(Write_Pir_Table_Copy(t, (dir / "no" / "PIR_data2.txt").string()));
    std::filesystem::remove_all(dir);

    std::vector<std::string> out;
    Pir_Table_Copy_Records(t, out);
    EXPECT_EQ(out[0], "Physically Irreducible Representations of the 230 Crystallographic Space Groups");
    EXPECT_EQ(out[1], "2011 Version");
    EXPECT_EQ(out[3], "    1   0 \"          \" \"        \"  0  0  0  0  0");
    EXPECT_EQ(out[4], "");
    // Record 640 (I222), its k line and first operator with its matrix.
    const auto at = std::find(out.begin(), out.end(), "  640   4 \"I222      \" \"GM1+    \"  1  1  1  1  4");
    ASSERT_NE(at, out.end());
    EXPECT_EQ(*(at + 1), "  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0");
    EXPECT_EQ(*(at + 2), "   1   0   0   0   0   1   0   0   0   0   1   0   0   0   0   1");
    EXPECT_EQ(*(at + 3), " 1");
    // The line record is not k_fixed: each operator has its translation line.
    const auto dt = std::find(at, out.end(), " 7624   3 \"P6        \" \"DT1     \"  1  1  1  1  6");
    ASSERT_NE(dt, out.end());
    EXPECT_EQ(*(dt + 3), "  0  0  0  1");
    EXPECT_EQ(*(dt + 4), " 1");
}

}  // namespace
}  // namespace kestrel::gsymmodes
