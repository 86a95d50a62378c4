// SPDX-License-Identifier: GPL-3.0-or-later
// The chemical menu: elements found by symbol or atomic number, the lines
// written for them, and the screens.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "chemical_options.hpp"
#include "symcon_menus.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

TEST(SymconChemical, ElementsFoundBySymbolOrNumber) {
    struct Case {
        const char* answer;
        int atomic_number;  // 0: not found
        bool by_number;
    };
    // A symbol is the whole answer, so the word Carbon finds nothing (not
    // calcium, CA); a number is cut to its integer part (26.6 is 26).
    const Case cases[] = {
        {"26", 26, true},   {"fe", 26, false},   {"FE", 26, false},  {"26.6", 26, true},  {" fe", 26, false},
        {"C", 6, false},    {"c", 6, false},     {"Ca", 20, false},  {"CA", 20, false},   {"Carbon", 0, false},
        {"1", 1, true},     {"h", 1, false},     {"92", 92, true},   {"0", 0, true},      {"109", 0, true},
        {"Xx", 0, false},   {"1 2", 0, false},   {"-3", 0, true},    {"D", 1, false},
        // With an exponent the number is still its whole value: 2.6e1 is 26.
        {"2.6e1", 26, true}, {"0.26e2", 26, true}, {"1e9", 0, true},
    };
    for (const Case& c : cases) {
        bool by_number = !c.by_number;
        const tables::Element_Info* e = Find_Element(c.answer, by_number);
        if (c.atomic_number == 0) {
            EXPECT_EQ(e, nullptr) << c.answer;
        } else {
            ASSERT_NE(e, nullptr) << c.answer;
            EXPECT_EQ(e->Atomic_Number, c.atomic_number) << c.answer;
        }
        EXPECT_EQ(by_number, c.by_number) << c.answer;
    }
}

TEST(SymconChemical, AtomicWeightsAgreeWithThePhysicalReference) {
    // Standard atomic weights, IUPAC CIAAW (Pure Appl. Chem. 88 (2016) 265,
    // conventional values): the table keeps older IUPAC values (Fe 55.847),
    // within 0.05 of these.
    struct Case {
        const char* symbol;
        int atomic_number;
        double weight;
    };
    for (const Case c : {Case{"H", 1, 1.008}, Case{"C", 6, 12.011}, Case{"Na", 11, 22.98977}, Case{"Cl", 17, 35.45},
                         Case{"Ca", 20, 40.078}, Case{"Fe", 26, 55.845}, Case{"U", 92, 238.02891}}) {
        bool by_number = false;
        const tables::Element_Info* e = Find_Element(c.symbol, by_number);
        ASSERT_NE(e, nullptr) << c.symbol;
        EXPECT_EQ(e->Atomic_Number, c.atomic_number) << c.symbol;
        EXPECT_NEAR(e->Atomic_Weight, c.weight, 0.05) << c.symbol;
    }
}

TEST(SymconChemical, OxidationStatesFollowOneAnother) {
    // States 2 and 3 give "  2  3"; -2 gives " -2"; no state gives blanks;
    // the text holds 20 characters.
    tables::Element_Info e{};
    const auto text_of = [&](std::initializer_list<int> states) {
        std::fill(std::begin(e.Oxidation_States), std::end(e.Oxidation_States), 0);
        std::copy(states.begin(), states.end(), e.Oxidation_States);
        return Oxidation_State_Text(e);
    };
    EXPECT_EQ(text_of({2, 3}), "  2  3" + std::string(14, ' '));
    EXPECT_EQ(text_of({-2}), " -2" + std::string(17, ' '));
    EXPECT_EQ(text_of({}), std::string(20, ' '));
    EXPECT_EQ(text_of({1, 2, 3, 4, 5}), "  1  2  3  4  5     ");
    EXPECT_EQ(text_of({-1, 1, 3, 5, 7}), " -1  1  3  5  7     ");
}

TEST(SymconChemical, LinesByNumberAndBySymbolDifferInTheirForms) {
    // By number the weight is F10.5 and the radii F6.3; by symbol F8.4 and
    // the radii two columns further right.
    bool by_number = false;
    const tables::Element_Info* fe = Find_Element("26", by_number);
    ASSERT_NE(fe, nullptr);
    const std::vector<std::string> n = Element_Lines(*fe, true);
    const std::vector<std::string> s = Element_Lines(*fe, false);
    ASSERT_EQ(n.size(), 7u);
    ASSERT_EQ(s.size(), 7u);
    const std::string lead(5, ' ');
    const char* captions[] = {"            Name: ", "          Symbol: ", "   Atomic Number: ", "   Atomic Weight: ",
                              " Covalent Radius: ", "    Waals Radius: ", "Oxidation States: "};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(n[i].substr(0, 23), lead + captions[i]) << i;
        EXPECT_EQ(s[i].substr(0, 23), lead + captions[i]) << i;
    }
    EXPECT_EQ(n[1], lead + "          Symbol: FE");
    EXPECT_EQ(n[2], lead + "   Atomic Number:  26");
    EXPECT_EQ(n[0].size(), 23u + 12u);
    EXPECT_EQ(n[0].substr(23, 4), "Iron");
    // The weight field: 10 characters with 5 decimals, or 8 with 4.
    EXPECT_EQ(n[3].size(), 23u + 10u);
    EXPECT_EQ(s[3].size(), 23u + 8u);
    EXPECT_EQ(n[3].find('.'), 23u + 4u);
    EXPECT_EQ(s[3].find('.'), 23u + 3u);
    EXPECT_NEAR(std::stod(n[3].substr(23)), 55.845, 0.05);
    EXPECT_NEAR(std::stod(s[3].substr(23)), 55.845, 0.05);
    for (int i : {4, 5}) {
        EXPECT_EQ(n[i].size(), 23u + 6u);
        EXPECT_EQ(s[i], s[i].substr(0, 23) + "  " + n[i].substr(23));
    }
    // Iron's states are 2 and 3.
    EXPECT_EQ(n[6], lead + "Oxidation States:   2  3" + std::string(14, ' '));
}

TEST(SymconChemical, LookupScreens) {
    // 26 found, Xx not found (said, then the wait), then the empty answer
    // returns.
    Scripted s("26\n\nXx\n\n\n");
    Symcon_State state;
    Symcon_Element_Lookup(s.screen, state);
    const std::string screen = " \n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n     International Chemical Table \n " +
                               std::string(36, '=') + "\n \n \n => Enter chemical symbol or atomic number of the Element: ";
    bool by_number = false;
    std::string found = "  \n  \n";
    for (const std::string& line : Element_Lines(*Find_Element("26", by_number), true)) found += line + "\n";
    found += "  \n  \n \n => Press <enter> to continue ...";
    const std::string wait =
        " => No element has the symbol or atomic number: Xx\n \n => Press <enter> to continue ...";
    EXPECT_EQ(s.out.str(), screen + found + screen + wait + screen);
}

TEST(SymconChemical, MenuScreen) {
    // The title after 12 blanks, the underline of 28 "=" after 8.
    Scripted s("5\n1\n\n0\n");
    Symcon_State state;
    Symcon_Chemical_Menu(s.screen, state);
    const std::string menu = " \n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n            Chemical Information \n        " +
                             std::string(28, '=') + "\n \n \n [0] Back...\n \n [1] International Table\n \n OPTION: ";
    const std::string lookup = " \n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n     International Chemical Table \n " +
                               std::string(36, '=') + "\n \n \n => Enter chemical symbol or atomic number of the Element: ";
    // 5 redraws the menu; 1 runs the look-up, its empty answer returns to the
    // menu, and 0 leaves it.
    EXPECT_EQ(s.out.str(), menu + menu + lookup + menu);
}

}  // namespace
}  // namespace kestrel::symcon
