// SPDX-License-Identifier: GPL-3.0-or-later
// The code-name tables and the look-up of parameter names in them: names as
// a job file writes them, the label part, and the names of new parameters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "code_names.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"

namespace kestrel::coolsearch {
namespace {

struct Lookup_Case {
    const char* name;
    int index;  // 1-based cell, 0 = none
};

// Atom and molecule names. The text up to the first "_" is compared,
// upper-cased, with whole cells, so case does not matter, a label never
// takes part, a cell that is only the start of another (B_ against B11_,
// B1_) is no match, and a name without "_" is none. The three tensor names
// (19 Th_L_, 20 Th_T_, 21 Th_S_) hold a second "_": their text is cut at
// the first one to TH_, which is no cell, so they are never found.
TEST(Code_Names, AtomNamesAreFoundByTheirTextUpToTheFirstUnderscore) {
    const Lookup_Case cases[] = {
        {"X_Fe1", 1},     {"x_fe1", 1},     {"Y_O2", 2},       {"z_", 3},         {"B_Ti", 4},
        {"OCC_O2", 5},    {"occ_o2", 5},    {"B11_Ti", 6},     {"b23_o", 11},     {"Bns_Ti", 12},
        {"Xc_", 13},      {"XC_anything", 13}, {"Zc_MOL2", 15}, {"theta_C1", 16}, {"Theta__x", 16},
        {"PHI_c1", 17},   {"chi_C1", 18},
        {"Th_L_C1", 0},   {"th_t_mol1", 0}, {"Th_S_", 0},      {"Th_C1", 0},
        {"X", 0},         {"XFe1", 0},      {"Theta", 0},      {"", 0},           {"_X", 0},
        {"B1_O", 0},      {"Q_Fe", 0},      {"Xcen_Mol", 0},   {"OccO_2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Find_Code_Name_Index(c.name, Atom_Code_Names), c.index) << c.name;
}

// Magnetic names: C1_ and C10_ to C12_ are told apart because the whole text
// up to the "_" has to equal a cell (14 + j - 1 for coefficient j).
TEST(Code_Names, MagneticNamesAreFoundLikeAtomNames) {
    const Lookup_Case cases[] = {
        {"Rx_Fe", 1},    {"iz_Mn2", 6},  {"RPHI_Fe", 8}, {"Ith_Fe", 12}, {"magph_Fe", 13},
        {"c1_Fe", 14},   {"C9_Fe", 22},  {"C10_Fe", 23}, {"c12_Fe", 25},
        {"C13_Fe", 0},   {"C0_Fe", 0},   {"MagPh", 0},   {"X_Fe", 0},    {"Rx", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Find_Code_Name_Index(c.name, Mag_Code_Names), c.index) << c.name;
}

// The look-up takes any table: in the non-atomic names, bkg (76) and bkg_
// (77) are two cells, and a name's text always ends with its "_", so it
// can only ever be one of the cells that end so.
TEST(Code_Names, TheLookupEndsAtTheUnderscoreInAnyTable) {
    EXPECT_EQ(Find_Code_Name_Index("bkg_3", NonAtomic_Param_Names), 77);
    EXPECT_EQ(Find_Code_Name_Index("KX_1", NonAtomic_Param_Names), 78);
    EXPECT_EQ(Find_Code_Name_Index("sycos_2", NonAtomic_Param_Names), 85);
    EXPECT_EQ(Find_Code_Name_Index("bkg", NonAtomic_Param_Names), 0);
    EXPECT_EQ(Find_Code_Name_Index("Scalef", NonAtomic_Param_Names), 0);
}

// Every cell written with a label after it is found at its own place, but
// for the three tensor cells; so no cell hides a later one that is equal to
// it in upper case.
TEST(Code_Names, EveryCellButTheTensorsFindsItself) {
    for (std::size_t i = 0; i < Atom_Code_Names.size(); ++i) {
        const std::string name = std::string(core::trim_right(Atom_Code_Names[i])) + "O1";
        const int expected = i + 1 >= 19 ? 0 : static_cast<int>(i) + 1;
        EXPECT_EQ(Find_Code_Name_Index(name, Atom_Code_Names), expected) << name;
    }
    for (std::size_t i = 0; i < Mag_Code_Names.size(); ++i) {
        const std::string name = core::Lower_Case(core::trim_right(Mag_Code_Names[i])) + "mn1";
        EXPECT_EQ(Find_Code_Name_Index(name, Mag_Code_Names), static_cast<int>(i) + 1) << name;
    }
}

// A later cell equal to an earlier one in upper case could never be found;
// the gfix and gvary lines look the non-atomic names up upper-cased too.
TEST(Code_Names, CellsAreDistinctInUpperCase) {
    const auto distinct = [](auto const& cells) {
        std::set<std::string> seen;
        for (std::string_view c : cells) seen.insert(core::Upper_Case(core::trim_right(c)));
        return seen.size() == cells.size();
    };
    EXPECT_TRUE(distinct(Atom_Code_Names));
    EXPECT_TRUE(distinct(Mag_Code_Names));
    EXPECT_TRUE(distinct(NonAtomic_Param_Names));
    EXPECT_TRUE(distinct(Option_Key_Table));
    EXPECT_TRUE(distinct(Mag_Option_Key_Table));
}

// An option word starts a group of an upper-cased line only where its three
// letters are followed by a blank, so each key is three upper-case letters
// and a blank (matched as is against the upper-cased line).
TEST(Code_Names, OptionKeysAreThreeCapitalsAndABlank) {
    for (std::string_view key : Option_Key_Table) {
        ASSERT_EQ(key.size(), 4u);
        EXPECT_EQ(core::Upper_Case(key), key);
        EXPECT_EQ(key.find(' '), 3u) << key;
    }
}

struct Label_Case {
    const char* name;
    const char* label_part;
};

// The label is the six characters after the first "_", as written: a
// seventh is dropped, and a tensor name's label starts after TH_.
TEST(Code_Names, TheLabelIsTheSixCharactersAfterTheUnderscore) {
    const Label_Case cases[] = {
        {"X_Fe1", "Fe1"},         {"theta_C1", "C1"}, {"X_ABCDEFG", "ABCDEF"}, {"Occ_O12345", "O12345"},
        {"Th_L_C1", "L_C1"},      {"X_", ""},         {"XFe1", ""},            {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Code_Name_Label(c.name), c.label_part) << c.name;
}

struct Match_Case {
    const char* label_part;
    const char* atom_label;
    bool matches;
};

// Atom labels are 20-character fields; the comparison is upper-cased and
// blank-padded. A seven-character label never equals the six characters a
// name can give it, while that name's first six do match a six-character
// atom (X_ABCDEFG refers to atom ABCDEF).
TEST(Code_Names, LabelsMatchUpperCasedAndBlankPadded) {
    const Match_Case cases[] = {
        {"fe1", "FE1                 ", true},
        {"Fe1   ", "Fe1", true},
        {"ABCDEF", "abcdef              ", true},
        {"ABCDEF", "ABCDEFG             ", false},
        {"Fe1", "Fe12                ", false},
        {"Fe12", "Fe1                 ", false},
        {"O1", "  O1                ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Code_Label_Matches(c.label_part, c.atom_label), c.matches) << c.label_part << " / " << c.atom_label;
    EXPECT_TRUE(Code_Label_Matches(Code_Name_Label("X_ABCDEFG"), "ABCDEF"));
    EXPECT_FALSE(Code_Label_Matches(Code_Name_Label("X_ABCDEFG"), "ABCDEFG"));
}

// New parameters are named by the cell without its blanks and the suffix,
// in a 20-character field: "Theta_" (6) + "Orient_Mol12345678" (18) is 24
// characters, of which 20 are kept.
TEST(Code_Names, NewParameterNamesAreCellAndSuffixInTwentyCharacters) {
    EXPECT_EQ(Code_Param_Name(Atom_Code_Names[0], core::fixed("C1", 20)), core::fixed("X_C1", 20));
    EXPECT_EQ(Code_Param_Name(Atom_Code_Names[4], "O2"), core::fixed("Occ_O2", 20));
    EXPECT_EQ(Code_Param_Name(Atom_Code_Names[12], "entre_Mol2"), core::fixed("Xc_entre_Mol2", 20));
    EXPECT_EQ(Code_Param_Name(Atom_Code_Names[15], "Orient_Mol2"), core::fixed("Theta_Orient_Mol2", 20));
    EXPECT_EQ(Code_Param_Name(Atom_Code_Names[15], "Orient_Mol12345678"), "Theta_Orient_Mol1234");
    EXPECT_EQ(Code_Param_Name(Mag_Code_Names[22], "Fe1"), core::fixed("C10_Fe1", 20));
}

}  // namespace
}  // namespace kestrel::coolsearch
