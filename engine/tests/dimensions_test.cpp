// SPDX-License-Identifier: GPL-3.0-or-later
// The dimension file: the value between "=" and "!", the warning pairs (their
// blanks exactly), the standard values, and where the file is looked for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/dimensions.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

// The warning lines as the console form of Write_Message writes them: the
// second line of each pair carries the " => " prefix.
const char* const W1a = "=>       WARNING: error reading MaxPOINT in file kestrel.dim";
const char* const W1b = " =>                   Standard value MaxPOINT = 70000 adopted";
// This text has two blanks before "in" where the MaxPOINT one has a single blank; the lines are
// compared whole, so an evened-out blank fails the test.
const char* const W2a = "=>       WARNING: error reading MaxREFLX  in file kestrel.dim";
const char* const W2b = " =>                   Standard value MaxREFLX = 20000 adopted";
const char* const W3a = "=>       WARNING: error reading MaxPARAM  in file kestrel.dim";
const char* const W3b = " =>                   Standard value MaxPARAM = 500 adopted";
const char* const W4a = "=>       WARNING: error reading MaxOVERL  in file kestrel.dim";
const char* const W4b = " =>                   Standard value MaxOVERL = 2024 adopted";

// One row of the table: text is the whole content of the file, expected holds the values in the
// order of its lines (points, reflections, parameters, overlaps), and messages is the complete
// warning output in order, so an empty list demands silence.
struct Dim_Case {
    const char* name;
    std::string text;
    Engine_Dimensions expected;
    std::vector<std::string> messages;
};

// Three good lines that follow a varied first line. Their values differ from each other and from
// the standard ones, so a bad first line that shifted or spoiled the later lines would show.
std::string tail = "MaxREFLX = 111 ! r\nMaxPARAM = 22 ! p\nMaxOVERL = 3 ! o\n";

}  // namespace

TEST(Dimension_File, ValuesAndWarningsByLine) {
    // Each bad or missing line costs only its own value and adds its own pair of warnings. In the
    // column 80 case the text before the blanks is 16 characters long, so with 70 blanks the bang
    // stands in column 87 and the line counts as having none.
    const std::vector<Dim_Case> cases = {
        {"all four", "MaxPOINT = 50000 ! points\n" + tail, {50000, 111, 22, 3}, {}},
        {"no equals sign", "50000 ! points\n" + tail, {50000, 111, 22, 3}, {}},
        {"first integer of the text", "MaxPOINT = 50000 7 ! points\n" + tail, {50000, 111, 22, 3}, {}},
        {"no bang", "MaxPOINT = 50000\n" + tail, {70000, 111, 22, 3}, {W1a, W1b}},
        {"letters before the bang", "MaxPOINT 50000 ! points\n" + tail, {70000, 111, 22, 3}, {W1a, W1b}},
        {"bang before the equals sign", "MaxPOINT ! = 5\n" + tail, {70000, 111, 22, 3}, {W1a, W1b}},
        {"empty value", "MaxPOINT = ! points\n" + tail, {70000, 111, 22, 3}, {W1a, W1b}},
        {"zero and negative taken as they are",
         "MaxPOINT = 1 !\nMaxREFLX = 2 !\nMaxPARAM = 0 !\nMaxOVERL = -5 !\n", {1, 2, 0, -5}, {}},
        {"bang beyond column 80",
         "MaxPOINT = 50000" + std::string(70, ' ') + "! points\n" + tail, {70000, 111, 22, 3}, {W1a, W1b}},
        {"lines by position, not by name",
         "MaxPARAM = 9 !\nMaxPOINT = 8 !\nMaxOVERL = 7 !\nMaxREFLX = 6 !\n", {9, 8, 7, 6}, {}},
        {"two lines only", "MaxPOINT = 5 !\nMaxREFLX = 6 !\n", {5, 6, 500, 2024}, {W3a, W3b, W4a, W4b}},
        {"every line bad", "a\nb\nc\nd\n", {70000, 20000, 500, 2024}, {W1a, W1b, W2a, W2b, W3a, W3b, W4a, W4b}},
        {"CR LF line ends", "MaxPOINT = 50 !\r\nMaxREFLX = 60 !\r\nMaxPARAM = 70 !\r\nMaxOVERL = 80 !\r\n",
         {50, 60, 70, 80}, {}},
    };
    for (const Dim_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        Message_Capture capture;
        dir.write("kestrel.dim", c.text);
        // Ones are not standard values, so a field the reader fails to set is noticed; only the
        // zero and negative case expects a 1 itself.
        Engine_Dimensions d{1, 1, 1, 1};
        Read_Dimensions_File(d);
        EXPECT_EQ(d, c.expected);
        EXPECT_EQ(capture.lines, c.messages);
    }
}

TEST(Dimension_File, WhereTheFileIsFound) {
    Scratch_Dir dir;
    Message_Capture capture;
    const char* old = std::getenv("KESTREL");
    // The text is copied because setenv and unsetenv may invalidate the pointer getenv returned;
    // from here on old only tells whether the variable was set.
    std::string saved = old ? old : "";
    fs::create_directories(dir.path() / "suite");
    dir.write("suite/kestrel.dim", "MaxPOINT = 11 !\nMaxREFLX = 12 !\nMaxPARAM = 13 !\nMaxOVERL = 14 !\n");
    Engine_Dimensions d;
    // No file and no KESTREL: standard values, no message.
    ::unsetenv("KESTREL");
    Read_Dimensions_File(d);
    EXPECT_EQ(d, Engine_Dimensions{});
    // KESTREL with and without its trailing separator.
    for (std::string suite : {(dir.path() / "suite").string(), (dir.path() / "suite").string() + "/"}) {
        ::setenv("KESTREL", suite.c_str(), 1);
        // Without this reset the second pass could succeed on the 11 to 14 left by the first.
        d = {};
        Read_Dimensions_File(d);
        EXPECT_EQ(d, (Engine_Dimensions{11, 12, 13, 14})) << suite;
    }
    // KESTREL naming a directory without the file: standard values, silently.
    ::setenv("KESTREL", dir.path().string().c_str(), 1);
    // Starting from ones proves that the call itself stores the standard values.
    d = {1, 1, 1, 1};
    Read_Dimensions_File(d);
    EXPECT_EQ(d, Engine_Dimensions{});
    // The working directory's file wins over the suite's.
    ::setenv("KESTREL", (dir.path() / "suite").string().c_str(), 1);
    // KESTREL still names the suite here, so both files exist and the numbers tell which was read:
    // 21 to 24 here, 11 to 14 there.
    dir.write("kestrel.dim", "MaxPOINT = 21 !\nMaxREFLX = 22 !\nMaxPARAM = 23 !\nMaxOVERL = 24 !\n");
    Read_Dimensions_File(d);
    EXPECT_EQ(d, (Engine_Dimensions{21, 22, 23, 24}));
    // One capture spans all five reads above, so a message from any of them fails here.
    EXPECT_TRUE(capture.lines.empty());
    // The checks above are EXPECT, which do not leave the test on failure; an ASSERT would skip
    // this restore and leave KESTREL changed for later tests.
    if (old) ::setenv("KESTREL", saved.c_str(), 1);
    else ::unsetenv("KESTREL");
}

// Unlike a missing file, which is passed over silently, one that exists but cannot be opened gives
// a single pair of warnings for the whole file, not a pair per value.
TEST(Dimension_File, UnreadableFileGivesTheOpeningWarning) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
    Scratch_Dir dir;
    Message_Capture capture;
    // Written before the mode is cleared, since afterwards it could not be opened for writing; a 5
    // in the result would mean it was read after all.
    dir.write("kestrel.dim", "MaxPOINT = 5 !\n");
    ::chmod((dir.path() / "kestrel.dim").c_str(), 0);
    Engine_Dimensions d{1, 1, 1, 1};
    Read_Dimensions_File(d);
    EXPECT_EQ(d, Engine_Dimensions{});
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"=>       WARNING: error opening file kestrel.dim",
                                                      " =>                   Standard dimensions are adopted"}));
}
