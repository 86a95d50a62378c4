// SPDX-License-Identifier: GPL-3.0-or-later
// The console form of the message routines on units, standard output and the keyboard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::formats;

namespace {

// The process id keeps test programs running side by side apart, while the same tag within one
// process gives the same path again.
fs::path temp_file(const std::string& tag) {
    return fs::temp_directory_path() / ("kestrel-msg-" + tag + "-" + std::to_string(::getpid()));
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a text
// mismatch in the caller.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs f with standard output captured; returns what it wrote.
template <class F>
std::string console_of(F f) {
    ::testing::internal::CaptureStdout();
    f();
    // Pushes out what the C library still buffers, so the capture holds all that f printed.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Standard input read from a file holding text.
void keyboard(const fs::path& p, std::string_view text) {
    // The unnamed stream is destroyed at the end of this statement, which closes the file and puts
    // the text on disk before stdin is opened on it.
    std::ofstream(p, std::ios::binary) << text;
    // A failed assertion leaves this helper but not the calling test. The redirection holds for
    // the whole process and outlasts the test.
    ASSERT_NE(std::freopen(p.c_str(), "r", stdin), nullptr);
}

constexpr int unit = 21;

// Opens the unit afresh for every test, on a file that Replace empties, and removes both files
// afterwards.
class Console_Messages : public ::testing::Test {
protected:
    fs::path out = temp_file("out");
    fs::path in = temp_file("in");
    void SetUp() override { ASSERT_EQ(core::unit_open(unit, out.string(), core::Open_Status::Replace, core::Open_Action::Write), 0); }
    void TearDown() override {
        core::unit_close(unit);
        fs::remove(out);
        fs::remove(in);
    }
    // Ends the unit's use: it is closed before the file is read, so a test calls this after its
    // last write to the unit.
    std::string unit_text() {
        core::unit_flush(unit);
        core::unit_close(unit);
        return slurp(out);
    }
};

}  // namespace

TEST_F(Console_Messages, InfoMessageOnAUnitAndOnTheConsole) {
    Info_Message("Cell read", unit);
    EXPECT_EQ(unit_text(), " => Cell read\n");
    EXPECT_EQ(console_of([] { Info_Message("On screen"); }), " => On screen\n");
}

TEST_F(Console_Messages, WriteInfoLineAndPlainLine) {
    // n = length without trailing blanks; "=" in column 1 or 2 keeps the text.
    const std::pair<const char*, const char*> cases[] = {
        {"", "  \n"},
        {"      ", "  \n"},
        {"=> Done", "=> Done\n"},
        {" = 3.5   ", " = 3.5\n"},
        {"a=b", "a=b\n"},
        {"ab=", " =>ab=\n"},
        {" Cell read", " => Cell read\n"},
    };
    // The prefix is " =>" without a blank of its own: "ab=" has its "=" in column 3 and becomes "
    // =>ab=", while the blank in " => Cell read" comes from the text.
    for (const auto& [text, line] : cases)
        EXPECT_EQ(console_of([t = text] { Write_Info_Line(t); }), line) << '"' << text << '"';
    // Leading blanks survive here, and a blank text gives an empty line rather than the two blanks
    // of Write_Info_Line.
    EXPECT_EQ(console_of([] { Write_Plain_Line("  plain text   "); }), "  plain text\n");
    EXPECT_EQ(console_of([] { Write_Plain_Line("   "); }), "\n");
}

TEST_F(Console_Messages, ErrorMessageWithoutStopWritesAndReturnsWithoutReading) {
    keyboard(in, "kept answer\n");
    // A routine name adds a record ahead of the message; std::nullopt in the next call leaves that
    // record out.
    Error_Message("Bad cell   ", unit, "Read_Cell  ");
    Error_Message("No routine", unit, std::nullopt, false);
    EXPECT_EQ(unit_text(),
              " => Error in Subroutine: Read_Cell\n => Message Error: Bad cell\n => Message Error: No routine\n");
    // The keyboard was not read.
    std::string line;
    EXPECT_EQ(core::unit_read_line(core::Stdin_Unit, line), 0);
    EXPECT_EQ(line, "kept answer");
    EXPECT_EQ(console_of([] { Error_Message("On screen"); }), " => Message Error: On screen\n");
}

TEST_F(Console_Messages, WaitMessagePromptsAndTakesOneLine) {
    keyboard(in, "first\nsecond\n");
    // The prompt keeps its trailing blank and gets no line feed, so the answer is typed on the
    // same line.
    EXPECT_EQ(console_of([] { Wait_Message(" => Press <enter> to go on "); }), " \n => Press <enter> to go on ");
    std::string line;
    ASSERT_EQ(core::unit_read_line(core::Stdin_Unit, line), 0);
    EXPECT_EQ(line, "second");
    // At the end of input it returns at once.
    EXPECT_EQ(console_of([] { Wait_Message(); }), " \n");
}

TEST_F(Console_Messages, StoppingErrorFlushesUnitsWaitsForEnterAndExitsWithOne) {
    const fs::path console = temp_file("console");
    const fs::path listing = temp_file("listing");
    const fs::path extra = temp_file("extra");
    for (const char* answer : {"\n", ""}) {  // a line, or end of input: never hangs
        // The statement runs in a child process, so its redirections and exit leave this one alone
        // and the results come back through files. Were Error_Message to return, exit code 0 and
        // the text on stderr would both fail the expectation.
        EXPECT_EXIT(
            {
                keyboard(in, answer);
                std::freopen(console.c_str(), "w", stdout);
                core::unit_open(23, listing.string(), core::Open_Status::Replace, core::Open_Action::Write);
                // Another open unit with buffered lines is flushed and closed too.
                core::unit_open(22, extra.string(), core::Open_Status::Replace, core::Open_Action::Write);
                core::unit_write_record(22, "buffered line");
                Error_Message("Too many atoms", 23, "Read_Atoms", true);
                std::fprintf(stderr, "returned\n");
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "^$");
        // Replace empties the listing in the second round, so the text is expected once for either
        // answer.
        EXPECT_EQ(slurp(listing),
                  " => Error in Subroutine: Read_Atoms\n => Message Error: Too many atoms\n"
                  " => Fatal error: the program stops here.\n");
        EXPECT_EQ(slurp(console), "\n => Press <enter> to finish \n");
        EXPECT_EQ(slurp(extra), "buffered line\n");
    }
    fs::remove(console);
    fs::remove(listing);
    fs::remove(extra);
}
