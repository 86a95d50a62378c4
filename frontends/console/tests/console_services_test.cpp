// SPDX-License-Identifier: GPL-3.0-or-later
// The console form of the engine's services: the texts of the message
// lines, the value formats, the keyboard answer, and the exit status of a
// fatal stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/core/units.hpp"

#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

using namespace kestrel::engine;

namespace {

// Replaces the engine's session with a fresh one around each test and routes the message lines
// into a vector, so a test can compare everything the services wrote, in order. The death tests at
// the end do without it: they set up the session inside the child process and judge the exit
// status and the error output.
class Console_Services : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    void SetUp() override {
        engine_session() = Engine_Session{};
        engine_session().hooks.message_sink = [this](std::string_view l) { lines.emplace_back(l); };
    }
    // The sink captures this fixture, so the session must drop it before the fixture is destroyed.
    void TearDown() override { engine_session() = Engine_Session{}; }
};

}  // namespace

// Trailing blanks go and a blank text becomes two spaces. A text whose first nonblank is "=" keeps
// its own start; others get " => " in front of their leading blanks, so three blanks become four
// after the arrow.
TEST_F(Console_Services, MessageLines) {
    Write_Message("");
    Write_Message("     ");
    Write_Message("=> as it is   ");
    Write_Message(" = also");
    Write_Message("Error");
    Write_Message("   indented  ");
    EXPECT_EQ(lines, (std::vector<std::string>{"  ", "  ", "=> as it is", " = also", " => Error",
                                               " =>    indented"}));
}

// The last argument picks the values: 1 the integer, 2 the real, 3 both, and 0 or 4 neither. The
// integer takes eight columns, so the nine digits of 123456789 print as eight asterisks.
TEST_F(Console_Services, ValueLines) {
    Write_Message_Value("Phase", 3, 0.0f, 1);
    Write_Message_Value("=Phase", 3, 0.0f, 1);
    Write_Message_Value(" Scale", 0, 1.5f, 2);
    Write_Message_Value(" Both ", 12, -2.25f, 3);
    Write_Message_Value(" None", 12, 1.5f, 0);
    Write_Message_Value(" None", 12, 1.5f, 4);
    Write_Message_Value(" Big", 123456789, 0.0f, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " =>Phase       3",
                         "   =Phase       3",
                         " => Scale          1.5000",
                         " => Both      12and          -2.2500",
                         " => None",
                         " => None",
                         " => Big********",
                     }));
}

TEST_F(Console_Services, KeyboardAnswer) {
    // The carriage return must be dropped, and the 600 characters cut to 512.
    std::vector<std::string> input = {"data01\r", std::string(600, 'x')};
    std::size_t next = 0;
    engine_session().hooks.read_line = [&](std::string& l) {
        if (next >= input.size()) return false;
        l = input[next++];
        return true;
    };
    std::string text = "old";
    Read_Console_Line(text);
    EXPECT_EQ(text, "data01");
    Read_Console_Line(text);
    EXPECT_EQ(text.size(), 512u);
    Read_Console_Line(text);  // end of input: the blank answer
    EXPECT_TRUE(text.empty());
}

TEST_F(Console_Services, NoPlotAndNoStopFile) {
    int cycle = 4;
    Update_Plot(cycle);
    Check_Stop_Request(cycle, 10);
    EXPECT_EQ(cycle, 4);
    Stop_Warning_Box(" just a warning", 0);
    // One line in all: the plot and stop calls wrote nothing, and code 0 lets the box return.
    EXPECT_EQ(lines, std::vector<std::string>{" =>  just a warning"});
}

TEST(Console_ServicesDeathTest, FatalStopExitsWithFailureAfterItsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern ends at the line end after the text, so a message written after the stop would
    // fail the match.
    EXPECT_EXIT(
        {
            engine_session() = Engine_Session{};
            engine_session().Message_Unit = 0;
            Stop_Warning_Box(" => Error opening file: job.pcr Unit: 1", 1);
            Write_Message(" never written");
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), "Error opening file: job.pcr Unit: 1\n$");
    // A negative code ends the program as 1 does.
    EXPECT_EXIT(
        {
            engine_session() = Engine_Session{};
            Stop_Warning_Box("stop", -1);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), "");
}

TEST(Console_ServicesDeathTest, FatalStopCommitsTheListingBeforeItEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    namespace fs = std::filesystem;
    // The death-test child runs this body again with a pid of its own: the
    // name travels to it through the environment.
    if (!std::getenv("KESTREL_STOP_TEST_OUT")) {
        // Set only when absent, so the child keeps the parent's name and writes the file the
        // parent reads below.
        const fs::path p = fs::temp_directory_path() / ("kestrel_console_stop_" + std::to_string(::getpid()) + ".out");
        ::setenv("KESTREL_STOP_TEST_OUT", p.c_str(), 1);
    }
    const fs::path out = std::getenv("KESTREL_STOP_TEST_OUT");
    fs::remove(out);
    EXPECT_EXIT(
        {
            engine_session() = Engine_Session{};
            engine_session().Message_Unit = 0;
            kestrel::core::unit_open(7, out.string(), kestrel::core::Open_Status::Replace,
                                     kestrel::core::Open_Action::Write);
            kestrel::core::unit_write_record(7, " listing line");
            Stop_Warning_Box(" => Error reading the PCR file", 1);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), "Error reading the PCR file");
    // The child never closes unit 7 itself, so finding the record here shows that the fatal stop
    // wrote it out.
    std::ifstream in(out);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, " listing line\n");
    fs::remove(out);
}
