// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up sequence of a job read from a control file
// (tests/data/run_setup/refine.pcr: one X-ray pattern refined from 20 to 60
// degrees, one iron phase, three refined parameters) with a pattern file the
// test writes: the blocks of the listing in their order (their first lines
// written by hand from the layouts), the symmetry and parameter files, a
// calculated pattern's early return, and every fatal check of the sequence
// with its message and the fatal exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "setup_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string data_file(const char* dir, const char* name) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / dir / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The flags line of refine.pcr and the output-options line.
const std::string flags = "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1   0";
const std::string outputs = "   0   0   1   0   1   0   4   0   0   1   0   0   0   0   0   0   0";

// The observed pattern: range line, then 81 counts 100, 101, ..., 180.
std::string pattern_file() {
    std::string s = "  20.0  0.5  60.0\n";
    for (int i = 0; i < 81; ++i) s += " " + std::to_string(100 + i) + (i % 10 == 9 ? "\n" : "");
    return s + "\n";
}

// A job read from the control file text in the scratch directory, with the
// listing and summary open. Returns nullptr when the reader refused it.
std::unique_ptr<Engine_Job> read_job(const Scratch_Dir& dir, const std::string& pcr, int max_points = 6000) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.dat", pattern_file());
    dir.write("kestrel.dim", "MaxPOINT = " + std::to_string(max_points) +
                                 " !\nMaxREFLX = 100 !\nMaxPARAM = 20 !\nMaxOVERL = 10 !\n");
    if (core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read) != 0) return nullptr;
    core::Init_Line_Reader();
    auto job = std::make_unique<Engine_Job>();
    Read_Pcr_File(*job);
    core::unit_close(Pcr_Unit);
    if (core::line_reader_state().Status != 0) {
        std::fprintf(stderr, "reader: %s\n", core::line_reader_state().Message_Lines[0].c_str());
        return nullptr;
    }
    core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
    core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write);
    return job;
}

Lines lines_of(const Scratch_Dir& dir, const char* name) {
    Lines out;
    std::ifstream in(dir.path() / name);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::ptrdiff_t index_of(const Lines& l, const std::string& s) {
    auto it = std::find(l.begin(), l.end(), s);
    return it == l.end() ? -1 : it - l.begin();
}

TEST(RunSetup, RefinementListingBlocksInOrder) {
    Scratch_Dir dir;
    Message_Capture capture;
    // Rpa 1 and Sym 1: the parameter file and the symmetry file with its title.
    std::string pcr = replaced(data_file("run_setup", "refine.pcr"), outputs,
                               "   0   0   1   0   1   0   4   0   0   1   0   1   1   0   0   0   0");
    auto job = read_job(dir, pcr);
    ASSERT_TRUE(job);
    Setup_Run_Conditions(*job);
    core::unit_close(Listing_Unit);
    core::unit_close(Summary_Unit);
    core::unit_close(Parameter_Unit);
    const Lines out = lines_of(dir, "job.out");

    // The first line of every block, in the order of the sequence.
    const std::string rule = "     " + std::string(62, '-');
    const Lines firsts = {
        // Run header: A23 padded to T40, F7.4 of the one weight, 132 columns.
        pad(pad(" => DAT file code: data", 39) + " -> Relative contribution: 1.0000", 132),
        " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
        " ==> INPUT/OUTPUT OPTIONS:",
        // I5 of the cycles read from the file (a refinement keeps them).
        " => Number of cycles:    5",
        // I6 of the three refined parameters.
        " => Number of Least-Squares parameters varied:     3",
        " =>------->  PATTERN number:  1",
        // (A,I2) of the phase number.
        " => Phase  No. 1",
        "      SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:",
        // Opt 1: Jbt 0, Npr 5, an X-ray pattern: mode 5.
        " => Optimizations for routine tasks applied:",
        " => Calculation mode for patter#:   1  CM_XRAYS       ",
    };
    std::ptrdiff_t last = -1;
    for (const std::string& f : firsts) {
        const std::ptrdiff_t at = index_of(out, f);
        ASSERT_GE(at, 0) << "missing: [" << f << "]";
        EXPECT_GT(at, last) << "out of order: [" << f << "]";
        last = at;
    }
    // The end line of the closing block, then the modes' blank line.
    const std::ptrdiff_t modes = index_of(out, " => Optimizations for routine tasks applied:");
    EXPECT_EQ(out[static_cast<std::size_t>(modes - 1)], " ");
    EXPECT_EQ(out[static_cast<std::size_t>(modes - 2)], "  ");
    EXPECT_EQ(out.back(), " ");
    EXPECT_NE(std::find(capture.lines.begin(), capture.lines.end(), " => End of preliminary calculations !"),
              capture.lines.end());

    // The points are the file's: 81 from 20 by 0.5, counts 100 .. 180.
    const Pattern_Control& c = job->state.r.pattern[0];
    EXPECT_EQ(c.NPTS, 81);
    EXPECT_FLOAT_EQ(job->arrays.Y.column(0)[0], 100.0f);
    EXPECT_FLOAT_EQ(job->arrays.Y.column(0)[80], 180.0f);

    // The summary opens with the run header and the title.
    const Lines sum = lines_of(dir, "job.sum");
    ASSERT_GE(sum.size(), 2u);
    EXPECT_EQ(sum[0], firsts[0]);
    EXPECT_EQ(sum[1], " => Title:Set-up sequence test");

    // The symmetry file holds the title first and is closed (Sym 1); the
    // parameter file starts with its tagged title line.
    EXPECT_FALSE(core::unit_is_open(Symmetry_Unit));
    const Lines sym = lines_of(dir, "job.sym");
    ASSERT_FALSE(sym.empty());
    EXPECT_EQ(sym[0], "Set-up sequence test");
    const Lines rpa = lines_of(dir, "job.rpa");
    ASSERT_FALSE(rpa.empty());
    EXPECT_EQ(rpa[0], "TITL Set-up sequence test");
}

// A calculated pattern (Job 2) runs one cycle and returns after the end line:
// the listing ends with the line of two blanks, no calculation modes.
TEST(RunSetup, CalculatedPatternReturnsAfterTheEndLine) {
    Scratch_Dir dir;
    Message_Capture capture;
    auto job = read_job(dir, data_file("setup", "xray_calc.pcr"));
    ASSERT_TRUE(job);
    Setup_Run_Conditions(*job);
    core::unit_close(Listing_Unit);
    const Lines out = lines_of(dir, "job.out");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "  ");
    EXPECT_EQ(index_of(out, " => Optimizations for routine tasks applied:"), -1);
    EXPECT_EQ(job->state.r.run.NCY, 1);
    EXPECT_EQ(job->state.r.pattern[0].NPTS, 5501);  // int(110 / 0.02 + 1.5)
    ASSERT_FALSE(capture.lines.empty());
    EXPECT_EQ(capture.lines.back(), " => End of preliminary calculations !");
}

// Every fatal check of the sequence: the job is read, changed as the case
// says, and set up in a child that must end with the fatal status and the
// case's message on its standard error.
struct Fatal_Case {
    const char* name;
    std::function<std::string(std::string)> pcr;          // the control file
    std::function<void(Engine_Job&, Scratch_Dir&)> change;  // after reading
    int max_points;
    const char* message;  // a regular expression
};

TEST(RunSetup, FatalChecksStopWithTheirMessages) {
    const std::string base = data_file("run_setup", "refine.pcr");
    auto same = [](std::string s) { return s; };
    auto none = [](Engine_Job&, Scratch_Dir&) {};
    const Fatal_Case cases[] = {
        {"invalid job", same, [](Engine_Job& j, Scratch_Dir&) { j.state.r.pattern[0].Job = 5; }, 6000,
         "Invalid JOBTYP"},
        {"Monte Carlo without parameters", same,
         [](Engine_Job& j, Scratch_Dir&) {
             j.state.r.run.Cry = 2;
             j.state.r.run.Nre = 0;
         },
         6000, "Montecarlo search for 0 parameters\\?\\?\\?"},
        {"annealing without parameters", same,
         [](Engine_Job& j, Scratch_Dir&) {
             j.state.r.run.Cry = 3;
             j.state.r.run.Nre = 0;
         },
         6000, "Simulated Annealing for 0 parameters\\?\\?\\?"},
        {"numerical profile of 151 points", same,
         [](Engine_Job& j, Scratch_Dir& d) {
             j.state.r.pattern[0].Npr = 8;
             d.write("job.shp", "profile\n151 1 0.5\n");
         },
         6000, "Too many points in numerical profile!"},
        // The symmetry or parameter file's name is taken by a directory.
        {"symmetry file that does not open",
         [&](std::string s) { return replaced(s, outputs, "   0   0   1   0   1   0   4   0   0   1   0   0   1   0   0   0   0"); },
         [](Engine_Job&, Scratch_Dir& d) { std::filesystem::create_directory(d.path() / "job.sym"); }, 6000,
         "Error opening file: .*job.sym"},
        {"parameter file that does not open",
         [&](std::string s) { return replaced(s, outputs, "   0   0   1   0   1   0   4   0   0   1   0   1   0   0   0   0   0"); },
         [](Engine_Job&, Scratch_Dir& d) { std::filesystem::create_directory(d.path() / "job.rpa"); }, 6000,
         "Error opening file: .*job.rpa"},
        // A calculated pattern of int(110 / 0.02 + 1.5) = 5501 points for 5000
        // (an observed one is refused by the data reader first).
        {"more calculated points than MaxPOINT", [](std::string) { return data_file("setup", "xray_calc.pcr"); },
         none, 5000, "Too many data points"},
        {"illegal reflection source", same,
         [](Engine_Job& j, Scratch_Dir&) { j.state.r.phase_pattern[0][0].Irf = 7; }, 6000, "Illegal IRF value"},
        {"profile matching with a reflection list", same,
         [](Engine_Job& j, Scratch_Dir&) {
             j.state.r.phase[0].Jbt = 3;
             j.state.r.phase_pattern[0][0].Irf = 0;
         },
         6000, "If ABS\\(JBT\\)=3 then IRF must be = 2.*Illegal JBT and IRF"},
        // Four refined parameters announced, codes for three: number 4 is a hole.
        {"hole in the normal matrix",
         [&](std::string s) { return replaced(s, "   3    !Number", "   4    !Number"); }, none, 6000,
         "Hole in the matrix!, missing element:.*Hole\\(s\\) in the Normal Matrix"},
        // 81 points and the one reflection of iron below 60 degrees (110) do
        // not stay below 82.
        {"points and reflections beyond MaxPOINT", same, none, 82, "Too many reflections or too many points!"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Fatal_Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                Scratch_Dir dir;
                Message_Capture capture;
                messages_to_stderr();
                auto job = read_job(dir, c.pcr(base), c.max_points);
                if (!job) std::exit(3);
                c.change(*job, dir);
                Setup_Run_Conditions(*job);
                std::exit(0);
            },
            ::testing::ExitedWithCode(Fatal_Stop_Status), c.message);
    }
}

struct Stopped {};

// The holes listed before the stop stay in the listing the run leaves.
TEST(RunSetup, HolesListedBeforeTheStop) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().hooks.program_end = [](int) { throw Stopped{}; };
    auto job = read_job(dir, replaced(data_file("run_setup", "refine.pcr"), "   3    !Number", "   4    !Number"));
    ASSERT_TRUE(job);
    EXPECT_THROW(Setup_Run_Conditions(*job), Stopped);
    core::unit_close(Listing_Unit);
    const Lines out = lines_of(dir, "job.out");
    // (A,I3,A): the missing number 4.
    EXPECT_GE(index_of(out, " => Hole in the matrix!, element   4in the Normal matrix is missing"), 0);
    EXPECT_GE(index_of(out, "  "), 0);
}

}  // namespace
}  // namespace kestrel::engine
