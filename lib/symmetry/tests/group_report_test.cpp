// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/group_report.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>  // for INT_MIN, INT_MAX
#include <fstream>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

using core::Vec3;

// Expected records are written out from the layout rules: "=>" labels of 29
// characters, I3 and I2 integers right-aligned, F6.3 bounds, entries set two
// to a line in columns 1-50 and 51-100, "Symbol: " from column 50.

std::string pad(const std::string& s, std::size_t n) {
    // Records are compared as whole strings, so the trailing blanks added here are part of the
    // expectation.
    return core::fixed(s, n);
}
// Two 50-column halves, trimmed (the operator lines).
std::string pair_trimmed(const std::string& left, const std::string& right = "") {
    // Trimming comes after joining: the left half keeps its padding when a right entry follows at
    // column 51, and loses it when there is none.
    return std::string(core::trim_right(pad(left, 50) + right));
}
// Two 50-column halves, 100 characters (the centring lines).
std::string pair_full(const std::string& left, const std::string& right = "") {
    // The outer padding keeps the right half as blanks even when it has no entry, unlike the
    // trimmed form above.
    return pad(pad(left, 50) + right, 100);
}
// An operator line of the full report.
std::string symbol_line(const std::string& number3, const std::string& op,
                        const std::string& symbol) {
    // The prefix takes 9 + 3 + 3 = 15 characters, which leaves columns 16 to 49 for the operator.
    // The number is three wide here but two wide in the short list.
    return pad(" => SYMM(" + number3 + "): " + op, 49) + "Symbol: " + symbol;
}

// A record of the Wyckoff listing: multiplicity in columns 5-7, letter at
// column 15, positions from columns 30 and 50 (the third field blank), 109 in all.
std::string wyckoff_line(const std::string& multiplicity3, char letter, const std::string& first,
                         const std::string& second) {
    // 4 + 3 + 7 = 14 characters stand before the letter, and 29 + 20 = 49 before the second
    // position.
    return pad(pad(std::string(4, ' ') + multiplicity3 + std::string(7, ' ') + letter, 29) +
                   pad(first, 20) + second,
               109);
}

// A complete record as the builder leaves it: the given operators (identity,
// reduced set, inversion half), then one block per centring vector.
Space_Group_Data group_of(const std::vector<std::string>& ops, int reduced, char letter,
                          const std::vector<Vec3<float>>& centrings = {}) {
    Space_Group_Data g;
    g.Lattice_Letter = std::string(1, letter);
    // The zero vector comes first and is counted, so a body-centred lattice has a Centring_Count
    // of 2 while its report header says 1.
    g.Centring_Vectors.push_back({0, 0, 0});
    for (const auto& c : centrings) g.Centring_Vectors.push_back(c);
    g.Centring_Count = static_cast<int>(g.Centring_Vectors.size());
    std::vector<Sym_Op> base;
    for (const auto& text : ops) {
        Sym_Op op;
        Read_Sym_Op_Text(text, 1, op.Rotation_Part, &op.Translation_Part);
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. The
        // message names the operator text that was not read.
        EXPECT_FALSE(Symmetry_Error()) << text;
        base.push_back(op);
    }
    for (const auto& c : g.Centring_Vectors)
        for (Sym_Op op : base) {
            for (std::size_t i = 0; i < 3; ++i) {
                // One subtraction brings the sum back below 1 when both parts are below 1: 1/2 +
                // 1/2 becomes 0. The halves are exact in float, so the comparison holds for them.
                const float s = op.Translation_Part[i] + c[i];
                op.Translation_Part[i] = s >= 1.0f ? s - 1.0f : s;
            }
            // Centrings form the outer loop, so the given operators come first, unshifted, and the
            // reduced set stays at the front of the list.
            g.Operators.push_back(op);
        }
    // Counts the centring copies too: eight operators with one extra vector give 16.
    g.General_Multiplicity = static_cast<int>(g.Operators.size());
    // The caller states this number, because nothing here works out which operators belong to the
    // inversion half. It must count entries from the front of ops.
    g.Reduced_Op_Count = reduced;
    g.Centre_Kind = 2;  // no "Centre at" line unless a case asks for it
    for (const Sym_Op& op : g.Operators) {
        std::string text(50, ' ');
        Int_Sym_Op_To_Text(op.Rotation_Part, op.Translation_Part, text);
        // Texts are written back from the matrices and stay parallel to Operators, so entry i of
        // both describes the same operator.
        g.Operator_Texts.push_back(text);
    }
    return g;
}

void set_text(std::string& field, const std::string& value) {
    core::assign_fixed(field, value);
}

using oracle::orbit_of;

// P 1 21/c 1 (International Tables vol. A, no. 14, unique axis b, cell choice 1).
Space_Group_Data p21c() {
    // The last two operators are the first two times the inversion: negating "-x,y+1/2,-z+1/2"
    // gives "x,-y-1/2,z-1/2", the same as "x,-y+1/2,z+1/2" modulo 1. That is why the reduced count
    // is 2.
    Space_Group_Data g =
        group_of({"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}, 2, 'P');
    g.Group_Number = 14;
    set_text(g.HM_Symbol, "P 1 21/c 1");
    set_text(g.Hall_Symbol, "-P 2ybc");
    set_text(g.Table_Setting, "b");  // one character: not printed
    set_text(g.Setting_Type, "IT (Generated from Hermann-Mauguin symbol)");
    set_text(g.Crystal_System, "Monoclinic");
    set_text(g.Laue_Class, "2/m");
    set_text(g.Point_Group, "2/m");
    set_text(g.Lattice_Symbol, "mP");
    set_text(g.Centrosymmetry_Text, "Centric (-1 at origin)");
    g.Centre_Kind = 2;
    g.Generator_Count = 1;
    // Rows are the axes and column 1 is the upper bound. The lower bounds are left at their
    // initial value, which the expected report shows as 0.000.
    g.Asym_Unit(0, 1) = 1.0f;
    g.Asym_Unit(1, 1) = 0.25f;
    g.Asym_Unit(2, 1) = 1.0f;
    // Two of its special positions (2a, 2b), without the centring: none.
    g.Orbit_Count = 2;
    // Stored from letter a upwards, while the report lists the last orbit first. Two positions fit
    // in one record, so each orbit gives a single Wyckoff line.
    g.Orbits[0] = orbit_of(2, {"0,0,0", "0,1/2,1/2"});
    g.Orbits[1] = orbit_of(2, {"1/2,0,0", "1/2,1/2,1/2"});
    return g;
}

// These 21 records open both forms of the report for the group above. The tests index into them
// and use their number as an offset, so a line added here moves what follows.
const std::vector<std::string> report_head_p21c = {
    "",
    "",
    "        Information on Space Group: ",
    "        --------------------------- ",
    "",
    " =>   Number of Space group:  14",
    " =>  Hermann-Mauguin Symbol: P 1 21/c 1",
    " =>             Hall Symbol: -P 2ybc",
    " =>            Setting Type: IT (Generated from Hermann-Mauguin symbol)",
    " =>          Crystal System: Monoclinic",
    " =>              Laue Class: 2/m",
    " =>             Point Group: 2/m",
    " =>         Bravais Lattice: P",
    " =>          Lattice Symbol: mP",
    " =>  Reduced Number of S.O.:   2",
    " =>    General multiplicity:   4",
    " =>          Centrosymmetry: Centric (-1 at origin)",
    " =>  Generators (exc. -1&L):   1",
    " =>         Asymmetric unit:  0.000 <= x <=  1.000",
    std::string(29, ' ') + " 0.000 <= y <=  0.250",
    std::string(29, ' ') + " 0.000 <= z <=  1.000",
};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    // The first argument is a copy, so the shared head is left unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(GroupReport, ShortReportOfP21c) {
    std::vector<std::string> records;
    SpaceGroup_Report_Records(p21c(), false, records);
    const std::vector<std::string> expected =
        joined(report_head_p21c,
               {
                   "",
                   " => List of S.O. without inversion and lattice centring translations",
                   pair_trimmed(" => SYMM( 1): x,y,z", " => SYMM( 2): -x,y+1/2,-z+1/2"),
                   // Lines 1 .. 1 + 2 / 2: the second stays blank.
                   "",
               });
    // Comparing the whole vector also catches extra, missing or reordered records, which searching
    // for single lines would not.
    EXPECT_EQ(records, expected);
    // Values start at column 30 after the 29-character labels.
    EXPECT_EQ(records[5].find("14"), 30u);
    // Text starts right after the label, at index 29. The group number is right-aligned in three
    // columns, so the "14" of " 14" is found one place later.
    EXPECT_EQ(records[6].find("P 1"), 29u);
}

TEST(GroupReport, FullReportOfP21c) {
    // Leaves an error pending, so the check after the report shows that printing clears it.
    Set_Symmetry_Error(" stale");
    std::vector<std::string> records;
    SpaceGroup_Report_Records(p21c(), true, records);
    // Symbols: the element descriptions of the International Tables' general
    // positions of no. 14 (unique axis b, cell choice 1).
    const std::vector<std::string> expected = joined(
        report_head_p21c,
        {
            " => Centring vectors:  0",
            std::string(100, ' '),
            "",
            " => List of all Symmetry Operators and Symmetry Symbols",
            "",
            symbol_line("  1", "x,y,z", "1"),
            symbol_line("  2", "-x,y+1/2,-z+1/2", "2 (0,1/2,0) 0,y,1/4"),
            symbol_line("  3", "-x,-y,-z", "-1 0,0,0"),
            symbol_line("  4", "x,-y+1/2,z+1/2", "c x,1/4,z"),
            "",
            " => Special Wyckoff Positions for P 1 21/c 1",
            " ",
            "    Multp     Site        Representative Coordinates (centring translations excluded)",
            // Orbit 2 first, lettered b; orbit 1 last, lettered a.
            wyckoff_line("  2", 'b', "1/2,0,0", "1/2,1/2,1/2"),
            " ",
            wyckoff_line("  2", 'a', "0,0,0", "0,1/2,1/2"),
            " ",
        });
    // The group has only the zero centring vector, yet one centring line is still expected, as 100
    // blanks: 1 + 0 / 2 = 1.
    EXPECT_EQ(records, expected);
    EXPECT_FALSE(Symmetry_Error());
    // Skips the centring header, its blank line, an empty record, the list title and another empty
    // record.
    const std::size_t first_op = report_head_p21c.size() + 5;
    EXPECT_EQ(records[first_op].find("Symbol: "), 49u);  // column 50
}

// One line or a few of each report, for groups of each kind.
TEST(GroupReport, LinesOfEachKindOfGroup) {
    // The group is held by value, so one g can serve several cases and be changed between them.
    // The lines must be neighbours in the report, so separate sections need separate cases.
    struct Case {
        const char* name;
        Space_Group_Data group;
        bool full;
        std::vector<std::string> lines;  // consecutive records expected in the report
    };
    std::vector<Case> cases;
    {
        // I 4/m (no. 87): one centring vector.
        Space_Group_Data g = group_of(
            {"x,y,z", "-x,-y,z", "-y,x,z", "y,-x,z", "-x,-y,-z", "x,y,-z", "y,-x,-z", "-y,x,-z"}, 4,
            'I', {{0.5f, 0.5f, 0.5f}});
        // One extra vector gives 1 + 1 / 2 = 1 line with its right half blank.
        cases.push_back(
            {"I 4/m centrings",
             g,
             true,
             {" => Centring vectors:  1", pair_full(" => Latt( 1): (1/2,1/2,1/2)"), ""}});
        // The short form lists the reduced set only, no centring vectors.
        cases.push_back({"I 4/m reduced set",
                         g,
                         false,
                         {" =>          Centrosymmetry: ", " =>  Generators (exc. -1&L):   0",
                          " =>         Asymmetric unit:  0.000 <= x <=  0.000",
                          std::string(29, ' ') + " 0.000 <= y <=  0.000",
                          std::string(29, ' ') + " 0.000 <= z <=  0.000", "",
                          " => List of S.O. without inversion and lattice centring translations",
                          pair_trimmed(" => SYMM( 1): x,y,z", " => SYMM( 2): -x,-y,z"),
                          pair_trimmed(" => SYMM( 3): -y,x,z", " => SYMM( 4): y,-x,z"), ""}});
    }
    {
        // F 2 2 2 (no. 22): three centring vectors, two lines, no blank after.
        Space_Group_Data g = group_of({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 4, 'F',
                                      {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}});
        // Three vectors need 1 + 3 / 2 = 2 lines and both are used, so the empty record after them
        // is the separator and not a blank centring line.
        cases.push_back({"F 2 2 2 centrings",
                         g,
                         true,
                         {" => Centring vectors:  3",
                          pair_full(" => Latt( 1): (0,1/2,1/2)", " => Latt( 2): (1/2,0,1/2)"),
                          pair_full(" => Latt( 3): (1/2,1/2,0)"), "",
                          " => List of all Symmetry Operators and Symmetry Symbols"}});
    }
    {
        // P 21 21 21 (no. 19), acentric: four reduced operators make two full
        // lines and one empty record.
        Space_Group_Data g =
            group_of({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 4, 'P');
        set_text(g.Centrosymmetry_Text, "Acentric");
        // Kind 1 prints no centre line either: the last bound is followed directly by the empty
        // record.
        g.Centre_Kind = 1;
        cases.push_back(
            {"P 21 21 21",
             g,
             false,
             {" =>          Centrosymmetry: Acentric", " =>  Generators (exc. -1&L):   0",
              " =>         Asymmetric unit:  0.000 <= x <=  0.000",
              std::string(29, ' ') + " 0.000 <= y <=  0.000",
              std::string(29, ' ') + " 0.000 <= z <=  0.000", "",
              " => List of S.O. without inversion and lattice centring translations",
              pair_trimmed(" => SYMM( 1): x,y,z", " => SYMM( 2): -x+1/2,-y,z+1/2"),
              pair_trimmed(" => SYMM( 3): -x,y+1/2,-z+1/2", " => SYMM( 4): x+1/2,-y+1/2,-z"), ""}});
    }
    {
        // R -3 (no. 148, hexagonal axes): three reduced operators, an odd count:
        // 1 + 3 / 2 = 2 lines and no empty record.
        Space_Group_Data g =
            group_of({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,-z", "y,-x+y,-z", "x-y,x,-z"}, 3,
                     'R', {{2.0f / 3, 1.0f / 3, 1.0f / 3}, {1.0f / 3, 2.0f / 3, 2.0f / 3}});
        set_text(g.HM_Symbol, "R -3");
        g.Asym_Unit(2, 0) = -0.125f;  // F6.3 of a negative bound
        // The last entry stands alone on its line, so trimming removes the whole right half. The
        // negative bound fills all six columns and leaves no leading blank.
        cases.push_back({"R -3 short",
                         g,
                         false,
                         {std::string(29, ' ') + " 0.000 <= y <=  0.000",
                          std::string(29, ' ') + "-0.125 <= z <=  0.000", "",
                          " => List of S.O. without inversion and lattice centring translations",
                          pair_trimmed(" => SYMM( 1): x,y,z", " => SYMM( 2): -y,x-y,z"),
                          " => SYMM( 3): -x+y,-x,z"}});
        // Two vectors fill one line, but 1 + 2 / 2 = 2 lines are printed, so the second is 100
        // blanks rather than an empty record.
        cases.push_back({"R -3 centrings",
                         g,
                         true,
                         {" => Centring vectors:  2",
                          pair_full(" => Latt( 1): (2/3,1/3,1/3)", " => Latt( 2): (1/3,2/3,2/3)"),
                          std::string(100, ' '), ""}});
    }
    {
        // P 63/m (no. 176): symbols of the International Tables' general positions.
        Space_Group_Data g = group_of(
            {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z+1/2", "y,-x+y,z+1/2", "x-y,x,z+1/2",
             "-x,-y,-z", "y,-x+y,-z", "x-y,x,-z", "x,y,-z+1/2", "-y,x-y,-z+1/2", "-x+y,-x,-z+1/2"},
            6, 'P');
        // Operators 7 to 12 are 1 to 6 times the inversion. Number 2, a threefold rotation,
        // becomes number 8, "-3+" with its inversion point after the semicolon; number 4, a screw
        // axis, becomes number 10, a mirror at z = 1/4.
        cases.push_back(
            {"P 63/m symbols",
             g,
             true,
             {symbol_line("  1", "x,y,z", "1"), symbol_line("  2", "-y,x-y,z", "3+ 0,0,z"),
              symbol_line("  3", "-x+y,-x,z", "3- 0,0,z"),
              symbol_line("  4", "-x,-y,z+1/2", "2 (0,0,1/2) 0,0,z"),
              symbol_line("  5", "y,-x+y,z+1/2", "6- (0,0,1/2) 0,0,z"),
              symbol_line("  6", "x-y,x,z+1/2", "6+ (0,0,1/2) 0,0,z"),
              symbol_line("  7", "-x,-y,-z", "-1 0,0,0"),
              symbol_line("  8", "y,-x+y,-z", "-3+ 0,0,z; 0,0,0"),
              symbol_line("  9", "x-y,x,-z", "-3- 0,0,z; 0,0,0"),
              symbol_line(" 10", "x,y,-z+1/2", "m x,y,1/4"),
              symbol_line(" 11", "-y,x-y,-z+1/2", "-6- 0,0,z; 0,0,1/4"),
              symbol_line(" 12", "-x+y,-x,-z+1/2", "-6+ 0,0,z; 0,0,1/4")}});
    }
    {
        // P 2 3 (no. 195), cubic: twelve reduced operators in 1 + 12 / 2 = 7 lines.
        Space_Group_Data g =
            group_of({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y",
                      "-z,x,-y", "y,z,x", "-y,z,-x", "y,-z,-x", "-y,-z,x"},
                     12, 'P');
        // Only the end of the list is checked, where the numbers go from one digit to two and the
        // seventh line stays empty.
        cases.push_back({"P 2 3",
                         g,
                         false,
                         {pair_trimmed(" => SYMM( 9): y,z,x", " => SYMM(10): -y,z,-x"),
                          pair_trimmed(" => SYMM(11): y,-z,-x", " => SYMM(12): -y,-z,x"), ""}});
    }
    {
        // Settings: three-letter code and generalised Hall symbol printed,
        // centre away from the origin.
        Space_Group_Data g = group_of({"x,y,z", "-x+1/2,-y+1/2,-z+1/2"}, 1, 'P');
        set_text(g.Hall_Symbol, "-P 1 (1 1 1)");
        set_text(g.General_Hall_Symbol, "-P 1n");
        set_text(g.Table_Setting, "cab");
        set_text(g.Setting_Type, "Generated from Hall symbol");
        // Kind 0 is the one that prints the centre. The second operator maps x to 1/2 - x, which
        // leaves x = 1/4 fixed, so the centre set below agrees with it.
        g.Centre_Kind = 0;
        g.Inversion_Centre = {0.25f, 0.25f, 0.25f};
        // The same group is pushed twice because the symbol lines and the centre line are not
        // neighbours in the report.
        cases.push_back({"setting and centre",
                         g,
                         false,
                         {" =>             Hall Symbol: -P 1 (1 1 1)",
                          " => Generalized Hall Symbol: -P 1n", " =>    Table Setting Choice: cab",
                          " =>            Setting Type: Generated from Hall symbol"}});
        // The centre line stands between the last bound and the empty record that opens the
        // operator list.
        cases.push_back({"centre at",
                         g,
                         false,
                         {std::string(29, ' ') + " 0.000 <= z <=  0.000",
                          " =>               Centre at: (1/4,1/4,1/4)", ""}});
    }
    {
        // Unconventional lattice Z: the centrings print without the full
        // switch, headed by Centring_Count itself.
        Space_Group_Data g = group_of({"x,y,z"}, 1, 'Z', {{1.0f / 3, 1.0f / 3, 0}});
        // The 2 in the header includes the zero vector, although only the other vector gets a line
        // of its own.
        cases.push_back(
            {"Z lattice",
             g,
             false,
             {" => Non-conventional Centring vectors:  2", pair_full(" => Latt( 1): (1/3,1/3,0)"),
              "", " => List of S.O. without inversion and lattice centring translations"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records;
        SpaceGroup_Report_Records(c.group, c.full, records);
        // The search finds the lines only as one unbroken run, so an unexpected record between two
        // of them fails the case.
        const auto at = std::search(records.begin(), records.end(), c.lines.begin(), c.lines.end());
        EXPECT_NE(at, records.end())
            << "lines not found in order; first: \"" << c.lines.front() << "\"";
        // On a mismatch the whole report is printed, with brackets that make trailing blanks
        // visible. The loop then goes on with the remaining cases.
        if (at == records.end()) {
            for (const auto& r : records) ADD_FAILURE() << "[" << r << "]";
        }
    }
}

TEST(GroupReport, OneCharacterFieldsAreNotPrinted) {
    Space_Group_Data g = p21c();
    // The group already has a one-letter table setting; this adds a one-letter generalised Hall
    // symbol, so both optional fields are tested at length one.
    set_text(g.General_Hall_Symbol, "P");
    std::vector<std::string> records;
    SpaceGroup_Report_Records(g, false, records);
    for (const auto& r : records) {
        EXPECT_EQ(r.find("Generalized Hall Symbol"), std::string::npos);
        EXPECT_EQ(r.find("Table Setting Choice"), std::string::npos);
        EXPECT_EQ(r.find("Centre at"), std::string::npos);  // centre kind 2
    }
}

// The side-by-side lines have room for 192 lines only.
TEST(GroupReport, LineBuffersAreBounded) {
    Space_Group_Data g = group_of({"x,y,z"}, 1, 'P');
    g.Reduced_Op_Count = 384;
    // Only the texts are enlarged, while Operators still holds one entry: the short list is
    // printed from the texts. 384 entries would need 1 + 384 / 2 = 193 lines, one more than there
    // is room for.
    g.Operator_Texts.assign(384, core::fixed("x,y,z", 50));
    std::vector<std::string> records;
    SpaceGroup_Report_Records(g, false, records);
    const auto start =
        std::find(records.begin(), records.end(),
                  " => List of S.O. without inversion and lattice centring translations");
    // Stops the test here on failure, since the iterator is used for arithmetic below.
    ASSERT_NE(start, records.end());
    // 191 lines of entries 1..382, then the notice as line 192.
    ASSERT_EQ(records.end() - start - 1, 192);
    EXPECT_EQ(*(start + 191), pair_trimmed(" => SYMM(**): x,y,z", " => SYMM(**): x,y,z"));
    EXPECT_EQ(records.back(), "   <= Maximum number of lines exhausted!");

    // Counts beyond the record's arrays: only what is held is printed.
    Space_Group_Data short_texts = group_of({"x,y,z", "-x,-y,-z"}, 1, 'P');
    short_texts.Reduced_Op_Count = 5;
    short_texts.General_Multiplicity = 7;
    short_texts.Centring_Count = 4;  // one vector held
    SpaceGroup_Report_Records(short_texts, false, records);
    // Being last but one, this line shows that the line count follows the two texts held, 1 + 2 /
    // 2 = 2, and not the five claimed, which would give 3.
    EXPECT_EQ(records[records.size() - 2],
              pair_trimmed(" => SYMM( 1): x,y,z", " => SYMM( 2): -x,-y,-z"));
    SpaceGroup_Report_Records(short_texts, true, records);
    // The header still prints the claimed count, 4 - 1 = 3, although a single vector is held.
    EXPECT_NE(std::find(records.begin(), records.end(), " => Centring vectors:  3"), records.end());
    // Two lines, not the seven claimed. The count also depends on the call replacing the old
    // contents of records, since leftover lines of the short form would match the same prefix.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string& r) { return r.rfind(" => SYMM(", 0) == 0; }),
              2);

    // Extreme centring counts (as a corrupt binary record could carry them):
    // the count overflows its I3 field, no vector beyond the one held is read.
    for (const int count : {INT_MIN, -1, 0, INT_MAX}) {
        SCOPED_TRACE(count);
        Space_Group_Data extreme = group_of({"x,y,z"}, 1, 'P');
        extreme.Centring_Count = count;
        SpaceGroup_Report_Records(extreme, true, records);
        const auto line = std::find_if(records.begin(), records.end(), [](const std::string& r) {
            return r.rfind(" => Centring vectors:", 0) == 0;
        });
        ASSERT_NE(line, records.end());
        // The header shows the count less one: 0 gives -1 and -1 gives -2. INT_MAX - 1 has ten
        // digits and overflows to asterisks; INT_MIN - 1 lies outside int, so that case also
        // exercises the subtraction.
        EXPECT_EQ(*line, count == 0 ? " => Centring vectors: -1"
                                    : count == INT_MAX || count == INT_MIN ? " => Centring vectors:***"
                                                                           : " => Centring vectors: -2");
        // The one vector held is the zero vector, which is not listed, so no count may produce a
        // centring entry.
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [](const std::string& r) { return r.rfind(" => Latt(", 0) == 0; }),
                  0);
    }
}

TEST(GroupReport, WrittenToAUnit) {
    const kestrel::symmetry::test::Scratch_Dir scratch("group_report");
    const std::string path = scratch.file("group_report.txt");
    const int unit = 84;
    ASSERT_EQ(core::unit_open(unit, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    Print_SpaceGroup_Report(p21c(), unit, true);
    // Closing comes before reading, so that the records are all in the file when it is opened
    // again.
    ASSERT_EQ(core::unit_close(unit), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::string> records;
    SpaceGroup_Report_Records(p21c(), true, records);
    // The unit must receive the same records as the vector form, including the empty ones, which
    // getline returns as empty strings.
    EXPECT_EQ(lines, records);
    // Guards the index below, which would otherwise read past the end of a short file.
    ASSERT_GT(lines.size(), report_head_p21c.size() + 1);
    // Shows that trailing blanks survive writing to the file.
    EXPECT_EQ(lines[report_head_p21c.size() + 1].size(), 100u);  // the blank centring line
}

// Every setting of the table, built by Set_SpaceGroup from its Hall symbol:
// the column rules of each section hold whatever the group.
TEST(GroupReportWholeTable, LayoutOfEverySetting) {
    // Failures are collected rather than asserted one by one, so a single run names every row that
    // breaks a rule.
    std::vector<std::string> failures;
    // Rows are numbered from 1 in the messages, hence the r - 1 when indexing the table.
    for (int r = 1; r <= spgr_table_rows; ++r) {
        const std::string hall(core::trim_right(spgr_rows[r - 1].hall_symbol()));
        const std::string label = "row " + std::to_string(r) + " \"" + hall + "\": ";
        Space_Group_Data g;
        Set_SpaceGroup(hall, g, std::nullopt, std::nullopt, "HAL");
        // Read before the reports are made, because printing the full report clears the error.
        if (Symmetry_Error()) {
            failures.push_back(label + "not built");
            continue;
        }
        auto fail = [&](const std::string& what) { failures.push_back(label + what); };
        std::vector<std::string> full, brief;
        SpaceGroup_Report_Records(g, true, full);
        SpaceGroup_Report_Records(g, false, brief);

        // Centring vectors: the header, then 1 + (m - 1) / 2 lines of 100.
        std::string header = " => Centring vectors:";
        // Appends the count less one in three columns, so the header can be found by exact
        // comparison: one held vector gives "  0".
        core::put_int(header, g.Centring_Count - 1, 3);
        const auto c = std::find(full.begin(), full.end(), header);
        if (c == full.end()) {
            fail("no centring header");
            // The checks below start from the header's position, so the row is given up without
            // it.
            continue;
        }
        // Counts of 1 and 2 give one line, 3 and 4 give two.
        const int centring_lines = 1 + (g.Centring_Count - 1) / 2;
        for (int i = 1; i <= centring_lines; ++i)
            if (c + i == full.end() || (c + i)->size() != 100)
                fail("centring line of other than 100");
        // A surplus centring line would have 100 characters, so an empty record here also proves
        // that the block has ended.
        if (c + centring_lines + 1 >= full.end() || !(c + centring_lines + 1)->empty())
            fail("no empty record after the centring lines");

        // One symbol line per operator, "Symbol: " at column 50 with a symbol.
        int symbol_lines = 0;
        for (const std::string& line : full) {
            if (line.rfind(" => SYMM(", 0) != 0) continue;
            ++symbol_lines;
            // "Symbol: " ends at character 57, so a longer line has at least one character of
            // symbol. The blank at index 48 shows that the operator text has not run into the
            // label.
            if (line.size() <= 57 || line.compare(49, 8, "Symbol: ") != 0 || line[48] != ' ')
                fail("symbol line \"" + line + "\"");
        }
        if (symbol_lines != g.General_Multiplicity)
            fail("symbol lines " + std::to_string(symbol_lines));

        // The Wyckoff records: (count + 2) / 3 of 109 characters per orbit.
        int expected_records = 0, records = 0;
        // Division rounded up: one to three positions take one record, four take two.
        for (int k = 0; k < g.Orbit_Count; ++k)
            expected_records += (g.Orbits[static_cast<std::size_t>(k)].Position_Count + 2) / 3;
        for (const std::string& line : full) {
            // Wyckoff records are recognised by length alone, so the count holds only while no
            // other line of the report has exactly 109 characters.
            if (line.size() == 109) ++records;
            if (line.size() > 109) fail("record longer than 109");
        }
        if (records != expected_records) fail("Wyckoff records " + std::to_string(records));
        const std::string title =
            " => Special Wyckoff Positions for " + std::string(core::trim_right(g.HM_Symbol));
        // Comparing the two truth values catches both a missing title and a title printed for a
        // group without special positions.
        if ((std::find(full.begin(), full.end(), title) != full.end()) != (g.Orbit_Count > 0))
            fail("Wyckoff title");

        // The short form: the reduced operators in 1 + n / 2 trimmed lines.
        const auto list =
            std::find(brief.begin(), brief.end(),
                      " => List of S.O. without inversion and lattice centring translations");
        // The extra 1 taken off is the title itself. For four reduced operators, three records
        // must follow it.
        if (list == brief.end() || brief.end() - list - 1 != 1 + g.Reduced_Op_Count / 2) {
            fail("reduced operator lines");
            continue;
        }
        // Two halves of 50 characters give the limit of 100. An empty record is accepted because
        // an even number of operators leaves the last line unused.
        for (auto it = list + 1; it != brief.end(); ++it)
            if (it->size() > 100 || (!it->empty() && it->back() == ' '))
                fail("reduced line \"" + *it + "\"");
    }
    // Joined into one text so that the single check below prints the full list.
    std::string report;
    for (const auto& f : failures) report += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << report;
}

}  // namespace
}  // namespace kestrel::symmetry
