// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/ion_table.hpp"

#include "kestrel/tables/element_lookup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <string>

namespace kestrel::tables {
namespace {

std::string symbol_of(const Ion_Property_Entry& e) { return std::string(e.Ion_Symbol, 4); }

// The element part of a symbol: the text before its sign.
std::string element_of(const Ion_Property_Entry& e) {
    const std::string s = symbol_of(e);
    return s.substr(0, s.find_first_of("+-"));
}

// Period of the element of atomic number z (rows of the periodic table end at
// the noble gases 2, 10, 18, 36, 54, 86).
int period_of(int z) {
    const int ends[] = {2, 10, 18, 36, 54, 86};
    int p = 1;
    for (int end : ends)
        if (z > end) ++p;
    return p;
}

TEST(IonTable, PrintedRowsEqualTheTable) {
    // The telling rows of the source document, as printed there.
    struct Row {
        int index;
        Ion_Property_Entry e;
    };
    const Row rows[] = {
        {1, {1, {'H', '+', '1', ' '}, 1, 1, 1.0079f, 1, 1, 0, 0.37f, 0.0f}},
        {4, {3, {'L', 'I', '+', '1'}, 1, 1, 6.941f, 1, 1, 1, 1.31f, 0.02847f}},
        {12, {8, {'O', '-', '2', ' '}, -2, -2, 15.9994f, 2, 6, 1, 1.33f, 0.14752f}},
        {14, {8, {'O', '+', '6', ' '}, 6, -2, 15.9994f, 2, 6, 1, 0.74f, 0.00333f}},
        {29, {18, {'A', 'R', '-', '0'}, 0, 0, 39.948f, 3, 8, 1, 0.0f, 0.99999f}},
        {51, {26, {'F', 'E', '+', '3'}, 3, 3, 55.845f, 4, 8, 2, 1.26f, 0.08271f}},
        {73, {34, {'S', 'E', '-', '2'}, -2, 6, 78.96f, 4, 6, 1, 1.91f, 0.24167f}},
        {125, {57, {'L', 'A', '+', '3'}, 3, 3, 138.906f, 6, 0, 3, 1.81f, 0.065f}},
        {135, {65, {'T', 'B', '+', '4'}, 4, 3, 158.9254f, 6, 0, 3, 1.61f, 0.99999f}},
        {142, {71, {'L', 'U', '+', '3'}, 3, 3, 174.967f, 6, 3, 2, 1.61f, 0.0822f}},
        {182, {-1, {'N', 'H', '+', '1'}, 1, 1, 18.04f, 4, 1, 0, 2.1f, 0.06993f}},
        {183, {-1, {'D', 'U', '-', '1'}, -1, -1, 1.0079f, 1, 1, 0, 0.0f, 0.0f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        const Ion_Property_Entry& g = Ion_Table[r.index - 1];
        EXPECT_EQ(symbol_of(g), symbol_of(r.e));
        EXPECT_EQ(g.Atomic_Number, r.e.Atomic_Number);
        EXPECT_EQ(g.Charge, r.e.Charge);
        EXPECT_EQ(g.Reference_Charge, r.e.Reference_Charge);
        EXPECT_EQ(g.Atomic_Weight, r.e.Atomic_Weight);
        EXPECT_EQ(g.Quantum_Number, r.e.Quantum_Number);
        EXPECT_EQ(g.Group, r.e.Group);
        EXPECT_EQ(g.Block, r.e.Block);
        EXPECT_EQ(g.Radius, r.e.Radius);
        EXPECT_EQ(g.Softness, r.e.Softness);
    }
}

TEST(IonTable, EveryEntryAgreesWithItsSymbolAndElement) {
    std::set<std::string> symbols;
    std::map<std::string, int> reference_charge;
    std::map<std::string, float> positive_radius;
    for (int i = 0; i < Ion_Table_Size; ++i) {
        const Ion_Property_Entry& e = Ion_Table[i];
        const std::string s = symbol_of(e);
        SCOPED_TRACE(s);
        EXPECT_TRUE(symbols.insert(s).second);
        // The signed number of the symbol is the charge ("AR-0" is 0).
        const std::size_t sign = s.find_first_of("+-");
        ASSERT_NE(sign, std::string::npos);
        const int digit = s[sign + 1] - '0';
        EXPECT_EQ(e.Charge, s[sign] == '+' ? digit : -digit);
        const std::string el = element_of(e);
        EXPECT_EQ(reference_charge.emplace(el, e.Reference_Charge).first->second,
                  e.Reference_Charge);
        if (e.Charge > 0) {
            EXPECT_EQ(positive_radius.emplace(el, e.Radius).first->second, e.Radius);
        }
        if (e.Atomic_Number < 1 || el == "HX" || el == "OX") continue;
        // Period of the element, except lithium and boron, which the source
        // gives 1.
        EXPECT_EQ(e.Quantum_Number, el == "LI" || el == "B" ? 1 : period_of(e.Atomic_Number));
        // The element table's (older IUPAC) weights differ from the standard
        // ones by at most 0.04; deuterium there 2.00797 (here 2.0141).
        // Technetium has no stable isotope: mass number 97 there, 98 here.
        EXPECT_NEAR(e.Atomic_Weight, Element_Atomic_Weight(el), el == "TC" ? 1.0 : 0.05);
    }
    EXPECT_EQ(symbols.size(), 183u);
    // A negative entry carries a larger radius than the positive ones of its
    // element (source: O-2 1.33 against O+6 0.74).
    for (const Ion_Property_Entry& e : Ion_Table)
        if (e.Charge < 0 && positive_radius.count(element_of(e)))
            EXPECT_GT(e.Radius, positive_radius[element_of(e)]) << symbol_of(e);
}

TEST(IonTable, ExtraHydrogenAndOxideCopyTheirIons) {
    // "HX+1" holds the values of "H+1 " but the weight 1.008; "OX-2" those of
    // "O-2 " (source data rows Hx, H, Ox, O).
    const Ion_Property_Entry *h = find_ion("H+1"), *hx = find_ion("HX+1");
    const Ion_Property_Entry *o = find_ion("O-2"), *ox = find_ion("OX-2");
    ASSERT_TRUE(h && hx && o && ox);
    for (const auto& [a, b] : {std::pair{h, hx}, std::pair{o, ox}}) {
        EXPECT_EQ(a->Atomic_Number, b->Atomic_Number);
        EXPECT_EQ(a->Charge, b->Charge);
        EXPECT_EQ(a->Reference_Charge, b->Reference_Charge);
        EXPECT_EQ(a->Quantum_Number, b->Quantum_Number);
        EXPECT_EQ(a->Group, b->Group);
        EXPECT_EQ(a->Block, b->Block);
        EXPECT_EQ(a->Radius, b->Radius);
        EXPECT_EQ(a->Softness, b->Softness);
    }
    EXPECT_EQ(hx->Atomic_Weight, 1.008f);
    EXPECT_EQ(ox->Atomic_Weight, o->Atomic_Weight);
}

TEST(IonTable, RadiusLookUp) {
    // Stored radii: O-2 1.33, O+6 0.74, NH+1 2.1 (the printed rows); 1.0 for
    // no entry, for a stored 0 (AR-0, KR-0, DU-1) and for the other case.
    const struct {
        const char* symbol;
        float radius;
    } cases[] = {{"O-2", 1.33f},  {"O-2 ", 1.33f}, {"O-2   ", 1.33f}, {"O+6", 0.74f},
                 {"NH+1", 2.1f},  {"AR-0", 1.0f},  {"KR-0", 1.0f},    {"DU-1", 1.0f},
                 {"fe+3", 1.0f},  {"XX+9", 1.0f},  {"O-2 x", 1.0f},   {"", 1.0f}};
    for (const auto& c : cases) {
        float r = -5.0f;
        Ion_Radius(c.symbol, r);
        EXPECT_EQ(r, c.radius) << '"' << c.symbol << '"';
    }
    ASSERT_NE(find_ion("FE+3"), nullptr);
    EXPECT_EQ(find_ion("FE+3") - Ion_Table, 50);  // entry 51
}

TEST(IonTable, LoadAndReleaseKeepTheTableForEveryUser) {
    Remove_Ion_Table();
    EXPECT_FALSE(Ion_Table_Allocated());
    Remove_Ion_Table();  // absent: nothing happens
    EXPECT_FALSE(Ion_Table_Allocated());
    Set_Ion_Table();
    Set_Ion_Table();
    EXPECT_TRUE(Ion_Table_Allocated());
    const Ion_Property_Entry* fe = find_ion("FE+3");
    // One user releases; another still reads the built-in values (FE+3 radius
    // 1.26, printed row 51).
    Remove_Ion_Table();
    EXPECT_FALSE(Ion_Table_Allocated());
    EXPECT_EQ(fe->Radius, 1.26f);
    float r = 0.0f;
    Ion_Radius("FE+3", r);
    EXPECT_EQ(r, 1.26f);
}

}  // namespace
}  // namespace kestrel::tables
