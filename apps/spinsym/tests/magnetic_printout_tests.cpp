// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnetic_printout.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace kestrel::spinsym;
using kestrel::core::Mat3;
using kestrel::core::Vec3;

Mat3<int> diag(int a, int b, int c) {
    Mat3<int> m{};
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    return m;
}

Magnetic_Setting setting_of(const Mat3<float>& rows, Vec3<float> origin, bool direct) {
    Magnetic_Setting s;
    s.matrix = rows;
    s.origin = origin;
    s.direct = direct;
    return s;
}

// Pnma 4c (x,1/4,z) in the setting b,c,a. New coordinates x' = P^-1 x with P
// the columns a' = b, b' = c, c' = a, so x' = (y, z, x) = (1/4, z, x): in the
// new free parameters (1/4, y, z), as cctbx change_of_basis_op("b,c,a").c()
// gives.
TEST(MagneticPrintout, PositionInNewSettingFollowsTheInternationalTables) {
    Mat3<float> bca{};
    bca(0, 1) = 1;  // a' = b
    bca(1, 2) = 1;  // b' = c
    bca(2, 0) = 1;  // c' = a
    Mat3<int> X, M;
    Vec3<float> t;
    ASSERT_TRUE(Transform_Wyckoff_Position(setting_of(bca, {0, 0, 0}, true), diag(1, 0, 1), diag(0, 1, 0),
                                           {0.0f, 0.25f, 0.0f}, X, M, t));
    EXPECT_EQ(X, diag(0, 1, 1));
    EXPECT_EQ(M, diag(1, 0, 0));
    EXPECT_FLOAT_EQ(t[0], 0.25f);
    EXPECT_FLOAT_EQ(t[1], 0.0f);
    EXPECT_FLOAT_EQ(t[2], 0.0f);
    // The inverse of b,c,a is c,a,b: typed as an inverse it gives the same.
    Mat3<float> cab{};
    cab(0, 2) = 1;
    cab(1, 0) = 1;
    cab(2, 1) = 1;
    ASSERT_TRUE(Transform_Wyckoff_Position(setting_of(cab, {0, 0, 0}, false), diag(1, 0, 1), diag(0, 1, 0),
                                           {0.0f, 0.25f, 0.0f}, X, M, t));
    EXPECT_EQ(X, diag(0, 1, 1));
    EXPECT_FLOAT_EQ(t[0], 0.25f);
}

// The origin moved to (0,0,1/2): z' = z - 1/2, so (x,y,1/4) becomes
// (x,y,-1/4); a singular matrix is refused.
TEST(MagneticPrintout, OriginShiftAndSingularSetting) {
    Mat3<int> X, M;
    Vec3<float> t;
    ASSERT_TRUE(Transform_Wyckoff_Position(setting_of(kestrel::core::Mat3<float>{{1, 0, 0, 0, 1, 0, 0, 0, 1}},
                                                      {0, 0, 0.5f}, true),
                                           diag(1, 1, 0), diag(0, 0, 1), {0, 0, 0.25f}, X, M, t));
    EXPECT_FLOAT_EQ(t[2], -0.25f);
    EXPECT_FALSE(Transform_Wyckoff_Position(setting_of(Mat3<float>{}, {0, 0, 0}, true), diag(1, 1, 1),
                                            diag(1, 1, 1), {0, 0, 0}, X, M, t));
}

Magnetic_Database one_group(int operators, int positions) {
    Magnetic_Database db;
    Magnetic_Space_Group g;
    g.bns_number = {1, 1};
    g.bns_label = "1.1         ";
    g.bns_symbol = "P1            ";
    g.og_number = {1, 1, 1};
    g.og_label = "1.1.1       ";
    g.og_symbol = "P1            ";
    g.magnetic_type = 1;
    g.operator_count = operators;
    for (int i = 0; i < operators; ++i) g.bns_operators.push_back({1, {0, 0, 0}, 1, 1});
    g.bns_lattice.push_back({{1, 0, 0}, 1});
    g.wyckoff_sites.push_back({positions, positions, "a"});
    g.bns_wyckoff_positions.assign(1, std::vector<Wyckoff_Position>(static_cast<std::size_t>(positions),
                                                                     Wyckoff_Position{{0, 0, 0}, 1, diag(1, 1, 1), diag(1, 1, 1)}));
    db.groups.push_back(g);
    return db;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Operators four to a line, each line closed by two blanks; positions three
// to a line in the compact layout.
TEST(MagneticPrintout, CompactLayoutLineBreaks) {
    const Magnetic_Database db = one_group(5, 7);
    std::ostringstream out, console;
    write_magnetic_data(db, 1, out, false, {}, std::nullopt, console);
    const auto lines = lines_of(out.str());
    ASSERT_GT(lines.size(), 14u);
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[2], " Group Ordering Number (BNS):    1");
    // "BNS:" + 12-character label + blank + symbol, 34 columns, then the OG field.
    EXPECT_EQ(lines[4], "      Magnetic Group Symbols: BNS:1.1          P1                OG:1.1.1        P1               ");
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "   Number of operators:   5") ++at;
    ASSERT_LT(at + 3, lines.size());
    const std::string item = "   #  1: " + std::string(16, ' ') + "(1|0,0,0)";  // 25 columns right-aligned
    EXPECT_EQ(lines[at + 1].size(), 4 * 34 + 2u);
    EXPECT_EQ(lines[at + 1].substr(0, 34), item);
    EXPECT_EQ(lines[at + 2].size(), 34 + 2u);
    EXPECT_EQ(lines[at + 3], "  Number of lattice translations:   1");
    std::size_t site = at;
    while (site < lines.size() && lines[site].rfind("   Wyckoff site #", 0) != 0) ++site;
    ASSERT_LT(site + 3, lines.size());
    EXPECT_EQ(lines[site], "   Wyckoff site #  1:    7   7a");
    EXPECT_EQ(lines[site + 1].size(), 3 * 44 + 2u);
    EXPECT_EQ(lines[site + 2].size(), 3 * 44 + 2u);
    EXPECT_EQ(lines[site + 3].size(), 44 + 2u);
}

// The inverse of (-b,a-b,c; 0,0,1/4) is (-a+b,-a,c; 0,0,-1/4), as cctbx
// change_of_basis_op("-b,a-b,c+1/4").inverse().as_abc() gives
// "-a+b,-a,c-1/4": the line shows the transformation the positions get.
TEST(MagneticPrintout, InverseSettingShowsTheInverseTransformation) {
    const Magnetic_Database db = one_group(1, 1);
    Mat3<float> rows{};
    rows(0, 1) = -1;  // a' = -b
    rows(1, 0) = 1;   // b' = a - b
    rows(1, 1) = -1;
    rows(2, 2) = 1;   // c' = c
    std::ostringstream out, console;
    write_magnetic_data(db, 1, out, false, {}, setting_of(rows, {0, 0, 0.25f}, false), console);
    EXPECT_NE(out.str().find("   The operators are transformed from the standard setting to: (-a+b,-a,c; 0,0,-1/4)\n"),
              std::string::npos)
        << out.str();
}

TEST(MagneticPrintout, SingularSettingWritesOneConsoleLine) {
    const Magnetic_Database db = one_group(1, 1);
    std::ostringstream out, console;
    write_magnetic_data(db, 1, out, true, {}, Magnetic_Setting{}, console);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(console.str(), " => Inversion Matrix Failed in: write_magnetic_data!\n");
}

}  // namespace
