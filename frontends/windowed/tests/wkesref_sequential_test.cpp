// SPDX-License-Identifier: GPL-3.0-or-later
// Sequential runs of the windowed program: the command text's parse, the
// zero-padding search of the data-file names, a series of the simulated
// silicon patterns with its log, screen lines and kept files, and the
// options dialog.
#include <fstream>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/gui/menu.hpp"
#include "wkesref_fixture.hpp"

namespace kestrel::windowed::test {
namespace {

class Sequential_Test : public Windowed_Fixture {
protected:
    // silicon.pcr with its profile file asked for (Prf 1), so that a series
    // has a file to keep.
    void copy_with_profile_file() {
        copy_fixture("silicon.pcr");
        std::string text = read_text(file("silicon.pcr"));
        const std::string flags = "   0   0   0   0   0   0   0   0   0   0  10";
        const std::size_t at = text.find(flags);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, flags.size(), "   0   0   0   0   0   0   0   0   0   1  10");
        write("silicon.pcr", text);
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// The parse of command texts whose data files do not exist (the series
// then ends at the name search): numbers, extension, "-temp" and its file
// cut out first (as kesref cuts them: save letters left out of the text
// never take them in), save letters taken one non-blank character at a
// time, the start count and what is left.
TEST_F(Sequential_Test, command_text_parse) {
    struct Case {
        std::string text;
        std::string base, ext;
        std::string between;
        std::array<bool, 5> options;
        int count;
        bool temp;
        std::string temp_file, left;
    } cases[] = {
        {"abc data 3 1", "data", ".dat", "    between  numbers    3 and    1", {}, 0, false, "", ""},
        {"abc run7.xrdml 1 3", "run7", ".xrdml", "    between  numbers    1 and    3", {}, 0, false, "", ""},
        {"abc data 1 3 ynyyn", "data", ".dat", "    between  numbers    1 and    3", {true, false, true, true, false}, 0, false, "", ""},
        {"abc data 1 3 y n y y n", "data", ".dat", "    between  numbers    1 and    3", {true, false, true, true, false}, 0, false, "", ""},
        {"abc data 1 3 yy -temp t.dat", "data", ".dat", "    between  numbers    1 and    3", {true, true, false, false, false}, 0, true, "t.dat", ""},
        {"abc data 1 3 -temp \"my t.dat\" nnnnn 4", "data", ".dat", "    between  numbers    1 and    3", {}, 4, true, "my t.dat", "4"},
        {"abc data 1 3 nnnnn 10", "data", ".dat", "    between  numbers    1 and    3", {}, 10, false, "", "10"},
        {"abc data 2 5 nnnnn 0 -temp t.dat", "data", ".dat", "    between  numbers    2 and    5", {}, 0, true, "t.dat", "0"},
        // Both numbers in one word: the next word is cut as the last number's.
        {"abc data 2,5 nnnnn 0 -temp t.dat", "data", ".dat", "    between  numbers    2 and    5", {}, 0, true, "t.dat", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Reset_Front_End();
        engine::engine_session().files = engine::Job_Files{};
        start("");
        Program_Start({});
        std::string command = c.text;
        Sequential_Run(command);
        const auto& f = engine::engine_session().files;
        EXPECT_EQ(front_end().Data_Code_Base, c.base);
        EXPECT_EQ(f.Data_Extensions[0], c.ext);
        EXPECT_EQ(front_end().Save_Options, c.options);
        EXPECT_EQ(f.Sequential_Count, c.count);
        EXPECT_EQ(f.Temperature_Given, c.temp);
        EXPECT_EQ(f.Temperature_File, c.temp_file);
        EXPECT_EQ(command, c.left);
        const auto log = lines_of(read_text(file("abc.log")));
        EXPECT_EQ(with_prefix(log, "    between").at(0), c.between);
        // No data file: the abnormal end, the log with its header only.
        const auto boxes = calls("WMessageBox");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("Abnormal end... Illegal format of data files' names!: "), std::string::npos);
        EXPECT_EQ(log.back(), " => The code of the starting *.pcr file is:abc");
        Program_End();
    }
}

// An error in the numbers: the message with the unconsumed text and the
// stop box; the series does not start and the program goes on.
TEST_F(Sequential_Test, command_text_error_stops_the_series) {
    write("abc.pcr", "title\n");
    start("");
    Program_Start({});
    std::string command = "abc data x 3";
    Sequential_Run(command);
    EXPECT_NE(pane_text().find("  ==> Error in command line! cmd_line=x 3"), std::string::npos);
    const auto boxes = calls("WMessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"title\":\"Stop/Warning Box\",\"text\":\"Kestrel stopped!\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file("abc.log")));
    // The copy of the starting control file was made before the error.
    EXPECT_EQ(read_text(file("abc_init_save.pcr")), "title\n");
    Program_End();
}

// The numbering search: plain names first, then zero-padded widths from 8
// down to one more than the number's digits; none for numbers of eight or
// more digits or below 0; 0 is a number as any other (g0, h0000); the
// candidate left as the search left it.
TEST_F(Sequential_Test, zero_padding_search) {
    for (const char* n : {"d0001.dat", "d0002.dat", "e7.dat", "f00000012.dat", "g0.dat", "h0000.dat"}) write(n, "");
    struct Case {
        std::string base;
        int n;
        bool multi;
        int width;
        std::string candidate;
    } cases[] = {
        {"d", 1, false, 4, "d0001"},   {"d", 2, false, 4, "d0002"},
        {"e", 7, false, 0, "e00000000"}, {"d", 5, false, -1, "d0"},
        {"d", 12345678, false, -1, "d00000000"}, {"d", 0, false, -1, "d0"},
        {"g", 0, false, 0, "g00000000"}, {"h", 0, false, 4, "h0000"}, {"d", -1, false, -1, "d00000000"},
        {"x", 3, true, 0, "x00000000"}, {"f", 12, false, 8, "f00000012"},
    };
    for (const auto& c : cases) {
        std::string candidate;
        EXPECT_EQ(Number_Width(file(c.base), ".dat", c.n, c.multi, candidate), c.width) << c.base << c.n;
        EXPECT_EQ(candidate, file(c.candidate)) << c.base << c.n;
    }
}

// A series over the three simulated silicon patterns: one job each, a
// screen line with its chi-square at column 60, the log with its header and
// a separator per job, the listing and summary removed, the profile files
// kept under the data files' names, the starting control file saved.
TEST_F(Sequential_Test, series_of_silicon_patterns) {
    copy_with_profile_file();
    for (int k = 1; k <= 3; ++k) copy_fixture("silicon_series" + std::to_string(k) + ".dat");
    const std::string original = read_text(file("silicon.pcr"));
    start("menu 40004\n");
    const std::vector<std::string> args = {"seq", "silicon", "silicon_series", "1", "3", "ynnnn"};
    Program_Start(args);
    Handle_Command_Line(args);
    EXPECT_EQ(engine::engine_session().files.Sequential_Mode, 1);
    EXPECT_TRUE(gui::Menu_Item_Checked(Cmd_Sequential));
    const auto screen = lines_of(pane_text());
    // The report lines as the message service writes them (" =>" first).
    const auto report = with_prefix(screen, " =>      ## Kestrel processing ");
    ASSERT_EQ(report.size(), 3u) << pane_text();
    for (int k = 1; k <= 3; ++k) {
        const std::string& l = report[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(l.substr(3, 47), "      ## Kestrel processing silicon_series" + std::to_string(k) + ".dat");
        ASSERT_GE(l.size(), 74u);
        EXPECT_EQ(l.substr(62, 9), ": Chi2 = ");
        const double chi2 = std::stod(l.substr(71));
        EXPECT_GT(chi2, 0.3);
        EXPECT_LT(chi2, 3.0);
        EXPECT_TRUE(std::filesystem::exists(file("silicon_series" + std::to_string(k) + ".prf")));
    }
    EXPECT_NE(pane_text().find(" => Number of processed files:       3"), std::string::npos) << pane_text();
    EXPECT_NE(pane_text().find(" => Normal end...Details in silicon.log file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file("silicon.out")));
    EXPECT_FALSE(std::filesystem::exists(file("silicon.sum")));
    EXPECT_EQ(read_text(file("silicon_init_save.pcr")), original);
    const auto log = lines_of(read_text(file("silicon.log")));
    EXPECT_EQ(with_prefix(log, " => Analysis of data files of code: silicon_series").size(), 1u);
    EXPECT_EQ(with_prefix(log, std::string(80, '-')).size(), 3u);
    EXPECT_FALSE(with_prefix(log, " => Reading control file").empty());  // the jobs' lines go to the log
    EXPECT_TRUE(with_prefix(screen, " => Reading control file").empty());
    EXPECT_EQ(engine::engine_session().Message_Unit, 6);
    Message_Loop();
    Program_End();
}

// A data file missing from the series is skipped with its name in the
// message pane and in the series' log, never passed over without a word.
TEST_F(Sequential_Test, missing_file_of_the_series_is_named) {
    copy_with_profile_file();
    copy_fixture("silicon_series1.dat");
    copy_fixture("silicon_series3.dat");
    start("menu 40004\n");
    const std::vector<std::string> args = {"seq", "silicon", "silicon_series", "1", "3", "nnnnn"};
    Program_Start(args);
    Handle_Command_Line(args);
    const auto screen = lines_of(pane_text());
    const auto lines = with_prefix(screen, " =>      ## Kestrel ");
    ASSERT_EQ(lines.size(), 3u) << pane_text();
    EXPECT_EQ(lines[1], " =>      ## Kestrel skipping silicon_series2.dat: the data file does not exist");
    EXPECT_EQ(lines[0].substr(3, 47), "      ## Kestrel processing silicon_series1.dat");
    EXPECT_EQ(lines[2].substr(3, 47), "      ## Kestrel processing silicon_series3.dat");
    EXPECT_NE(pane_text().find(" => Number of processed files:       2"), std::string::npos) << pane_text();
    const auto log = lines_of(read_text(file("silicon.log")));
    EXPECT_EQ(with_prefix(log, " => Data file skipped: silicon_series2.dat does not exist").size(), 1u);
    Message_Loop();
    Program_End();
}

// A series from 0 finds silicon_series0.dat under its own digits, as kesref
// names it; a kept profile file whose copy fails (a folder holds the name
// silicon_series1.prf) is named in the log.
TEST_F(Sequential_Test, series_from_zero_and_a_copy_that_fails) {
    copy_with_profile_file();
    copy_fixture("silicon_series1.dat");
    std::filesystem::copy_file(file("silicon_series1.dat"), file("silicon_series0.dat"));
    std::filesystem::create_directory(file("silicon_series1.prf"));
    start("menu 40004\n");
    const std::vector<std::string> args = {"seq", "silicon", "silicon_series", "0", "1", "ynnnn"};
    Program_Start(args);
    Handle_Command_Line(args);
    const auto screen = lines_of(pane_text());
    const auto report = with_prefix(screen, " =>      ## Kestrel processing ");
    ASSERT_EQ(report.size(), 2u) << pane_text();
    EXPECT_EQ(report[0].substr(3, 47), "      ## Kestrel processing silicon_series0.dat");
    EXPECT_TRUE(std::filesystem::is_regular_file(file("silicon_series0.prf")));
    const auto log = lines_of(read_text(file("silicon.log")));
    EXPECT_EQ(with_prefix(log, " => silicon.prf could not be kept as silicon_series1.prf: ").size(), 1u)
        << read_text(file("silicon.log"));
    Message_Loop();
    Program_End();
}

// A series whose jobs diverge (the silicon job with relaxation factors of
// 20): every file is still processed, each failed job is named in the pane
// and the log, and the series' last line says that jobs failed in place of
// the normal end.
TEST_F(Sequential_Test, diverged_jobs_fail_and_the_series_goes_on) {
    std::string pcr = read_text(std::string(KESTREL_REFINE_FIXTURES) + "/silicon.pcr");
    const std::string cycles = "\n 20  0.01  1.00  1.00  1.00  1.00";
    const std::size_t at = pcr.find(cycles);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, cycles.size(), "\n 20  0.01 20.00 20.00 20.00 20.00");
    write("silicon.pcr", pcr);
    for (int k = 1; k <= 2; ++k) copy_fixture("silicon_series" + std::to_string(k) + ".dat");
    start("menu 40004\n");
    const std::vector<std::string> args = {"seq", "silicon", "silicon_series", "1", "2", "nnnnn"};
    Program_Start(args);
    Handle_Command_Line(args);
    const auto screen = lines_of(pane_text());
    EXPECT_EQ(with_prefix(screen, " =>      ## Kestrel processing ").size(), 2u) << pane_text();
    const auto failed = with_prefix(screen, " =>      ## Kestrel: the job on ");
    ASSERT_EQ(failed.size(), 2u) << pane_text();
    EXPECT_EQ(failed[0], " =>      ## Kestrel: the job on silicon_series1.dat failed (divergence or a singular matrix)");
    EXPECT_NE(pane_text().find(" => Abnormal end: 2 jobs of the series failed...Details in silicon.log file"),
              std::string::npos)
        << pane_text();
    EXPECT_EQ(pane_text().find("Normal end"), std::string::npos);
    const auto log = lines_of(read_text(file("silicon.log")));
    EXPECT_EQ(with_prefix(log, " => The job on silicon_series2.dat failed").size(), 1u);
    Message_Loop();
    Program_End();
}

// One failed job among normal ones (the job runner marks the cycles of the
// second file as ended abnormally): the third file still runs, the count of
// processed files is 3 and the last line names one failed job. A job that
// a fatal error stops ends the series there, and it is no normal end either.
TEST_F(Sequential_Test, one_failed_job_of_three_and_a_stopped_one) {
    write("xx.pcr", "title\n");
    for (int k = 1; k <= 3; ++k) write("yy" + std::to_string(k) + ".dat", "data\n");
    std::vector<std::string> runs;
    std::string failing = "yy2", stopping;
    front_end().run_job = [&](engine::Engine_Job& job, bool) {
        const std::string code = engine::engine_session().files.Data_Codes[0];
        runs.push_back(code);
        if (code == failing) job.state.r.cycle.Abort = 1;
        if (code == stopping) throw Job_Stopped{1};  // what the engine's fatal stop throws in the window
    };
    start("");
    Program_Start({});
    std::string command = "xx yy 1 3 nnnnn";
    Sequential_Run(command);
    EXPECT_EQ(runs, (std::vector<std::string>{"yy1", "yy2", "yy3"}));
    EXPECT_NE(pane_text().find(" => Number of processed files:       3"), std::string::npos) << pane_text();
    EXPECT_NE(pane_text().find("## Kestrel: the job on yy2.dat failed (divergence or a singular matrix)"),
              std::string::npos);
    EXPECT_NE(pane_text().find(" => Abnormal end: 1 job of the series failed...Details in xx.log file"),
              std::string::npos);
    EXPECT_EQ(pane_text().find("Normal end"), std::string::npos);

    runs.clear();
    failing.clear();
    stopping = "yy2";
    command = "xx yy 1 3 nnnnn";
    Sequential_Run(command);
    EXPECT_EQ(runs, (std::vector<std::string>{"yy1", "yy2"}));
    const auto ends = with_prefix(lines_of(pane_text()), " => Abnormal end: 1 job of the series failed");
    EXPECT_EQ(ends.size(), 2u) << pane_text();  // the first series' and this one's
    EXPECT_EQ(pane_text().find("Normal end"), std::string::npos);
    Program_End();
}

// A kept profile that cannot be written (a folder holds the name yy2.prf)
// is said in the series' log with its reason; the other jobs keep theirs.
TEST_F(Sequential_Test, kept_profile_that_cannot_be_written_is_said) {
    write("xx.pcr", "title\n");
    for (int k = 1; k <= 3; ++k) write("yy" + std::to_string(k) + ".dat", "data\n");
    std::filesystem::create_directory(file("yy2.prf"));
    front_end().run_job = [&](engine::Engine_Job&, bool) {
        write("xx.prf", "profile of " + engine::engine_session().files.Data_Codes[0] + "\n");
    };
    start("");
    Program_Start({});
    std::string command = "xx yy 1 3 ynnnn";
    Sequential_Run(command);
    EXPECT_EQ(read_text(file("yy1.prf")), "profile of yy1\n");
    EXPECT_EQ(read_text(file("yy3.prf")), "profile of yy3\n");
    const auto said = with_prefix(lines_of(read_text(file("xx.log"))), " => xx.prf could not be kept as yy2.prf: ");
    EXPECT_EQ(said.size(), 1u) << read_text(file("xx.log"));
    Program_End();
}

// The options dialog (Load in the sequential mode): the fields typed in,
// the numbers running downwards, a kept profile per job; Cancel runs nothing.
TEST_F(Sequential_Test, options_dialog) {
    copy_with_profile_file();
    for (int k = 2; k <= 3; ++k) copy_fixture("silicon_series" + std::to_string(k) + ".dat");
    start("menu 40005\nmenu 40001\nset 1007 silicon\nset 1009 silicon_series\nset 1014 3\nset 1015 2\n"
          "check 1017 1\nbutton 1\nmenu 40003\nbutton 2\nmenu 40004\n");
    Program_Start({});
    Message_Loop();
    EXPECT_TRUE(recorded("{\"call\":\"WDialogShow\",\"dialog\":101,\"x\":-1,\"y\":-1,\"focus\":0,\"mode\":\"semi_modeless\"}"))
        << ::testing::PrintToString(calls("WDialogShow"));
    const auto report = with_prefix(lines_of(pane_text()), " =>      ## Kestrel processing ");
    ASSERT_EQ(report.size(), 2u) << pane_text();
    EXPECT_NE(report[0].find("silicon_series3.dat"), std::string::npos);
    EXPECT_NE(report[1].find("silicon_series2.dat"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file("silicon_series3.prf")));
    EXPECT_TRUE(std::filesystem::exists(file("silicon_series2.prf")));
    EXPECT_FALSE(std::filesystem::exists(file("silicon_init_save.pcr")));  // the dialog form makes no copy
    EXPECT_NE(pane_text().find(" =>  Sequential run of Kestrel cancelled!"), std::string::npos);
    EXPECT_EQ(calls("WDialogUnload").size(), 2u);
    Program_End();
}

// Browse: a chosen control file replaces the typed code (cut before its
// extension); a selector closed without a choice leaves the typed code, so
// OK still runs the series on it.
TEST_F(Sequential_Test, options_dialog_browse) {
    copy_with_profile_file();
    for (int k = 2; k <= 3; ++k) copy_fixture("silicon_series" + std::to_string(k) + ".dat");
    struct Case {
        const char* what;
        std::string browse;
    };
    const Case cases[] = {{"cancelled", "button 1002\nfile cancel\n"},
                          {"chosen", "set 1007 nothing\nbutton 1002\nfile " + file("silicon.pcr") + "\n"}};
    for (const Case& c : cases) {
        start("menu 40005\nmenu 40001\nset 1007 silicon\nset 1009 silicon_series\nset 1014 2\nset 1015 3\n" +
              c.browse + "button 1\nmenu 40004\n");
        Program_Start({});
        Message_Loop();
        const auto report = with_prefix(lines_of(pane_text()), " =>      ## Kestrel processing ");
        ASSERT_EQ(report.size(), 2u) << c.what << "\n" << pane_text();
        EXPECT_NE(report[0].find("silicon_series2.dat"), std::string::npos) << c.what;
        EXPECT_NE(pane_text().find(" => Normal end...Details in"), std::string::npos) << c.what;
        Program_End();
        Reset_Front_End();
        engine::engine_session().files = engine::Job_Files{};
    }
}

}  // namespace
}  // namespace kestrel::windowed::test

namespace kestrel::windowed::test {
namespace {

// Multi-pattern series: one job per number whether or not a file carries
// it, the report line counting from the start count.
TEST_F(Sequential_Test, multi_pattern_series_counts_from_the_start_count) {
    write("mp.pcr", "title\n");
    int jobs = 0;
    front_end().run_job = [&](engine::Engine_Job&, bool live) {
        EXPECT_FALSE(live);
        ++jobs;
    };
    start("");
    Program_Start({});
    engine::engine_session().files.Multi_Pattern_Sequence = true;
    std::string command = "mp none_ 1 2 nnnnn 10 multi_pattern";
    Sequential_Run(command);
    EXPECT_EQ(jobs, 2);
    const auto report = with_prefix(lines_of(pane_text()), " =>      ## Kestrel processing sequential multi_pattern file number:");
    ASSERT_EQ(report.size(), 2u) << pane_text();
    EXPECT_EQ(report[0].substr(3, 69), "      ## Kestrel processing sequential multi_pattern file number:  11");
    EXPECT_EQ(report[1].substr(69, 3), " 12");
    EXPECT_EQ(report[0].substr(74, 9), ": Chi2 = ");
    Program_End();
}

}  // namespace
}  // namespace kestrel::windowed::test
