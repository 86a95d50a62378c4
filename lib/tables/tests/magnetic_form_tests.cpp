// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/magnetic_form.hpp"

#include "kestrel/tables/tables_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrel::tables {
namespace {

std::string key_of(const Magnetic_Form_Entry& e) { return std::string(e.Key, 4); }

// <j0> for l = 0, s^2 times the same expansion for l = 2, 4, 6.
double form_value(const Magnetic_Form_Entry& e, int l, double s) {
    const double s2 = s * s;
    const float* c = e.Coeff;
    double f = c[6];
    for (int j = 0; j < 6; j += 2) f += c[j] * std::exp(-double(c[j + 1]) * s2);
    return l == 0 ? f : s2 * f;
}

const Magnetic_Form_Entry& row_of(int l, int row) {
    switch (l) {
        case 0: return Magnetic_J0_Table[row - 1];
        case 2: return Magnetic_J2_Table[row - 1];
        case 4: return Magnetic_J4_Table[row - 1];
        default: return Magnetic_J6_Table[row - 1];
    }
}

bool all_flags(bool want) {
    const Tables_State& st = tables_state();
    return st.magnetic_j0_loaded == want && st.magnetic_j2_loaded == want &&
           st.magnetic_j4_loaded == want && st.magnetic_j6_loaded == want;
}

TEST(MagneticFormTables, LoadAndReleaseSetFlagsAndNeverTakeTheRows) {
    const Tables_State before = tables_state();
    // A release with nothing loaded, and a second release: nothing happens.
    Free_Magnetic_Form_Tables();
    Free_Magnetic_Form_Tables();
    EXPECT_TRUE(all_flags(false));
    // Two loads in a row: present after each.
    Load_Magnetic_Form_Tables();
    Load_Magnetic_Form_Tables();
    EXPECT_TRUE(all_flags(true));
    // Another caller's load and release end the tables' loaded state, but the
    // rows a first caller reads stay the built-in values (printed "MFE3", row 27).
    Free_Magnetic_Form_Tables();
    EXPECT_TRUE(all_flags(false));
    // The other tables' flags are not touched.
    EXPECT_EQ(tables_state().element_table_loaded, before.element_table_loaded);
    EXPECT_EQ(tables_state().xray_form_table_loaded, before.xray_form_table_loaded);
    EXPECT_EQ(tables_state().anomalous_table_loaded, before.anomalous_table_loaded);
    const int row = find_magnetic_j0_row("MFE3");
    ASSERT_EQ(row, 27);
    const float printed[7] = {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f};
    for (int j = 0; j < 7; ++j) EXPECT_EQ(Magnetic_J0_Table[row - 1].Coeff[j], printed[j]) << j;
}

// Rows the source tabulation prints, with their table and row number (values as printed;
// each row is held as the nearest float to the decimal).
struct Printed_Row {
    int l;
    int row;
    const char* key;
    float coeff[7];
};
const Printed_Row printed_rows[] = {
    {0, 1, "MSC0", {0.2512f, 90.0296f, 0.329f, 39.4021f, 0.4235f, 14.3222f, -0.0043f}},
    {2, 1, "SC0 ", {10.8172f, 54.327f, 4.7353f, 14.847f, 0.6071f, 4.218f, 0.0011f}},
    {4, 1, "SC0 ", {1.342f, 10.2f, 0.3837f, 3.079f, 0.0468f, 0.118f, -0.0328f}},
    {0, 15, "MCR2", {1.2024f, -0.0055f, 0.4158f, 20.5475f, 0.6032f, 6.956f, -1.2218f}},
    // Brown's 4-decimal b = 5.0025 (FE3 <j2>) and c = 1.2185 (GD3 <j4>) are rounding ties;
    // the printed 3-decimal values resolve both upwards.
    {2, 27, "FE3 ", {1.3602f, 11.998f, 1.5188f, 5.003f, 0.4705f, 1.991f, 0.0038f}},
    {4, 67, "GD3 ", {-0.3621f, 10.353f, 0.1016f, 5.31f, 0.2649f, 1.219f, 0.0147f}},
    {4, 27, "FE3 ", {-0.5507f, 11.493f, 0.2153f, 4.906f, 0.3468f, 1.523f, 0.0095f}},
    {2, 37, "NI3 ", {1.1612f, 7.7f, 1.0027f, 3.263f, 0.2719f, 1.378f, 0.0025f}},
    {2, 38, "NI4 ", {1.1612f, 7.7f, 1.0027f, 3.263f, 0.2719f, 1.378f, 0.0025f}},
    {6, 9, "GD3 ", {-0.0662f, 6.031f, -0.085f, 2.154f, 0.1323f, 0.891f, 0.0048f}},
    {4, 23, "MN5 ", {0.19236f, 0.32487f, 1.67062f, 6.65663f, -1.82036f, 6.19424f, -0.04334f}},
    {6, 39, "PR3 ", {-0.0224f, 7.9931f, -0.1202f, 3.9406f, 0.1299f, 0.8938f, 0.0051f}},
    {0, 98, "MO1 ", {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}},
    {0, 110, "JDY3", {0.146536f, 12.639305f, 0.375822f, 5.511785f, 0.515731f, 2.090789f, 0.093576f}},
    {0, 118, "JO1 ", {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}},
    {0, 99, "MXX1", {0, 0, 0, 0, 0, 0, 0}},
    {0, 100, "MXX2", {0, 0, 0, 0, 0, 0, 0}},
};

TEST(MagneticFormTables, PrintedRowsAreHeldAsPrinted) {
    for (const Printed_Row& p : printed_rows) {
        const Magnetic_Form_Entry& e = row_of(p.l, p.row);
        EXPECT_EQ(key_of(e), p.key) << "<j" << p.l << "> row " << p.row;
        for (int j = 0; j < 7; ++j)
            EXPECT_EQ(e.Coeff[j], p.coeff[j]) << p.key << " <j" << p.l << "> coeff " << j;
    }
}

TEST(MagneticFormTables, KeysOfTheOtherTablesFollowTheJ0Rows) {
    for (int i = 1; i <= magnetic_j0_table_size; ++i) {
        const std::string k = key_of(Magnetic_J0_Table[i - 1]);
        EXPECT_EQ(k[0], i <= 100 ? 'M' : 'J') << i;
        const Magnetic_Integral_Rows r = magnetic_integral_rows(i);
        const std::string ion = k.substr(1) + " ";
        if (i <= 97) {
            EXPECT_EQ(r.j2_row, i);
            EXPECT_EQ(key_of(Magnetic_J2_Table[r.j2_row - 1]), ion) << i;
            EXPECT_EQ(key_of(Magnetic_J4_Table[r.j4_row - 1]), ion) << i;
        } else {
            EXPECT_EQ(r.j2_row + r.j4_row + r.j6_row, 0) << i;
        }
        if (i >= 59 && i <= 97)
            EXPECT_EQ(key_of(Magnetic_J6_Table[r.j6_row - 1]), ion) << i;
        else
            EXPECT_EQ(r.j6_row, 0) << i;
    }
    // Row 50 of the <j2> and <j4> tables is molybdenum with charge 1, keyed "MO1 ".
    EXPECT_EQ(key_of(Magnetic_J0_Table[49]), "MMO1");
    EXPECT_EQ(key_of(Magnetic_J2_Table[49]), "MO1 ");
    // Row 59 is the first with all four integrals, row 97 the last.
    EXPECT_EQ(magnetic_integral_rows(58).j6_row, 0);
    EXPECT_EQ(magnetic_integral_rows(59).j6_row, 1);
    EXPECT_EQ(magnetic_integral_rows(97).j6_row, 39);
    EXPECT_EQ(magnetic_integral_rows(0).j2_row, 0);
    EXPECT_EQ(magnetic_integral_rows(119).j2_row, 0);
}

TEST(MagneticFormTables, FindJ0RowComparesFourCharactersExactly) {
    struct Case {
        const char* type;
        int row;
    };
    // Row numbers from the key list of Magnetic_J0_Table.
    const Case cases[] = {
        {"MFE3", 27}, {"MO1 ", 98},  {"JO1 ", 118}, {"MXX1", 99}, {"MXX2", 100},
        {"MCE2", 59}, {"MPR3", 97},  {"MSC0", 1},   {"JYB3", 117},
        {"MV0", 8},       // blank-filled to "MV0 "
        {"MFE3   ", 27},  // trailing blanks past the fourth character
        {"mfe3", 0},      // keys are upper case and compared as typed
        {"MFE3X", 0},     // never cut to four characters
        {"FE3 ", 0},      // <j2> keys are not searched
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(find_magnetic_j0_row(c.type), c.row) << c.type;
}

TEST(MagneticFormTables, J0AtZeroIsOneAndDuplicatedRowsAgree) {
    for (int i = 1; i <= magnetic_j0_table_size; ++i) {
        const Magnetic_Form_Entry& e = Magnetic_J0_Table[i - 1];
        const std::string k = key_of(e);
        const double at0 = form_value(e, 0, 0.0);
        // A + B + C + D by hand: JND2 0.089354 + 0.206157 + 0.669916 + 0.04839 = 1.013817;
        // JDY3 0.146536 + 0.375822 + 0.515731 + 0.093576 = 1.131665; the empty rows 0.
        const double want = k == "JND2" ? 1.013817 : k == "JDY3" ? 1.131665
                            : (k == "MXX1" || k == "MXX2") ? 0.0 : 1.0;
        const double tol = want == 1.0 ? 0.003 : 1e-6;
        EXPECT_NEAR(at0, want, tol) << k;
    }
    // The empty rows give zero at every s.
    for (int i : {99, 100})
        for (double s : {0.0, 0.4, 1.5}) EXPECT_EQ(form_value(Magnetic_J0_Table[i - 1], 0, s), 0.0);
    // Higher integrals vanish at s = 0.
    EXPECT_EQ(form_value(Magnetic_J6_Table[20], 6, 0.0), 0.0);
    // "MO1 " and "JO1 " hold the same coefficients, and so do <j2> "NI3 " and "NI4 ".
    EXPECT_TRUE(std::equal(Magnetic_J0_Table[97].Coeff, Magnetic_J0_Table[97].Coeff + 7,
                           Magnetic_J0_Table[117].Coeff));
    EXPECT_TRUE(std::equal(Magnetic_J2_Table[36].Coeff, Magnetic_J2_Table[36].Coeff + 7,
                           Magnetic_J2_Table[37].Coeff));
}

// Every row taken from Brown's table, evaluated at s = 0.1, 0.3, 0.5, against the value of
// Brown's unrounded 4-decimal row (fixture; its header names the command). The <j0> rows
// keep Brown's digits, so they differ only by the float rounding of the coefficients; the
// <j2>/<j4>/<j6> exponents are held to 3 decimals, which moves each term A exp(-a s^2) by
// at most |A| exp(-a s^2) (0.0005 s^2), times the integral's own factor s^2.
TEST(MagneticFormTables, BrownRowsReproduceTheUnroundedTable) {
    std::ifstream in(KESTREL_TABLES_TEST_DATA "/magnetic_mcphase_values.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        int l = 0;
        double s = 0, want = 0;
        ASSERT_TRUE(words >> key >> l >> s >> want) << line;
        std::replace(key.begin(), key.end(), '_', ' ');
        const int j0_row = find_magnetic_j0_row(l == 0 ? key : "M" + key.substr(0, 3));
        ASSERT_GT(j0_row, 0) << line;
        const Magnetic_Integral_Rows r = magnetic_integral_rows(j0_row);
        const int row = l == 0 ? j0_row : l == 2 ? r.j2_row : l == 4 ? r.j4_row : r.j6_row;
        ASSERT_GT(row, 0) << line;
        const Magnetic_Form_Entry& e = row_of(l, row);
        ASSERT_EQ(key_of(e), key) << line;
        const double s2 = s * s;
        double amplitude = std::fabs(e.Coeff[6]);
        for (int j = 0; j < 6; j += 2)
            amplitude += std::fabs(e.Coeff[j]) * std::exp(-double(e.Coeff[j + 1]) * s2);
        const double factor = l == 0 ? 1.0 : s2;
        const double tol =
            factor * (l == 0 ? 0.0 : amplitude * 0.0005 * s2 * 1.01) + 1e-6 * (1 + amplitude);
        EXPECT_NEAR(form_value(e, l, s), want, tol) << line;
        ++count;
    }
    // 95 <j0>, 94 <j2> (not Ni3), 95 <j4> and 38 <j6> rows of Brown's table, plus the
    // four Pr3 rows: 326 rows at three s each.
    EXPECT_EQ(count, 978);
}

// The "J" rows stand for <j0> + (2/g - 1) <j2> of the same ion; g is the Lande factor of
// the ground multiplet, by Hund's rules for 4f^n (n = Z - 54 - charge):
//   Ce2/Pr3 4f2 3H4: g = 4/5; Nd2 4f4 5I4: 3/5; Nd3 4f3 4I9/2: 8/11; Gd3 4f7 8S7/2: 2;
//   Tb2/Dy3 4f9 6H15/2: 4/3; Tb3 4f8 7F6: 3/2; Dy2/Ho3 4f10 5I8: 5/4;
//   Ho2/Er3 4f11 4I15/2: 6/5; Er2/Tm3 4f12 3H6: 7/6; Tm2/Yb3 4f13 2F7/2: 8/7.
// They agree within 0.015 for 0 <= s <= 0.8, "JGD3" within 0.051 (0.0510 by these rows,
// hence 0.0515) and "JDY3" not at all
// (0.13 apart, checked so that the exception stays known). JCE3 has no "M" row.
TEST(MagneticFormTables, JRowsAreTheDipoleFormFactorOfTheirIon) {
    struct Case {
        const char* key;
        double g;
        double tol;
    };
    const Case cases[] = {
        {"JCE2", 4.0 / 5, 0.015},  {"JPR3", 4.0 / 5, 0.015}, {"JND2", 3.0 / 5, 0.015},
        {"JND3", 8.0 / 11, 0.015}, {"JGD3", 2.0, 0.0515},    {"JTB2", 4.0 / 3, 0.015},
        {"JTB3", 3.0 / 2, 0.015},  {"JDY2", 5.0 / 4, 0.015}, {"JHO2", 6.0 / 5, 0.015},
        {"JHO3", 5.0 / 4, 0.015},  {"JER2", 7.0 / 6, 0.015}, {"JER3", 6.0 / 5, 0.015},
        {"JTM2", 8.0 / 7, 0.015},  {"JTM3", 7.0 / 6, 0.015}, {"JYB3", 8.0 / 7, 0.015},
    };
    for (const Case& c : cases) {
        const int j = find_magnetic_j0_row(c.key);
        const int m = find_magnetic_j0_row("M" + std::string(c.key + 1));
        ASSERT_GT(j, 100) << c.key;
        ASSERT_GT(m, 0) << c.key;
        double worst = 0;
        for (int k = 0; k <= 80; ++k) {
            const double s = k / 100.0;
            const double dipole = form_value(Magnetic_J0_Table[m - 1], 0, s) +
                                  (2 / c.g - 1) * form_value(Magnetic_J2_Table[m - 1], 2, s);
            worst = std::max(worst, std::fabs(form_value(Magnetic_J0_Table[j - 1], 0, s) - dipole));
        }
        EXPECT_LE(worst, c.tol) << c.key;
    }
    // JDY3 against Dy3 (g = 4/3): apart by more than 0.1 near s = 0 (1.1317 against 1.0).
    const int j = find_magnetic_j0_row("JDY3"), m = find_magnetic_j0_row("MDY3");
    EXPECT_GT(form_value(Magnetic_J0_Table[j - 1], 0, 0) - form_value(Magnetic_J0_Table[m - 1], 0, 0),
              0.1);
    EXPECT_EQ(find_magnetic_j0_row("MCE3"), 0);
}

}  // namespace
}  // namespace kestrel::tables
