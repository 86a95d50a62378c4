// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/cif_items.hpp"
#include "kestrel/formats/formats_state.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace kestrel::formats;
using Lines = std::vector<std::string>;

// Checks the readers that take single items out of a CIF held as a vector of lines: cell,
// wavelength, Z, symbols, names, title, operators and formula, along with the rewriting of symbol
// suffixes. A reader searches from a start index to an inclusive last index, which last_of
// supplies. Read_Cif_Symmetry moves the start index it is given, so the tests set first back to 0
// before each further read. Outputs often begin as blanks of a fixed width or as impossible
// numbers, which shows what the reader itself has written.
int last_of(const Lines& l) { return static_cast<int>(l.size()) - 1; }

// Suffix rewrite of database H-M symbols. gemmi 0.5.7 accepts every result
// but "R -3 m::R": /usr/bin/python3 -c "import gemmi;
// print(gemmi.find_spacegroup_by_name('R -3 m :R'))".
TEST(CifItems, HermannMauguinSuffixTable) {
    struct Case { const char* in; const char* out; };
    // S or Z followed by 1 becomes ":1", while S or Z alone is dropped. R becomes ":R" with or
    // without an S after it, and H in front (HR, HS) removes the suffix. A bare digit is no
    // suffix, so "P 2 1" keeps its last word, and a lone "P" is not mistaken for one.
    const Case cases[] = {
        {"P n n n Z", "P n n n"},      {"P 4/n m m S1", "P 4/n m m :1"},
        {"P 4/n m m Z1", "P 4/n m m :1"}, {"P 2 1", "P 2 1"},
        {"R -3 m R", "R -3 m :R"},     {"R -3 m HR", "R -3 m"},
        {"R -3 R", "R -3 :R"},         {"F d -3 m S", "F d -3 m"},
        {"R -3 m HS", "R -3 m"},       {"R -3 m RS", "R -3 m :R"},
        {"P 1", "P 1"},                {"P", "P"},
        {"P 21/c", "P 21/c"},
        // Suffixes already in the builder's notation stay as written.
        {"R -3 m :R", "R -3 m :R"},    {"R -3 m:R", "R -3 m:R"},
        {"P 4/n m m :1", "P 4/n m m :1"}, {"F d -3 m :S", "F d -3 m :S"},
    };
    for (const auto& c : cases) EXPECT_EQ(Rewrite_Cif_HM_Suffix(c.in), c.out) << c.in;
}

TEST(CifItems, CellWithUncertaintiesAndDefaults) {
    // The tags are deliberately out of order and gamma is left out, so each value has to reach its
    // slot by name and not by position.
    const Lines lines = {"data_x", "# _cell_length_b taken from the literature",
                         "_cell_length_b 7.0", "_cell_length_a 5.4307(2)", "_cell_length_c 3 4",
                         "_cell_angle_beta 90", "_cell_angle_alpha 91.5(12)"};
    std::array<float, 6> cell{};
    std::array<float, 6> sig{};
    int first = 0;
    Read_Cif_Cell(lines, first, last_of(lines), cell, &sig);
    EXPECT_FLOAT_EQ(cell[0], 5.4307f);
    // 5.4307(2): 2 in the fourth decimal.
    EXPECT_NEAR(sig[0], 0.0002f, 1e-9f);
    // A comment naming the item is no item: b comes from the line after it.
    EXPECT_FLOAT_EQ(cell[1], 7.0f);
    // Two numbers after the tag: default.
    EXPECT_FLOAT_EQ(cell[2], 1.0f);
    EXPECT_FLOAT_EQ(cell[3], 91.5f);
    // The digits in brackets count units of the last decimal: 12 in the first decimal of 91.5 is
    // 1.2.
    EXPECT_NEAR(sig[3], 1.2f, 1e-6f);
    EXPECT_FLOAT_EQ(cell[4], 90.0f);
    // A value without brackets has an uncertainty of 0.
    EXPECT_FLOAT_EQ(sig[4], 0.0f);
    EXPECT_FLOAT_EQ(cell[5], 90.0f);
    // Falling back to a default is not an error: neither the unreadable c nor the absent gamma
    // raises the flag.
    EXPECT_FALSE(Format_Error_Flag());
}

TEST(CifItems, CellItemStates) {
    using State = Cif_Cell_Item::State;
    struct Case {
        Lines lines;
        State state;
        // Compared only for a found item; the other rows just fill them with 0.
        float value, sigma;
        int line;  // 0-based line of the tag
    };
    // The tag has to be the first word of its line and match as a whole, in either letter case:
    // "_cell_length_a_esd" is a different item. An unreadable item still reports the line of its
    // tag, whereas a missing one reports -1. When the value stands on the next line, the reported
    // line remains that of the tag.
    const std::vector<Case> cases = {
        {{"_cell_length_a 7.2057(3)"}, State::found, 7.2057f, 0.0003f, 0},
        // A letter O for a zero: not a number.
        {{"_cell_length_a 7.2O57(3)"}, State::unreadable, 0, 0, 0},
        {{"_cell_length_a ?"}, State::unreadable, 0, 0, 0},
        {{"_cell_length_a 3 4"}, State::unreadable, 0, 0, 0},
        {{"_cell_length_a"}, State::unreadable, 0, 0, 0},
        {{"# _cell_length_a was refined from 42 reflections"}, State::missing, 0, 0, -1},
        {{"_cell_length_b 5 # _cell_length_a 4"}, State::missing, 0, 0, -1},
        {{"_cell_length_a_esd 0.1"}, State::missing, 0, 0, -1},
        {{"# _cell_length_a 9", "_cell_length_a 5.4307(2) # at 295 K"}, State::found, 5.4307f, 0.0002f, 1},
        // CIF lets a value stand on the next line, but not another item.
        {{"_CELL_LENGTH_A", "  12.5(1)"}, State::found, 12.5f, 0.1f, 0},
        {{"_cell_length_a", "_cell_length_b 5"}, State::unreadable, 0, 0, 0},
        {{"! _cell_length_a 5", "_cell_length_a -5"}, State::found, -5.0f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        const auto items = find_cif_cell_items(c.lines, 0, last_of(c.lines));
        EXPECT_EQ(items[0].state, c.state);
        EXPECT_EQ(items[0].line, c.line);
        if (c.state == State::found) {
            EXPECT_FLOAT_EQ(items[0].value, c.value);
            EXPECT_NEAR(items[0].sigma, c.sigma, 1e-7f);
        }
    }
}

TEST(CifItems, CommentsHoldNoItems) {
    // A commented-out symbol before the real one, and a trailing comment.
    const Lines lines = {"#_symmetry_space_group_name_H-M 'P 1'",
                         "_symmetry_space_group_name_H-M 'P 21/c' # monoclinic",
                         "# _symmetry_space_group_name_Hall '-P 1'"};
    std::string hm;
    int first = 0;
    Read_Cif_HM(lines, first, last_of(lines), hm);
    EXPECT_EQ(hm, "P 21/c");
    std::string hall;
    first = 0;
    Read_Cif_Hall(lines, first, last_of(lines), hall);
    EXPECT_EQ(hall, "");
}

TEST(CifItems, WavelengthAndZ) {
    float w = 0;
    int z = -1;
    int first = 0;
    Lines l = {"_diffrn_radiation_wavelength 1.5406(2)", "_cell_formula_units_Z 4"};
    // A wavelength with an uncertainty in brackets is not taken, unlike a cell length. Since w
    // starts at 0, the 0.71073 is a default written by the reader.
    Read_Cif_Wavelength(l, first, 1, w);
    EXPECT_FLOAT_EQ(w, 0.71073f);
    first = 0;
    Read_Cif_Z(l, first, 1, z);
    EXPECT_EQ(z, 4);
    l[0] = "_diffrn_radiation_wavelength 1.5406";
    first = 0;
    Read_Cif_Wavelength(l, first, 1, w);
    EXPECT_FLOAT_EQ(w, 1.5406f);
}

TEST(CifItems, SymbolsQuotedOnlyAndNextLine) {
    struct Case { Lines lines; const char* hm; };
    // Only quoted text counts, with single or double quotes, on the tag's line or the next. "F d
    // -3 m S" comes back without its S, so the reader applies the suffix rewrite as well. A quoted
    // line that follows some other item is not a symbol.
    const std::vector<Case> cases = {
        {{"_symmetry_space_group_name_H-M 'P 21/c'"}, "P 21/c"},
        {{"_space_group_name_H-M_alt 'P 21/c'"}, "P 21/c"},
        {{"_symmetry_space_group_name_H-M P21/c"}, ""},
        {{"_symmetry_space_group_name_H-M", "'F d -3 m S'"}, "F d -3 m"},
        {{"_space_group_name_H-M_alt", "\"R -3 m :R\""}, "R -3 m :R"},
        {{"_symmetry_space_group_name_H-M ?"}, ""},
        {{"_cell_length_a 4", "'P 21/c'"}, ""},
        // Tag on the last line: the missing next line is blank.
        {{"_symmetry_space_group_name_H-M"}, ""},
    };
    for (const auto& c : cases) {
        std::string hm(20, ' ');
        int first = 0;
        Read_Cif_HM(c.lines, first, last_of(c.lines), hm);
        // The blanks that fill the 20-character text are not part of the symbol, so they are cut
        // before comparing.
        EXPECT_EQ(std::string(kestrel::core::trim_right(hm)), c.hm) << c.lines[0];
    }
    // A start line past the end line searches nothing, though it holds a tag.
    const Lines beyond = {"x", "_symmetry_space_group_name_H-M 'P 1'"};
    std::string none;
    int from = 1;
    Read_Cif_HM(beyond, from, 0, none);
    EXPECT_EQ(none, "");
    // Both spellings of the tag occur, the first without a value of its own; the result has to be
    // the quoted text on the second line.
    const Lines hall = {"_symmetry_space_group_name_Hall", "_space_group_name_Hall '-P 2ybc'"};
    std::string h;
    int first = 0;
    Read_Cif_Hall(hall, first, 1, h);
    EXPECT_EQ(h, "-P 2ybc");
}

TEST(CifItems, NamesAndTitle) {
    std::string s;
    int first = 0;
    Lines l = {"_chemical_name_common ?"};
    s.clear();
    Read_Cif_Chemical_Name(l, first, 0, s);
    // A "?" is handed back as the name itself, where the cell readers treat it as unreadable.
    EXPECT_EQ(s, "?");
    l = {"_chemical_name_common '; ?'"};
    first = 0;
    s.clear();
    Read_Cif_Chemical_Name(l, first, 0, s);
    EXPECT_EQ(s, "; ?");
    l = {"_chemical_name_common", "_chemical_name_systematic 'quartz'"};
    first = 0;
    s.clear();
    Read_Cif_Chemical_Name(l, first, 1, s);
    // The common name has no value here, so the systematic one is returned.
    EXPECT_EQ(s, "quartz");

    l = {"_publ_section_title", ";", "Structure of quartz", ";"};
    first = 0;
    s.clear();
    Read_Cif_Title(l, first, 3, s);
    // With a text field the title is the line two below the tag, after the opening ";".
    EXPECT_EQ(s, "Structure of quartz");
    // "Two lines after" past the last line is blank.
    l = {"x", "_publ_section_title", ";"};
    first = 0;
    s.clear();
    Read_Cif_Title(l, first, 2, s);
    EXPECT_EQ(s, "");
    l = {"_publ_section_title 'A new phase'"};
    first = 0;
    // The length of the text passed in sets the room: "A new phase" has 11 characters and loses
    // its last one. An empty text, as in the reads above, receives the whole title.
    std::string fixed10(10, ' ');
    Read_Cif_Title(l, first, 0, fixed10);
    EXPECT_EQ(fixed10, "A new phas");
}

TEST(CifItems, SymmetryOperators) {
    const Lines lines = {"loop_", "_symmetry_equiv_pos_as_xyz", "'x, y, z'", "# comment",
                         "'-x, -y, -z'", "1 x,y,z", "", "'x+1/2, y, z'"};
    // Four entries are all the room there is, which is the limit that the last read of this test
    // runs into.
    std::vector<std::string> ops(4, std::string(20, ' '));
    int n = 0;
    int first = 0;
    Read_Cif_Symmetry(lines, first, last_of(lines), n, ops);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(std::string(kestrel::core::trim_right(ops[1])), "-x, -y, -z");
    // The comment at index 3 and the unquoted row at index 5 add no operator. The blank at index 6
    // ends the list: the quoted row at index 7 is not counted, and the start index is left just
    // past the blank.
    EXPECT_EQ(first, 7);
    // Unquoted rows give none; the newer tag is used.
    const Lines bare = {"_space_group_symop_operation_xyz", "x,y,z", "-x,-y,-z"};
    first = 0;
    Read_Cif_Symmetry(bare, first, 2, n, ops);
    // The count was 2 after the first read, so the reader must set it to 0 even when it finds
    // nothing.
    EXPECT_EQ(n, 0);
    // More operators than room: the first ones are kept.
    const Lines many = {"_symmetry_equiv_pos_as_xyz 'x,y,z'", "'-x,y,z'", "'x,-y,z'", "'x,y,-z'",
                        "'-x,-y,z'", "'-x,y,-z'"};
    first = 0;
    Read_Cif_Symmetry(many, first, 5, n, ops);
    // Six operators are offered, the first of them on the tag's own line.
    EXPECT_EQ(n, 4);
}

TEST(CifItems, FormulaSum) {
    struct Case { const char* line; std::vector<std::string> sym; std::vector<float> cnt; };
    // An element without a number counts as 1, so 'Si O2' gives 1 and 2. Fractions are kept, as in
    // Fe0.5. Unlike the symbols above, a formula in double quotes is not read.
    const std::vector<Case> cases = {
        {"_chemical_formula_sum 'Si O2'", {"Si", "O"}, {1, 2}},
        {"_chemical_formula_sum 'C12 H22 O11'", {"C", "H", "O"}, {12, 22, 11}},
        {"_chemical_formula_sum 'Fe2 O3'", {"Fe", "O"}, {2, 3}},
        {"_chemical_formula_sum 'Ca2 Fe0.5'", {"Ca", "Fe"}, {2, 0.5f}},
        {"_chemical_formula_sum \"Fe2 O3\"", {}, {}},
        {"_chemical_formula_sum ?", {}, {}},
    };
    for (const auto& c : cases) {
        // Each symbol has two characters of room, so "O" comes back with a blank that is trimmed
        // before comparing.
        std::vector<std::string> sym(20, std::string(2, ' '));
        std::vector<float> cnt(20, -1.0f);
        int n = -1;
        int first = 0;
        const Lines l = {c.line};
        Read_Cif_Formula_Sum(l, first, 0, n, sym, std::span<float>(cnt));
        // Has to stop the test on a mismatch, because the loop below uses n to index the expected
        // lists.
        ASSERT_EQ(n, static_cast<int>(c.sym.size())) << c.line;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(std::string(kestrel::core::trim_right(sym[i])), c.sym[i]) << c.line;
            EXPECT_FLOAT_EQ(cnt[i], c.cnt[i]) << c.line;
        }
    }
    // 17 species: the 15-word table keeps the first 15.
    std::string f = "_chemical_formula_sum '";
    // Writes C1 to C17: the same element 17 times with different counts. Repeats are not merged,
    // or n would be 1.
    for (int i = 0; i < 17; ++i) f += "C" + std::to_string(i + 1) + " ";
    f += "'";
    std::vector<std::string> sym(20, std::string(2, ' '));
    int n = 0;
    int first = 0;
    const Lines l = {f};
    // The counts may be left out of the call. There are 20 entries for symbols, so the limit of 15
    // comes from the reader and not from the caller's table.
    Read_Cif_Formula_Sum(l, first, 0, n, sym);
    EXPECT_EQ(n, 15);
}

}  // namespace
