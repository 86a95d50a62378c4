// SPDX-License-Identifier: GPL-3.0-or-later
// The sequential mode: the series of data files found (skips, order,
// extensions, zero padding, multi-pattern), the option letters, start count
// and temperature file, the questions, the series' log and console lines,
// the listing and summary removed and the outputs kept after each job, and
// names that no command processor ever sees.
#include <gtest/gtest.h>

#include <algorithm>

#include "console_fixture.hpp"

using namespace kestrel;
using namespace kestrel::console;
using namespace kestrel::console::test;

namespace {

std::string console_text_of(const Lines& lines) {
    std::string s;
    for (const auto& l : lines) (s += l) += '\n';
    return s;
}

struct Flags {
    bool prf = false, hkl = false, mic = false, dis = false, calc = false, pause = true;
    bool operator==(const Flags&) const = default;
};

Flags flags_of(const engine::Job_Files& f) {
    return {f.Save_Prf, f.Save_Hkl, f.Save_Mic, f.Save_Dis, f.Save_Calc, f.Pause_At_End};
}

}  // namespace

// Each series: the data files present, the command line, the data codes the
// jobs run with (in order), their extension, the final count, the options.
TEST_F(Console_Run, SeriesOfDataFiles) {
    struct Case {
        Lines present;
        std::string line;
        Lines codes;
        std::string ext;
        int count;
        Flags flags;
        std::string temperature;  // empty: none given
    };
    const Flags none{};
    const std::vector<Case> cases = {
        {{"yy1.dat", "yy2.dat", "yy3.dat"}, "xx yy 1 3", {"yy1", "yy2", "yy3"}, ".dat", 3, none, ""},
        {{"yy1.dat", "yy3.dat"}, "xx yy 1 3", {"yy1", "yy3"}, ".dat", 2, none, ""},
        {{"yy1.dat", "yy2.dat", "yy3.dat"}, "xx yy 3 1", {"yy3", "yy2", "yy1"}, ".dat", 3, none, ""},
        {{"yy1.xy", "yy2.xy", "yy3.xy"}, "xx yy.xy 1 3", {"yy1", "yy2", "yy3"}, ".xy", 3, none, ""},
        {{"yy001.dat", "yy002.dat", "yy010.dat"}, "xx yy 1 10", {"yy001", "yy002", "yy010"}, ".dat", 3, none, ""},
        // File number 0 is a name like any other.
        {{"yy0.dat", "yy1.dat"}, "xx yy 0 1", {"yy0", "yy1"}, ".dat", 2, none, ""},
        // A "." in a directory is no extension.
        {{"run.1/yy1.dat", "run.1/yy2.dat"}, "xx run.1/yy 1 2", {"run.1/yy1", "run.1/yy2"}, ".dat", 2, none, ""},
        // Option letters: five places, then an "n"; a shorter word runs on.
        {{"yy1.dat"}, "xx yy 1 1 yyyyyn", {"yy1"}, ".dat", 1, {true, true, true, true, true, false}, ""},
        {{"yy1.dat"}, "xx yy 1 1 yn", {"yy1"}, ".dat", 1, {true, false, false, false, false, true}, ""},
        {{"yy1.dat"}, "xx yy 1 1 YnYnY", {"yy1"}, ".dat", 1, {true, false, true, false, true, true}, ""},
        {{"yy1.dat", "yy2.dat", "yy3.dat", "yy4.dat", "yy5.dat"}, "xx yy 1 5 nnnnnn 100",
         {"yy1", "yy2", "yy3", "yy4", "yy5"}, ".dat", 105, {false, false, false, false, false, false}, ""},
        {{"yy1.dat"}, "xx yy 1 1 nnnnn 7 -temp temps.dat", {"yy1"}, ".dat", 8, none, "temps.dat"},
        // Without an option word "-temp" and its file still count.
        {{"yy1.dat"}, "xx yy 1 1 -temp t.dat", {"yy1"}, ".dat", 1, none, "t.dat"},
        {{"yy1.dat"}, "xx yy 1 1 y -temp \"my temps.dat\"", {"yy1"}, ".dat", 1,
         {true, false, false, false, false, true}, "my temps.dat"},
        {{"yy1.dat"}, "xx yy 1 1 -temp t.dat yn", {"yy1"}, ".dat", 1, {true, false, false, false, false, true},
         "t.dat"},
        // A multi-pattern series runs every number, present or not.
        {{}, "xx yy 1 3 multi_pattern", {"yy1", "yy2", "yy3"}, ".dat", 3, none, ""},
        {{}, "xx yy 1 2 nnnnnn 4 -temp t.dat multi_pattern", {"yy1", "yy2"}, ".dat", 6,
         {false, false, false, false, false, false}, "t.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        calls.clear();
        engine::engine_session() = [&] {
            engine::Engine_Session s;
            s.hooks = engine::engine_session().hooks;
            s.files.Multi_Pattern_Sequence = c.line.find("multi_pattern") != std::string::npos;
            return s;
        }();
        const fs::path dir = scratch.path() / ("case" + std::to_string(&c - cases.data()));
        fs::create_directories(dir);
        fs::current_path(dir);
        for (const auto& name : c.present) {
            fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
            write_file(name, "data\n");
        }
        ASSERT_EQ(run_sequential(c.line), Sequential_Normal_End);
        const auto& f = engine::engine_session().files;
        EXPECT_EQ(data_codes(), c.codes);
        for (const auto& call : calls) {
            EXPECT_EQ(call.pcr, "xx");
            EXPECT_EQ(call.ext, c.ext);
            EXPECT_EQ(call.mode, 0);
            EXPECT_EQ(call.message_unit, Log_Unit);
        }
        EXPECT_EQ(f.Sequential_Count, c.count);
        EXPECT_EQ(flags_of(f), c.flags);
        EXPECT_EQ(f.Temperature_Given, !c.temperature.empty());
        EXPECT_EQ(f.Temperature_File, c.temperature);
        core::unit_close(Log_Unit);
        EXPECT_TRUE(fs::exists("xx.log"));
    }
}

// Series that do not run: the command-line error (no log, nothing run), and
// no name form for the smaller number (the abnormal end, after the log).
TEST_F(Console_Run, SeriesThatDoNotRun) {
    struct Case {
        std::string line;
        int status;
        std::string console_line;
    };
    const std::vector<Case> cases = {
        {"xx", Sequential_Not_Started, "  ==> Error in command line! cmd_line=xx"},
        {"xx yy", Sequential_Not_Started, "  ==> Error in command line! cmd_line=xx yy"},
        {"xx yy 1", Sequential_Not_Started, "  ==> Error in command line! cmd_line=xx yy 1"},
        {"xx yy 1 b", Sequential_Not_Started, "  ==> Error in command line! cmd_line=xx yy 1 b"},
        {"\"xx yy 1 3", Sequential_Not_Started, "  ==> Error in command line! cmd_line=\"xx yy 1 3"},
        {"xx yy 1 3", Sequential_Abnormal_End, " => Abnormal end... Illegal format of names of data files! "},
        {"no_dir/xx yy 1 3", Sequential_Not_Started, " => Error opening file: no_dir/xx.log Unit:34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        console.clear();
        EXPECT_EQ(run_sequential(c.line), c.status);
        EXPECT_NE(console.find(c.console_line + "\n"), std::string::npos) << console;
        core::unit_close(Log_Unit);
        EXPECT_EQ(fs::exists("xx.log"), c.status == Sequential_Abnormal_End);
        fs::remove("xx.log");
    }
    EXPECT_TRUE(calls.empty());
}

// The whole program on a series: the console lines, the log with its banner,
// one block per job between dashes, and the end line; listing and summary
// gone; each job's outputs kept under its data file's name, over an older
// copy, for phases 10 to 12 too.
TEST_F(Console_Run, SeriesLogConsoleAndKeptOutputs) {
    for (int i = 1; i <= 3; ++i) write_file("yy" + std::to_string(i) + ".dat", "data\n");
    write_file("yy1.prf", "an older copy\n");
    job_phases = 12;
    job_chi2 = 1.5f;
    job_body = [](engine::Engine_Job&) {
        const std::string d = engine::engine_session().files.Data_Codes[0];
        for (const std::string name : {"xx.out", "xx.sum", "xx.prf", "xx_1.dis", "xx1.mic", "xx_strain_1.str",
                                        "xx_size_1.siz", "xx1.hkl", "xx10.hkl", "xx12.hkl"})
            write_file(name, name + " of " + d + "\n");
    };
    input = {""};
    ASSERT_EQ(run_main({"seq", "xx", "yy", "1", "3", "yyyynn"}), 0);
    EXPECT_EQ(data_codes(), (Lines{"yy1", "yy2", "yy3"}));
    EXPECT_FALSE(fs::exists("xx.out"));
    EXPECT_FALSE(fs::exists("xx.sum"));
    for (int i = 1; i <= 3; ++i) {
        const std::string d = "yy" + std::to_string(i);
        SCOPED_TRACE(d);
        EXPECT_EQ(read_all(d + ".prf"), "xx.prf of " + d + "\n");
        EXPECT_EQ(read_all(d + "_1.hkl"), "xx1.hkl of " + d + "\n");
        EXPECT_EQ(read_all(d + "_10.hkl"), "xx10.hkl of " + d + "\n");
        EXPECT_EQ(read_all(d + "_12.hkl"), "xx12.hkl of " + d + "\n");
        EXPECT_FALSE(fs::exists(d + "_11.hkl"));
        EXPECT_EQ(read_all(d + "_1.mic"), "xx1.mic of " + d + "\n");
        EXPECT_EQ(read_all(d + "_strain_1.str"), "xx_strain_1.str of " + d + "\n");
        EXPECT_EQ(read_all(d + "_size_1.siz"), "xx_size_1.siz of " + d + "\n");
        EXPECT_EQ(read_all(d + "_1.dis"), "xx_1.dis of " + d + "\n");
    }

    // Console: a blank line pair, the running heading between dashes, one
    // line per file (T6, the name, ": Chi2 = " at column 60, G12.3 of 1.5,
    // which is F8.2 and four blanks), the end lines without a wait (the
    // sixth letter "n").
    const std::string dashes = "    " + std::string(76, '-');
    std::string running = "    -- Running Kestrel (" + std::string(Program_Version) + ") in sequential mode ... ";
    running.resize(80, ' ');
    auto file_line = [](const std::string& name) {
        std::string s = "      ## Kestrel processing " + name;
        s.resize(59, ' ');
        return s + ": Chi2 =     1.50    ";
    };
    const Lines want_console = {" ", "", "", dashes, running, dashes, "",
                                file_line("yy1.dat"), file_line("yy2.dat"), file_line("yy3.dat"),
                                "", "", "    ", " => Number of processed files:     3",
                                " => Normal end...Details in xx.log file"};
    EXPECT_EQ(console_lines(), want_console);
    EXPECT_EQ(next_input, 0u);  // no wait for Enter

    Lines log = log_lines("xx.log");
    ASSERT_GE(log.size(), 13u);
    const std::string stars = "        " + std::string(58, '*');
    EXPECT_EQ(Lines(log.begin(), log.begin() + 3), (Lines{"", "", stars}));
    EXPECT_EQ(log[3].size(), stars.size());
    EXPECT_EQ(log[3].substr(0, 29), "        ** PROGRAM Kestrel (V");
    EXPECT_EQ(log[8], "                 (LinuxConsole-version - Sequential mode)");
    EXPECT_EQ(Lines(log.begin() + 9, log.begin() + 13), (Lines{"", "                       L O G   F I L E", "", ""}));
    const std::string d80(80, '-');
    const Lines want_rest = {" => Analysis of data files of code: yy",
                             "    between  numbers    1 and    3",
                             " => The code of the starting *.pcr file is:xx",
                             " =>  job of yy1", d80, " =>  job of yy2", d80, " =>  job of yy3", d80, " => END"};
    EXPECT_EQ(Lines(log.begin() + 13, log.end()), want_rest);
}

// A data file missing from the series is skipped with its name on the
// console, in the place of its line, and in the series' log between the
// jobs around it; the count holds the files processed.
TEST_F(Console_Run, MissingFileOfTheSeriesIsNamed) {
    write_file("yy1.dat", "data\n");
    write_file("yy3.dat", "data\n");
    ASSERT_EQ(run_main({"seq", "xx", "yy", "1", "3", "nnnnnn"}), 0);
    EXPECT_EQ(data_codes(), (Lines{"yy1", "yy3"}));
    const Lines console = console_lines();
    const auto at = std::find(console.begin(), console.end(),
                              "      ## Kestrel skipping yy2.dat: the data file does not exist");
    ASSERT_NE(at, console.end()) << console_text_of(console);
    EXPECT_NE((at - 1)->find("## Kestrel processing yy1.dat"), std::string::npos);
    EXPECT_NE((at + 1)->find("## Kestrel processing yy3.dat"), std::string::npos);
    EXPECT_NE(std::find(console.begin(), console.end(), " => Number of processed files:     2"), console.end());
    const Lines log = log_lines("xx.log");
    const Lines want = {" =>  job of yy1", std::string(80, '-'), " => Data file skipped: yy2.dat does not exist",
                        " =>  job of yy3"};
    EXPECT_NE(std::search(log.begin(), log.end(), want.begin(), want.end()), log.end());
}

// A kept output whose copy fails (a folder holds the name yy1.prf) is named
// on the console and in the log; the other files of the series are kept.
TEST_F(Console_Run, FailedCopyOfAKeptOutputIsNamed) {
    for (int i = 1; i <= 2; ++i) write_file("yy" + std::to_string(i) + ".dat", "data\n");
    fs::create_directory("yy1.prf");
    job_body = [](engine::Engine_Job&) {
        write_file("xx.prf", "xx.prf of " + engine::engine_session().files.Data_Codes[0] + "\n");
    };
    ASSERT_EQ(run_main({"seq", "xx", "yy", "1", "2", "ynnnnn"}), 0);
    EXPECT_EQ(read_all("yy2.prf"), "xx.prf of yy2\n");
    const Lines console = console_lines();
    EXPECT_NE(std::find(console.begin(), console.end(), "      ## Kestrel: xx.prf could not be kept as yy1.prf"),
              console.end())
        << console_text_of(console);
    const Lines log = log_lines("xx.log");
    EXPECT_NE(std::find(log.begin(), log.end(), " => The copy of xx.prf to yy1.prf failed: that output is not kept"),
              log.end());
}

// A job of the series whose cycles ended abnormally (the job runner marks
// those of the second file so): the series goes on to the third file, names
// the failed job on the console and in the log, and ends with the count of
// failed jobs in place of the normal end; the program's exit status is not
// 0. The same series with every job normal ends normally with status 0.
TEST_F(Console_Run, FailedJobOfTheSeries) {
    for (const char* name : {"yy1.dat", "yy2.dat", "yy3.dat"}) write_file(name, "data\n");
    std::string failing = "yy2";
    job_body = [&](engine::Engine_Job& job) {
        if (engine::engine_session().files.Data_Codes[0] == failing) job.state.r.cycle.Abort = 1;
    };
    EXPECT_EQ(run_main({"seq", "xx", "yy", "1", "3", "nnnnnn"}), engine::Fatal_Stop_Status);
    EXPECT_EQ(data_codes(), (Lines{"yy1", "yy2", "yy3"}));
    const Lines screen = console_lines();
    const auto at = std::find(screen.begin(), screen.end(),
                              "      ## Kestrel: the job on yy2.dat failed (divergence or a singular matrix)");
    ASSERT_NE(at, screen.end()) << console_text_of(screen);
    EXPECT_NE((at - 1)->find("## Kestrel processing yy2.dat"), std::string::npos);
    EXPECT_NE((at + 1)->find("## Kestrel processing yy3.dat"), std::string::npos);
    EXPECT_NE(std::find(screen.begin(), screen.end(), " => Number of processed files:     3"), screen.end());
    EXPECT_NE(std::find(screen.begin(), screen.end(),
                        " => Abnormal end: 1 job of the series failed...Details in xx.log file"),
              screen.end())
        << console_text_of(screen);
    EXPECT_EQ(console.find("Normal end"), std::string::npos);
    const Lines log = log_lines("xx.log");
    EXPECT_NE(std::find(log.begin(), log.end(),
                        " => The job on yy2.dat failed: its cycles ended on divergence or a singular matrix"),
              log.end());

    calls.clear();
    console.clear();
    failing.clear();
    EXPECT_EQ(run_main({"seq", "xx", "yy", "1", "3", "nnnnnn"}), 0);
    EXPECT_EQ(data_codes(), (Lines{"yy1", "yy2", "yy3"}));
    EXPECT_NE(console.find(" => Normal end...Details in xx.log file"), std::string::npos) << console;
    EXPECT_EQ(console.find("failed"), std::string::npos) << console;
}

// A multi-pattern series shows its running count, and keeps each pattern's
// profile and reflection files under the data code of that pattern.
TEST_F(Console_Run, MultiPatternSeries) {
    job_patterns = 2;
    job_phases = 1;
    job_chi2 = 12.5f;
    job_body = [](engine::Engine_Job&) {
        auto& f = engine::engine_session().files;
        const std::string n = f.Data_Codes[0].substr(2);
        f.Data_Codes[1] = "zz" + n;
        for (const std::string name : {"xx_1.prf", "xx_2.prf", "xx1_1.hkl", "xx1_2.hkl"})
            write_file(name, name + " of " + n + "\n");
    };
    engine::engine_session().files.Multi_Pattern_Sequence = true;
    ASSERT_EQ(run_sequential("xx yy 1 2 yynnnn multi_pattern"), Sequential_Normal_End);
    EXPECT_EQ(read_all("yy1.prf"), "xx_1.prf of 1\n");
    EXPECT_EQ(read_all("zz2.prf"), "xx_2.prf of 2\n");
    EXPECT_EQ(read_all("yy2_1.hkl"), "xx1_1.hkl of 2\n");
    EXPECT_EQ(read_all("zz1_1.hkl"), "xx1_2.hkl of 1\n");
    // (T6,A,I3,T72,A,G12.3): the text from column 6, the count, ": Chi2 = "
    // from column 72, 12.5 in G12.3 as F8.1 and four blanks.
    std::string want = "      ## Kestrel processing sequential multi_pattern file number:   2";
    want.resize(71, ' ');
    want += ": Chi2 =     12.5    ";
    EXPECT_NE(console.find("\n" + want + "\n"), std::string::npos) << console;
}

// The questions, when the command line gives nothing: the console shows
// each; an empty data code takes the control file's code.
TEST_F(Console_Run, SeriesFromAnswers) {
    write_file("xx1.dat", "data\n");
    write_file("xx2.dat", "data\n");
    input = {"seq", "xx", "", "1", "2", "y", "", "N", "y", ""};
    ASSERT_EQ(run_main({}), 0);
    EXPECT_EQ(data_codes(), (Lines{"xx1", "xx2"}));
    EXPECT_EQ(flags_of(engine::engine_session().files), (Flags{true, false, false, true, false, true}));
    EXPECT_EQ(next_input, input.size());
    const std::string asked =
        "  ==> Code of the starting *.pcr file (xx for xx.pcr):   ==> Give the code of data files (yy for "
        "yynnn.dat,uxd,acq)  \n                               (<cr> =xx               ): "
        "  ==> Number of the starting *.dat file:   ==> Number of the     last *.dat file: "
        "  ==> Do you want to save PRF files (<cr>=n)?:   ==> Do you want to save HKL files of each phase "
        "(<cr>=n)?:   ==> Do you want to save MIC/STR/SIZ files of each phase (<cr>=n)?:   ==> Do you want to "
        "save DIS files of each phase (<cr>=n)?:  \n";
    EXPECT_NE(console.find(asked), std::string::npos) << console;

    // An answer that is no whole number ends before any log or job; so
    // does the end of the input at that question.
    for (const Lines& answers : {Lines{"seq", "xx", "", "one"}, Lines{"seq", "xx", ""}}) {
        input = answers;
        next_input = 0;
        calls.clear();
        fs::remove("xx.log");
        EXPECT_EQ(run_main({}), engine::Fatal_Stop_Status);
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(fs::exists("xx.log"));
    }
}

// Names reach the file system as they are: blanks and shell characters make
// no command, and the copies land under those names.
TEST_F(Console_Run, NamesNeverRunCommands) {
    const std::string stem = "y;touch pwned;$(touch pwned2) `touch pwned3`";
    write_file(stem + "1.dat", "data\n");
    job_body = [](engine::Engine_Job&) {
        write_file("my job.prf", "profile\n");
        write_file("my job.out", "listing\n");
    };
    ASSERT_EQ(run_sequential("\"my job\" \"" + stem + "\" 1 1 ynnnnn"), Sequential_Normal_End);
    EXPECT_EQ(data_codes(), Lines{stem + "1"});
    EXPECT_EQ(read_all(stem + "1.prf"), "profile\n");
    EXPECT_FALSE(fs::exists("my job.out"));
    EXPECT_TRUE(fs::exists("my job.log"));
    for (const char* p : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(fs::exists(p)) << p;
}
