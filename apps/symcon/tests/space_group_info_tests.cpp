// SPDX-License-Identifier: GPL-3.0-or-later
// The space-group menu and its information options (report, operator list,
// Laue class, operator symbols), driven through streams with scripted
// answers and, for the file symoper.dat, through the real program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "symcon_menus.hpp"
#include "symcon_options.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const std::string continue_wait = " \n => Press <enter> to continue ...";

// ------------------------------------------------------------------- menu

TEST(SymconSpaceGroupMenu, ScreenAndEntries) {
    // The screen exactly, with no blank line above its banner and the
    // banner's spelling kept, then the prompt.
    const std::string menu =
        "     CRYSTRALLOGRAPHIC CALCULATOR \n \n     Space Groups Menu \n =========================\n \n \n"
        " [0] Back...\n \n"
        " [ 1] Space Group Information (Complete information on the Screen)\n"
        " [ 2] List of the full list of Symmetry Operators (File/Screen)\n"
        " [ 3] Construct a Space Group from a set of Generators\n"
        " [ 4] Hall Symbol from a set of Generators\n"
        " [ 5] Comparison of Two Space Groups\n"
        " [ 6] Determination of the Laue class and Point Group\n"
        " [ 7] Determination of the Symbol for Symmetry Operators\n"
        " [ 8] Conversions: IT -> Kovalev, Miller&Love, Zack, etc...\n"
        " [ 9] Non-conventional space groups\n"
        " [10] Space Group in a new base and origin\n \n OPTION: ";
    // Each option is recognised by its title; an empty answer to its first
    // question returns to the menu, which is drawn again.
    struct Case {
        const char* typed;
        const char* title;  // nullptr: no option runs
        int menus;          // how often the menu is drawn
    };
    const Case cases[] = {
        {"1\n\n\n", "     Space Groups Information (Complete information on the Screen)", 2},
        {"10\n\n\n", "     Space Group in a new base and origin", 2},
        // " 10" fills the 2-character field with " 1": option 1.
        {" 10\n\n\n", "     Space Groups Information (Complete information on the Screen)", 2},
        {"6\n\n0\n", "     Determination of the Laue class and Point Group ", 2},
        {"8\n\n\n", "     Conversion of Symmetry Operators of Space Groups", 2},
        {"11\n01\n0\n", nullptr, 3},
        {"\n", nullptr, 1},
    };
    for (const Case& c : cases) {
        Scripted s(c.typed);
        Symcon_Space_Group_Menu(s.screen, s.state);
        const std::string& o = s.out.str();
        EXPECT_EQ(o.substr(0, menu.size()), menu) << c.typed;
        EXPECT_EQ(count_of(o, menu), static_cast<std::size_t>(c.menus)) << c.typed;
        if (c.title != nullptr) {
            EXPECT_NE(o.find(std::string(c.title) + "\n"), std::string::npos) << c.typed;
        }
    }
}

TEST(SymconSpaceGroupScreens, BannerCounts) {
    // The counts the screens' descriptions give: the menu opens with its
    // banner (no blank line above); option 1's banner has 19 leading blanks
    // (54 characters), option 2's 14.
    struct Case {
        void (*option)(Symcon_Screen&, Symcon_State&);
        std::size_t line;    // 0-based line of the banner
        std::size_t blanks;  // leading blanks
        std::size_t length;
    };
    const std::size_t words = std::string("GENERAL CRYSTALLOGRAPHY CALCULATOR ").size();
    for (const Case c : {Case{Symcon_Space_Group_Info, 1, 19, 54}, Case{Symcon_Operator_List, 1, 14, 14 + words},
                         Case{Symcon_Laue_Class, 1, 5, 5 + words}, Case{Symcon_Operator_Symbols, 1, 5, 5 + words}}) {
        Scripted s("\n0\n");
        c.option(s.screen, s.state);
        const std::vector<std::string> lines = lines_of(s.out.str());
        ASSERT_GT(lines.size(), c.line);
        const std::string& banner = lines[c.line];
        EXPECT_EQ(banner.size(), c.length) << banner;
        EXPECT_EQ(banner.find_first_not_of(' '), c.blanks) << banner;
        EXPECT_EQ(lines[0], " ");
    }
    Scripted m("\n");
    Symcon_Space_Group_Menu(m.screen, m.state);
    EXPECT_EQ(lines_of(m.out.str())[0], "     CRYSTRALLOGRAPHIC CALCULATOR ");
}

// ------------------------------------------------------------ option 2

TEST(SymconOperatorList, ScreenListLayout) {
    // Group 143, P 3, multiplicity 3 (ITA): two operator lines, the second
    // holding operator 3 alone, each a record of 80 characters.
    Scripted s("143\n\n\n");
    Symcon_Operator_List(s.screen, s.state);
    const std::string& o = s.out.str();
    const std::string screen_top =
        " \n              GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n"
        "     List of the full list of Symmetry Operators (File/Screen) \n"
        " ==================================================================\n \n \n"
        " Space Group (HM/Hall/Num): "
        "  \n Output on Screen or File ([S]/F)? ";
    ASSERT_EQ(o.substr(0, screen_top.size()), screen_top);
    const std::vector<std::string> lines = lines_of(o.substr(screen_top.size()));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], " Full list of Symmetry Operators for space group: P 3");
    EXPECT_EQ(lines[1], " " + std::string(60, '='));
    EXPECT_EQ(lines[2], " General Multiplicity:    3");
    EXPECT_EQ(lines[3], "");
    // The threefold about z: x,y,z; -y,x-y,z; -x+y,-x,z (ITA, P 3).
    EXPECT_EQ(lines[4], std::string(" => SYMM(  1): x,y,z").append(19, ' ') + " => SYMM(  2): -y,x-y,z" +
                            std::string(18, ' '));
    EXPECT_EQ(lines[5], std::string(" => SYMM(  3): -x+y,-x,z").append(56, ' '));
    EXPECT_EQ(lines[4].size(), 80u);
    EXPECT_EQ(lines[5].size(), 80u);
    // One wait, then the option returns: it asks for no other group.
    EXPECT_EQ(o.substr(o.size() - continue_wait.size()), continue_wait);
    EXPECT_EQ(count_of(o, " Space Group (HM/Hall/Num): "), 1u);
    EXPECT_EQ(s.err.str(), "");
}

TEST(SymconOperatorList, OtherAnswerWritesToTheErrorStream) {
    Scripted s("1\nX\n\n");
    Symcon_Operator_List(s.screen, s.state);
    EXPECT_EQ(s.err.str(),
              " Full list of Symmetry Operators for space group: P 1\n " + std::string(60, '=') +
                  "\n General Multiplicity:    1\n\n" + std::string(" => SYMM(  1): x,y,z").append(60, ' ') + "\n");
    EXPECT_EQ(s.out.str().find("Full list"), std::string::npos);
    EXPECT_EQ(s.out.str().substr(s.out.str().size() - continue_wait.size()), continue_wait);
}

TEST(SymconOperatorList, UnknownGroupAsksAgain) {
    Scripted s("Q 9 9\n\n1\nS\n\n");
    Symcon_Operator_List(s.screen, s.state);
    const std::string& o = s.out.str();
    EXPECT_EQ(count_of(o, "     List of the full list of Symmetry Operators (File/Screen) \n"), 2u);
    EXPECT_NE(o.find(" General Multiplicity:    1\n"), std::string::npos);
}

// The file, through the real program in a directory of its own.
struct Program_Dir {
    testing::Scratch_Dir dir{"symcon_symoper"};
    testing::Console_Run run(const std::string& typed) {
        return testing::Run_Console(SYMCON_EXE, dir.path(), {}, typed);
    }
    std::filesystem::path file() const { return dir.path() / "symoper.dat"; }
};

TEST(SymconOperatorList, FileIsExactAndReplaced) {
    Program_Dir p;
    const std::filesystem::path golden = std::filesystem::path(SYMCON_TEST_DATA) / "space_group";
    // The answer "f" is turned to upper case; the file then holds exactly the
    // layout (golden files written by hand from it), and the option returns
    // to the menu with no wait: "0" and the close wait follow at once.
    auto r = p.run("1\n2\n3\nf\n0\n\n\n");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(p.file()), read_file(golden / "symoper_3.dat"));
    EXPECT_EQ(count_of(r.screen, " => Press <enter> to continue ..."), 0u);
    EXPECT_EQ(r.screen.find("Full list"), std::string::npos);
    // A second run replaces the file.
    r = p.run("1\n2\n1\nF\n0\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(p.file()), read_file(golden / "symoper_1.dat"));
}

TEST(SymconOperatorList, FileOfTheLargestGroup) {
    // F m -3 m: 192 operators (48 x 4 centrings), 96 lines of two, the last
    // holding operators 191 and 192.
    Program_Dir p;
    const auto r = p.run("1\n2\n225\nF\n0\n\n\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(read_file(p.file()));
    ASSERT_EQ(lines.size(), 4u + 96u);
    EXPECT_EQ(lines[2], " General Multiplicity:  192");
    const auto label = [](std::size_t n) {
        char text[16];
        std::snprintf(text, sizeof text, " => SYMM(%3zu):", n);
        return std::string(text);
    };
    for (std::size_t i = 4; i < lines.size(); ++i) {
        // Line i holds operators 2(i-4)+1 and 2(i-4)+2.
        EXPECT_EQ(lines[i].size(), 80u) << i;
        EXPECT_EQ(lines[i].substr(0, 14), label(2 * (i - 4) + 1)) << i;
        EXPECT_EQ(lines[i].substr(39, 14), label(2 * (i - 4) + 2)) << i;
    }
    EXPECT_EQ(lines.back().substr(0, 14), " => SYMM(191):");
    EXPECT_EQ(lines.back().substr(39, 14), " => SYMM(192):");
}

TEST(SymconOperatorList, FileThatCannotBeWrittenGivesAMessage) {
    // A directory of that name: the list cannot replace it. The program says
    // so, waits and goes on with the menu; nothing is lost.
    Program_Dir p;
    std::filesystem::create_directory(p.file());
    std::ofstream(p.file() / "keep.txt") << "kept\n";
    const auto r = p.run("1\n2\n1\nF\n\n0\n\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.screen.find(" => The file symoper.dat could not be written: "), std::string::npos) << r.screen;
    EXPECT_EQ(count_of(r.screen, " => Press <enter> to continue ..."), 1u);
    EXPECT_EQ(count_of(r.screen, "     Space Groups Menu \n"), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(p.file()));
    EXPECT_EQ(read_file(p.file() / "keep.txt"), "kept\n");
}

// ------------------------------------------------------------ options 1, 6

TEST(SymconSpaceGroupInfo, ReportThenAskAgain) {
    Scripted s("2\n\n\n");
    Symcon_Space_Group_Info(s.screen, s.state);
    const std::string& o = s.out.str();
    const std::string screen_top =
        " \n                   GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n"
        "     Space Groups Information (Complete information on the Screen)\n"
        "   ==================================================================\n \n \n"
        " Space Group (HM/Hall/Num): ";
    EXPECT_EQ(o.substr(0, screen_top.size()), screen_top);
    EXPECT_EQ(count_of(o, screen_top), 2u);
    // The complete report of P -1 (ITA): two operators with their symbols
    // and eight special positions, the inversion centres 1a to 1h.
    EXPECT_NE(o.find(" =>   Number of Space group:   2\n"), std::string::npos);
    EXPECT_NE(o.find(" => SYMM(  2): -x,-y,-z                          Symbol: -1 0,0,0\n"), std::string::npos);
    EXPECT_EQ(count_of(o, " => SYMM("), 2u);
    EXPECT_NE(o.find(" => Special Wyckoff Positions for P -1\n"), std::string::npos);
    for (const char* site : {"       a      ", "       h      "})
        EXPECT_NE(o.find("      1" + std::string(site)), std::string::npos) << site;
    EXPECT_NE(o.find("  \n" + continue_wait), std::string::npos);
}

// Group entries as typed: a number is a group number only when written as
// a whole number from 1 to 230 ("2.6e1" gave P -1, "1.5" P 1); texts that
// are no symbol say so; "B b m b" (No. 66, setting b,c,a) is accepted as
// well as the table's "B A M B".
TEST(SymconSpaceGroupInfo, NumberLikeEntriesAndBbmb) {
    const std::string limits = " Number of Space Group out of limits (a whole number from 1 to 230): ";
    const struct {
        const char* typed;
        std::string line;
    } cases[] = {
        {"1.5", limits + "1.5\n"},
        {"2.6e1", limits + "2.6e1\n"},
        {"1e400", limits + "1e400\n"},
        {"nan", " The space-group symbol cannot be read: nan\n"},
        {"Q 9 9", " The space-group symbol cannot be read: Q 9 9\n"},
        {"26", " =>   Number of Space group:  26\n"},
        {"B b m b", " =>   Number of Space group:  66\n"},
        {"B A M B", " =>   Number of Space group:  66\n"},
    };
    for (const auto& c : cases) {
        Scripted s(std::string(c.typed) + "\n\n\n");
        Symcon_Space_Group_Info(s.screen, s.state);
        const std::string& o = s.out.str();
        EXPECT_NE(o.find(c.line), std::string::npos) << c.typed << "\n" << o.substr(0, 2000);
        if (c.line.rfind(" => ", 0) != 0) EXPECT_EQ(o.find("Number of Space group:"), std::string::npos) << c.typed;
    }
}

TEST(SymconLaueClass, TableAndCalculatedColumns) {
    // ITA: P 3 1 2 (149) is of Laue class -31m and point group 312; F m -3 m
    // (225) of m-3m and m-3m; P 1 21/c 1 (14) of 2/m and 2/m.
    struct Case {
        const char* group;
        const char* laue;
        const char* point;
    };
    for (const Case c : {Case{"149", "-31m", "312"}, Case{"225", "m-3m", "m-3m"}, Case{"14", "2/m", "2/m"}}) {
        Scripted s(std::string(c.group) + "\n\n\n");
        Symcon_Laue_Class(s.screen, s.state);
        const std::vector<std::string> lines = lines_of(s.out.str());
        const std::string rule = "   " + std::string(57, '=');
        std::size_t at = 0;
        while (at < lines.size() && lines[at] != rule) ++at;
        ASSERT_LT(at + 1, lines.size()) << c.group;
        EXPECT_EQ(lines[at - 2], "             Table                       Calculated");
        EXPECT_EQ(lines[at - 1], "    Laue Group   Point Group       Laue Group   Point Group");
        const std::string& row = lines[at + 1];
        ASSERT_EQ(row.size(), 59u) << c.group;
        // Columns 7-11, 22-26, 40-44 and 55-59, blanks between.
        const auto field = [&](std::size_t first) { return std::string(Trim_Right(row.substr(first - 1, 5))); };
        EXPECT_EQ(field(7), c.laue) << c.group;
        EXPECT_EQ(field(22), c.point) << c.group;
        EXPECT_EQ(field(40), c.laue) << c.group;
        EXPECT_EQ(field(55), c.point) << c.group;
        EXPECT_EQ(row.substr(0, 6), std::string(6, ' '));
        EXPECT_EQ(row.substr(26, 13), std::string(13, ' '));
    }
}

// ------------------------------------------------------------ option 7

TEST(SymconOperatorSymbols, TypedGenerators) {
    // 12 asked for: 10 are read, the tenth prompt shows "10". A text the
    // library cannot read gives its message in place of a symbol.
    std::string typed = "n\n12\n-x,y+1/2,-z+1/2\nq\n";
    for (int i = 3; i <= 10; ++i) typed += "x,y,z\n";
    typed += "\n\n0\n";
    Scripted s(typed);
    Symcon_Operator_Symbols(s.screen, s.state);
    const std::string& o = s.out.str();
    EXPECT_NE(o.find(" Give the number of generators (max 10): "), std::string::npos);
    EXPECT_NE(o.find(" -> Give the generator number 10: "), std::string::npos);
    EXPECT_EQ(o.find(" -> Give the generator number 11: "), std::string::npos);
    // -x,y+1/2,-z+1/2 is a twofold screw along b, (0,1/2,0), through the
    // points with x = 0 and z = 1/4 (where -z+1/2 = z).
    EXPECT_NE(o.find("  \n Generator: 1     : -x,y+1/2,-z+1/2               \n"
                     "    Symbol:       -x,y+1/2,-z+1/2   2 (0,1/2,0) 0,y,1/4\n"),
              std::string::npos);
    EXPECT_NE(o.find(" Generator: 2     : q                             \n"
                     "    Symbol:       => Invalid character... q in operator string\n"),
              std::string::npos);
    EXPECT_NE(o.find(" Generator: 10     : x,y,z                         \n    Symbol:       x,y,z   1\n"),
              std::string::npos);
    // The count 0 on the second pass leaves the option; one wait before.
    EXPECT_EQ(count_of(o, " => Press <enter> to continue ..."), 1u);
    EXPECT_EQ(count_of(o, "     Derivation symbols for symmetry operations\n"), 2u);
}

TEST(SymconOperatorSymbols, TableGeneratorsAndWrongSymbol) {
    Scripted s("y\n14\n\ny\n231\n\nY\nP 99\n\n-\n-1\n\nN\n0\n");
    Symcon_Operator_Symbols(s.screen, s.state);
    const std::string& o = s.out.str();
    // Group 14 from the table: its generators listed one a line, then each
    // one's block; the twofold screw and the inversion at the origin.
    EXPECT_NE(o.find("  => Generator #  1: "), std::string::npos);
    EXPECT_NE(o.find("  => Generator #  2: "), std::string::npos);
    EXPECT_EQ(o.find("  => Generator #  3: "), std::string::npos);
    EXPECT_NE(o.find("   2 (0,1/2,0) 0,y,1/4\n"), std::string::npos);
    EXPECT_NE(o.find("    Symbol:       -x,-y,-z   -1 0,0,0\n"), std::string::npos);
    // A number outside 1-230 and a symbol the table does not hold: the
    // library's message after " => ", then a blank line and the wait; no
    // generator is shown.
    EXPECT_EQ(count_of(o, " =>  Error in the symbol or number of the space group\n  \n" + continue_wait), 2u);
    EXPECT_EQ(count_of(o, "  => Generator #  1: "), 1u);
    // A negative count: a blank line, the wait, the screen again.
    EXPECT_EQ(count_of(o, "     Derivation symbols for symmetry operations\n"), 5u);
    EXPECT_EQ(count_of(o, " => Press <enter> to continue ..."), 4u);
}

TEST(SymconSpaceGroupOptions, EndOfInputAtEachPrompt) {
    // Every prompt of these options ends the run at the end of the input
    // instead of asking forever.
    using Option = void (*)(Symcon_Screen&, Symcon_State&);
    struct Case {
        Option option;
        const char* typed;
    };
    const Case cases[] = {
        {Symcon_Space_Group_Info, ""},     {Symcon_Space_Group_Info, "1\n"},
        {Symcon_Operator_List, ""},        {Symcon_Operator_List, "1\n"},
        {Symcon_Operator_List, "1\nS\n"},  {Symcon_Laue_Class, "2\n"},
        {Symcon_Operator_Symbols, ""},     {Symcon_Operator_Symbols, "N\n"},
        {Symcon_Operator_Symbols, "N\n\n"}, {Symcon_Operator_Symbols, "N\n2\nx,y,z\n"},
        {Symcon_Operator_Symbols, "Y\n"},  {Symcon_Operator_Symbols, "Y\n2\n"},
        {Symcon_Space_Group_Menu, ""},
    };
    for (const Case& c : cases) {
        Scripted s(c.typed);
        EXPECT_THROW(c.option(s.screen, s.state), Symcon_Input_Ended) << c.typed;
    }
}

}  // namespace
}  // namespace kestrel::symcon
