// SPDX-License-Identifier: GPL-3.0-or-later
// The generator options of the space-group menu (a group from generators,
// its Hall symbol, the comparison of two groups, a group in a new setting),
// driven through scripted input. The groups themselves are checked against
// cctbx for every setting by tools/apps/symcon_generators.py.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "generators.hpp"
#include "scripted_screen.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {
namespace {

struct Dialogue : Scripted {
    using Scripted::Scripted;
    int count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : lines()) n += l == line;
        return n;
    }
    bool has(const std::string& text) const { return out.str().find(text) != std::string::npos; }
};

// Ten generator texts of P 1 21/c 1 (some repeated): a count of 12 asks for
// ten of them.
std::string ten_generators() {
    std::string t;
    for (int i = 0; i < 5; ++i) t += "-x,y+1/2,-z+1/2\n-x,-y,-z\n";
    return t;
}

TEST(SymconGenerators, TableTextsAndLinesSplitAtSemicolons) {
    // The table writes a blank after each ";", which the generators keep.
    const std::vector<std::string> table = Split_Table_Generators(" -x,y+1/2,-z+1/2; -x,-y,-z          ");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0], " -x,y+1/2,-z+1/2" + std::string(14, ' '));
    EXPECT_EQ(table[1], " -x,-y,-z" + std::string(21, ' '));

    struct Case {
        std::string line;
        std::vector<std::string> trimmed;
    };
    const std::vector<Case> cases = {
        {"-x,y,-z;", {"-x,y,-z"}},                  // a blank rest ends the list
        {"-x,y,-z;   ", {"-x,y,-z"}},
        {"-x,y,-z; -x,-y,-z", {"-x,y,-z", " -x,-y,-z"}},
        {"a;b;c;d;e;f;g;h;i;j;k;l", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},  // ten at most
        {"x,y,z;;-x,-y,-z", {"x,y,z", "", "-x,-y,-z"}},  // an empty part is a (blank) generator
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = Split_Generator_Line(c.line);
        ASSERT_EQ(got.size(), c.trimmed.size()) << c.line;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].size(), 60u);
            EXPECT_EQ(std::string(got[i].substr(0, got[i].find_last_not_of(' ') + 1)), c.trimmed[i]) << c.line;
        }
    }
}

TEST(SymconGenerators, SecondGroupIsFoundInTheSettingsTable) {
    struct Case {
        std::string answer;
        std::string symbol;  // trimmed; empty: no row
        std::string option;
    };
    // Rows of the settings table (ITA vol. A): 14 is P 1 21/c 1 = -P 2ybc;
    // C c c a in origin choice 1 carries a ":" and is built from its Hall
    // symbol C 2 2 -1bc.
    const std::vector<Case> cases = {
        {"14", "P 1 21/C 1", "HMS"},
        {"p 1 21/c 1", "P 1 21/C 1", "HMS"},  // upper-cased before the comparison
        {"C C C A:1", "C 2 2 -1bc", "HAL"},
        {"-p 2ybc", "-P 2ybc", "HAL"},        // a Hall symbol, case ignored, as the table writes it
        {"Q 9 9", "", ""},
        {"P 21/q", "", ""},
    };
    for (const Case& c : cases) {
        const std::optional<Table_Group_Choice> got = Find_Table_Group(c.answer);
        if (c.symbol.empty()) {
            EXPECT_FALSE(got) << c.answer;
            continue;
        }
        ASSERT_TRUE(got) << c.answer;
        EXPECT_EQ(got->symbol.size(), 20u);
        EXPECT_EQ(got->symbol.substr(0, got->symbol.find_last_not_of(' ') + 1), c.symbol) << c.answer;
        EXPECT_EQ(got->option, c.option) << c.answer;
    }
}

TEST(SymconGenerators, OperatorLineColumns) {
    // Columns 1-6 "SymmOp", 7-10 the number, 11 ":", text from 14, symbol
    // from 62: a text longer than 48 characters loses its end.
    EXPECT_EQ(Symm_Op_Line(7, "-x,y,-z", "2 0,y,0  "),
              "SymmOp   7:  -x,y,-z" + std::string(41, ' ') + "Symbol: 2 0,y,0");
    const std::string long_text(50, 'w');
    const std::string line = Symm_Op_Line(123, long_text, "1");
    EXPECT_EQ(line.substr(0, 13), "SymmOp 123:  ");
    EXPECT_EQ(line.substr(13, 48), std::string(48, 'w'));
    EXPECT_EQ(line.substr(61), "Symbol: 1");
    EXPECT_EQ(Generator_Line(2, " -x,-y,-z"), "  => Generator #  2:  -x,-y,-z");
}

TEST(SymconGenerators, GroupFromTableGenerators) {
    Dialogue r("y\nP 21/c\n\n");
    Symcon_Group_From_Generators(r.screen, r.state);
    const std::vector<std::string> l = r.lines();
    const std::vector<std::string> head = {
        " ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
        "     Space Group from Generators (Jones Faithful representation)",
        " ===================================================================", " ", " ",
        " Generators from International Tables ?(Y/[N]):  Give the space group symbol:   => Generator #  1:  "
        "-x,y+1/2,-z+1/2              ",
        "  => Generator #  2:  -x,-y,-z                     "};
    ASSERT_GE(l.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << i;
    // The full report: the four operators of P 1 21/c 1 with their symbols.
    EXPECT_TRUE(r.has(" => SYMM(  4): "));
    EXPECT_FALSE(r.has(" => SYMM(  5): "));
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3], "  ");  // the free-form blank line, then the wait
    EXPECT_EQ(l[l.size() - 2], " ");
    EXPECT_EQ(l.back(), " => Press <enter> to continue ...");
}

TEST(SymconGenerators, HallSymbolFromTypedGenerators) {
    // A count of 12 is taken as 10; the tenth prompt shows 10. P 1 21/c 1 is
    // -P 2ybc (International Tables, vol. B, table of Hall symbols).
    Dialogue r("\n12\n" + ten_generators() + "\n");
    Symcon_Hall_From_Generators(r.screen, r.state);
    const std::vector<std::string> l = r.lines();
    const std::vector<std::string> screen = {" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                                             "     Hall Symbol from a set of Generators",
                                             " ============================================", " ", " "};
    for (std::size_t i = 0; i < screen.size(); ++i) EXPECT_EQ(l[i], screen[i]) << i;
    EXPECT_EQ(l[7], " Generators from International Tables ?(Y/[N]):   ");
    EXPECT_EQ(l[8].rfind(" Give the number of generators (max 10):  -> Give the generator number 1: ", 0), 0u);
    EXPECT_TRUE(r.has(" -> Give the generator number 10: "));
    EXPECT_FALSE(r.has("number 11"));
    EXPECT_EQ(r.count("   Calculated Hall Symbol : -P 2ybc         "), 1);

    // P 31 1 2, which Hall's rules cannot write without an origin shift: the
    // table's symbol of the setting, P 31 2c (0 0 1) (cctbx: P 31 2 (x,y,z+1/3)).
    Dialogue s("\n2\n-y,x-y,z+1/3\n-y,-x,-z+2/3\n\n");
    Symcon_Hall_From_Generators(s.screen, s.state);
    EXPECT_TRUE(s.has("   Calculated Hall Symbol : P 31 2c (0 0 1)"));

    // A twofold axis along c at x = 1/6: a group of no table setting (cctbx
    // writes P 2y (z+1/6,x,y)), for which the derivation gives no symbol; a
    // blank is not shown as the answer.
    Dialogue t("\n1\n-x+1/3,-y,z\n\n");
    Symcon_Hall_From_Generators(t.screen, t.state);
    EXPECT_TRUE(t.has("   No Hall Symbol could be derived for the group of these generators"));
    EXPECT_FALSE(t.has("Calculated Hall Symbol"));
}

TEST(SymconGenerators, FailuresShowTheMessageAndTheScreenAgain) {
    struct Case {
        std::string typed;
        std::string message;
    };
    const std::vector<Case> cases = {
        // The table look-up: " => " and the library's message, a free-form blank line, the wait.
        {"Y\nQ 9\n\n\n0\n", " =>  Error in the symbol or number of the space group\n  \n \n => Press <enter>"},
        // A negative count asks for nothing; the library refuses it.
        {"\n-2\n\n\n0\n", " The number of operator texts is negative: -2\n"},
        // A generator whose matrix is not a rotation.
        {"\n1\n2x,y,z\n\n\n0\n", "determinant with absolute value different of 1.0\n"},
    };
    for (const Case& c : cases) {
        Dialogue r(c.typed);
        EXPECT_NO_THROW(Symcon_Hall_From_Generators(r.screen, r.state)) << c.typed;
        EXPECT_TRUE(r.has(c.message)) << r.out.str();
        // Drawn again after the failure, then left with a count of 0.
        EXPECT_EQ(r.count("     Hall Symbol from a set of Generators"), 2) << c.typed;
        EXPECT_FALSE(r.has("Calculated Hall Symbol"));
    }
}

TEST(SymconGenerators, ComparisonOfTwoGroups) {
    const std::string p21c = "\n2\n-x,y+1/2,-z+1/2\n-x,-y,-z\n";
    const std::string typed =
        "3\n"                                              // wrong option: message, screen at once
        "1\n" + p21c + p21c + "\n" +                       // the same generators
        "1\n" + p21c + "\n2\n-x,y-1/2,-z+1/2\n-x,-y,-z\n\n" +  // the same operators mod 1
        "1\n" + p21c + "\n2\n-x,y+1/2,-z\n-x,-y,-z\n\n" +      // P 1 21/m 1
        "2\n" + p21c + "p 1 21/c 1\n\n" +                  // group 14 in lower case
        "2\n" + p21c + "P 1 21/n 1\n\n" +                  // another setting of 14
        "2\n" + p21c + "Q 9 9\n" +                         // not in the table: the screen again
        "1\n" + p21c + "\n0\n";                            // a count of 0 for SET2 leaves
    Dialogue r(typed);
    Symcon_Compare_Groups(r.screen, r.state);
    const std::vector<std::string> l = r.lines();
    const std::vector<std::string> screen = {" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                                             "       Comparison of Two Space Groups",
                                             "   ======================================", " ", " ",
                                             " [1] Generators <-> Generators",
                                             " [2] Generators <-> International Tables", " "};
    ASSERT_GE(l.size(), 13u);
    for (std::size_t i = 0; i < screen.size(); ++i) EXPECT_EQ(l[i], screen[i]) << i;
    EXPECT_EQ(l[10], " OPTION:   Wrong Option");
    EXPECT_EQ(l[11], " ");  // the screen again straight after the message
    EXPECT_EQ(l[12], "     GENERAL CRYSTALLOGRAPHY CALCULATOR ");
    EXPECT_EQ(r.count("   These Space Groups are EQUAL"), 3);
    EXPECT_EQ(r.count("   These Space Groups are NOT EQUAL"), 2);
    EXPECT_EQ(r.count("   ======================================"), 8);
}

TEST(SymconGenerators, NonConventionalGroupAndSetting) {
    // C 1 2/m 1 from a line with a trailing ";": the screen, the report, the
    // identity written with blanks (no change, the second wait).
    Dialogue r("x+1/2,y+1/2,z;-x,y,-z;-x,-y,-z;\n\n a , b , c ; 0 , 0 , 0 \n\n");
    Symcon_Nonconventional_Group(r.screen, r.state);
    const std::vector<std::string> l = r.lines();
    const std::vector<std::string> head = {
        " ", "                  GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
        "                Generation of Non-standard Space Groups     ",
        "     Provided generators should be in string form separated by ';' and",
        " Tranformations in form: m1a+m2b+m3c, m4a+m5b+m6c, m7a+m8b+m9c ; t1,t2,t3",
        " ==========================================================================", " ", " "};
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << i;
    EXPECT_EQ(l[1].find('G'), 18u);
    EXPECT_TRUE(r.has(" =>   Number of Space group:  12"));
    EXPECT_FALSE(r.has(" => Setting:"));
    EXPECT_EQ(r.count(" => Press <enter> to continue ..."), 1);
    EXPECT_TRUE(r.has(" Give the string with setting transformation:  \n => Press <enter> to continue ..."));

    // Only the origin moves (c/2): the group is transformed, one centring
    // vector and eight operators. The two-fold -x,y,-z about the new origin
    // is (W, w + (W - I) p) = -x,y,-z-1, the same operator mod 1.
    Dialogue s("x+1/2,y+1/2,z;-x,y,-z;-x,-y,-z\n\na,b,c;0,0,1/2\n\n");
    Symcon_Nonconventional_Group(s.screen, s.state);
    EXPECT_TRUE(s.has(" => Setting: "));
    EXPECT_EQ(s.count("   Lattice centring vector #   1   (1/2,1/2,0)"), 1);
    EXPECT_TRUE(s.has("SymmOp   2:  -x,y,-z"));
    EXPECT_TRUE(s.has("SymmOp   8:  "));
    EXPECT_FALSE(s.has("SymmOp   9:  "));

    // Eleven generators: the eleventh (unreadable) is never read.
    Dialogue e("x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;-x,-y,-z;junk\n\n\n\n");
    Symcon_Nonconventional_Group(e.screen, e.state);
    EXPECT_TRUE(e.has(" =>   Number of Space group:   2"));
}

TEST(SymconGenerators, NonConventionalFailuresStartAgain) {
    struct Case {
        std::string setting;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a,a,c;0,0,0", "Inversion Matrix Failed on: Setting_Change_NonConv\n"},
        {"a,b,c", " No appropriate separator (;) is present in the input string:a,b,c\n"},
    };
    for (const Case& c : cases) {
        Dialogue r("-x,-y,-z\n\n" + c.setting + "\n\n\n");
        EXPECT_NO_THROW(Symcon_Nonconventional_Group(r.screen, r.state));
        EXPECT_TRUE(r.has(c.message)) << r.out.str();
        EXPECT_EQ(r.count("                Generation of Non-standard Space Groups     "), 2);
        EXPECT_FALSE(r.has("SymmOp"));
    }
}

TEST(SymconGenerators, EndOfInputAtEachPromptEndsTheRun) {
    // Every prompt of the dialogues throws at the end of the input, which
    // the main program turns into its message and status.
    const std::vector<std::string> prefixes = {"", "Y\n", "\n", "\n2\n", "\n2\n-x,-y,-z\n"};
    for (const std::string& p : prefixes) {
        Dialogue r(p);
        EXPECT_THROW(Symcon_Group_From_Generators(r.screen, r.state), Symcon_Input_Ended) << p;
        Dialogue h(p);
        EXPECT_THROW(Symcon_Hall_From_Generators(h.screen, h.state), Symcon_Input_Ended) << p;
        Dialogue c("1\n" + p);
        EXPECT_THROW(Symcon_Compare_Groups(c.screen, c.state), Symcon_Input_Ended) << p;
    }
    for (const char* p : {"", "-x,-y,-z\n", "-x,-y,-z\n\n", "-x,-y,-z\n\na,b,c;0,0,1/2\n"}) {
        Dialogue r(p);
        EXPECT_THROW(Symcon_Nonconventional_Group(r.screen, r.state), Symcon_Input_Ended) << p;
    }
}

}  // namespace
}  // namespace kestrel::symcon
