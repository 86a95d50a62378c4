// SPDX-License-Identifier: GPL-3.0-or-later
// The real rawpull program, run in a scratch directory with its standard
// input at its end: every way out ends with the finishing prompt and the
// right exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <map>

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
    // of the test), standard input /dev/null (or, with piped_input, an empty
    // pipe); out holds its screen. A run that waits for more than a minute
    // is stopped and returns 124.
    int program(const std::vector<std::string>& args, bool piped_input = false) {
        std::string cmd = "cd '" + work.string() + "' && " + (piped_input ? ": | " : "") +
                          "timeout 60 '" RAWPULL_EXE "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += std::string(piped_input ? "" : " </dev/null") + " >'" + (root / "screen.txt").string() + "' 2>&1";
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
// get one pattern file each (named by the numor of their records). The run
// then fails (status 1, not "finished normally"), naming the numor and the
// file of its name that an earlier run left, which is not this run's; the
// missing numors (102577, 102579) are reported only.
TEST_F(Program, DamagedNumorIsPassedOverAndTheRunFails) {
    copy_numors({"102576", "102578", "102580.Z"});
    const auto data_before = listing(root / "data");
    testing::Write_File(work / "k5m_102578.xys", "an earlier run's file\n");
    ::setenv("RAWPULL_7Z", Run_Data("fake_7z_o").c_str(), 1);
    EXPECT_EQ(program({"-ins", "k5m", "-num", "102576", "102580", "-dir", data}), 1) << out;
    EXPECT_NE(out.find(" => Message Error: Problem reading Counts in Numor:102576\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" => Message Error: The Numor " + data + "/102577 doesn't exist\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" => Message Error: The numor 102578 could not be read: no file is written for it; "
                       "k5m_102578.xys is the file of an earlier run\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("The numor 102577 could not be read"), std::string::npos) << out;
    EXPECT_EQ(out.find("finished normally"), std::string::npos) << out;
    EXPECT_TRUE(ends_with_prompt()) << out;
    EXPECT_EQ(listing(work),
              (std::set<std::string>{"k5m_102576.xys", "k5m_102578.xys", "k5m_102580.xys", "rawpull.log"}));
    EXPECT_EQ(testing::Read_File(work / "k5m_102578.xys"), "an earlier run's file\n");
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

// Blocks of five with three numors: no block is complete, so no file is
// written; nothing failed, and the screen says why there is no file.
TEST_F(Program, BlockLargerThanTheNumorsWritesNothing) {
    for (const char* n : {"200001", "200002", "200003"})
        fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/" + n, root / "data" / n);
    EXPECT_EQ(program({"-ins", "k5m", "-num", "200001", "200003", "-dir", data, "-add", "N", "5"}), 0);
    EXPECT_NE(out.find("\n => No file written: 3 numors read, fewer than one block of 5\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Writing file"), std::string::npos) << out;
    EXPECT_EQ(listing(work), std::set<std::string>{"rawpull.log"});
    EXPECT_NE(testing::Read_File(work / "rawpull.log")
                  .find(" => Number of files to be created by adding:      5 numors at a time:     0\n"),
              std::string::npos);
    EXPECT_TRUE(ends_with_prompt()) << out;
}

// One unreadable numor in a sum (200002 emptied): blocks of two are made
// over the numors found, so 200001 and 200002 stay block 1 and 200003 the
// incomplete block 2; block 1 holds the gap and is not written (no sum of
// 200001 and 200003 under the title of 200001 to 200003), the numor is
// named, and the run ends with status 1. With blocks of three, the one block
// holds the gap: no file either.
// Blocks of two over three numors: one file, and the third numor, alone in
// its incomplete block, is said not to be written.
TEST_F(Program, AnIncompleteLastBlockIsSaid) {
    for (const char* n : {"200001", "200002", "200003"})
        fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/" + n, root / "data" / n);
    EXPECT_EQ(program({"-ins", "k5m", "-num", "200001", "200003", "-dir", data, "-add", "N", "2"}), 0) << out;
    EXPECT_NE(out.find("\n => Not written: the 1 numor of the last, incomplete block of 2 (from numor 200003)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(listing(work), (std::set<std::string>{"k5m_0001.xys", "rawpull.log"}));
}

TEST_F(Program, AnUnreadableNumorInASumIsNamedAndItsBlockNotWritten) {
    for (const char* n : {"200001", "200002", "200003"})
        fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/" + n, root / "data" / n);
    EXPECT_EQ(program({"-ins", "k5m", "-num", "200001", "200003", "-dir", data, "-add", "N", "2"}), 0) << out;
    const std::string whole = testing::Read_File(work / "k5m_0001.xys");
    EXPECT_NE(whole.find("Numors added from  200001 to  200002"), std::string::npos) << whole.substr(0, 300);

    fs::remove(work / "k5m_0001.xys");
    testing::Write_File(root / "data" / "200002", "");
    for (const char* n : {"2", "3"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(program({"-ins", "k5m", "-num", "200001", "200003", "-dir", data, "-add", "N", n}), 1) << out;
        EXPECT_NE(out.find(" => Message Error: No file k5m_0001.xys: its numor 200002 could not be read\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Writing file"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(work / "k5m_0001.xys"));
        EXPECT_TRUE(ends_with_prompt()) << out;
    }
}

// The folder's files with their bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = testing::Read_File(e.path());
    return files;
}

// A labelled sum names its first and last numor: the files of the numors
// labelled one by one (12.0 K, the sample temperature of the headers) stay
// byte for byte as they were beside it.
TEST_F(Program, ALabelledSumKeepsTheNumorsOwnFiles) {
    for (const char* n : {"200001", "200002", "200003"})
        fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/" + n, root / "data" / n);
    const std::vector<std::string> one_by_one = {"-ins", "k5m", "-num", "200001", "200003", "-dir", data,
                                                 "-lab", "T", "-cod", "si"};
    ASSERT_EQ(program(one_by_one), 0) << out;
    auto before = contents(work);
    before.erase("rawpull.log");
    ASSERT_EQ(before.size(), 3u);
    for (const char* n : {"si_200001_12p0K.xys", "si_200002_12p0K.xys", "si_200003_12p0K.xys"})
        EXPECT_EQ(before.count(n), 1u) << n;
    std::vector<std::string> sum = one_by_one;
    sum.push_back("-add");
    ASSERT_EQ(program(sum), 0) << out;
    EXPECT_NE(out.find("\n => Writing file: si_200001_200003_12p0K.xys\n"), std::string::npos) << out;
    auto after = contents(work);
    const std::string summed = after["si_200001_200003_12p0K.xys"];
    EXPECT_NE(summed.find("Numors added from  200001 to  200003"), std::string::npos) << summed.substr(0, 300);
    after.erase("si_200001_200003_12p0K.xys");
    after.erase("rawpull.log");
    EXPECT_EQ(after, before);
}

// A sum one of whose numors holds a count that is not a number (the last
// or one in the middle) writes nothing: the sum of an earlier run stays
// byte for byte, and the screen names the numor's file and line.
TEST_F(Program, ADamagedNumorOfASumKeepsTheEarlierSum) {
    for (const char* damaged : {"200003", "200002"}) {
        SCOPED_TRACE(damaged);
        for (const auto& f : listing(root / "data")) fs::remove(root / "data" / f);
        for (const auto& f : listing(work)) fs::remove(work / f);
        for (const char* n : {"200001", "200002", "200003"})
            fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/" + n, root / "data" / n);
        const std::vector<std::string> run = {"-ins", "k5m", "-num", "200001", "200003", "-dir", data,
                                              "-add", "-nor", "1000", "-cod", "si"};
        ASSERT_EQ(program(run), 0) << out;
        auto before = contents(work);
        before.erase("rawpull.log");
        ASSERT_EQ(before.count("si_0001.xys"), 1u);
        // Line 32, the second line of counts of the numor's frame: its first
        // count becomes "abc".
        std::string text = testing::Read_File(root / "data" / damaged);
        std::size_t at = 0;
        for (int line = 1; line < 32; ++line) at = text.find('\n', at) + 1;
        ASSERT_EQ(text.substr(at, 8).find_first_not_of(" 0123456789"), std::string::npos) << text.substr(at, 8);
        text.replace(at, 8, "     abc");
        testing::Write_File(root / "data" / damaged, text);
        EXPECT_EQ(program(run), 1) << out;
        EXPECT_NE(out.find(" => Message Error: The Numor " + data + "/" + damaged + ": Block I-Type at line 32"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(" => Message Error: No file si_0001.xys: its numor " + std::string(damaged) +
                           " could not be read\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Writing file"), std::string::npos) << out;
        auto after = contents(work);
        after.erase("rawpull.log");
        EXPECT_EQ(after, before);
        EXPECT_TRUE(ends_with_prompt()) << out;
    }
}

// A numor whose header wavelength is not a number is damaged: named, passed
// over, and not summed with the others (the sum of 200001 and 200003 alone
// is then written under its own range).
TEST_F(Program, ANumorWithANotANumberHeaderIsPassedOver) {
    for (const char* n : {"200001", "200002", "200003"})
        fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/" + n, root / "data" / n);
    std::string text = testing::Read_File(root / "data" / "200002");
    // F1.18 of the K5M layout: the third value of the fourth line of reals.
    const std::string line = "  4.00000000E+00  4.25000000E+00  1.25000000E+00";
    ASSERT_NE(text.find(line), std::string::npos);
    text.replace(text.find(line), line.size(), "  4.00000000E+00  4.25000000E+00             NaN");
    testing::Write_File(root / "data" / "200002", text);
    // The others are written; the run fails, naming the numor.
    EXPECT_EQ(program({"-ins", "k5m", "-num", "200001", "200003", "-dir", data}), 1) << out;
    EXPECT_NE(out.find(" => Message Error: The Numor " + data + "/200002 is damaged: its header wavelength is not a "
                       "finite number; it is passed over\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" => Message Error: The numor 200002 could not be read: no file is written for it\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(listing(work), (std::set<std::string>{"k5m_200001.xys", "k5m_200003.xys", "rawpull.log"}));
    EXPECT_EQ(testing::Read_File(work / "k5m_200001.xys").find("NaN"), std::string::npos);
}

// A K4T calibration whose cell position is not a number is refused, naming
// the file and the line; nothing is written (no sum without the calibration
// asked for) and the run fails. The same run with the file as shipped
// writes the sum.
TEST_F(Program, AK4TCalibrationWithANotANumberPositionIsRefused) {
    for (const char* n : {"500001", "500002"})
        fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/" + n, root / "data" / n);
    std::string cal = testing::Read_File(std::string(RAWPULL_TEST_DATA) + "/patterns/cal_k4t.txt");
    // The third position of the second line: cell 3.
    ASSERT_NE(cal.find("0.000, 7.400, 14.800,"), std::string::npos);
    cal.replace(cal.find("14.800"), 6, "nan");
    // Relative names: the calibration files beside the outputs.
    testing::Write_File(work / "cal_nan.txt", cal);
    fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/cal_k4t.txt", work / "cal_k4t.txt");
    const std::vector<std::string> run = {"-ins", "k4t", "-num", "500001", "500002", "-dir", data, "-add", "-cal",
                                          "cal_nan.txt", "-ang"};
    EXPECT_EQ(program(run), 1) << out;
    // The reader's refusal or the check of the positions read: either names
    // the file and the line.
    const std::size_t said = out.find(" => Message Error: The ");
    ASSERT_NE(said, std::string::npos) << out;
    const std::string line = out.substr(said, out.find('\n', said) - said);
    EXPECT_NE(line.find("calibration file cal_nan.txt"), std::string::npos) << line;
    EXPECT_NE(line.find("line 2"), std::string::npos) << line;
    EXPECT_NE(line.find(": no file has been written"), std::string::npos) << line;
    EXPECT_EQ(out.find("finished normally"), std::string::npos) << out;
    EXPECT_EQ(listing(work), (std::set<std::string>{"cal_k4t.txt", "cal_nan.txt", "rawpull.log"}));

    std::vector<std::string> shipped = run;
    shipped[9] = "cal_k4t.txt";
    EXPECT_EQ(program(shipped), 0) << out;
    EXPECT_EQ(listing(work).size(), 4u) << out;
    EXPECT_NE(out.find(" => Calibration file: cal_k4t.txt"), std::string::npos) << out;
}

// Options whose value cannot be read are named with the value first.
TEST_F(Program, ABadOptionValueIsNamedFirst) {
    EXPECT_EQ(program({"-ins", "k5m", "-num", "abc", "-dir", data}), 1);
    const auto named = out.find(" => Message Error: The option -num has a bad value: \"abc\"");
    EXPECT_NE(named, std::string::npos) << out;
    EXPECT_LT(named, out.find("The input cmdline was")) << out;
    EXPECT_EQ(program({"-ins", "k5m", "-num", "200001", "-dir", data, "-zer", "nan"}), 1);
    EXPECT_NE(out.find(" => Message Error: The option -zer has a bad value: \"nan\""), std::string::npos) << out;
}

// A "-" outside double quotes starts an option, also inside a directory
// name: the name is cut there. The shell removes quotes typed around a
// word, so the quotes must reach the program as characters of the argument
// (or stand in an instruction file); an argument holding a blank is quoted
// again when the command line is put together, which protects its "-".
TEST_F(Program, DashInTheDataDirectory) {
    fs::create_directories(root / "My Data-x");
    for (const fs::path& d : {root / "My-Data", root / "My Data-x", root / "my"})
        fs::copy_file(std::string(RAWPULL_TEST_DATA) + "/patterns/200001", d / "200001");
    struct Case {
        std::string directory;
        int status;
        std::string message;  // a screen line, or empty
    };
    const std::string r = root.string();
    const std::vector<Case> cases = {
        // Cut to .../My, which does not exist.
        {r + "/My-Data", 1, " => Message Error:   The Directory " + r + "/My/  doesn't exist!"},
        // Cut to .../my, which exists; "-data" is then no option.
        {r + "/my-data", 1, " => Message Error:  Command line: -data"},
        {"\"" + r + "/My-Data\"", 0, " => Writing file: k5m_200001.xys"},
        {r + "/My Data-x", 0, " => Writing file: k5m_200001.xys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        for (const auto& f : listing(work)) fs::remove(work / f);
        EXPECT_EQ(program({"-ins", "k5m", "-num", "200001", "-dir", c.directory}), c.status);
        EXPECT_NE(out.find("\n" + c.message + "\n"), std::string::npos) << out;
        if (c.status != 0) {
            EXPECT_NE(out.find("  RAWPULL PROGRAM\n"), std::string::npos);  // the help
            EXPECT_EQ(listing(work), std::set<std::string>{"rawpull.log"});
        } else {
            EXPECT_TRUE(fs::exists(work / "k5m_200001.xys"));
        }
        EXPECT_TRUE(ends_with_prompt()) << out;
    }
}

// Bad input ends with a message, a non-zero status, the finishing prompt
// (with nothing to read from standard input, so no wait), and no output but
// the log.
TEST_F(Program, BadInputFailsClearly) {
    copy_numors({"102577", "102578"});
    testing::Write_File(root / "empty.run", "");
    // An L6 numor whose line 97 lost its last count (cut after column 72).
    {
        auto lines = testing::Lines_Of(testing::Read_File(std::string(RAWPULL_TEST_DATA) + "/patterns/400001"));
        ASSERT_GE(lines.size(), 97u);
        lines[96].resize(72);
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        testing::Write_File(root / "data" / "400001", text);
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> messages;
        bool log;  // rawpull.log written (the banner comes after the instruction file)
    };
    const std::vector<Case> cases = {
        {"missing numors",
         {"-ins", "k5m", "-num", "300", "301", "-dir", data},
         {" => Message Error: The Numor " + data + "/000300 doesn't exist",
          " => Message Error: The Numor " + data + "/000301 doesn't exist",
          " => Message Error: No numors have been read: no output file has been written"},
         true},
        {"damaged numor",
         {"-ins", "k5m", "-num", "102578", "-dir", data},
         {" => Message Error: Problem reading Counts in Numor:102576",
          " => Message Error: No numors have been read: no output file has been written"},
         true},
        {"instruction file is a directory",
         {"-fil", data},
         {" => Message Error:  Problems when try to open the file with instructions to run the program!",
          " => Message Error:  Instruction file: " + data},
         false},
        {"empty instruction file",
         {"-fil", (root / "empty.run").string()},
         {" => Message Error:  Problems reading the instructions to run the program!"},
         true},
        {"a count line cut short",
         {"-ins", "l6", "-num", "400001", "-dir", data},
         {" => Message Error: The Numor " + data + "/400001: Problem reading Counts for Detector 9 for L6 "
          "Instrument: Block I-Type at line 97: the line ends at column 72, before field 10 of its 10 values",
          " => Message Error: No numors have been read: no output file has been written"},
         true},
        {"malformed option",
         {"-ins", "k5m", "-num", "102577", "-dir", data, "-fmt", "x"},
         {" => Message Error: Code not valid for Output Format!",
          " => The input cmdline was: -ins k5m -num 102577 -dir " + data + " -fmt x"},
         true},
    };
    for (const bool piped : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (piped ? ", empty pipe" : ", /dev/null"));
            for (const auto& f : listing(work)) fs::remove(work / f);
            EXPECT_EQ(program(c.args, piped), 1);
            for (const auto& m : c.messages)
                EXPECT_NE(("\n" + out).find("\n" + m + "\n"), std::string::npos) << m << "\n" << out;
            EXPECT_EQ(listing(work), c.log ? std::set<std::string>{"rawpull.log"} : std::set<std::string>{});
            EXPECT_TRUE(ends_with_prompt()) << out;
        }
    }
}

// A rejected second group of an instruction file ends the run with status 1;
// the first group's file stays whole.
TEST_F(Program, RejectedSecondGroupKeepsTheFirstFile) {
    copy_numors({"102577"});
    testing::Write_File(root / "run.txt", "-ins k5m -num 102577 -dir " + data + "\n-ins k5m -num 1 2 3 4 5 -dir " +
                                              data + "\n");
    EXPECT_EQ(program({"-fil", (root / "run.txt").string()}), 1);
    EXPECT_NE(out.find("\n => Message Error: The number of blocks for Numors are wrong!\n"), std::string::npos) << out;
    EXPECT_EQ(listing(work), (std::set<std::string>{"k5m_102577.xys", "rawpull.log"}));
    const std::string text = testing::Read_File(work / "k5m_102577.xys");
    EXPECT_EQ(text.rfind("XYDATA\n", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_TRUE(ends_with_prompt()) << out;
}

// A group that fails (here: none of its numors exists, then a file that
// cannot be written) does not stop the instruction file: the later groups
// still run, and the run ends with status 1, saying that groups failed
// (and not that it finished normally), on the screen and in the log.
TEST_F(Program, FailedGroupDoesNotStopTheLaterGroups) {
    copy_numors({"102577"});
    testing::Write_File(root / "run.txt", "-ins k5m -num 100 101 -dir " + data + "\n-ins k5m -num 102577 -dir " +
                                              data + " -cod nodir/x\n-ins k5m -num 102577 -dir " + data + "\n");
    EXPECT_EQ(program({"-fil", (root / "run.txt").string()}), 1);
    EXPECT_EQ(listing(work), (std::set<std::string>{"k5m_102577.xys", "rawpull.log"})) << out;
    EXPECT_EQ(out.find("finished normally"), std::string::npos) << out;
    EXPECT_NE(out.find(" => Some command groups failed: see the messages above"), std::string::npos) << out;
    const std::string log = testing::Read_File(work / "rawpull.log");
    EXPECT_EQ(log.find("finished normally"), std::string::npos) << log;
    EXPECT_NE(log.find(" => Some command groups failed: see the messages above"), std::string::npos) << log;
    EXPECT_TRUE(ends_with_prompt()) << out;
}

// An instruction file whose name holds a blank is one name; a calibration
// "file" that is a device is refused instead of being read without end.
TEST_F(Program, InstructionFileWithABlankAndADeviceAsCalibration) {
    copy_numors({"102577"});
    testing::Write_File(work / "my run", "-ins k5m -num 102577 -dir " + data + "\n");
    EXPECT_EQ(program({"-fil", "my run"}), 0) << out;
    EXPECT_TRUE(fs::exists(work / "k5m_102577.xys")) << out;
    EXPECT_EQ(program({"-ins", "k7r", "-num", "102577", "-dir", data, "-cal", "/dev/zero"}), 1);
    EXPECT_NE(out.find("(it is not a plain file)"), std::string::npos) << out;
    EXPECT_TRUE(ends_with_prompt()) << out;
}

}  // namespace
}  // namespace kestrel::rawpull::test

#endif
