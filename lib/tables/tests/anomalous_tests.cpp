// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/anomalous.hpp"

#include "kestrel/tables/tables_state.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

namespace kestrel::tables {
namespace {

std::string symbol_text(const Anomalous_Entry& e) { return std::string(e.Symbol, 2); }

TEST(AnomalousTable, WithinTheSpreadOfSasakiAndHenke) {
    // Fixture: /usr/bin/python3 tools/tables/xray_oracle.py (header names the
    // cctbx version): per element Z = 1..97 and anode, the range of f' and f''
    // of cctbx's sasaki and henke tables over K-alpha1 * (1 +- 1%), which
    // spans an absorption edge lying next to the line. A value passes when it
    // lies within that range widened by 0.1 + 0.1 |value|; Henke's f' for
    // Z = 84..91 (no Sasaki row) carries a relativistic term that differs from
    // the tabulated values by up to 2 e, so those f' get 2 e more.
    std::ifstream in(std::string(KESTREL_TABLES_TEST_DATA) + "/anomalous_sasaki_henke.txt");
    ASSERT_TRUE(in) << "fixture missing";
    int checked = 0, without_oracle = 0, lines = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int z = 0, column = 0;
        std::string symbol, tables;
        double fp_lo, fp_hi, fpp_lo, fpp_hi;
        words >> z >> symbol >> column >> tables >> fp_lo >> fp_hi >> fpp_lo >> fpp_hi;
        ASSERT_TRUE(words) << line;
        ASSERT_TRUE(z >= 1 && z <= 97 && column >= 1 && column <= 5) << line;
        ++lines;
        const Anomalous_Entry& e = Anomalous_Table[z - 1];
        // Position z holds element z (cctbx's symbol, lower-cased).
        std::string lower = symbol;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        lower.resize(2, ' ');
        EXPECT_EQ(symbol_text(e), lower) << "position " << z;
        if (tables == "-") {
            // Neither table covers neptunium to berkelium.
            EXPECT_GE(z, 93) << line;
            ++without_oracle;
            continue;
        }
        const double fp = e.Dfp[column - 1], fpp = e.Dfpp[column - 1];
        const double fp_tol = 0.1 + 0.1 * std::fabs(fp) + (tables == "h" ? 2.0 : 0.0);
        const double fpp_tol = 0.1 + 0.1 * std::fabs(fpp);
        EXPECT_TRUE(fp >= fp_lo - fp_tol && fp <= fp_hi + fp_tol)
            << symbol << " column " << column << " f'=" << fp << " oracle " << fp_lo << ".." << fp_hi;
        // Every f'', praseodymium's at Fe K-alpha included, lies in the range.
        EXPECT_TRUE(fpp >= fpp_lo - fpp_tol && fpp <= fpp_hi + fpp_tol)
            << symbol << " column " << column << " f''=" << fpp << " oracle " << fpp_lo << ".."
            << fpp_hi;
        ++checked;
    }
    EXPECT_EQ(lines, 97 * 5);
    EXPECT_EQ(without_oracle, 5 * 5);
    EXPECT_EQ(checked, 92 * 5);
}

TEST(AnomalousTable, TellingRows) {
    // Printed values: position 26 "fe", both parts in column order Cr, Fe, Cu, Mo, Ag.
    const float fe_fp[5] = {-1.339f, -2.095f, -1.179f, 0.301f, 0.244f};
    const float fe_fpp[5] = {0.764f, 0.566f, 3.204f, 0.845f, 0.545f};
    const Anomalous_Entry& fe = Anomalous_Table[25];
    EXPECT_EQ(symbol_text(fe), "fe");
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(fe.Dfp[k], fe_fp[k]) << k;
        EXPECT_EQ(fe.Dfpp[k], fe_fpp[k]) << k;
    }
    // Printed: "mo" f' -1.825, f'' 0.688 and "u " f' -10.673, f'' 9.654 at Mo;
    // "v " f'' 0.459 at Cr, 3.070 at Fe (the K edge between the two lines).
    EXPECT_EQ(Anomalous_Table[41].Dfp[3], -1.825f);
    EXPECT_EQ(Anomalous_Table[41].Dfpp[3], 0.688f);
    EXPECT_EQ(Anomalous_Table[91].Dfp[3], -10.673f);
    EXPECT_EQ(Anomalous_Table[91].Dfpp[3], 9.654f);
    EXPECT_EQ(Anomalous_Table[22].Dfpp[0], 0.459f);
    EXPECT_EQ(Anomalous_Table[22].Dfpp[1], 3.070f);
    // Praseodymium's f'' at Fe K-alpha is the corrected 9.30 (the printed 6.285
    // is a third low): cctbx eltbx.sasaki.table("Pr").at_angstrom(1.93631).fdp()
    // = 9.299, henke 9.552, Cromer-Liberman about 9.3; its neighbours' columns
    // are as printed.
    const Anomalous_Entry& pr = Anomalous_Table[58];
    EXPECT_EQ(symbol_text(pr), "pr");
    EXPECT_NEAR(pr.Dfpp[1], 9.299, 0.01);
    EXPECT_EQ(pr.Dfpp[1], 9.300f);
    EXPECT_EQ(pr.Dfpp[0], 4.130f);
    EXPECT_EQ(pr.Dfpp[2], 10.535f);
    EXPECT_EQ(pr.Dfp[1], -12.457f);
    // Hydrogen, helium and the zero scatterer are zero everywhere; 97 is "bk".
    for (int p : {1, 2, 98})
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(Anomalous_Table[p - 1].Dfp[k], 0.0f) << p;
            EXPECT_EQ(Anomalous_Table[p - 1].Dfpp[k], 0.0f) << p;
        }
    EXPECT_EQ(symbol_text(Anomalous_Table[96]), "bk");
    EXPECT_EQ(symbol_text(Anomalous_Table[97]), "ze");
}

TEST(AnomalousTable, LookUps) {
    struct Case {
        const char* symbol;
        int position;  // 1-based; 0: nothing found
    };
    const Case by_symbol[] = {
        {"fe", 26}, {"FE", 0}, {"Fe", 0},  {"o ", 8}, {"o", 8},   {"d ", 0}, {"ze", 98},
        {"cf", 0},  {"bk", 97}, {"fe ", 26}, {"fex", 0}, {"", 0},  {" o", 0},
    };
    for (const Case& c : by_symbol) {
        const Anomalous_Entry* e = find_anomalous(c.symbol);
        if (c.position == 0) {
            EXPECT_EQ(e, nullptr) << "'" << c.symbol << "'";
        } else {
            EXPECT_EQ(e, &Anomalous_Table[c.position - 1]) << "'" << c.symbol << "'";
        }
    }
    // Every symbol is its own first match, so no two are equal.
    for (const Anomalous_Entry& e : Anomalous_Table)
        EXPECT_EQ(find_anomalous(symbol_text(e)), &e) << symbol_text(e);
    // By atomic number: position = Z; 98 reads the zero scatterer; others nothing.
    EXPECT_EQ(anomalous_by_atomic_number(1), &Anomalous_Table[0]);
    EXPECT_EQ(anomalous_by_atomic_number(26), &Anomalous_Table[25]);
    EXPECT_EQ(symbol_text(*anomalous_by_atomic_number(98)), "ze");
    for (int z : {0, -1, 99, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        EXPECT_EQ(anomalous_by_atomic_number(z), nullptr) << z;
}

TEST(AnomalousTable, ColumnForWavelength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Midpoint of the Mo and Ag K-alpha1 lines as stored: equal distances.
    const double mo_ag = (double{Xray_Anode_Table[3].Kalpha1} + double{Xray_Anode_Table[4].Kalpha1}) / 2;
    struct Case {
        double lambda;
        int by_reference, nearest;  // 0-based: 0 Cr, 1 Fe, 2 Cu, 3 Mo, 4 Ag
    };
    const Case cases[] = {
        // Worked examples: 1.5406 -> Cu both ways; 1.3 -> Mo (1.4 > 0.70926) / Cu
        // (|1.54059-1.3| = 0.24 < |0.70932-1.3| = 0.59); 2.5 -> Cr; 0.56 -> Ag.
        {1.5406, 2, 2},
        {1.3, 3, 2},
        {2.5, 0, 0},
        {0.56, 4, 4},
        // 1.93597 - 0.1 = 1.83597: lambda + 0.1 must exceed the reference strictly.
        {1.83597 + 1e-9, 1, 1},
        {1.83, 2, 1},
        // Ties go to the lower column.
        {mo_ag, 3, 3},
        // Co K-alpha1 1.78919: Fe (|1.93631-1.78919| = 0.147) is nearer than Cu (0.249).
        {1.78919, 2, 1},
        // Not a wavelength: both rules still give a column.
        {nan, 4, 0},
        {-1.0, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anomalous_column_by_reference(c.lambda), c.by_reference) << c.lambda;
        EXPECT_EQ(anomalous_column_nearest(c.lambda), c.nearest) << c.lambda;
    }
}

TEST(AnomalousTable, AnodeWavelengthsArePhysical) {
    // Reference lines in angstroms: International Tables Vol. C (2004), Table
    // 4.2.2.1 (Hölzer et al. 1997 for Cr-Cu, Deslattes et al. 2003 for Mo, Ag).
    // The stored lines agree within 3e-4 relative (the Cr, Fe, Co, Ni K-alpha2
    // lines are older values, 2e-4 to 2.7e-4 long); Kalpha1 of Cu, Mo, Ag
    // within 1e-5.
    struct Case {
        const char* symbol;
        double kalpha1, kalpha2, kbeta;
    };
    const Case physical[] = {
        {"CR", 2.289760, 2.293663, 2.084920}, {"FE", 1.936042, 1.939980, 1.756610},
        {"CU", 1.540598, 1.544426, 1.392250}, {"MO", 0.709319, 0.713609, 0.632305},
        {"AG", 0.559421, 0.563813, 0.497082}, {"CO", 1.789010, 1.792900, 1.620830},
        {"NI", 1.657910, 1.661747, 1.500135},
    };
    for (int i = 0; i < Xray_Anode_Table_Size; ++i) {
        const Xray_Anode_Entry& a = Xray_Anode_Table[i];
        const Case& p = physical[i];
        EXPECT_EQ(std::string(a.Symbol, 2), p.symbol) << i;
        EXPECT_NEAR(a.Kalpha1, p.kalpha1, 3e-4 * p.kalpha1) << p.symbol;
        EXPECT_NEAR(a.Kalpha2, p.kalpha2, 3e-4 * p.kalpha2) << p.symbol;
        EXPECT_NEAR(a.Kbeta, p.kbeta, 3e-4 * p.kbeta) << p.symbol;
        EXPECT_TRUE(a.Kbeta < a.Kalpha1 && a.Kalpha1 < a.Kalpha2) << p.symbol;
    }
    for (int i : {2, 3, 4})
        EXPECT_NEAR(Xray_Anode_Table[i].Kalpha1, physical[i].kalpha1, 1e-5 * physical[i].kalpha1)
            << physical[i].symbol;
    // Printed: Cu 1.54059, 1.54431, 1.3922.
    EXPECT_EQ(Xray_Anode_Table[2].Kalpha1, 1.54059f);
    EXPECT_EQ(Xray_Anode_Table[2].Kalpha2, 1.54431f);
    EXPECT_EQ(Xray_Anode_Table[2].Kbeta, 1.3922f);
}

TEST(AnomalousTable, LoadAndReleaseKeepTheTableForEveryUser) {
    Tables_State& state = tables_state();
    const bool xray_before = state.xray_form_table_loaded;
    Free_Anomalous_Table();
    Free_Anomalous_Table();  // a release while absent has no effect
    EXPECT_FALSE(state.anomalous_table_loaded);
    Load_Anomalous_Table();
    EXPECT_TRUE(state.anomalous_table_loaded);
    // First user holds the row of Z = 26; a second user loads again and releases.
    const Anomalous_Entry* held = anomalous_by_atomic_number(26);
    Load_Anomalous_Table();
    EXPECT_TRUE(state.anomalous_table_loaded);
    EXPECT_EQ(anomalous_by_atomic_number(26), held);  // same storage
    Free_Anomalous_Table();
    EXPECT_FALSE(state.anomalous_table_loaded);
    // The first user's row still reads the built-in values (printed: Cu f' -1.179, f'' 3.204).
    EXPECT_EQ(held->Dfp[2], -1.179f);
    EXPECT_EQ(held->Dfpp[2], 3.204f);
    Load_Anomalous_Table();
    EXPECT_EQ(find_anomalous("fe"), held);
    Free_Anomalous_Table();
    EXPECT_EQ(state.xray_form_table_loaded, xray_before);
    // No caller can change an entry in between loads: the entries are constant.
    static_assert(std::is_const_v<std::remove_reference_t<decltype(Anomalous_Table[0])>>);
    static_assert(std::is_const_v<std::remove_reference_t<decltype(Xray_Anode_Table[0])>>);
}

}  // namespace
}  // namespace kestrel::tables
