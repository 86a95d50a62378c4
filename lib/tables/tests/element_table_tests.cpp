// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/chemical_formula.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "kestrel/tables/element_table.hpp"
#include "kestrel/tables/tables_state.hpp"
#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::tables {
namespace {

const Element_Info& entry(int position) { return Element_Table[position - 1]; }

bool table_loaded() { return tables_state().element_table_loaded; }

// One row of tests/data/element_sears1992.txt (cctbx neutron_news_1992_table
// and tiny_pse; written by tools/tables/element_oracle.py). NaN where cctbx
// has no entry.
struct Cctbx_Row {
    std::string symbol;
    double b_fm;
    double sigma_abs;
    double weight;
};

std::vector<Cctbx_Row> read_cctbx_rows() {
    std::ifstream in(KESTREL_TABLES_TEST_DATA "/element_sears1992.txt");
    std::vector<Cctbx_Row> rows;
    std::string line;
    auto value = [](const std::string& s) { return s == "-" ? std::nan("") : std::stod(s); };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string pos, sym, label, b, a, w;
        words >> pos >> sym >> label >> b >> a >> w;
        rows.push_back({sym, value(b), value(a), value(w)});
    }
    return rows;
}

TEST(ElementTable, PositionsAndIdentities) {
    // Positions from the table's entry list; symbols of one letter carry a blank.
    const std::map<int, std::string> at = {{1, "H "},  {26, "FE"},  {103, "LR"}, {105, "HA"},
                                           {106, "BS"}, {107, "ZE"}, {108, "D "}};
    for (const auto& [pos, sym] : at) EXPECT_EQ(entry(pos).symbol(), sym) << pos;
    std::set<std::string_view> symbols;
    for (const Element_Info& e : Element_Table) symbols.insert(e.symbol());
    EXPECT_EQ(symbols.size(), 108u);
    for (int z = 1; z <= 105; ++z) EXPECT_EQ(entry(z).Atomic_Number, z);
    EXPECT_EQ(entry(104).name(), std::string(12, ' '));
    EXPECT_EQ(entry(105).name(), std::string(12, ' '));
    EXPECT_EQ(entry(59).name(), "Praseodymium");
    EXPECT_EQ(entry(107).name(), "Zero-scatter");
    EXPECT_EQ(entry(13).name(), "Aluminum    ");
    EXPECT_EQ(entry(106).Atomic_Number, 5);
    EXPECT_EQ(entry(107).Atomic_Number, 1);
    EXPECT_EQ(entry(108).Atomic_Number, 1);
    EXPECT_EQ(entry(107).Atomic_Weight, 0.0f);

    // BS is boron but for symbol, name and length (11B: 6.65 fm); D is H but
    // for symbol, name, weight, length and cross-sections (stored 0).
    auto same_chemistry = [](const Element_Info& a, const Element_Info& b) {
        for (int i = 0; i < 5; ++i)
            if (a.Oxidation_States[i] != b.Oxidation_States[i] || a.Ionic_Radii[i] != b.Ionic_Radii[i])
                return false;
        return a.Atomic_Number == b.Atomic_Number && a.Covalent_Radius == b.Covalent_Radius &&
               a.Vdw_Radius == b.Vdw_Radius && a.Atomic_Volume == b.Atomic_Volume;
    };
    EXPECT_TRUE(same_chemistry(entry(106), entry(5)));
    EXPECT_EQ(entry(106).Atomic_Weight, entry(5).Atomic_Weight);
    EXPECT_EQ(entry(106).Absorption_Cross_Section, 767.0f);
    EXPECT_EQ(entry(106).Incoherent_Cross_Section, 1.7f);
    EXPECT_EQ(entry(106).Scattering_Length, 0.665f);
    EXPECT_TRUE(same_chemistry(entry(108), entry(1)));
    EXPECT_EQ(entry(108).Atomic_Weight, 2.00797f);
    EXPECT_EQ(entry(108).Absorption_Cross_Section, 0.0f);

    for (const Element_Info& e : Element_Table) {
        std::set<int> states;
        for (int i = 0; i < 5; ++i) {
            if (e.Oxidation_States[i] == 0) {
                EXPECT_EQ(e.Ionic_Radii[i], 0.0f) << e.symbol();
                continue;
            }
            EXPECT_TRUE(states.insert(e.Oxidation_States[i]).second) << e.symbol();
        }
        if (e.Scattering_Length == 0.0f) {
            EXPECT_EQ(e.Incoherent_Cross_Section, 0.0f) << e.symbol();
            EXPECT_EQ(e.Absorption_Cross_Section, 0.0f) << e.symbol();
        } else if (e.symbol() != "D ") {  // deuterium's stored 0
            EXPECT_GT(e.Absorption_Cross_Section, 0.0f) << e.symbol();
        }
    }
}

// The fully listed entries of the table's source: position, states, radii,
// incoherent and absorption cross-sections (barns).
TEST(ElementTable, FullyListedEntries) {
    struct Row {
        int pos;
        int states[5];
        float radii[5];
        float incoherent, absorption;
    };
    const Row rows[] = {
        {1, {-1, 1, 0, 0, 0}, {2.08f, 0, 0, 0, 0}, 80.26f, 0.3326f},
        {5, {3, 0, 0, 0, 0}, {0.2f, 0, 0, 0, 0}, 1.7f, 767.0f},
        {8, {-2, 6, 0, 0, 0}, {1.4f, 0.09f, 0, 0, 0}, 0.0f, 0.00019f},
        {25, {2, 3, 4, 6, 7}, {0.8f, 0.72f, 0.53f, 0.46f, 0.46f}, 0.4f, 13.3f},
        {26, {2, 3, 0, 0, 0}, {0.76f, 0.64f, 0, 0, 0}, 0.4f, 2.56f},
        {64, {3, 0, 0, 0, 0}, {1.02f, 0, 0, 0, 0}, 0.0f, 49700.0f},
        {104, {4, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0.0f, 0.0f},
        {106, {3, 0, 0, 0, 0}, {0.2f, 0, 0, 0, 0}, 1.7f, 767.0f},
        {107, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0.0f, 0.0f},
        {108, {-1, 1, 0, 0, 0}, {2.08f, 0, 0, 0, 0}, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        const Element_Info& e = entry(r.pos);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(e.Oxidation_States[i], r.states[i]) << r.pos << " slot " << i;
            EXPECT_EQ(e.Ionic_Radii[i], r.radii[i]) << r.pos << " slot " << i;
        }
        EXPECT_EQ(e.Incoherent_Cross_Section, r.incoherent) << r.pos;
        EXPECT_EQ(e.Absorption_Cross_Section, r.absorption) << r.pos;
    }
    // ZE: weight 0, radii and volume of boron.
    EXPECT_EQ(entry(107).Covalent_Radius, entry(5).Covalent_Radius);
    EXPECT_EQ(entry(107).Atomic_Volume, entry(5).Atomic_Volume);
}

// Every entry against cctbx (Sears 1992 and tiny_pse), all 108 rows visited.
TEST(ElementTable, AgreesWithCctbx) {
    const std::vector<Cctbx_Row> rows = read_cctbx_rows();
    ASSERT_EQ(rows.size(), 108u);
    int lengths = 0, weights = 0;
    for (int pos = 1; pos <= 108; ++pos) {
        const Element_Info& e = entry(pos);
        const Cctbx_Row& c = rows[static_cast<std::size_t>(pos - 1)];
        ASSERT_EQ(c.symbol, std::string(core::trim_right(e.symbol())));
        if (!std::isnan(c.b_fm)) {
            ++lengths;
            // The table's unit is 1e-12 cm = 10 fm; it holds at most four
            // decimals (Si 0.4149, V -0.0382 for cctbx 4.1491, -0.3824 fm), so
            // half a unit of the fourth, 5e-5. Samarium: cctbx 0.80 fm = 0.080,
            // the value stored in place of the source text's 0.8. Hafnium keeps
            // its 0.777 (cctbx and the NIST table 7.7 fm).
            const double tol = e.symbol() == "HF" ? 0.0075 : 5e-5;
            EXPECT_NEAR(e.Scattering_Length, c.b_fm / 10.0, tol) << e.symbol();
            // Deuterium's cross-sections are stored as 0 (Sears 0.000519 b).
            if (e.symbol() != "D ")
                EXPECT_NEAR(e.Absorption_Cross_Section, c.sigma_abs, 1e-6 * c.sigma_abs) << e.symbol();
        }
        if (!std::isnan(c.weight) && e.symbol() != "D ") {
            ++weights;
            // Older IUPAC weights: within 0.04 of tiny_pse (Ge 72.59 against
            // 72.612 the largest); Tc 97 and No 255 name other isotopes than
            // tiny_pse's 98 and 259.
            const double tol = (e.symbol() == "TC" || e.symbol() == "NO") ? 4.0 : 0.04;
            EXPECT_NEAR(e.Atomic_Weight, c.weight, tol) << e.symbol();
        }
    }
    // 86 symbols in cctbx's neutron table: awk '!/^#/ && $3 != "-"' on the data.
    EXPECT_EQ(lengths, 86);
    // 108 rows less KU, HA, BS, ZE (no tiny_pse weight) and D.
    EXPECT_EQ(weights, 103);
    // The source text's samarium length, ten times Sears' value.
    EXPECT_EQ(entry(62).Scattering_Length, 0.080f);
}

// Formula weights against the sum of tiny_pse weights, within the per-atom
// bound of the table's older weights (0.04 g/mol).
TEST(ElementTable, FormulaWeightsAgreeWithCctbx) {
    std::map<std::string, double> pse;
    for (const Cctbx_Row& c : read_cctbx_rows()) pse[c.symbol] = c.weight;
    const std::vector<std::vector<std::string>> formulas = {
        {"H", "H", "O"},
        {"FE", "FE", "O", "O", "O"},
        {"C", "C", "C", "C", "C", "C", "H", "H", "H", "H", "H", "H"},
        {"CA", "C", "O", "O", "O"},
        {"BA", "TI", "O", "O", "O"},
        {"K", "AL", "SI", "SI", "SI", "O", "O", "O", "O", "O", "O", "O", "O"},
    };
    for (const auto& symbols : formulas) {
        crystal::Atom_List list;
        list.Num_Atoms = static_cast<int>(symbols.size());
        list.Atoms.resize(symbols.size());
        double want = 0.0;
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            list.Atoms[i].Chem_Symbol = (symbols[i] + " ").substr(0, 2);
            want += pse.at(symbols[i]);
        }
        std::string formula(20, ' ');
        float weight = -1.0f;
        Formula_From_Atom_List(list, formula, &weight);
        EXPECT_NEAR(weight, want, 0.04 * static_cast<double>(symbols.size())) << formula;
    }
}

TEST(ElementTable, LoadAndRelease) {
    Free_Element_Table();
    EXPECT_FALSE(table_loaded());
    Free_Element_Table();  // not loaded: nothing happens
    EXPECT_FALSE(table_loaded());
    Load_Element_Table();
    const Element_Info* first = &Element_Table[0];
    Load_Element_Table();
    EXPECT_TRUE(table_loaded());
    EXPECT_EQ(&Element_Table[0], first);
    // One user's release leaves the entries readable for another user.
    Free_Element_Table();
    EXPECT_FALSE(table_loaded());
    EXPECT_EQ(entry(26).symbol(), "FE");
    EXPECT_EQ(entry(26).Atomic_Weight, 55.847f);
    // A look-up after the release loads the table again.
    EXPECT_EQ(Element_Atomic_Weight("Fe"), 55.847f);
    EXPECT_TRUE(table_loaded());
}

struct Lookup_Case {
    const char* what;
    float (*fn)(std::string_view);
    const char* symbol;
    float want;
};

// Expected values: the table's entries (weight, covalent radius, length).
TEST(ElementLookup, PropertyCases) {
    const Lookup_Case cases[] = {
        {"weight", Element_Atomic_Weight, "fe", 55.847f},
        {"weight", Element_Atomic_Weight, "Fe", 55.847f},
        {"weight", Element_Atomic_Weight, "FE", 55.847f},
        {"weight", Element_Atomic_Weight, "F", 18.9984f},
        {"weight", Element_Atomic_Weight, "O1", 0.0f},   // second character kept
        {"weight", Element_Atomic_Weight, "", 0.0f},
        {"volume", Element_Atomic_Volume, "Fe3+", 7.1f},
        {"volume", Element_Atomic_Volume, "TC", 0.0f},   // stored 0
        {"covalent", Element_Covalent_Radius, "O2-", 0.73f},
        {"covalent", Element_Covalent_Radius, "O1", 0.73f},
        {"covalent", Element_Covalent_Radius, "XX", 1.4f},
        {"covalent", Element_Covalent_Radius, "YB", 0.0f},  // stored 0, not the default
        {"covalent", Element_Covalent_Radius, " O", 1.4f},  // leading blank kept
        {"covalent", Element_Covalent_Radius, "cl", 0.99f},
        {"length", Element_Scattering_Length, "H", -0.3739f},
        {"length", Element_Scattering_Length, "D", 0.6671f},
        {"length", Element_Scattering_Length, "BS", 0.665f},
        {"length", Element_Scattering_Length, "ZE", 0.0f},
        {"length", Element_Scattering_Length, "Q1", 0.0f},
        {"length", Element_Scattering_Length, "Sm3+", 0.080f},
        {"incoherent", Element_Incoherent_Cross_Section, "H_1", 80.26f},
        {"incoherent", Element_Incoherent_Cross_Section, "GD", 0.0f},
        {"absorption", Element_Absorption_Cross_Section, "Gd", 49700.0f},
        {"absorption", Element_Absorption_Cross_Section, "B1", 767.0f},
        {"absorption", Element_Absorption_Cross_Section, "XX", 0.0f},
    };
    for (const Lookup_Case& c : cases)
        EXPECT_EQ(c.fn(c.symbol), c.want) << c.what << " '" << c.symbol << "'";
}

TEST(ElementLookup, IonicRadius) {
    struct Case {
        const char* symbol;
        int state;
        float want;
    };
    // The oxidation-state list of the table: FE +2/0.76 +3/0.64; MN ... +7/0.46;
    // O -2/1.4; C +2/2.6 -4/0.15; SI -1/2.71; S +2/0.29 +6/0.
    const Case cases[] = {{"FE", 3, 0.64f}, {"FE", 4, 0.0f}, {"MN", 7, 0.46f}, {"O", -2, 1.4f},
                          {"C", 2, 2.6f},   {"C", -4, 0.15f}, {"Si", -1, 2.71f}, {"S", 2, 0.29f},
                          {"S", 6, 0.0f},   {"NA", 0, 0.0f},  {"HE", 0, 0.0f},  {"XX", 1, 0.0f},
                          {"Fe+3", 3, 0.64f}};
    for (const Case& c : cases)
        EXPECT_EQ(Element_Ionic_Radius(c.symbol, c.state), c.want) << c.symbol << " " << c.state;
}

TEST(ElementLookup, SymbolOf) {
    struct Case {
        const char* label;
        const char* symbol;
        int z;  // -7: left as the caller set it
    };
    const Case cases[] = {
        {"  fe3+", "Fe", 26}, {"CA1", "Ca", 20}, {"ca", "Ca", 20}, {"O12", "O ", 8},
        {"O2-", "O ", 8},     {"C1A", "C ", 6},  {"D1", "D ", 1},  {"Bs", "Bs", 5},
        {"OW1", "Ow", -7},    {"O_1", "O_", -7}, {"    ", "  ", -7}, {"", "  ", -7},
        {"C.5", "C ", 6},     {"F", "F ", 9},
    };
    for (const Case& c : cases) {
        std::string symbol(4, '#');
        int z = -7;
        Element_Symbol_Of(c.label, symbol, &z);
        EXPECT_EQ(symbol, std::string(c.symbol) + "  ") << "'" << c.label << "'";
        EXPECT_EQ(z, c.z) << "'" << c.label << "'";
        EXPECT_EQ(element_symbol_of(c.label), c.symbol) << "'" << c.label << "'";
    }
    std::string short_symbol(1, '#');
    Element_Symbol_Of("fe", short_symbol);
    EXPECT_EQ(short_symbol, "F");  // cut to the receiving length

    // Without the atomic number the table state is not touched.
    Free_Element_Table();
    std::string symbol(2, ' ');
    Element_Symbol_Of("Mn2+", symbol);
    EXPECT_EQ(symbol, "Mn");
    EXPECT_FALSE(table_loaded());
    int z = 0;
    Element_Symbol_Of("Mn2+", symbol, &z);
    EXPECT_EQ(z, 25);
    EXPECT_TRUE(table_loaded());
}

}  // namespace
}  // namespace kestrel::tables
