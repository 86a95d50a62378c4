// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of rotation orders, crystal systems, point groups and Laue classes:
// the orders of every rotation of the 612 settings against their powers, the
// point group and Laue class of every setting (cctbx's operators of its Hall
// symbol, tests/data/setting_groups.txt) against the setting table's columns,
// the decision table's orientation cases and the symbol look-ups.
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "kestrel/core/fixed_text.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

namespace oracle = kestrel::symmetry::oracle;
using Mat = core::Mat3<int>;

Mat mat_of(const std::array<int, 9>& r) {
    Mat m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = r[static_cast<std::size_t>(3 * i + j)];
    return m;
}

Mat rot(std::string_view text) {
    auto op = oracle::parse_triplet(text);
    EXPECT_TRUE(op.has_value()) << text;
    return op ? mat_of(op->r) : Mat{};
}

std::vector<Mat> rots(std::initializer_list<const char*> texts) {
    std::vector<Mat> v;
    for (const char* t : texts) v.push_back(rot(t));
    return v;
}

Mat neg(Mat m) {
    for (int& e : m.e) e = -e;
    return m;
}

Mat product(const Mat& a, const Mat& b) {
    Mat c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c(i, j) += a(i, k) * b(k, j);
    return c;
}

// The order by powers: the least k <= 6 with R^k = I, negated (order of -R)
// for an improper rotation; 0 when no power up to 6 is the identity.
int order_by_powers(const Mat& r) {
    const bool improper = core::Determinant_Int_3x3(r) == -1;
    const Mat p = improper ? neg(r) : r;
    Mat power = p;
    for (int k = 1; k <= 6; ++k) {
        if (power == Mat::identity()) return improper ? -k : k;
        power = product(power, p);
    }
    return 0;
}

const std::vector<oracle::OracleRow>& settings() {
    static const std::vector<oracle::OracleRow> rows = [] {
        std::string error;
        auto r = oracle::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt",
                                          &error);
        EXPECT_EQ(error, "");
        return r;
    }();
    return rows;
}

TEST(RotationOrder, TableCasesAndEverySettingRotation) {
    const std::pair<const char*, int> cases[] = {
        {"-x,-y,z", 2}, {"x,y,-z", -2}, {"z,x,y", 3}, {"-z,-x,-y", -3}, {"-x,-y,-z", -1},
        {"x-y,x,z", 6}, {"x,y,z", 1},   {"-y,x,-z", -4}, {"x,y,z+x", 1} /* a shear: the rule reads only det 1 and trace 3 */,
        {"2x,y,z", 0} /* det 2 */, {"x,y,0", 0},
    };
    for (const auto& [text, order] : cases) EXPECT_EQ(Rotation_Order(rot(text)), order) << text;
    Mat trace5 = Mat::identity();
    trace5(0, 0) = 3;  // trace 5, det 3
    EXPECT_EQ(Rotation_Order(trace5), 0);
    Mat huge;
    huge.e.fill(2147483647);  // wrapping determinant and a trace beyond int
    EXPECT_EQ(Rotation_Order(huge), 0);

    ASSERT_EQ(settings().size(), 612u);
    std::size_t checked = 0;
    for (const auto& row : settings())
        for (const auto& op : row.ops) {
            const Mat r = mat_of(op.r);
            const int order = order_by_powers(r);
            ASSERT_NE(order, 0) << row.key;
            EXPECT_EQ(Rotation_Order(r), order) << row.key << " " << oracle::format_triplet(op);
            ++checked;
        }
    EXPECT_GT(checked, 9000u);
}

TEST(CrystalSystem, FromRotations) {
    struct Case {
        std::vector<Mat> rotations;
        int code;
        const char* letter;
    };
    std::vector<Mat> cubic432, both_halves;
    // 432: the proper rotations of P m -3 m (setting row of group 221).
    for (const auto& row : settings()) {
        if (row.key.rfind("221 ", 0) != 0) continue;
        for (const auto& op : row.ops) {
            const Mat r = mat_of(op.r);
            both_halves.push_back(r);
            if (core::Determinant_Int_3x3(r) == 1) cubic432.push_back(r);
        }
        break;
    }
    ASSERT_EQ(cubic432.size(), 24u);
    const Case cases[] = {
        {cubic432, 7, "c"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z"}), 5, "h"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z", "y,-x+y,z", "x-y,x,z"}), 6, "h"},
        {rots({"x,y,z", "-x,-y,z", "-y,x,z", "y,-x,z"}), 4, "t"},
        {rots({"x,y,z", "-x,-y,z", "x,-y,z", "-x,y,z"}), 3, "o"},
        {rots({"x,y,z", "x,-y,z"}), 2, "m"},
        {rots({"x,y,z"}), 1, "a"},
        {{}, 1, "a"},
        {both_halves, 1, "a"},  // both members of every pair double the counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotations.size()) + " rotations, " + c.letter);
        int code = -5;
        std::string letter(1, '?');
        Clear_Symmetry_Error();
        Crystal_System_From_Rotations(c.rotations, code, letter);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(letter, c.letter);
        EXPECT_FALSE(Symmetry_Error());
    }
    int code = -5;
    std::string letter(1, '?');
    Crystal_System_From_Rotations(rots({"x,y,z", "x,y,0"}), code, letter);
    EXPECT_EQ(code, -5);
    EXPECT_EQ(letter, "?");
    EXPECT_EQ(Symmetry_Error_Message(), " Axes rotation wrong");

    const std::vector<std::string> texts = {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3"};
    Crystal_System_From_Op_Texts(texts, code, letter);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(letter, "h");
}

// The reduced rotations of a setting as the group record holds them: the
// rotations in the oracle's order, each once, without pure translations and,
// for a centric group, without the inversion images (the first member of each
// pair R, -R is kept).
struct Reduced {
    std::vector<Mat> rotations;
    bool centric = false;
    bool hexagonal = true;
};

Reduced reduce(const oracle::OracleRow& row) {
    Reduced g;
    std::set<std::array<int, 9>> kept;
    for (const auto& op : row.ops) {
        std::array<int, 9> minus = op.r;
        for (int& e : minus) e = -e;
        if (mat_of(minus) == Mat::identity()) g.centric = true;
        if (kept.count(op.r) || kept.count(minus)) continue;
        kept.insert(op.r);
        g.rotations.push_back(mat_of(op.r));
    }
    int n = 0;
    for (const auto& r : g.rotations) {
        // Hexagonal axes: every rotation is one of the hexagonal lattice's.
        bool found = false;
        for (int k = 24; k < 36 && !found; ++k)
            found = r == Standard_Rotations[static_cast<std::size_t>(k)] ||
                    r == neg(Standard_Rotations[static_cast<std::size_t>(k)]);
        n += found;
    }
    g.hexagonal = n == static_cast<int>(g.rotations.size());
    return g;
}

TEST(PointGroups, EverySettingAgreesWithTheSettingTable) {
    ASSERT_EQ(settings().size(), 612u);
    int checked = 0, exceptions = 0;
    for (const auto& row : settings()) {
        const Spgr_Table_Row& t = spgr_rows[row.row - 1];
        SCOPED_TRACE(std::to_string(row.row) + " " + row.key);
        const Reduced g = reduce(row);
        std::string_view laue, pg;
        ASSERT_TRUE(find_point_group(g.rotations, g.centric, g.hexagonal, laue, pg));
        // Rows 457 (C -4 B 2) and 463 (F -4 D 2) are cells rotated by 45 degrees
        // about c: their mirrors lie on the diagonals, so the operators give
        // -42m for -4m2 and the reverse, while the table keeps the point
        // group of the standard setting.
        const int pg_index = Point_Group_Index_From_Text(pg);
        if (row.row == 457 || row.row == 463) {
            EXPECT_EQ(pg_index + t.Point_Group_Index, 16 + 17) << pg;
            EXPECT_NE(pg_index, t.Point_Group_Index);
            ++exceptions;
        } else {
            EXPECT_EQ(pg_index, t.Point_Group_Index) << "point group " << pg;
        }
        // The decision table names the trigonal Laue classes "-3" and "-3m"
        // whatever the axes; the table tells "-3 R" (6), "-3" (8), "-3m R" (7)
        // and "-3m1" (9) apart.
        if (laue == "-3") {
            EXPECT_TRUE(t.Laue_Index == 8 || t.Laue_Index == 6) << t.Laue_Index;
        } else if (laue == "-3m") {
            EXPECT_EQ(Laue_Index_From_Text(laue), 0);
            EXPECT_TRUE(t.Laue_Index == 9 || t.Laue_Index == 7) << t.Laue_Index;
        } else {
            EXPECT_EQ(Laue_Index_From_Text(laue), t.Laue_Index) << "Laue " << laue;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 612);
    EXPECT_EQ(exceptions, 2);
}

// The orientation cases of the decision table and the group-record wrapper.
TEST(PointGroups, DecisionTableCases) {
    struct Case {
        std::vector<Mat> rotations;
        bool centric, hexagonal;
        const char* point_group;
        const char* laue;
    };
    const Case cases[] = {
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z"}), false, true, "312", "-31m"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x-y,-y,-z", "-x,-x+y,-z", "y,x,-z"}), false, true, "32", "-3m"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,z", "x-y,-y,z", "-x,-x+y,z"}), false, true, "31m", "-31m"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,z", "x-y,-y,z", "-x,-x+y,z"}), false, false, "3m", "-3m"},
        // The first two-fold of 312 need not be -y,-x,-z: any of its class decides.
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x+y,y,-z", "-y,-x,-z", "x,x-y,-z"}), false, true, "312", "-31m"},
        // P -3 1 m held by its two-folds or by its mirrors.
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z"}), true, true, "-31m", "-31m"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,z", "x-y,-y,z", "-x,-x+y,z"}), true, true, "-31m", "-31m"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x-y,-y,-z", "-x,-x+y,-z", "y,x,-z"}), true, true, "-3m", "-3m"},
        {rots({"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z", "-x,y,z", "x,-y,z", "-y,-x,-z", "y,x,-z"}), false, false, "-4m2", "4/mmm"},
        {rots({"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z", "-y,-x,z", "y,x,z", "x,-y,-z", "-x,y,-z"}), false, false, "-42m", "4/mmm"},
        {rots({"x,y,z", "-x,-y,z", "x,-y,z", "-x,y,z"}), false, false, "mm2", "mmm"},
        {rots({"x,y,z", "x,-y,-z", "x,y,-z", "x,-y,z"}), false, false, "2mm", "mmm"},
        {rots({"x,y,z", "-x,y,-z", "x,y,-z", "-x,y,z"}), false, false, "m2m", "mmm"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x,y,-z", "-y,x-y,-z", "-x+y,-x,-z", "x-y,-y,-z", "-x,-x+y,-z", "y,x,-z", "-x+y,y,z", "x,x-y,z", "-y,-x,z"}), false, true, "-62m", "6/mmm"},
        {rots({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x,y,-z", "-y,x-y,-z", "-x+y,-x,-z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z", "y,x,z", "x-y,-y,z", "-x,-x+y,z"}), false, true, "-6m2", "6/mmm"},
        {rots({"x,y,z"}), false, false, "1", "-1"},
        {rots({"x,y,z"}), true, false, "-1", "-1"},
        {rots({"x,y,z", "z,x,y"}), false, false, "", ""},  // a 3 among two rotations: no row fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point_group) + " " + c.laue + " with " + std::to_string(c.rotations.size()));
        std::string_view laue = "?", pg = "?";
        ASSERT_TRUE(find_point_group(c.rotations, c.centric, c.hexagonal, laue, pg));
        EXPECT_EQ(pg, c.point_group);
        EXPECT_EQ(laue, c.laue);
    }

    Space_Group_Data group;
    std::string laue(5, '?'), pg(5, '?');
    Point_Group_From_Ops(group, laue, pg);
    EXPECT_EQ(Symmetry_Error_Message(), " No symmetry operators are given");
    EXPECT_EQ(laue, "     ");
    group.Reduced_Op_Count = 4;  // more than the two operators held
    group.Centre_Kind = 1;
    group.Operators.resize(2);
    group.Operators[0].Rotation_Part = Mat::identity();
    group.Operators[1].Rotation_Part = rot("-x,y,-z");
    Point_Group_From_Ops(group, laue, pg);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(pg, "2    ");
    EXPECT_EQ(laue, "2/m  ");
    group.Operators[1].Rotation_Part = rot("x,y,0");
    Point_Group_From_Ops(group, laue, pg);
    EXPECT_EQ(Symmetry_Error_Message(), " Rotation Not Determined");
    EXPECT_EQ(pg, "     ");
}

TEST(PointGroups, SymbolsAndLookUps) {
    std::string text(5, '?');
    Laue_Class_Text(7, text);
    EXPECT_EQ(text, "-3m R");
    for (int bad : {0, 17, -2147483647 - 1}) {
        text = "keep!";
        Laue_Class_Text(bad, text);
        EXPECT_EQ(text, "keep!");
        EXPECT_EQ(Symmetry_Error_Message(), " Laue Number Incorrect");
    }
    Point_Group_Text(41, text);
    EXPECT_EQ(text, "m3m  ");
    EXPECT_FALSE(Symmetry_Error());
    Point_Group_Text(42, text);
    EXPECT_EQ(Symmetry_Error_Message(), " Point Group Number Incorrect");

    const std::pair<const char*, int> laue_cases[] = {
        {"  m3m", 14}, {"-3 R", 6}, {"-3m", 0}, {"M3M", 0}, {"m3", 13}, {"6/mmm", 12},
        {"-1", 1}, {"", 0}, {"-1   junk", 1}, {"\xff\x00", 0},
    };
    for (const auto& [t, i] : laue_cases) EXPECT_EQ(Laue_Index_From_Text(t), i) << t;
    const std::pair<const char*, int> pg_cases[] = {
        {"m3", 36}, {"6/mmm", 34}, {"m3m", 39}, {" -6m2", 33}, {"1", 1}, {"mmmm", 0},
    };
    for (const auto& [t, i] : pg_cases) EXPECT_EQ(Point_Group_Index_From_Text(t), i) << t;
    // Every symbol reads back as its own number (the short forms as their long ones).
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(Laue_Index_From_Text(Laue_Class_Symbols[k - 1]), k == 15 ? 13 : (k == 16 ? 14 : k));
    for (int k = 1; k <= 41; ++k)
        EXPECT_EQ(Point_Group_Index_From_Text(Point_Group_Symbols[k - 1]),
                  k == 40 ? 36 : (k == 41 ? 39 : k));
}

}  // namespace
}  // namespace kestrel::symmetry
