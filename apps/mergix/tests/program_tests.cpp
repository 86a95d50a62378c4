// SPDX-License-Identifier: GPL-3.0-or-later
// The mergix program run as a user runs it: the executable in a scratch
// directory of its own, its answers from a scripted standard input (or the
// end of input at once), its screen, exit status and result files checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/text_files.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "mergix_main.hpp"

namespace kestrel::mergix {
namespace {

using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;
using kestrel::testing::Write_File;

namespace fs = std::filesystem;
using testing::Console_Run;
using testing::Run_Console;
using testing::Scratch_Dir;

const std::string exe = MERGIX_EXE;

constexpr const char* Cell_Stop = " => UNIT CELL not GIVEN! Modify your input file.";
constexpr const char* Finished = " => Program finished O.K.!, look in output files!";

// A cubic crystal (a = 5 A, lambda = 1 A, P m -3 m): the three axial (1 0 0)
// reflections, two (1 1 0) and one (2 0 0). Equal sigmas within a group, so
// the mean of (1 0 0) is (100 + 110 + 105) / 3 = 105 and its sigma is the
// larger of the mean sigma 10 and the weighted spread
// sqrt((25 + 25 + 0) / 3) = 4.08, that is 10. All keys of a group are equal.
constexpr const char* Cubic_Reflections =
    "1 0 0 100 10\n0 1 0 110 10\n0 0 1 105 10\n1 1 0 50 5\n1 0 1 52 5\n2 0 0 30 3\n";
constexpr const char* Cubic_Control =
    "TITLE cubic test\nINPFIL cubic.hkl\nOUTFIL res\nCELL 5 5 5 90 90 90\nSPGR P m -3 m\nWAVE 1.0\nHKL_T 1\n";


bool has_line(const Console_Run& r, const std::string& line) {
    const auto l = Lines_Of(r.screen);
    return std::find(l.begin(), l.end(), line) != l.end();
}
bool shows(const Console_Run& r, const std::string& text) { return r.screen.find(text) != std::string::npos; }

class MergixRun : public ::testing::Test {
protected:
    Scratch_Dir dir{"mergix_run"};
    Console_Run run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
        Console_Run r = Run_Console(exe, dir.path(), args, input);
        EXPECT_TRUE(r.started) << exe;
        return r;
    }
    fs::path at(const std::string& name) const { return dir.path() / name; }
    bool no_results(const std::string& code) const {
        return !fs::exists(at(code + ".out")) && !fs::exists(at(code + ".int")) && !fs::exists(at(code + ".rej"));
    }
};

// ---- The command line and the questions -----------------------------------------

// Without an argument, or with a blank first one, the run asks its five
// questions, each on its own line and in order, then looks for the file of
// the first answer.
TEST_F(MergixRun, NoOrBlankArgumentAsksTheQuestions) {
    const std::vector<std::vector<std::string>> argument_lists = {{}, {""}, {"   "}};
    const std::vector<std::string> prompts = {
        " => Give the name of the input file: ",
        " => Give the code of the output file (xx for xx.out,xx.int): ",
        " => Is there a propagation vector?:",
        " => Do you want to change the indexation?:",
        " => Raw data (hkl F2 sigma - 1) or angles also given ( hkl F2 sigma twotheta, .. -2): ",
    };
    for (const auto& args : argument_lists) {
        const Console_Run r = run(args, "nothing.hkl\nres\nn\nn\n4\n");
        EXPECT_EQ(r.status, 1) << r.screen;
        std::size_t from = 0;
        for (const std::string& p : prompts) {
            const auto at_prompt = r.screen.find(p, from);
            ASSERT_NE(at_prompt, std::string::npos) << p << "\n" << r.screen;
            from = at_prompt + p.size();
        }
        EXPECT_NE(r.screen.find(" => File: nothing.hkl not found!", from), std::string::npos) << r.screen;
        EXPECT_TRUE(no_results("res"));
    }
}

// Only the first character of a yes-or-no answer counts; y and Y ask for the
// vector (and the matrix), anything else, a blank line and the end of input
// skip them.
TEST_F(MergixRun, YesIsTheFirstCharacterYOrUpperY) {
    struct Case {
        const char* answer;
        bool asked;
    };
    const Case cases[] = {{"y", true}, {"Y", true}, {"yes please", true}, {"n", false},
                          {"", false}, {" y", false}, {"N", false}, {"x", false}};
    for (const Case& c : cases) {
        // The vector over two lines, the matrix over three.
        const std::string vector = c.asked ? "0.5 0\n0\n" : "";
        const std::string matrix = c.asked ? "0 1 0\n1 0 0\n0 0 1\n" : "";
        const Console_Run r =
            run({}, "nothing.hkl\nres\n" + std::string(c.answer) + "\n" + vector + c.answer + "\n" + matrix + "4\n");
        EXPECT_EQ(shows(r, " => Give the propagation vector: "), c.asked) << "[" << c.answer << "]\n" << r.screen;
        EXPECT_EQ(shows(r, " => Give the transformation matrix (by rows):"), c.asked) << c.answer;
        EXPECT_TRUE(has_line(r, " => File: nothing.hkl not found!")) << c.answer << "\n" << r.screen;
        EXPECT_EQ(r.status, 1);
    }
    // The end of input answers every yes-or-no question with no.
    const Console_Run r = run({}, "nothing.hkl\nres\n");
    EXPECT_FALSE(shows(r, " => Give the propagation vector: "));
    EXPECT_TRUE(shows(r, " => Raw data (hkl F2 sigma - 1)")) << r.screen;
    EXPECT_EQ(r.status, 1);
}

// A number that cannot be read stops the run with a message naming the
// question and the answer, never with a crash or a status 0; so does an
// output code left blank.
TEST_F(MergixRun, AnUnreadableNumberStopsTheRun) {
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"a.hkl\nres\nn\nn\nfour\n", " => Error reading the kind of reflection file in the answer: \"four\""},
        {"a.hkl\nres\ny\n0.5 x 0\n", " => Error reading the propagation vector in the answer: \"0.5 x 0\""},
        {"a.hkl\nres\nn\ny\n1 0 0\n0 1 0\n", " => Error reading the transformation matrix: the input ended"},
        // A blank output code would name hidden files ".out", ".int", ".rej".
        {"a.hkl\n\nn\nn\n4\n", " => The code of the output files is blank!"},
        {"a.hkl\nres\nn\nn\n", " => Error reading the kind of reflection file: the input ended without an answer"},
    };
    for (const Case& c : cases) {
        const Console_Run r = run({}, c.input);
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_TRUE(shows(r, c.message)) << c.message << "\n" << r.screen;
    }
}

// The answers reach the settings: the matrix by rows (new = T old), free
// format over several lines with commas; what no question asks keeps its
// start value (no wavelength: 0; threshold 0.25; epsilon 0.01).
TEST(RunQuestions, TheAnswersFillTheSettings) {
    std::istringstream keyboard("  data.hkl  \nres\nY\n0.5,0\n0.25\nyes\n0 1 0\n-1 0 0 0 0 2\n5\n");
    std::ostringstream console;
    Mergix_Run run;
    run.console = &console;
    run.keyboard = &keyboard;
    Ask_Run_Questions(run);
    const Mergix_Settings& s = run.settings;
    EXPECT_EQ(s.input_file, "data.hkl");
    EXPECT_EQ(s.output_code, "res");
    ASSERT_TRUE(s.kvec_given);
    EXPECT_EQ(s.kvec, (Vec3<float>{0.5f, 0.0f, 0.25f}));
    ASSERT_TRUE(s.transformation_given);
    const float rows[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(s.transformation(i, j), rows[i][j]) << i << " " << j;
    EXPECT_EQ(s.hkl_kind, 5);
    EXPECT_FALSE(s.control_file_mode);
    EXPECT_EQ(s.title, " Data reduction on the file: ");
    EXPECT_FALSE(s.wavelength_given);
    EXPECT_EQ(s.wavelength, 0.0f);
    EXPECT_EQ(s.warn, 0.25f);
    EXPECT_EQ(s.epsilon, 0.01f);
    EXPECT_FALSE(s.cell_given);
    EXPECT_TRUE(s.friedel);
}

// Any other failure inside a run (here the keyboard itself fails) ends it
// with a message and status 1, not with a crash; the library's integer
// tolerance is the caller's again afterwards.
TEST(MergixMain, AnUnexpectedFailureEndsWithAMessageAndStatusOne) {
    struct Broken_Keyboard : std::streambuf {
        int_type underflow() override { throw std::runtime_error("the keyboard is gone"); }
    } broken;
    std::istream keyboard(&broken);
    keyboard.exceptions(std::ios::badbit);
    std::ostringstream console;
    const float before = core::Math_Epsilon();
    const int status = Mergix_Main({}, console, keyboard);
    EXPECT_EQ(status, 1);
    EXPECT_NE(console.str().find(" => Mergix stopped: the keyboard is gone"), std::string::npos) << console.str();
    EXPECT_EQ(core::Math_Epsilon(), before);
}

// The code is the whole first argument (a folder whose name holds a blank
// can be named), and ".red" is always added (abc.red looks for abc.red.red).
TEST_F(MergixRun, TheControlFileIsTheCodeAndRed) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"abc.red"}, " => File: abc.red.red not found!"},
        {{"abc"}, " => File: abc.red not found!"},
        {{"abc def", "ghi"}, " => File: abc def.red not found!"},
    };
    for (const auto& [args, message] : cases) {
        const Console_Run r = run(args);
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_TRUE(has_line(r, message)) << message << "\n" << r.screen;
    }
}

// ---- Control-file runs that stop -------------------------------------------------

// A control file too short for its fixed lines stops the run (status 1,
// no result file); an empty one names its first line.
TEST_F(MergixRun, AControlFileWithoutItsFixedLinesStops) {
    const std::pair<const char*, const char*> cases[] = {
        {"", " => Error reading the control file short.red, line 1: "},
        {"TITLE t\n", nullptr},
        {"TITLE t\nINPFIL cubic.hkl\n", nullptr},
    };
    for (const auto& [text, message] : cases) {
        Write_File(at("short.red"), text);
        const Console_Run r = run({"short"});
        EXPECT_EQ(r.status, 1) << text << "\n" << r.screen;
        if (message) EXPECT_TRUE(shows(r, message)) << r.screen;
        EXPECT_FALSE(has_line(r, Finished));
    }
    EXPECT_TRUE(no_results("res"));
}

// The epsilon message, F8.4: the EPSIL value, or the default 0.01. The run
// goes on to the input file (missing here), which stops it.
TEST_F(MergixRun, EpsilonMessageAndMissingInputFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"EPSIL 0.05\n", " => Epsilon for integer/real comparisons set to:   0.0500"},
        {"", " => Default value of Epsilon for integer/real comparisons :   0.0100"},
    };
    for (const auto& [line, message] : cases) {
        Write_File(at("job.red"), std::string("TITLE t\nINPFIL missing.hkl\nOUTFIL res\n") + line);
        const Console_Run r = run({"job"});
        EXPECT_TRUE(has_line(r, message)) << message << "\n" << r.screen;
        EXPECT_TRUE(has_line(r, " => Name of the input file: missing.hkl"));
        EXPECT_TRUE(has_line(r, " => Code of the output file: res"));
        EXPECT_TRUE(has_line(r, " => File: missing.hkl not found!")) << r.screen;
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(no_results("res"));
    }
}

// Kinds that compute the key need a cell: a control file of its three fixed
// lines only reads kind 1, and no question of an interactive run gives a
// cell, so kinds 0, 1, 2, 7 and 8 stop there.
TEST_F(MergixRun, KindsThatNeedACellStopWithoutOne) {
    Write_File(at("cubic.hkl"), Cubic_Reflections);
    Write_File(at("three.red"), "TITLE t\nINPFIL cubic.hkl\nOUTFIL res\n");
    const Console_Run three = run({"three"});
    EXPECT_TRUE(has_line(three, Cell_Stop)) << three.screen;
    EXPECT_EQ(three.status, 1);
    for (const int kind : {0, 1, 2, 7, 8}) {
        const Console_Run r = run({}, "cubic.hkl\nres\nn\nn\n" + std::to_string(kind) + "\n");
        EXPECT_TRUE(has_line(r, Cell_Stop)) << kind << "\n" << r.screen;
        EXPECT_EQ(r.status, 1) << kind;
    }
    EXPECT_TRUE(no_results("res"));
}

// ---- Complete runs and their result files ------------------------------------------

// A complete run writes the three files and ends with status 0 (the end of
// input ends the wait for Enter); a later run that stops leaves them exactly
// as they were, and writes no file of its own.
TEST_F(MergixRun, ResultsOfAnEarlierRunSurviveARunThatStops) {
    Write_File(at("cubic.hkl"), Cubic_Reflections);
    Write_File(at("cubic.red"), Cubic_Control);
    const Console_Run ok = run({"cubic"});
    ASSERT_EQ(ok.status, 0) << ok.screen;
    EXPECT_TRUE(has_line(ok, Finished));
    EXPECT_TRUE(has_line(ok, "           Reflex  file: res.int"));
    EXPECT_TRUE(has_line(ok, "  => Press <cr> to finish ...."));
    // title, format, wavelength, then the three independent reflections.
    const std::string merged = Read_File(at("res.int"));
    const auto records = Lines_Of(merged);
    ASSERT_EQ(records.size(), 6u) << merged;
    EXPECT_EQ(records[0].rfind("TITLE cubic test", 0), 0u);
    EXPECT_EQ(records[2].substr(0, 9), "  1.00000");
    const auto mean_of_100 = std::find_if(records.begin(), records.end(), [](const std::string& l) {
        return l.size() > 40 && l.substr(12, 28) == "      105.0000       10.0000";
    });
    EXPECT_NE(mean_of_100, records.end()) << merged;
    const std::string listing = Read_File(at("res.out"));
    const std::string rejected = Read_File(at("res.rej"));
    ASSERT_FALSE(listing.empty());

    // The same job without its cell stops before the merge stage.
    std::string control = Cubic_Control;
    control.erase(control.find("CELL"), std::string("CELL 5 5 5 90 90 90\n").size());
    Write_File(at("cubic.red"), control);
    const Console_Run stopped = run({"cubic"});
    EXPECT_EQ(stopped.status, 1) << stopped.screen;
    EXPECT_TRUE(has_line(stopped, Cell_Stop));
    EXPECT_FALSE(has_line(stopped, Finished));
    EXPECT_EQ(Read_File(at("res.int")), merged);
    EXPECT_EQ(Read_File(at("res.out")), listing);
    EXPECT_EQ(Read_File(at("res.rej")), rejected);
    // Nothing beside them: no temporary of a replacement write is left.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 5);  // cubic.hkl, cubic.red, res.out, res.int, res.rej
}

// A result file that cannot be written (here res.out is a directory) stops
// the run with the file's name and status 1, without the closing lines.
TEST_F(MergixRun, AResultFileThatCannotBeWrittenIsReported) {
    Write_File(at("cubic.hkl"), Cubic_Reflections);
    Write_File(at("cubic.red"), Cubic_Control);
    fs::create_directory(at("res.out"));
    const Console_Run r = run({"cubic"});
    EXPECT_EQ(r.status, 1) << r.screen;
    EXPECT_TRUE(shows(r, " => The result file res.out cannot be written: ")) << r.screen;
    EXPECT_FALSE(has_line(r, Finished));
    EXPECT_FALSE(fs::exists(at("res.int")));
}

// Bad input stops the run with its message and status 1, and no result file
// is written: an unreadable propagation vector, cell parameters that make no
// cell, a symbol that gives no group, a type-4 (rotation) twin law and a
// twin block with an unreadable item where their records would be written,
// and an SXD header with more vectors than the table holds.
TEST_F(MergixRun, BadInputStopsWithItsMessageAndNoResultFile) {
    struct Case {
        const char* what;
        std::string control_lines;  // after the three fixed lines
        const char* reflections;
        const char* message;
    };
    const std::string cubic = "CELL 5 5 5 90 90 90\nSPGR P m -3 m\nWAVE 1.0\nHKL_T 1\n";
    const std::string twin4 = "TWIN\nTWIN_nam rot\nTWIN_typ 4\nTWIN_rot 0 0 1 90\nTWIN_end\n";
    const Case cases[] = {
        {"kvec", cubic + "KVEC 0.5 x 0\n", Cubic_Reflections, " => Error reading the propagation vector"},
        {"cell", "CELL 5 5 -5 90 90 90\nSPGR P m -3 m\nWAVE 1.0\n", Cubic_Reflections, " => Bad cell parameters"},
        {"group", "CELL 5 5 5 90 90 90\nSPGR Q 9 9 9\nWAVE 1.0\n", Cubic_Reflections,
         " cannot be built from the symbol \"Q 9 9 9\": the run stops."},
        {"twin4", cubic + twin4, Cubic_Reflections, " => Type-4 (rotation) twin laws cannot be applied"},
        {"twin block", cubic + "TWIN\nTWIN_typ 1\nTWIN_mat 1 0 0 0 1 0 0 0\nTWIN_end\n", Cubic_Reflections,
         " => The twin law was not read completely (see the error above): the run stops."},
        {"sxd", "CELL 5 5 5 90 90 90\nSPGR P 1\nKVEC 0.5 0 0\nHKL_T 7\n",
         "SXD test file\n(3i4,i4,2f10.2,i4,5f8.4)\nunused line\n49\n", " => Too many propagation vectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_File(at("bad.hkl"), c.reflections);
        Write_File(at("bad.red"), "TITLE bad input\nINPFIL bad.hkl\nOUTFIL res\n" + c.control_lines);
        const Console_Run r = run({"bad"});
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_TRUE(shows(r, c.message)) << r.screen;
        EXPECT_FALSE(has_line(r, Finished));
        EXPECT_TRUE(no_results("res"));
    }
}

// Files written on another system (CR LF line ends) give the same results as
// the same files with LF alone.
TEST_F(MergixRun, CrLfFilesGiveTheSameResults) {
    const auto crlf = [](const std::string& text) {
        std::string out;
        for (char ch : text) {
            if (ch == '\n') out += '\r';
            out += ch;
        }
        return out;
    };
    Write_File(at("cubic.hkl"), Cubic_Reflections);
    Write_File(at("cubic.red"), Cubic_Control);
    ASSERT_EQ(run({"cubic"}).status, 0);
    const std::string lf_int = Read_File(at("res.int")), lf_rej = Read_File(at("res.rej"));
    Write_File(at("cubic.hkl"), crlf(Cubic_Reflections));
    Write_File(at("cubic.red"), crlf(Cubic_Control));
    const Console_Run r = run({"cubic"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_EQ(Read_File(at("res.int")), lf_int);
    EXPECT_EQ(Read_File(at("res.rej")), lf_rej);
}

// The three files are replaced together: when the merged file cannot be
// written (res.int a directory here), the listing of an earlier run stays
// as it was and no new one stands beside the old merged file.
TEST_F(MergixRun, TheResultFilesAreReplacedTogether) {
    Write_File(at("cubic.hkl"), Cubic_Reflections);
    Write_File(at("cubic.red"), Cubic_Control);
    Write_File(at("res.out"), "old listing\n");
    Write_File(at("res.rej"), "old rejects\n");
    fs::create_directory(at("res.int"));
    const Console_Run r = run({"cubic"});
    EXPECT_EQ(r.status, 1) << r.screen;
    EXPECT_TRUE(shows(r, " => The result file res.int cannot be written: ")) << r.screen;
    EXPECT_EQ(Read_File(at("res.out")), "old listing\n");
    EXPECT_EQ(Read_File(at("res.rej")), "old rejects\n");
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4);  // cubic.hkl, cubic.red, res.out, res.rej: no temporary left
}

// Nothing in an interactive run sets the wavelength: the merged file's
// header writes it as 0 (F9.5). Kind 4 needs neither cell nor wavelength;
// its lines are (i6,3i4,2f10.2,4f8.2), numor first.
TEST_F(MergixRun, TheWavelengthOfAnInteractiveRunIsZero) {
    Write_File(at("four.col"),
               "     1   1   0   0    100.00     10.00   10.00    5.00    0.00    0.00\n"
               "     2   0   1   0    110.00     10.00   10.00    5.00   90.00    0.00\n"
               "     3   0   0   1    105.00     10.00   10.00    5.00    0.00   90.00\n");
    const Console_Run r = run({}, "four.col\nres\nn\nn\n4\nP m -3 m\n");
    ASSERT_EQ(r.status, 0) << r.screen;
    const auto records = Lines_Of(Read_File(at("res.int")));
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].rfind(" Data reduction on the file: ", 0), 0u) << records[0];
    EXPECT_EQ(records[2], "  0.00000   0   0");
}

}  // namespace
}  // namespace kestrel::mergix

namespace kestrel::mergix {
namespace {

// An unreadable reflection record (here not a number as the intensity of
// line 4) stops the run with status 1, naming the file and the line; the
// results of the earlier run stay as they were.
TEST_F(MergixRun, AnUnreadableReflectionStopsAndKeepsTheEarlierResults) {
    Write_File(at("cubic.hkl"), Cubic_Reflections);
    Write_File(at("cubic.red"), Cubic_Control);
    ASSERT_EQ(run({"cubic"}).status, 0);
    const std::string merged = Read_File(at("res.int")), listing = Read_File(at("res.out")),
                      rejected = Read_File(at("res.rej"));
    struct Case {
        const char* bad;  // in place of the record "1 1 0 50 5" of line 4
        std::string message;
        int kind = 1;     // 0: the same records in the columns (3i4,2f8.2)
    };
    const Case cases[] = {
        {"1 1 0 nan 5", " => The reflection record cannot be read; file cubic.hkl, line 4: \"1 1 0 nan 5\""},
        {"1 1 0 1e39 5", " => The reflection record cannot be read; file cubic.hkl, line 4: \"1 1 0 1e39 5\""},
        // Continued on the next line, whose five numbers are the next record.
        {"1 1 0", " => The reflection record cannot be read; file cubic.hkl, line 5: \"1 0 1 52 5\" (it continues "
                  "the record of line 4, which needs 2 more numbers; a next record starts on a line of its own)"},
        // A field that holds no digit is no zero intensity.
        {"   1   1   0      e5    5.00",
         " => The reflection record cannot be read; file cubic.hkl, line 4: \"   1   1   0      e5    5.00\"", 0},
        // A line cut before its sigma is no sigma of 0; a value written
        // shorter ("50.0" for "50.00") moves the fields after it.
        {"   1   1   0   50.00",
         " => The reflection record cannot be read; file cubic.hkl, line 4: \"   1   1   0   50.00\" (the line ends at "
         "column 20, before the end of its record at column 28)",
         0},
        {"   1   1   0   50.0    5.00",
         " => The reflection record cannot be read; file cubic.hkl, line 4: \"   1   1   0   50.0    5.00\" (the line "
         "ends at column 27, before the end of its record at column 28)",
         0},
    };
    // The records of Cubic_Reflections in the columns of kind 0.
    std::string columns;
    for (const std::string& l : Lines_Of(Cubic_Reflections)) {
        int h = 0, k = 0, m = 0;
        double i = 0, sig = 0;
        ASSERT_EQ(std::sscanf(l.c_str(), "%d %d %d %lf %lf", &h, &k, &m, &i, &sig), 5);
        char rec[40];
        std::snprintf(rec, sizeof rec, "%4d%4d%4d%8.2f%8.2f\n", h, k, m, i, sig);
        columns += rec;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        std::string control = Cubic_Control;
        control.replace(control.find("HKL_T 1"), 7, "HKL_T " + std::to_string(c.kind));
        Write_File(at("cubic.red"), control);
        std::string text = c.kind == 0 ? columns : Cubic_Reflections;
        const std::string good = c.kind == 0 ? "   1   1   0   50.00    5.00" : "1 1 0 50 5";
        ASSERT_NE(text.find(good), std::string::npos);
        text.replace(text.find(good), good.size(), c.bad);
        Write_File(at("cubic.hkl"), text);
        const Console_Run r = run({"cubic"});
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_TRUE(has_line(r, c.message)) << r.screen;
        EXPECT_FALSE(has_line(r, Finished));
        EXPECT_EQ(Read_File(at("res.int")), merged);
        EXPECT_EQ(Read_File(at("res.out")), listing);
        EXPECT_EQ(Read_File(at("res.rej")), rejected);
    }
}

// A wavelength that is not positive stops the run at its line.
TEST_F(MergixRun, AWavelengthThatIsNotPositiveStops) {
    Write_File(at("cubic.hkl"), Cubic_Reflections);
    for (const char* wave : {"WAVE 0", "WAVE -1.5", "WAVE nan"}) {
        SCOPED_TRACE(wave);
        std::string control = Cubic_Control;
        control.replace(control.find("WAVE 1.0"), 8, wave);
        Write_File(at("cubic.red"), control);
        const Console_Run r = run({"cubic"});
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_TRUE(shows(r, "cubic.red")) << r.screen;
        EXPECT_TRUE(shows(r, "line 6")) << r.screen;
        EXPECT_TRUE(no_results("res"));
    }
}

// A value that the merged file's column cannot hold is never written as
// asterisks under "O.K.": the run stops, naming the reflection, and the
// results of an earlier run stay. A fixed-column "1e39" takes its field's
// implied decimals (1e37 in an f10.2 field), a single, too large for any
// column; a free-format intensity of 2^31 needs 15 characters in the
// F14.4 of the merged records.
TEST_F(MergixRun, AValueTheMergedFileCannotHoldStopsTheRun) {
    // Kind 4: numor, h, k, l in (i6,3i4), intensity and sigma in 2f10.2,
    // the four angles in 4f8.2; kind 7 under its header's format.
    const std::string col = "   201   1   0   0    100.00      5.00   10.00   20.00   30.00   40.00\n"
                            "   202   0   1   0    110.00      5.00   10.00   21.00   31.00   41.00\n"
                            "   203   1   1   0     50.00      3.00   15.00   22.00   32.00   42.00\n";
    const std::string sxd = "SXD test\n(3i4,2f10.2,i4,4f9.4)\n   h   k   l         I     sigma cod\n"
                            "   1   0   0    100.00      5.00   1   1.0000  20.0000   0.1000   0.5000\n"
                            "   0   1   0    110.00      5.00   2   1.1000  21.0000   0.2000   0.6000\n"
                            "   1   1   0     50.00      3.00   3   1.2000  22.0000   0.3000   0.7000\n";
    struct Case {
        int kind;
        std::string reflections;
        std::string from, to;  // the change that makes the value
        std::string reflection;  // as the message names it
        int angle_column = 0;    // an angle read there that no F8.2 angle holds: refused on reading
    };
    const Case cases[] = {
        {1, Cubic_Reflections, "2 0 0 30 3", "2 0 0 2147483648. 3", "2 0 0"},
        {4, col, "     50.00      3.00   15.00", "      1e39      3.00   15.00", "1 1 0"},
        // The first angle is replaced by the computed 2theta: without the
        // check on reading, its 1e39 would pass without a word.
        {4, col, "      3.00   15.00   22.00", "      3.00    1e39   22.00", "1 1 0", 7},
        {4, col, "   15.00   22.00", "   15.00    1e39", "1 1 0", 8},
        {4, col, "   32.00   42.00", "   32.00    1e39", "1 1 0", 10},
        {7, sxd, "     50.00      3.00   3", "      1e39      3.00   3", "1 1 0"},
        {7, sxd, "   1.2000  22.0000", "   1.2000     1e39", "1 1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string control = Cubic_Control;
        control.replace(control.find("HKL_T 1"), 7, "HKL_T " + std::to_string(c.kind));
        Write_File(at("cubic.red"), control);
        Write_File(at("cubic.hkl"), c.reflections);
        ASSERT_EQ(run({"cubic"}).status, 0);
        const std::string merged = Read_File(at("res.int"));
        std::string bad = c.reflections;
        ASSERT_NE(bad.find(c.from), std::string::npos);
        bad.replace(bad.find(c.from), c.from.size(), c.to);
        Write_File(at("cubic.hkl"), bad);
        const Console_Run r = run({"cubic"});
        EXPECT_EQ(r.status, 1) << r.screen;
        if (c.angle_column > 0)
            EXPECT_TRUE(shows(r, " => The reflection record cannot be read; file cubic.hkl, line 3: \"" +
                                     bad.substr(bad.find("   203"), bad.find('\n', bad.find("   203")) - bad.find("   203")) +
                                     "\" (the angle 0.1000E+38 of column " + std::to_string(c.angle_column) +
                                     " does not fit its field F8.2)"))
                << r.screen;
        else
            EXPECT_TRUE(shows(r, " => A value of the reflection " + c.reflection +
                                     " cannot be written in its column of the merged file: its record would read \""))
                << r.screen;
        EXPECT_FALSE(has_line(r, Finished));
        EXPECT_EQ(Read_File(at("res.int")), merged);
    }
}

// An absent reflection whose sigma its column of the reject file (f12.3)
// cannot hold is never written as asterisks under "O.K.": the run stops,
// naming the reflection, and the results of the earlier run stay. In
// I m -3 m the (1 0 0) reflections are absent (h + k + l odd).
TEST_F(MergixRun, AValueTheRejectFileCannotHoldStopsTheRun) {
    std::string control = Cubic_Control;
    control.replace(control.find("SPGR P m -3 m"), 13, "SPGR I m -3 m");
    Write_File(at("cubic.red"), control);
    Write_File(at("cubic.hkl"), Cubic_Reflections);
    ASSERT_EQ(run({"cubic"}).status, 0);
    const std::string merged = Read_File(at("res.int")), listing = Read_File(at("res.out")),
                      rejected = Read_File(at("res.rej"));
    ASSERT_NE(rejected.find("   0   1   0"), std::string::npos) << rejected;
    std::string text = Cubic_Reflections;
    text.replace(text.find("0 1 0 110 10"), 12, "0 1 0 110 1e9");
    Write_File(at("cubic.hkl"), text);
    const Console_Run r = run({"cubic"});
    EXPECT_EQ(r.status, 1) << r.screen;
    EXPECT_TRUE(shows(r, " => A value of the absent reflection 0 1 0 cannot be written in its column of the reject "
                         "file: its record would read \""))
        << r.screen;
    EXPECT_FALSE(has_line(r, Finished));
    EXPECT_EQ(Read_File(at("res.int")), merged);
    EXPECT_EQ(Read_File(at("res.out")), listing);
    EXPECT_EQ(Read_File(at("res.rej")), rejected);
}

// The bundled job with its records split as list-directed writers split
// long records: h k l on one line and intensity and sigma on the next, or
// after one, two or four numbers, a blank line between the parts now and
// then. The merge is the unsplit file's, byte for byte.
TEST_F(MergixRun, ContinuedRecordsGiveTheMergeOfTheUnsplitFile) {
    const fs::path examples = fs::path(MERGIX_TEST_DATA) / "../../../../examples/mergix";
    fs::copy_file(examples / "fepso.hkl", at("fepso.hkl"));
    fs::copy_file(examples / "fepso.red", at("fepso.red"));
    ASSERT_EQ(run({"fepso"}).status, 0);
    const std::string merged = Read_File(at("fepso.int")), rejected = Read_File(at("fepso.rej"));

    std::string split;
    std::size_t record = 0;
    for (const std::string& line : Lines_Of(Read_File(at("fepso.hkl")))) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() != 5 || line.find('!') != std::string::npos) {
            split += line + "\n";
            continue;
        }
        const std::size_t cut = std::array<std::size_t, 4>{3, 1, 2, 4}[record % 4];
        for (std::size_t i = 0; i < 5; ++i) split += (i == cut ? (record % 7 == 0 ? "\n\n" : "\n") : " ") + w[i];
        split += "\n";
        ++record;
    }
    ASSERT_GT(record, 1000u);
    Write_File(at("split.hkl"), split);
    std::string control = Read_File(at("fepso.red"));
    control.replace(control.find("INPFIL fepso.hkl"), 16, "INPFIL split.hkl");
    control.replace(control.find("OUTFIL fepso"), 12, "OUTFIL split");
    Write_File(at("split.red"), control);
    const Console_Run r = run({"split"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(has_line(r, " => Total number of reflections read: " + core::fmt_int(static_cast<int>(record), 6)))
        << r.screen;
    EXPECT_EQ(Read_File(at("split.int")), merged);
    EXPECT_EQ(Read_File(at("split.rej")), rejected);
}

// Run from another folder: the reflection file named in the control file is
// found beside the control file, and the results (OUTFIL) are written there,
// where the refinement of the job reads them; a job whose reflection file
// lies in the current folder only still reads it from there. The folders'
// names hold blanks: the code is the whole argument.
TEST_F(MergixRun, FromAnotherFolderTheResultsGoBesideTheControlFile) {
    fs::create_directories(at("my job"));
    fs::create_directories(at("my run"));
    Write_File(at("my job/cubic.hkl"), Cubic_Reflections);
    Write_File(at("my job/cubic.red"), Cubic_Control);
    // The reference: mergix in the job's own folder.
    const Console_Run home = Run_Console(exe, at("my job"), {"cubic"}, std::nullopt);
    ASSERT_EQ(home.status, 0) << home.screen;
    const std::string merged = Read_File(at("my job/res.int")), rejected = Read_File(at("my job/res.rej"));
    for (const char* f : {"res.int", "res.out", "res.rej"}) fs::remove(at("my job") / f);

    const Console_Run beside = Run_Console(exe, at("my run"), {"../my job/cubic"}, std::nullopt);
    ASSERT_EQ(beside.status, 0) << beside.screen;
    EXPECT_EQ(Read_File(at("my job/res.int")), merged);
    EXPECT_EQ(Read_File(at("my job/res.rej")), rejected);
    EXPECT_TRUE(fs::exists(at("my job/res.out")));
    EXPECT_FALSE(fs::exists(at("my run/res.int")));
    EXPECT_TRUE(has_line(beside, "           Reflex  file: ../my job/res.int")) << beside.screen;

    // The absolute path of the control file, its blank and all.
    fs::remove(at("my job/res.int"));
    const Console_Run absolute = Run_Console(exe, at("my run"), {(at("my job") / "cubic").string()}, std::nullopt);
    ASSERT_EQ(absolute.status, 0) << absolute.screen;
    EXPECT_EQ(Read_File(at("my job/res.int")), merged);

    fs::remove(at("my job/cubic.hkl"));
    fs::remove(at("my job/res.int"));
    Write_File(at("my run/cubic.hkl"), Cubic_Reflections);
    const Console_Run here = Run_Console(exe, at("my run"), {"../my job/cubic"}, std::nullopt);
    ASSERT_EQ(here.status, 0) << here.screen;
    EXPECT_EQ(Read_File(at("my job/res.int")), merged);
    EXPECT_FALSE(fs::exists(at("my run/res.int")));
}



}  // namespace
}  // namespace kestrel::mergix
