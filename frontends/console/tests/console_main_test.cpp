// SPDX-License-Identifier: GPL-3.0-or-later
// The console program's main routine: the command-line forms (code, data code
// and extension, log or final prompt, quoted names, the sequential forms),
// the keyboard forms through the answer hook, the banner, the log's content
// and the exit status of each way the program ends.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console_fixture.hpp"
#include "kestrel/core/units.hpp"

using namespace kestrel;
using namespace kestrel::console;
using namespace kestrel::console::test;

namespace {

// The banner as written through the message services (each line after the
// " => " prefix, the last one a single blank written as two).
Lines banner() {
    const std::string stars = " =>         " + std::string(58, '*');
    std::string program = " =>         ** PROGRAM Kestrel (" + std::string(Program_Version) + ")";
    program += std::string(70 - 3 - program.size(), ' ') + " **";
    return {stars,
            program,
            stars,
            " =>                        M U L T I -- P A T T E R N",
            " =>             Rietveld, Profile Matching & Integrated Intensity",
            " =>                  Refinement of X-ray and/or Neutron Data",
            // The system the program runs on: the tests run on Linux.
            " => " + std::string(21, ' ') + "(Multi_Pattern: Linux-version)",
            "  "};
}

Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Lines after_job(const std::string& data_line, const std::string& pcr) {
    return {"  ", " => Data Files :", " =>             - " + data_line, " => PCR  File  : " + pcr};
}

}  // namespace

TEST(Console_Join, ArgumentsJoinedQuotedAndCut) {
    EXPECT_EQ(Join_Command_Line(Lines{}), "");
    EXPECT_EQ(Join_Command_Line(Lines{"xx", "yy.dat  ", "run1"}), "xx yy.dat run1");
    // An argument that holds a blank once its trailing blanks are gone is quoted.
    EXPECT_EQ(Join_Command_Line(Lines{"my job ", "yy"}), "\"my job\" yy");
    EXPECT_EQ(Join_Command_Line(Lines{"  lead"}), "\"  lead\"");
    // 300 characters in one argument: the line keeps 256.
    EXPECT_EQ(Join_Command_Line(Lines{std::string(300, 'a')}).size(), 256u);
}

TEST_F(Console_Run, BannerLayout) {
    const Lines b = banner();
    // The asterisk and program lines are 66 wide after the prefix.
    EXPECT_EQ(b[0].size(), 4u + 66u);
    EXPECT_EQ(b[1].size(), 4u + 66u);
    ASSERT_EQ(run_main({"xx"}), 0);
    EXPECT_EQ(console_lines(), concat(concat(concat(banner(), {" =>  job of xx"}), after_job("xx", "xx")), {" => END"}));
}

// Each command-line form: the names and extension the job is run with, the
// log it makes (none: empty), whether it waits for Enter at the end.
TEST_F(Console_Run, CommandLineForms) {
    struct Case {
        Lines args;
        std::string pcr, data, ext, log;
        bool final_prompt;
    };
    const std::vector<Case> cases = {
        {{"xx"}, "xx", "xx", "", "", false},
        {{"xx.pcr", "yy.dat"}, "xx", "yy", ".dat", "", false},
        {{"xx", "yy.xy"}, "xx", "yy", ".xy", "", false},
        // Only the last "." starts the extension; a blank data code copies
        // the code, whose own last "." then gives an extension.
        {{"a.b.pcr"}, "a.b", "a", ".b", "", false},
        // The code keeps its case (only the test for seq/cyc lowers it).
        {{"ABC.PCR", "Yy.DAT"}, "ABC", "Yy", ".DAT", "", false},
        {{"xx", "yy.longextension"}, "xx", "yy", ".longe", "", false},
        {{"xx", "yy", "run1"}, "xx", "yy", "", "run1.log", false},
        {{"xx", "yy", "lprompt"}, "xx", "yy", "", "", true},
        {{"xx", "yy", "LPROMPT"}, "xx", "yy", "", "LPROMPT.log", false},
        // Names with blanks: quoted on joining, unquoted on splitting.
        {{"my job", "yy"}, "my job", "yy", "", "", false},
        {{"my job", "my data.dat", "my log"}, "my job", "my data", ".dat", "my log.log", false},
        {{"my job.pcr"}, "my job", "my job", "", "", false},
        {{"xx", "my data.dat", "run1"}, "xx", "my data", ".dat", "run1.log", false},
        // A "." in a directory is no extension.
        {{"../runs/xx"}, "../runs/xx", "../runs/xx", "", "", false},
        {{"xx", "run.1/yy"}, "xx", "run.1/yy", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Join_Command_Line(c.args));
        calls.clear();
        console.clear();
        engine::engine_session() = [&] {
            engine::Engine_Session s;
            s.hooks = engine::engine_session().hooks;
            return s;
        }();
        ASSERT_EQ(run_main(c.args), 0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].pcr, c.pcr);
        EXPECT_EQ(calls[0].data, c.data);
        EXPECT_EQ(calls[0].ext, c.ext);
        EXPECT_EQ(calls[0].mode, 0);
        EXPECT_EQ(calls[0].count, 0);
        EXPECT_EQ(engine::engine_session().files.Sequential_Mode, 0);
        EXPECT_EQ(calls[0].message_unit, c.log.empty() ? 6 : Log_Unit);
        if (!c.log.empty()) {
            const Lines log = log_lines(c.log);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), " => END");
            EXPECT_EQ(console.find("END"), std::string::npos);
        }
        const std::string wait = "  ==> Please press <Enter> to finish ...  ";
        EXPECT_EQ(console.find(wait) != std::string::npos, c.final_prompt);
        if (c.final_prompt) EXPECT_EQ(console.substr(console.size() - wait.size() - 8), wait + " => END\n");
    }
}

// xx yy run1: the banner and the three file lines on the console; the banner
// again, every message of the job and the end in the log.
TEST_F(Console_Run, LogTakesEverythingAfterTheFileLines) {
    ASSERT_EQ(run_main({"xx", "yy", "run1"}), 0);
    EXPECT_EQ(console_lines(), concat(banner(), {" =>                        PCR file: xx.pcr",
                                                 " =>                        DAT file: yy.dat",
                                                 " =>     Kestrel log-output in file: run1.log"}));
    const Lines want = concat(concat(concat(banner(), {" =>  job of yy"}), after_job("yy", "xx")), {" => END"});
    EXPECT_EQ(log_lines("run1.log"), want);
}

TEST_F(Console_Run, LogThatCannotBeMadeIsAFatalStop) {
    EXPECT_EQ(run_main({"xx", "yy", "no/such/dir/run1"}), engine::Fatal_Stop_Status);
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(console.find(" => Error opening file: no/such/dir/run1.log Unit:34\n"), std::string::npos);
}

// The sequential forms hand the text after the fourth character over: a
// first word of three letters cyc or seq in any case; a longer word counts
// by its first three letters (its rest then becomes the code).
TEST_F(Console_Run, SequentialFormsHandTheirTextOver) {
    struct Case {
        Lines args;
        std::string shown;  // the text the sequential mode could not read
        bool multi;
    };
    const std::vector<Case> cases = {
        {{"seq", "xx"}, "xx", false},
        {{"CYC", "xx"}, "xx", false},
        {{"Sequence", "xx"}, "ence xx", false},
        {{"seq", "xx", "multi_pattern"}, "xx multi_pattern", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Join_Command_Line(c.args));
        console.clear();
        engine::engine_session().files.Multi_Pattern_Sequence = false;
        EXPECT_EQ(run_main(c.args), engine::Fatal_Stop_Status);
        EXPECT_EQ(console, "  ==> Error in command line! cmd_line=" + c.shown + "\n");
        EXPECT_EQ(engine::engine_session().files.Sequential_Mode, 1);
        EXPECT_EQ(engine::engine_session().files.Multi_Pattern_Sequence, c.multi);
    }
    EXPECT_TRUE(calls.empty());
}

// Keyboard answers: "s" runs the same job again, "a" asks for a new code,
// an empty answer or the end of the input ends.
TEST_F(Console_Run, KeyboardForms) {
    struct Case {
        Lines answers;
        Lines pcr_codes;  // of the jobs run, in order
    };
    const std::vector<Case> cases = {
        {{"xx"}, {"xx"}},
        {{"xx", ""}, {"xx"}},
        {{"xx", "s", "S", "q"}, {"xx", "xx", "xx"}},
        {{"xx.pcr", "a", "zz", ""}, {"xx.pcr", "zz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers[0] + " +" + std::to_string(c.answers.size() - 1));
        input = c.answers;
        next_input = 0;
        calls.clear();
        console.clear();
        ASSERT_EQ(run_main({}), 0);
        std::vector<std::string> got;
        for (const auto& call : calls) {
            got.push_back(call.pcr);
            // The reader asks for the data file itself later.
            EXPECT_EQ(call.data, "");
        }
        EXPECT_EQ(got, c.pcr_codes);
        EXPECT_EQ(console.substr(console.size() - 8), " => END\n");
    }
    // The questions, as the console shows them, for one job and its end.
    input = {"xx", ""};
    next_input = 0;
    console.clear();
    job_patterns = 2;
    job_body = [](engine::Engine_Job&) {
        auto& f = engine::engine_session().files;
        f.Data_Codes[0] = "d1";
        f.Data_Extensions[0] = ".dat";
        f.Data_Codes[1] = "d2";
        f.Data_Extensions[1] = ".xy";
    };
    ASSERT_EQ(run_main({}), 0);
    std::string want;
    for (const auto& l : banner()) want += l + "\n";
    want += "  ==> Give the code of the files (xx for xx.pcr):  =>  job of\n";
    want += "  \n => Data Files :\n =>             - d1.dat\n =>             - d2.xy\n => PCR  File  : xx\n";
    want += " => Do you want to continue (<cr>=N)? \n         (s:same, a:another problem):  => END\n";
    EXPECT_EQ(console, want);
}

TEST_F(Console_Run, BlankCodeAtThePromptIsAFatalStop) {
    for (const Lines& answers : {Lines{""}, Lines{"   "}, Lines{}}) {
        input = answers;
        next_input = 0;
        console.clear();
        EXPECT_EQ(run_main({}), engine::Fatal_Stop_Status);
        EXPECT_NE(console.find(" =>   No input file has been provided!\n"), std::string::npos);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(Console_Run, FatalStopInAJobEndsTheProgramWithItsReportInTheLog) {
    job_body = [](engine::Engine_Job&) { engine::Stop_Warning_Box(" => Error opening file: xx.pcr Unit: 1", 1); };
    EXPECT_EQ(run_main({"xx", "yy", "run1"}), engine::Fatal_Stop_Status);
    const Lines log = log_lines("run1.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), " => Error opening file: xx.pcr Unit: 1");
    // The console, which holds only the banner and the file lines before it,
    // says why the program ended.
    EXPECT_EQ(console_lines().back(), " => Error opening file: xx.pcr Unit: 1");
}

// The program as a user runs it: exit status and last line of each end.
TEST(Kesref_Program, ExitStatusOfEachEnd) {
    kestrel::testing::Scratch_Dir dir("kesref");
    struct Case {
        std::string args, stdin_text;
        int status;
        std::string last_line;
    };
    const std::vector<Case> cases = {
        // A job whose control file is missing: the job's fatal stop.
        {"xx", "", 1, " => Error opening file: xx.pcr Unit: 1 (the file does not exist)"},
        {"", "", 1, "  ==> Give the code of the files (xx for xx.pcr):  =>   No input file has been provided!"},
        {"seq xx", "", 1, "  ==> Error in command line! cmd_line=xx"},
        {"seq xx yy 1 3", "", 1, " => Press <Enter> to close this session ...."},  // no data file
        {"xx yy no_dir/run1", "", 1, " => Error opening file: no_dir/run1.log Unit:34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        write_file(dir.file("stdin.txt"), c.stdin_text);
        const std::string cmd = "cd '" + dir.path().string() + "' && '" KESREF_EXE "' " + c.args +
                                " < stdin.txt > out.txt 2>&1";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), c.status);
        const Lines out = read_lines(dir.file("out.txt"));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), c.last_line);
    }
}
