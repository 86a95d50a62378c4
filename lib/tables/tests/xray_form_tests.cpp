// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/xray_form.hpp"

#include "kestrel/tables/tables_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::tables {
namespace {

std::string key_text(const Xray_Form_Entry& e) { return std::string(e.Key, 4); }

// Electron count of a row: Z minus the signed charge that its key gives.
int electrons(const Xray_Form_Entry& e) {
    for (int i = 1; i < 3; ++i)
        if (e.Key[i] == '+' || e.Key[i] == '-') {
            const int q = e.Key[i + 1] - '0';
            return e.Z - (e.Key[i] == '+' ? q : -q);
        }
    return e.Z;
}

TEST(XrayFormTable, AgreesWithCctbxIt1992AtEveryRow) {
    // Fixture: /usr/bin/python3 tools/tables/xray_oracle.py (header names the
    // cctbx version): f0 at s = 0, 0.2, ..., 2.0 1/A for 211 it1992 scatterers
    // and for "d" (cctbx's "H").
    std::ifstream in(std::string(KESTREL_TABLES_TEST_DATA) + "/xray_form_it1992.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::map<std::string, std::vector<double>> oracle;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key, label;
        words >> key >> label;
        key.resize(4, ' ');
        std::vector<double> f(11);
        for (double& v : f) words >> v;
        ASSERT_TRUE(words) << line;
        oracle[key] = f;
    }
    ASSERT_EQ(oracle.size(), 212u);
    int compared = 0;
    for (const Xray_Form_Entry& e : Xray_Form_Table) {
        const std::string key = key_text(e);
        // "o-2 " (two Gaussians) is not cctbx's four-Gaussian O2- set, and
        // "ze  " has no counterpart; both are checked by hand below.
        if (key == "o-2 " || key == "ze  ") continue;
        const auto it = oracle.find(key);
        ASSERT_NE(it, oracle.end()) << "no cctbx row for '" << key << "'";
        for (int i = 0; i <= 10; ++i) {
            const double s = 0.2 * i;
            EXPECT_NEAR(xray_form_factor(e, s), it->second[i], 1e-6 * (1 + std::fabs(it->second[i])))
                << "'" << key << "' s=" << s;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 212);
}

TEST(XrayFormTable, HandCheckedRows) {
    struct Case {
        const char* key;
        double s, f;
    };
    const Case cases[] = {
        // 4.758 + 3.637 + 1.594 (two Gaussians only)
        {"o-2 ", 0.0, 9.989},
        // 4.758*exp(-7.831*0.25) + 3.637*exp(-30.05*0.25) + 1.594
        {"o-2 ", 0.5, 2.2677006},
        // 4.1916 + 1.63969 + 1.52673 - 20.307 + 21.9412 (a4, b4 negative)
        {"o-1 ", 0.0, 8.99222},
        // 17.8871 + 11.175 + 6.57891 + 0 + 0.344941 (fourth Gaussian zero)
        {"mo+6", 0.0, 35.985951},
        // no scattering power at any s
        {"ze  ", 0.0, 0.0},
        {"ze  ", 1.3, 0.0},
    };
    for (const Case& c : cases) {
        const Xray_Form_Entry* e = find_xray_form(c.key);
        ASSERT_NE(e, nullptr) << c.key;
        EXPECT_NEAR(xray_form_factor(*e, c.s), c.f, 2e-6 * (1 + c.f)) << c.key << " s=" << c.s;
    }
    EXPECT_EQ(find_xray_form("ze")->Z, 1);
}

TEST(XrayFormTable, KeysAndElectronCounts) {
    // Positions from the key list: 1 "h   ", 54 "fe+3", 211 "cf  ", 212-214 "o-2 ", "ze  ", "d   ".
    EXPECT_EQ(key_text(Xray_Form_Table[0]), "h   ");
    EXPECT_EQ(key_text(Xray_Form_Table[53]), "fe+3");
    EXPECT_EQ(key_text(Xray_Form_Table[210]), "cf  ");
    EXPECT_EQ(key_text(Xray_Form_Table[211]), "o-2 ");
    EXPECT_EQ(key_text(Xray_Form_Table[212]), "ze  ");
    EXPECT_EQ(key_text(Xray_Form_Table[213]), "d   ");
    int previous_z = 0;
    for (int i = 0; i < Xray_Form_Table_Size; ++i) {
        const Xray_Form_Entry& e = Xray_Form_Table[i];
        // Every key is its own first match, so no two keys are equal.
        EXPECT_EQ(find_xray_form(key_text(e)), &e) << i;
        if (i < 211) {
            EXPECT_GE(e.Z, previous_z) << key_text(e);  // increasing atomic number
            previous_z = e.Z;
        }
        if (key_text(e) == "ze  ") continue;
        // f(0) within 0.06 of the electron count ("d   ": 1; "cv  ", "siv ": Z).
        EXPECT_NEAR(xray_form_factor(e, 0.0), electrons(e), 0.06) << key_text(e);
    }
    EXPECT_EQ(previous_z, 98);
}

TEST(XrayFormTable, SearchBySymbol) {
    struct Case {
        const char* symbol;
        const char* key;  // nullptr: no entry
    };
    const Case cases[] = {
        {"FE+3", "fe+3"}, {"Fe+3", "fe+3"}, {"fe+3", "fe+3"}, {"Fe3+", nullptr},
        {"O2-", nullptr}, {"O", "o   "},   {"o-2", "o-2 "},  {"Si", "si  "},
        {"SIV", "siv "},  {"D", "d   "},   {"ZE", "ze  "},   {"h-1", "h-1 "},
        {"fe+3  ", "fe+3"},  // blanks past four characters are padding
        {"fe+3x", nullptr},  // a fifth character is not cut off
        {" fe", nullptr},    // nothing is trimmed
        {"", nullptr},       {"cf+1", nullptr},
    };
    for (const Case& c : cases) {
        const Xray_Form_Entry* e = find_xray_form(c.symbol);
        if (c.key == nullptr) {
            EXPECT_EQ(e, nullptr) << "'" << c.symbol << "'";
        } else {
            ASSERT_NE(e, nullptr) << "'" << c.symbol << "'";
            EXPECT_EQ(key_text(*e), c.key) << "'" << c.symbol << "'";
        }
    }
    // "d   " repeats "h   " in every coefficient, with Z = 1.
    const Xray_Form_Entry& h = *find_xray_form("h");
    const Xray_Form_Entry& d = *find_xray_form("d");
    EXPECT_EQ(d.Z, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.a[i], h.a[i]);
        EXPECT_EQ(d.b[i], h.b[i]);
    }
    EXPECT_EQ(d.c, h.c);
}

TEST(XrayFormTable, LoadAndReleaseKeepTheTableForEveryUser) {
    Tables_State& state = tables_state();
    const bool anomalous_before = state.anomalous_table_loaded;
    Free_Xray_Form_Table();
    Free_Xray_Form_Table();  // a release while absent has no effect
    EXPECT_FALSE(state.xray_form_table_loaded);
    Load_Xray_Form_Table();
    EXPECT_TRUE(state.xray_form_table_loaded);
    // First user holds an entry; a second user loads again and releases.
    const Xray_Form_Entry* held = find_xray_form("fe+3");
    ASSERT_NE(held, nullptr);
    Load_Xray_Form_Table();
    EXPECT_TRUE(state.xray_form_table_loaded);
    EXPECT_EQ(find_xray_form("fe+3"), held);  // same storage
    Free_Xray_Form_Table();
    EXPECT_FALSE(state.xray_form_table_loaded);
    // The first user's entry still reads the built-in "fe+3" row.
    EXPECT_EQ(held->Z, 26);
    EXPECT_EQ(held->a[0], 11.1764f);
    EXPECT_EQ(held->c, 0.9707f);
    Load_Xray_Form_Table();
    EXPECT_EQ(find_xray_form("fe+3"), held);
    Free_Xray_Form_Table();
    EXPECT_EQ(state.anomalous_table_loaded, anomalous_before);
    // Entries cannot be written by a caller.
    static_assert(std::is_const_v<std::remove_reference_t<decltype(Xray_Form_Table[0])>>);
}

}  // namespace
}  // namespace kestrel::tables
