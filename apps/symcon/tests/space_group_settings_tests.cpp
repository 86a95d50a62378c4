// SPDX-License-Identifier: GPL-3.0-or-later
// A space group in other settings: the conversions to the ML, KO, ZA and BC
// tabulations, and a group in a new basis and origin typed by the user.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "symcon_options.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string padded(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

const std::string waits = " => Press <enter> to continue ...";

// ------------------------------------------------------------ option 8

TEST(SymconOperatorConversions, FourBlocksAndFiveWaits) {
    // P 1: every tabulation keeps the IT setting, so each block applies
    // x,y,z (the library's table text, which may open with a blank) and its
    // inverse, and names the conversion in the setting text.
    Scripted s("1\n\n\n\n\n\n");
    Symcon_Operator_Conversions(s.screen, s.state);
    const std::string& o = s.out.str();
    EXPECT_EQ(o.substr(0, 250).find(" \n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n"
                                    "     Conversion of Symmetry Operators of Space Groups\n"
                                    "          ONLY CALCULATIONS ON SYMMETRY OPERATORS\n"
                                    " ========================================================\n \n \n"
                                    " Space Group (HM/Hall/Num): "),
              0u);
    EXPECT_EQ(count_of(o, waits), 5u);
    std::size_t at = 0;
    for (const char* code : {"ML", "KO", "ZA", "BC"}) {
        const std::size_t block = o.find("  \n  IT -> " + std::string(code) + "\n", at);
        ASSERT_NE(block, std::string::npos) << code;
        at = block + 1;
        const std::size_t applied = o.find("             Applied Transformation: ", block);
        const std::size_t inverse = o.find("  Inverse of Applied Transformation: ", block);
        ASSERT_NE(applied, std::string::npos);
        // Free-form lines: one blank, the label, the 35-character text.
        const std::string a = o.substr(applied, o.find('\n', applied) - applied);
        const std::string b = o.substr(inverse, o.find('\n', inverse) - inverse);
        EXPECT_EQ(a.size(), 1 + 36 + 35u) << code;
        EXPECT_EQ(std::string(Left_Adjust(a.substr(37))).substr(0, 6), "x,y,z ") << code;
        EXPECT_EQ(b, "  Inverse of Applied Transformation: " + padded("x,y,z", 35)) << code;
        EXPECT_NE(o.find("Setting Type: Changed from IT to " + std::string(code), block), std::string::npos);
    }
    EXPECT_EQ(o.substr(o.size() - waits.size()), waits);
}

TEST(SymconOperatorConversions, AChangeOfCellShowsTheWholeInverse) {
    // I 21 21 21 (24) in the BC setting: the table's -y+z,-x+z,-x-y has the
    // inverse x/2-y/2-z/2,-x/2+y/2-z/2,x/2+y/2-z/2 (36 characters; the
    // product of the two matrices is the identity, row by row:
    // (0,-1,1).(1/2,-1/2,1/2) = 1, (0,-1,1).(-1/2,1/2,1/2) = 0, ...).
    Scripted s("24\n\n\n\n\n\n");
    Symcon_Operator_Conversions(s.screen, s.state);
    const std::string& o = s.out.str();
    const std::size_t bc = o.find("  IT -> BC\n");
    ASSERT_NE(bc, std::string::npos);
    EXPECT_NE(o.find("             Applied Transformation: " + padded("-y+z,-x+z,-x-y", 35) + "\n", bc),
              std::string::npos);
    EXPECT_NE(o.find("  Inverse of Applied Transformation: x/2-y/2-z/2,-x/2+y/2-z/2,x/2+y/2-z/2\n", bc),
              std::string::npos);
    EXPECT_EQ(count_of(o, waits), 5u);
}

TEST(SymconOperatorConversions, GroupWithoutNumberIsRefusedVisibly) {
    // A Hall symbol with a shifted origin that no table holds: no IT number,
    // so each conversion is refused; the blocks show the library's message
    // instead of the unchanged group as if it were converted.
    Scripted s("Q 9 9\n\nP 2y (1 0 0)\n\n\n\n\n\n");
    Symcon_Operator_Conversions(s.screen, s.state);
    const std::string& o = s.out.str();
    EXPECT_EQ(count_of(o, "     Conversion of Symmetry Operators of Space Groups\n"), 2u);
    EXPECT_EQ(count_of(o, "Space Group Not Defined..."), 4u);
    EXPECT_EQ(count_of(o, "        Information on Space Group: "), 1u);
    EXPECT_EQ(count_of(o, "             Applied Transformation: " + std::string(35, ' ') + "\n"), 4u);
    EXPECT_EQ(count_of(o, waits), 6u);  // the wrong symbol's, then five
}

TEST(SymconOperatorConversions, EmptyAnswerAndEndOfInput) {
    Scripted s("\n");
    Symcon_Operator_Conversions(s.screen, s.state);
    EXPECT_EQ(s.out.str().find("Information"), std::string::npos);
    for (const char* typed : {"", "38\n", "38\n\n\n"}) {
        Scripted e(typed);
        EXPECT_THROW(Symcon_Operator_Conversions(e.screen, e.state), Symcon_Input_Ended) << typed;
    }
}

// ----------------------------------------------------------- option 10

// One pass: group, three matrix lines, origin; then the wait and an empty
// answer to leave.
std::string pass(const std::string& group, const std::string& rows, const std::string& origin) {
    return group + "\n" + rows + origin + "\n\n";
}

TEST(SymconNewBasis, ScreenAndIdentity) {
    Scripted s(pass("14", "1 0 0\n0 1 0\n0 0 1\n", "0 0 0") + "\n");
    Symcon_New_Basis(s.screen, s.state);
    const std::string& o = s.out.str();
    const std::string top = " \n                   GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n"
                            "     Space Group in a new base and origin\n"
                            "   ==========================================\n \n \n"
                            " Space Group (HM/Hall/Num):  \n Write the P Matrix (3x3)\n \n Write the new Origin\n";
    EXPECT_EQ(o.substr(0, top.size()), top);
    // The banner: 19 leading blanks, 54 characters; the rule: 3 blanks and
    // 42 equals signs.
    std::istringstream lines(o);
    std::string line;
    std::vector<std::string> first;
    while (first.size() < 5 && std::getline(lines, line)) first.push_back(line);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[1].size(), 54u);
    EXPECT_EQ(first[1].find_first_not_of(' '), 19u);
    EXPECT_EQ(first[4], std::string(3, ' ') + std::string(42, '='));
    // P 1 21/c 1 in its own setting: its 4 operators.
    EXPECT_NE(o.find(" =>    General multiplicity:   4\n"), std::string::npos);
    EXPECT_NE(o.find(" => SYMM(  2): -x,y+1/2,-z+1/2 "), std::string::npos);
    EXPECT_EQ(count_of(o, waits), 1u);
    EXPECT_EQ(count_of(o, " Space Group (HM/Hall/Num): "), 2u);
}

TEST(SymconNewBasis, CentredSupercellAndPrimitiveCell) {
    // P 4/m m m with a' = a+b, b' = -a+b (the columns of P): a C-centred
    // cell twice as large, 16 x 2 operators, centring (1/2,1/2,0).
    Scripted s(pass("P 4/m m m", "1 -1 0\n1 1 0\n0 0 1\n", "0 0 0") +
               // C m m m (65) on a' = (a-b)/2, b' = (a+b)/2: the primitive
               // cell, 16 / 2 operators; 0.5 and -.5 read as numbers.
               pass("65", "0.5 0.5 0\n-.5 .5 0\n0 0 1\n", "") + "\n");
    Symcon_New_Basis(s.screen, s.state);
    const std::string& o = s.out.str();
    const std::size_t second = o.find("Write the P Matrix", o.find("Write the P Matrix") + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string first_report = o.substr(0, second);
    const std::string second_report = o.substr(second);
    EXPECT_NE(first_report.find(" =>    General multiplicity:  32\n"), std::string::npos);
    EXPECT_NE(first_report.find(" => Centring vectors:  1\n"), std::string::npos);
    EXPECT_NE(first_report.find(" => Latt( 1): (1/2,1/2,0)"), std::string::npos);
    EXPECT_NE(second_report.find(" =>    General multiplicity:   8\n"), std::string::npos);
    EXPECT_NE(second_report.find(" => Centring vectors:  0\n"), std::string::npos);
}

TEST(SymconNewBasis, LibraryFailuresAndWrongNumbersGiveMessages) {
    struct Case {
        const char* rows;
        const char* origin;
        const char* message;
    };
    const Case cases[] = {
        // An empty line is a zero row: P is singular.
        {"1 0 0\n\n0 0 1\n", "0 0 0", "Inversion Matrix Failed on: Setting_Change_NonConv\n"},
        // a' = 2a on a fourfold axis: the rotations are not integral.
        {"2 0 0\n0 1 0\n0 0 1\n", "0 0 0", "No copy was possible for SpgN to Spg"},
        // Words that are no plain decimal numbers, and a fourth number: the
        // line is refused (the pass ends at it), no zeros stand in for them.
        {"1/2 1/2 0\n", nullptr, " => The variable cannot be computed as a number in GETNUM: 1/2 1/2 0\n"},
        {"1 0 0\n+1 0 0\n", nullptr, " => The variable cannot be computed as a number in GETNUM: +1 0 0\n"},
        {"1D0 0 0\n", nullptr, " => The variable cannot be computed as a number in GETNUM: 1D0 0 0\n"},
        {"1 0 0 0\n", nullptr, " => Dimension of the values array exceeded in GETNUM: 1 0 0 0\n"},
        {"1 0 0\n0 1 0\n0 0 1\n", "x", " => The variable cannot be computed as a number in GETNUM: x\n"},
    };
    for (const Case& c : cases) {
        std::string typed = "75\n" + std::string(c.rows) + (c.origin ? std::string(c.origin) + "\n" : "") + "\n\n";
        Scripted s(typed);
        Symcon_New_Basis(s.screen, s.state);
        const std::string& o = s.out.str();
        EXPECT_NE(o.find(c.message), std::string::npos) << c.rows << o;
        EXPECT_EQ(o.find("Information on Space Group"), std::string::npos) << c.rows;
        // The message, a blank line, the wait, then a new pass.
        EXPECT_NE(o.find("\n  \n \n" + waits), std::string::npos) << c.rows;
        EXPECT_EQ(count_of(o, "     Space Group in a new base and origin\n"), 2u) << c.rows;
    }
}

// The asymmetric unit of the transformed group: the copied group carries
// none (all bounds 0, the point that was printed). A setting whose operators
// are exactly those of a table setting takes that setting's unit (the
// identity on P 1 21/c 1 gives the unit of the plain group's own report);
// any other says there is none.
TEST(SymconNewBasis, AsymmetricUnitOfTheTableSettingOrNone) {
    Scripted s(pass("P 4/m m m", "1 -1 0\n1 1 0\n0 0 1\n", "0 0 0") + pass("14", "1 0 0\n0 1 0\n0 0 1\n", "0 0 0") +
               "\n");
    Symcon_New_Basis(s.screen, s.state);
    const std::string& o = s.out.str();
    const std::size_t second = o.find("Write the P Matrix", o.find("Write the P Matrix") + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string supercell = o.substr(0, second);
    const std::string identity = o.substr(second);
    const std::string label = " =>         Asymmetric unit: ";
    EXPECT_NE(supercell.find(label + "not available in a transformed setting\n"),
              std::string::npos)
        << supercell;
    EXPECT_EQ(supercell.find("0.000 <= x <=  0.000"), std::string::npos);

    Scripted plain("14\n\n\n");
    Symcon_Space_Group_Info(plain.screen, plain.state);
    const std::string& p = plain.out.str();
    const std::size_t at = p.find(label);
    ASSERT_NE(at, std::string::npos);
    // The three bound lines of the group's own report.
    std::size_t end = at;
    for (int i = 0; i < 3; ++i) end = p.find('\n', end) + 1;
    const std::string bounds = p.substr(at, end - at);
    EXPECT_EQ(bounds.find("0.000 <= x <=  0.000"), std::string::npos) << bounds;
    EXPECT_NE(identity.find(bounds), std::string::npos) << bounds << identity;
}

TEST(SymconNewBasis, EmptyAnswerAndEndOfInput) {
    Scripted s("   \n");
    Symcon_New_Basis(s.screen, s.state);
    EXPECT_EQ(count_of(s.out.str(), " Space Group (HM/Hall/Num): "), 1u);
    for (const char* typed : {"", "75\n", "75\n1 0 0\n0 1 0\n0 0 1\n", "75\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"}) {
        Scripted e(typed);
        EXPECT_THROW(Symcon_New_Basis(e.screen, e.state), Symcon_Input_Ended) << typed;
    }
}

}  // namespace
}  // namespace kestrel::symcon
