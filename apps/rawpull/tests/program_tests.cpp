// SPDX-License-Identifier: GPL-3.0-or-later
// The real rawpull program, run in a scratch directory with its standard
// input at its end: every way out ends with the finishing prompt and the
// right exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "run_fixture.hpp"

namespace kestrel::rawpull::test {
namespace {

TEST(Rawpull_End, CpuTimeLine) {
    EXPECT_EQ(Total_Cpu_Line(1.5), " => Total CPU-time:     1.50 seconds");
    EXPECT_EQ(Total_Cpu_Line(12345.678), " => Total CPU-time: 12345.68 seconds");
}

}  // namespace
}  // namespace kestrel::rawpull::test

#ifdef RAWPULL_EXE

namespace kestrel::rawpull::test {
namespace {

class Program : public Run_Scratch {
protected:
    std::string out;

    // Runs the program with args (words put in single quotes for the shell
    // of the test), standard input /dev/null; out holds its screen.
    int program(const std::vector<std::string>& args) {
        std::string cmd = "cd '" + work.string() + "' && '" RAWPULL_EXE "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += " </dev/null >'" + (root / "screen.txt").string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        out = testing::Read_File(root / "screen.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool ends_with_prompt() const {
        const std::string prompt = "\n => Press <enter> to finish \n";
        return out.size() >= prompt.size() && out.compare(out.size() - prompt.size(), prompt.size(), prompt) == 0;
    }
};

TEST_F(Program, HelpWithoutArguments) {
    EXPECT_EQ(program({}), 0);
    EXPECT_NE(out.find("  RAWPULL PROGRAM\n"), std::string::npos);
    EXPECT_TRUE(ends_with_prompt()) << out;
    EXPECT_TRUE(listing(work).empty());  // no log before a command group
}

TEST_F(Program, RejectedGroupEndsWithStatusOne) {
    EXPECT_EQ(program({"-ins", "k5m", "-num", "5", "6"}), 1);
    EXPECT_NE(out.find(" => Message Error: Directory Data for Numors for Windows System have to be written!"),
              std::string::npos);
    EXPECT_NE(out.find("\n => The input cmdline was: -ins k5m -num 5 6\n"), std::string::npos) << out;
    EXPECT_TRUE(ends_with_prompt()) << out;
    EXPECT_NE(testing::Read_File(work / "rawpull.log").find(" => Final command line: \n   -ins k5m -num 5 6\n"),
              std::string::npos);
}

TEST_F(Program, MissingInstructionFileFails) {
    EXPECT_EQ(program({"-fil", (root / "none.txt").string()}), 1);
    EXPECT_TRUE(ends_with_prompt()) << out;
}

TEST_F(Program, MissingNumorIsReported) {
    copy_numors({"102576"});
    EXPECT_EQ(program({"-inf", "-ins", "k5m", "-num", "102576", "102577", "-dir", data}), 0);
    EXPECT_NE(out.find(" => Message Error: The Numor " + data + "/102577 doesn't exist\n"), std::string::npos)
        << out;
    EXPECT_EQ(testing::Lines_Of(testing::Read_File(work / "info_data_k5m.inf")).size(), 5u);
    EXPECT_TRUE(ends_with_prompt()) << out;
}

// A damaged numor is passed over with the reader's message; the numors read
// get one pattern file each (named by the numor of their records).
TEST_F(Program, DamagedNumorIsPassedOver) {
    copy_numors({"102576", "102578", "102580.Z"});
    const auto data_before = listing(root / "data");
    ::setenv("RAWPULL_7Z", Run_Data("fake_7z_o").c_str(), 1);
    EXPECT_EQ(program({"-ins", "k5m", "-num", "102576", "102580", "-dir", data}), 0);
    EXPECT_NE(out.find(" => Message Error: Problem reading Counts in Numor:102576\n"), std::string::npos) << out;
    EXPECT_NE(out.find("finished normally"), std::string::npos);
    EXPECT_TRUE(ends_with_prompt()) << out;
    EXPECT_EQ(listing(work), (std::set<std::string>{"k5m_102576.xys", "k5m_102580.xys", "rawpull.log"}));
    EXPECT_EQ(listing(root / "data"), data_before);
}


// An information listing ends the program: the second group of the
// instruction file is not run.
TEST_F(Program, ListingFromAnInstructionFileEndsTheRun) {
    copy_numors({"102576"});
    testing::Write_File(root / "run.txt", "-inf -ins k5m -num 102576 &\n -dir " + data +
                                              "\n-ins k5m -num 102576 -dir " + data + "\n");
    EXPECT_EQ(program({"-fil", (root / "run.txt").string()}), 0);
    const std::string log = testing::Read_File(work / "rawpull.log");
    EXPECT_NE(log.find(" => Final command line: \n   -inf -ins k5m -num 102576 -dir " + data + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("   -ins k5m -num 102576 -dir"), std::string::npos);
    EXPECT_EQ(out.find("not built yet"), std::string::npos);
    EXPECT_TRUE(ends_with_prompt()) << out;
}

}  // namespace
}  // namespace kestrel::rawpull::test

#endif
