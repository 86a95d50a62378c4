// SPDX-License-Identifier: GPL-3.0-or-later
// The screen conventions and the principal menu, driven through streams and
// through the real program with a piped input.
#include <gtest/gtest.h>

#include <sstream>

#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "symcon_menus.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

TEST(SymconScreen, FieldsCutPadAndLeftAdjust) {
    Scripted s("12345\n 3\n\r\n\n");
    EXPECT_EQ(s.screen.Read_Field(2), "12");      // the rest of a longer line is dropped
    const std::string f = s.screen.Read_Field(2);
    EXPECT_EQ(f, " 3");
    EXPECT_EQ(Left_Adjust(f), "3 ");              // " 3" counts as "3"
    EXPECT_TRUE(Is_Empty(s.screen.Read_Field(4)));  // a CR alone is an empty answer
    EXPECT_EQ(s.screen.Read_Field(3), "   ");
    EXPECT_THROW(s.screen.Read_Field(2), Symcon_Input_Ended);
}

TEST(SymconScreen, LastLineWithoutNewlineIsAnAnswer) {
    Scripted s("7");
    EXPECT_EQ(s.screen.Read_Field(2), "7 ");
    EXPECT_THROW(s.screen.Read_Line(), Symcon_Input_Ended);
}

TEST(SymconScreen, FreeNumbersSpanLinesSkipEmptyLinesAndAskAgain) {
    // An empty line is passed over; numbers may span lines and be separated
    // by commas; a word makes the whole answer be asked again.
    Scripted s("\n  \n1,2\n3 4\nabc 5\n6 7 8\n");
    std::array<int, 3> a{};
    s.screen.Read_Free_Integers(a);
    EXPECT_EQ(a, (std::array<int, 3>{1, 2, 3}));  // the 4 is dropped with the rest of its line
    std::array<double, 2> r{};
    s.screen.Read_Free_Reals(r);
    EXPECT_EQ(r, (std::array<double, 2>{6, 7}));
    EXPECT_NE(s.out.str().find(" => Wrong number, type the values again: "), std::string::npos);
    EXPECT_THROW(s.screen.Read_Free_Integer(), Symcon_Input_Ended);

    // An integer asked for: a real or a fraction is no answer.
    Scripted t("2.5\n1/2\n+3\n4\n");
    EXPECT_EQ(t.screen.Read_Free_Integer(), 4);
}

TEST(SymconScreen, ClearWritesTheEscapeOnlyOnATerminal) {
    Scripted piped("");
    piped.screen.Clear();
    EXPECT_EQ(piped.out.str(), "");
    Scripted tty("", true);
    tty.screen.Clear();
    EXPECT_EQ(tty.out.str(), "\x1b[H\x1b[2J");
}

TEST(SymconScreen, SpaceGroupQuestionAsksAgainAfterTheLibraryMessage) {
    Scripted s("Q 9 9\n\n 14\n");
    symmetry::Space_Group_Data g;
    int drawn = 0;
    ASSERT_TRUE(s.screen.Ask_Space_Group([&] { ++drawn; }, g));
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(g.Group_Number, 14);
    Scripted e("   \n");
    EXPECT_FALSE(e.screen.Ask_Space_Group([] {}, g));
}

TEST(SymconScreen, MenuAnswers) {
    const std::vector<std::string> lines = {" menu"};
    struct Case {
        const char* typed;
        int entry;
        int drawn;
    };
    // "3x", "03" and "33" redraw the menu without a message.
    for (const Case c : {Case{" 3\n", 3, 1}, Case{"3x\n03\n33\n2\n", 2, 4}, Case{"\n", 0, 1}, Case{"0\n", 0, 1},
                         Case{"12345\n5\n", 5, 2}}) {
        Scripted s(c.typed);
        EXPECT_EQ(Menu_Choice(s.screen, lines, 5), c.entry) << c.typed;
        std::size_t n = 0, at = 0;
        while ((at = s.out.str().find(" OPTION: ", at)) != std::string::npos) ++n, ++at;
        EXPECT_EQ(n, static_cast<std::size_t>(c.drawn)) << c.typed;
    }
}

// The principal menu's screen, as the program writes it.
const char* const principal =
    " \n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n     Principal Menu \n ======================\n \n \n"
    " [0] Exit\n \n [1] Space Groups\n [2] Reflections\n [3] Atomistics Calculations\n"
    " [4] Chemical Information\n [5] Geometry calculations\n \n OPTION: ";

TEST(SymconProgram, EmptyAnswerEndsThroughTheCloseWait) {
    testing::Scratch_Dir dir("symcon_program");
    for (const char* typed : {"\n\n", "0\n\n", "9\n0\n\n"}) {
        const auto r = testing::Run_Console(SYMCON_EXE, dir.path(), {}, std::string(typed));
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.status, 0) << typed;
        const std::string tail = std::string(" \n") + " => Press <enter> to close the program ...";
        EXPECT_EQ(r.screen.substr(0, std::string(principal).size()), principal);
        EXPECT_EQ(r.screen.substr(r.screen.size() - tail.size()), tail) << typed;
        // No clear-screen command is run and no escape is written into a pipe.
        EXPECT_EQ(r.screen.find("not found"), std::string::npos);
        EXPECT_EQ(r.screen.find('\x1b'), std::string::npos);
    }
}

TEST(SymconProgram, EndOfInputEndsWithAFailureStatus) {
    testing::Scratch_Dir dir("symcon_eof");
    for (const char* typed : {"", "0\n", "1\n"}) {
        const auto r = testing::Run_Console(SYMCON_EXE, dir.path(), {}, std::string(typed));
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.status, 1) << typed;
        EXPECT_NE(r.screen.find(" => End of input: Symcon stops here"), std::string::npos) << typed;
    }
}

}  // namespace
}  // namespace kestrel::symcon
