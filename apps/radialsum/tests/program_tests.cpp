// SPDX-License-Identifier: GPL-3.0-or-later
// The radialsum program run as a user runs it: the executable in a scratch
// directory of its own, standard input from /dev/null (its end at once) or
// a file, its screen, exit status and files checked. The jobs are the NaCl
// example of examples/radialsum and the nickel job of tests/data, changed
// line by line for each case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/text_files.hpp"
#include "pdf_calc.hpp"
#include "pdf_records.hpp"
#include "radialsum_main.hpp"


namespace kestrel::radialsum {
namespace {

using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;
using kestrel::testing::Write_File;

namespace fs = std::filesystem;

#ifdef RADIALSUM_EXE
const std::string exe = RADIALSUM_EXE;
#else
const std::string exe;
#endif
const fs::path data_dir = RADIALSUM_TEST_DATA;
const fs::path example_dir = (data_dir / ".." / ".." / ".." / ".." / "examples" / "radialsum").lexically_normal();
const fs::path golden_dir = data_dir / "golden";

constexpr const char* Aborted = " => Radialsum aborted! ";
constexpr const char* Press_Enter = " => Press <enter> to finish ";
constexpr const char* Prompt = " => Code of the file xx.gni (give xx): ";


// The text with the values of the CPU-time lines cut off after their colon.
std::string masked_cpu_lines(const std::string& text) {
    std::string out;
    for (std::string line : Lines_Of(text)) {
        if (line.find("CPU-time") != std::string::npos) line.resize(line.find(':') + 1);
        out += line + "\n";
    }
    return out;
}

// ---- The job code of an argument and the output code -----------------------

TEST(JobCode, TheExtensionIsCutWithinTheFileNameOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"nacl.gni", "nacl"},
        {"nacl", "nacl"},
        {"nacl.GNI", "nacl"},
        {"a.b.gni", "a.b"},
        // A dot of a directory is no extension: "./sio2" stays (it became
        // ".", and the job file ".gni").
        {"./sio2", "./sio2"},
        {"../data.v2/sio2", "../data.v2/sio2"},
        {"../data.v2/sio2.gni", "../data.v2/sio2"},
        {"  nacl.gni ", "nacl"},
    };
    for (const auto& [argument, code] : cases) EXPECT_EQ(Code_From_Argument(argument), code) << argument;
}

TEST(JobCode, TheOutputCodeEndsBeforeNew) {
    const std::pair<const char*, const char*> cases[] = {
        {"nacl_new", "nacl"},
        {"nacl_new2", "nacl"},
        {"nacl", "nacl"},
        {"a_new_b_new", "a"},
        // "_new" in a directory is part of the directory.
        {"runs_new/nacl", "runs_new/nacl"},
        {"runs_new/nacl_new", "runs_new/nacl"},
    };
    for (const auto& [code, out] : cases) EXPECT_EQ(Output_Code_Of(code), out) << code;
}

// ---- The grid of the first pattern ------------------------------------------------

// rmax below 1.01 becomes 20, rmin at least 0.1, a step below 0.005 becomes
// 0.01, each said when the job wrote it; n = nint((rmax - rmin) / step) + 1 points from rmin.
TEST(PatternGrid, TheFixUpsAndThePointCount) {
    struct Case {
        float rmin, step, rmax;
        int n;
        float first, last;
        std::vector<std::string> notes;  // a written value replaced is said; 0 is one not given
    };
    const Case cases[] = {
        {0.0f, 0.01f, 10.0f, 991, 0.1f, 10.0f, {}},    // (10 - 0.1) / 0.01 = 990
        {0.0f, 0.0f, 0.0f, 1991, 0.1f, 20.0f, {}},     // no PDF_RANGE: all zero
        {0.5f, 0.004f, 10.0f, 951, 0.5f, 10.0f,        // step 0.01
         {" => Warning! step = 0.0040 of the first pattern is below 0.005: 0.0100 is used"}},
        {0.5f, 0.02f, 30.0f, 1476, 0.5f, 30.0f, {}},   // 29.5 / 0.02 = 1475
        {2.0f, 0.3f, 2.0f, 1, 2.0f, 2.0f, {}},          // rmax 2 >= 1.01: one point
        // (20 - 0.1) / 0.02 = 995
        {0.05f, 0.02f, 1.0f, 996, 0.1f, 20.0f,
         {" => Warning! rmax = 1.0000 of the first pattern is below 1.01: 20.0000 is used",
          " => Warning! rmin = 0.0500 of the first pattern is below 0.1: 0.1000 is used"}},
    };
    for (const Case& c : cases) {
        PDF_Pattern p;
        p.rmin = c.rmin;
        p.step = c.step;
        p.rmax = c.rmax;
        std::string message;
        std::vector<std::string> notes;
        ASSERT_TRUE(Set_Pattern_Grid(p, message, &notes)) << message;
        EXPECT_EQ(notes, c.notes) << c.rmin << " " << c.step << " " << c.rmax;
        EXPECT_EQ(p.npts, c.n) << c.rmin << " " << c.step << " " << c.rmax;
        ASSERT_EQ(p.x.size(), static_cast<std::size_t>(c.n));
        ASSERT_EQ(p.ycalc.size(), static_cast<std::size_t>(c.n));
        EXPECT_NEAR(p.x.front(), c.first, 1e-6);
        EXPECT_NEAR(p.x.back(), c.last, 1e-4);
    }
}

// An empty range (rmax below rmin after the fix-ups) or one that is not a
// number is refused: the arrays would be left unallocated.
TEST(PatternGrid, EmptyOrUnreadableRangesAreRefused) {
    PDF_Pattern p;
    p.rmin = 15.0f;
    p.step = 0.01f;
    p.rmax = 5.0f;
    std::string message;
    EXPECT_FALSE(Set_Pattern_Grid(p, message));
    EXPECT_EQ(message, " The r range of the first pattern is empty: rmax = 5.0000 is below rmin = 15.0000");
    EXPECT_TRUE(p.ycalc.empty());
    p.rmin = std::nanf("");
    EXPECT_FALSE(Set_Pattern_Grid(p, message));
    EXPECT_EQ(message, " The r range of the first pattern is not a number");
    p.rmin = 0.1f;
    p.rmax = 1.0e30f;
    EXPECT_FALSE(Set_Pattern_Grid(p, message));
    EXPECT_EQ(message.rfind(" The r range of the first pattern holds too many points", 0), 0u) << message;
    // 0.1 to 10 in steps of 0.01 is 991 points, seven arrays of them 27748
    // bytes (27.1 kB): 7748 (7.6 kB) more than 20000 (19.5 kB), each
    // rounded up.
    p.rmax = 10.0f;
    pdf_calc_state().Memory_Limit = 20000.0;
    EXPECT_FALSE(Set_Pattern_Grid(p, message));
    pdf_calc_state().Memory_Limit = 0.0;
    EXPECT_EQ(message, " The r grid of the first pattern (991 points) needs about 28 kB, 8 kB more than the 20 kB available");
    EXPECT_TRUE(p.ycalc.empty());
}

// ---- Runs of the program ------------------------------------------------------

struct Program_Run {
    int status = -1;
    std::string screen;
    std::vector<std::string> lines() const { return Lines_Of(screen); }
    bool printed(const std::string& line) const {
        const auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // The abort block: a blank line, the message lines, the abort line, a
    // blank line and the wait, at the end of the screen.
    bool ends_with_abort(const std::string& message) const {
        const auto l = lines();
        const auto at = std::find(l.begin(), l.end(), Aborted);
        if (at == l.end() || at == l.begin() || *(at - 1) != message) return false;
        return l.end() - at == 3 && *(at + 1) == "" && *(at + 2) == Press_Enter;
    }
    // The message line just above the abort line.
    std::string abort_message() const {
        const auto l = lines();
        const auto at = std::find(l.begin(), l.end(), Aborted);
        return at == l.end() || at == l.begin() ? std::string() : *(at - 1);
    }
};

class RadialsumRun : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        if (exe.empty()) GTEST_SKIP() << "the radialsum program is not built";
        std::string name = (fs::temp_directory_path() / "kestrel_radialsum_run_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir = name;
        fs::copy_file(example_dir / "nacl.gni", dir / "nacl.gni");
        fs::copy_file(data_dir / "ni.gni", dir / "ni.gni");
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // A job made from one of the two: each (old line start, new line)
    // replaced; an empty new line removes the line, an empty old line
    // appends the new one.
    void write_job(const std::string& name, const std::string& from,
                   const std::vector<std::pair<std::string, std::string>>& changes) const {
        std::vector<std::string> l = Lines_Of(Read_File(dir / from));
        for (const auto& [old_line, new_line] : changes) {
            if (old_line.empty()) {
                l.push_back(new_line);
                continue;
            }
            const auto at =
                std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(old_line, 0) == 0; });
            EXPECT_NE(at, l.end()) << "no line " << old_line << " in " << from;
            if (at == l.end()) continue;
            if (new_line.empty())
                l.erase(at);
            else
                *at = new_line;
        }
        std::string text;
        for (const auto& s : l) text += s + "\n";
        Write_File(dir / name, text);
    }

    Program_Run run(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt) const {
        const kestrel::testing::Console_Run c = kestrel::testing::Run_Console(exe, dir, args, input);
        if (!c.started) ADD_FAILURE() << "cannot start " << exe;
        Program_Run r;
        r.status = c.status;
        r.screen = c.screen;
        return r;
    }
    bool has(const std::string& name) const { return fs::exists(dir / name); }
};

// ---- The stops of the main program ----------------------------------------------

// Without an argument the program asks for the code; the end of input is a
// blank answer, and the wait after it ends at the end of input as well.
TEST_F(RadialsumRun, NoArgumentAndNoAnswerStopsWithAFailure) {
    for (const std::optional<std::string>& input : {std::optional<std::string>(), std::optional<std::string>("\n"),
                                                    std::optional<std::string>("   \n")}) {
        const Program_Run r = run({}, input);
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_NE(r.screen.find(Prompt), std::string::npos) << r.screen;
        EXPECT_TRUE(r.ends_with_abort(" => No input file provided!")) << r.screen;
    }
    EXPECT_FALSE(has("_pdf.out"));
}

TEST_F(RadialsumRun, AMissingJobFileStopsBeforeAnyFileIsWritten) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> input;
        std::string message;
    };
    const Case cases[] = {
        {{"missing"}, std::nullopt, " =>  File: missing.gni doesn't exist!"},
        {{"missing.gni"}, std::nullopt, " =>  File: missing.gni doesn't exist!"},
        // The dot of "./" is no extension.
        {{"./missing"}, std::nullopt, " =>  File: ./missing.gni doesn't exist!"},
        // A typed code is used as typed: its extension stays.
        {{}, "nacl.gni\n", " =>  File: nacl.gni.gni doesn't exist!"},
    };
    for (const Case& c : cases) {
        const Program_Run r = run(c.args, c.input);
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_TRUE(r.ends_with_abort(c.message)) << r.screen;
    }
    EXPECT_FALSE(has("missing_pdf.out"));
    EXPECT_FALSE(has("nacl_pdf.out"));
}

// The screen lines the run writes in order, then the wait; a zero status.
TEST_F(RadialsumRun, TheExampleRunsThroughAndWritesItsFourFiles) {
    const Program_Run r = run({"nacl"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const auto l = r.lines();
    const std::vector<std::string> wanted = {
        "                      ------ PROGRAM: RADIALSUM ------",
        " => Reading the input file ...",
        " => Initializing and allocating resources...",
        " => Calculations of PDF for X-rays",
        " => Writing Files: nacl_pairs.lst, nacl.xys, nacl.prf",
    };
    auto at = l.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, l.end(), w);
        EXPECT_NE(at, l.end()) << "missing or out of order: " << w << "\n" << r.screen;
        if (at == l.end()) return;
    }
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3].rfind(" => CPU-time used for everything: ", 0), 0u) << r.screen;
    EXPECT_EQ(l[l.size() - 2], "");
    EXPECT_EQ(l.back(), Press_Enter);
    for (const char* f : {"nacl_pdf.out", "nacl_pairs.lst", "nacl.xys", "nacl.prf"}) EXPECT_TRUE(has(f)) << f;
    // The listing opens with the banner: two blank lines, then the title.
    const auto listing = Lines_Of(Read_File(dir / "nacl_pdf.out"));
    ASSERT_GE(listing.size(), 3u);
    EXPECT_EQ(listing[0], "");
    EXPECT_EQ(listing[1], "");
    EXPECT_EQ(listing[2], "                      ------ PROGRAM: RADIALSUM ------");
}

// The profile file read as numbers: the grid is rmin + (i - 1) step (r cut
// to four decimals), the observed column repeats the calculated one, sigma
// is 0, and Gcalc equals the XYDATA file's G (seven decimals there, six
// here).
TEST_F(RadialsumRun, TheProfileFileHoldsTheGridAndTheCurves) {
    ASSERT_EQ(run({"nacl"}).status, 0);
    const auto prf = Lines_Of(Read_File(dir / "nacl.prf"));
    const auto xys = Lines_Of(Read_File(dir / "nacl.xys"));
    // 0.5 to 20 in steps of 0.01: nint(19.5 / 0.01) + 1 = 1951 points.
    ASSERT_EQ(prf.size(), 6u + 1951u);
    ASSERT_EQ(xys.size(), 6u + 1951u);
    EXPECT_EQ(prf[3], "NPOINTS:   1951");
    for (std::size_t i = 0; i < 1951; ++i) {
        std::istringstream p(prf[6 + i]), x(xys[6 + i]);
        double r = 0, gobs = 0, sigma = 1, gcalc = 0, rx = 0, gx = 0;
        ASSERT_TRUE(p >> r >> gobs >> sigma >> gcalc) << prf[6 + i];
        ASSERT_TRUE(x >> rx >> gx) << xys[6 + i];
        const double grid = 0.5 + 0.01 * static_cast<double>(i);
        EXPECT_NEAR(r, grid, 1.0e-4 + 1e-6) << i;
        EXPECT_NEAR(rx, grid, 1.0e-3 + 1e-6) << i;
        EXPECT_EQ(gobs, gcalc) << i;
        EXPECT_EQ(sigma, 0.0) << i;
        EXPECT_NEAR(gcalc, gx, 6e-7) << i;
        EXPECT_TRUE(std::isfinite(gcalc)) << i;
    }
}

// The grid rules of the first pattern: PDF_RANGE 0 0.01 10 runs from 0.1
// (991 points), no PDF_RANGE from 0.1 to 20 (1991), a step below 0.005
// becomes 0.01.
TEST_F(RadialsumRun, TheGridOfTheFirstPattern) {
    const std::pair<std::string, int> cases[] = {
        {"PDF_RANGE 0 0.01 10", 991},
        {"", 1991},
        {"PDF_RANGE 0.5 0.004 10", 951},
    };
    for (const auto& [range, points] : cases) {
        write_job("grid.gni", "ni.gni", {{"PDF_RANGE", range}});
        const Program_Run r = run({"grid"});
        ASSERT_EQ(r.status, 0) << range << "\n" << r.screen;
        const auto xys = Lines_Of(Read_File(dir / "grid.xys"));
        EXPECT_EQ(xys.size(), 6u + static_cast<std::size_t>(points)) << range;
    }
}

// A code ending in "_new" reads its own job file and writes under the name
// before "_new".
TEST_F(RadialsumRun, ANewJobWritesUnderTheOldName) {
    fs::copy_file(dir / "ni.gni", dir / "ni_new.gni");
    const Program_Run r = run({"ni_new.gni"});
    ASSERT_EQ(r.status, 0) << r.screen;
    for (const char* f : {"ni_pdf.out", "ni_pairs.lst", "ni.xys", "ni.prf"}) EXPECT_TRUE(has(f)) << f;
    EXPECT_FALSE(has("ni_new.xys"));
}

// A typed code works as an argument does.
TEST_F(RadialsumRun, ATypedCodeRunsTheJob) {
    const Program_Run r = run({}, "ni\n\n");
    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(has("ni.prf"));
}

// Every refusal of a job stops through the abort block with its message
// and a failure status, and leaves no profile or XYDATA file (an earlier
// one stays as it was).
TEST_F(RadialsumRun, RefusedJobsStopWithTheirMessageAndWriteNoCurve) {
    struct Case {
        const char* what;
        const char* from;
        std::vector<std::pair<std::string, std::string>> changes;
    };
    // 22 phase blocks; 11 pattern blocks. (A first occupancy of 0 never
    // reaches the phase preparation through a job file: the structure reader
    // replaces an occupancy below 1e-5; the job reader's own test feeds it.)
    std::vector<std::pair<std::string, std::string>> many_phases;
    for (int k = 0; k < 21; ++k) many_phases.push_back({"", "PHASE_" + std::to_string(k + 2) + " 1.0"});
    std::string patterns = "PATTERN_1 1.0";
    for (int k = 2; k <= 11; ++k) patterns += "\nPATTERN_" + std::to_string(k) + " 1.0";
    const Case cases[] = {
        {"radiation", "ni.gni", {{"RADIATION", "RADIATION Electrons"}}},
        {"too many phases", "ni.gni", many_phases},
        {"too many patterns", "ni.gni", {{"PATTERN_1", patterns}}},
        {"concentrations summing to zero", "ni.gni", {{"PHASE_1", "PHASE_1 0"}}},
        {"unknown element (mean scattering power 0)", "ni.gni", {{"Atom Ni1", "Atom Xx1 Xx 0.0 0.0 0.0 0.40 1.0"}}},
        {"zero peak width", "ni.gni",
         {{"Atom Ni1", "Atom Ni1 Ni 0.0 0.0 0.0 0.40 1.0\nU_ij 0.0 0.0 0.0 0.0 0.0 0.0"}}},
        {"rmax below rmin after the fix-ups", "ni.gni", {{"PDF_RANGE", "PDF_RANGE 15.0 0.01 5.0"}}},
        {"a step of 0", "ni.gni", {{"PDF_RANGE", "PDF_RANGE 0.5 0.0 10.0"}}},
        {"an undecodable cell", "ni.gni", {{"Cell", "Cell 3.524 3.524"}}},
        {"an undecodable space group", "ni.gni", {{"Spgr", "Spgr Q 9 9"}}},
    };
    for (const Case& c : cases) {
        write_job("bad.gni", c.from, c.changes);
        Write_File(dir / "bad.xys", "an earlier file\n");
        fs::remove(dir / "bad.prf");
        const Program_Run r = run({"bad"});
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.screen;
        const std::string message = r.abort_message();
        EXPECT_EQ(message.rfind(" => ", 0), 0u) << c.what << "\n" << r.screen;
        EXPECT_GT(message.size(), 5u) << c.what << "\n" << r.screen;
        EXPECT_TRUE(r.ends_with_abort(message)) << c.what << "\n" << r.screen;
        EXPECT_EQ(r.screen.find("NaN"), std::string::npos) << c.what;
        EXPECT_EQ(r.screen.find("nan"), std::string::npos) << c.what;
        EXPECT_EQ(Read_File(dir / "bad.xys"), "an earlier file\n") << c.what;
        EXPECT_FALSE(has("bad.prf")) << c.what;
    }
}

// A job whose pair search cannot fit in memory (NaCl up to 3000 A: about
// 6e8 lattice translations of its cell) is refused before the memory is
// taken, saying what is too large and by how much; the earlier results stay.
TEST_F(RadialsumRun, AJobTooLargeForTheMemoryIsRefusedBeforeItIsTaken) {
    write_job("big.gni", "nacl.gni", {{"PDF_RANGE", "PDF_RANGE 0.5 0.01 3000.0"}});
    for (const char* f : {"big.xys", "big.prf", "big_pairs.lst"}) Write_File(dir / f, "an earlier file\n");
    const Program_Run r = run({"big"});
    EXPECT_EQ(r.status, 1) << r.screen;
    const std::string message = r.abort_message();
    EXPECT_EQ(message.rfind(" => The pair search of phase 1 up to 3000.50 angstroms needs about ", 0), 0u) << r.screen;
    EXPECT_NE(message.find(" lattice translations and "), std::string::npos) << message;
    EXPECT_NE(message.find(" more than the "), std::string::npos) << message;
    EXPECT_TRUE(r.ends_with_abort(message)) << r.screen;
    for (const char* f : {"big.xys", "big.prf", "big_pairs.lst"})
        EXPECT_EQ(Read_File(dir / f), "an earlier file\n") << f;
}

// G(r) values of an XYDATA file.
std::vector<double> xys_values(const fs::path& file) {
    std::vector<double> g;
    const auto lines = Lines_Of(Read_File(file));
    for (std::size_t i = 6; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        double r = 0, y = 0;
        if (in >> r >> y) g.push_back(y);
    }
    return g;
}

// Largest difference of two curves over the largest |value| of the first.
double relative_difference(const std::vector<double>& a, const std::vector<double>& b) {
    double top = 0, diff = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        top = std::max(top, std::fabs(a[i]));
        diff = std::max(diff, std::fabs(a[i] - b[i]));
    }
    return top > 0 ? diff / top : 1.0;
}

// A super-cell of more atoms than the pair codes hold (NaCl 6 x 6 x 6, 1728
// atoms) is computed: its G(r) is that of the unit cell, the pairs listing
// and the listing say why the pairs are not listed.
TEST_F(RadialsumRun, AModelBeyondThePairCodesIsComputedWithoutItsPairs) {
    ASSERT_EQ(run({"nacl"}).status, 0);
    write_job("box.gni", "nacl.gni", {{"PHASE_1", "PHASE_1 1.0\nSUPCEL 6 6 6 N"}});
    const Program_Run r = run({"box"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const std::string why = "Phase 1 has 2 atoms and 1728 super-cell atoms: the pair codes hold at most 1023";
    EXPECT_TRUE(r.printed(" => Warning! " + why + ": the pairs are not kept")) << r.screen;
    const auto pairs = Lines_Of(Read_File(dir / "box_pairs.lst"));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1], "# The pairs are not listed: " + why);
    const auto listing = Lines_Of(Read_File(dir / "box_pdf.out"));
    EXPECT_NE(std::find(listing.begin(), listing.end(),
                        " => Warning! " + why + ": the pairs are not listed in box_pairs.lst"),
              listing.end());
    const auto unit = xys_values(dir / "nacl.xys"), big = xys_values(dir / "box.xys");
    ASSERT_EQ(unit.size(), 1951u);
    ASSERT_EQ(big.size(), unit.size());
    EXPECT_LT(relative_difference(unit, big), 1e-4);
}

// A run that stops leaves every file of the earlier run as it was, its
// listing among them (a stopped run once replaced nacl_pdf.out, 4417 bytes,
// by a 548-byte header that did not hold the error), and leaves no file of
// its own; the screen says that no listing is written.
TEST_F(RadialsumRun, AStoppedRunKeepsEveryFileOfTheEarlierRun) {
    const Program_Run good = run({"nacl"});
    ASSERT_EQ(good.status, 0) << good.screen;
    const std::vector<std::string> outputs = {"nacl_pdf.out", "nacl_pairs.lst", "nacl.xys", "nacl.prf"};
    std::vector<std::string> earlier;
    for (const std::string& f : outputs) earlier.push_back(Read_File(dir / f));
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = files();
    struct Case {
        std::pair<std::string, std::string> change;
        std::string said;    // a part of the message, "" for any
        bool field = false;  // said begins the line of a value beyond its field
    };
    const std::vector<Case> cases = {
        {{"Cell", "Cell nan 5.6402 5.6402 90.0 90.0 90.0"}, ""},
        {{"PDF_RANGE", "PDF_RANGE 0.5 0.01 3000.0"}, ""},
        {{"Atom Cl1", "Atom Cl1   Cl      0.5  0.5  0.5  0.0 1.0\nU_ij 0 0 0 0 0 0"}, ""},
        // G(r) scaled beyond what F13.7 holds: named before any file is
        // replaced (G at r = 0.5 is -4 pi rho0 r = -0.4, times 1e7; the
        // exact value is not the point).
        {{"SCALE_FACTOR", "SCALE_FACTOR 1.0e7"}, " => nacl.xys: the Gcalc(r) value -", true},
        // Typing faults in numbers: a doubled point, an exponent mark
        // without digits (the Cell line is line 15, Na1 line 18).
        {{"Cell", "Cell 5.6402 5.64.02 5.6402 90.0 90.0 90.0"}, "(line 15)"},
        {{"Cell", "Cell 5.6402 5.6402 5.6402 90.0 90.0 90.0E"}, "(line 15)"},
        {{"Atom Na1", "Atom Na1   Na      1e  0.0  0.0  1.20 1.0"}, "(line 18)"},
    };
    const std::string original = Read_File(dir / "nacl.gni");
    for (const auto& [change, said, field] : cases) {
        SCOPED_TRACE(change.second);
        Write_File(dir / "nacl.gni", original);
        write_job("nacl.gni", "nacl.gni", {change});
        const Program_Run r = run({"nacl"});
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_NE(r.screen.find(said), std::string::npos) << r.screen;
        if (field) {
            const std::size_t at = r.screen.find("\n" + said);
            ASSERT_NE(at, std::string::npos) << r.screen;
            const std::string line = r.screen.substr(at + 1, r.screen.find('\n', at + 1) - at - 1);
            EXPECT_NE(line.find(" at r = 0.5000 (point 1) does not fit its field F13.7: no output file is written"),
                      std::string::npos)
                << line;
        }
        EXPECT_TRUE(r.printed(" => The run stopped: no listing is written (nacl_pdf.out is left as it was)"))
            << r.screen;
        EXPECT_TRUE(r.ends_with_abort(r.abort_message())) << r.screen;
        for (std::size_t k = 0; k < outputs.size(); ++k)
            EXPECT_EQ(Read_File(dir / outputs[k]), earlier[k]) << outputs[k];
        EXPECT_EQ(files(), before);
    }
}

// A SIGTERM that comes while the four outputs are put in place (the test
// build pauses after the first rename while KESTREL_TEST_PAUSE_IN_PLACE
// names a file) is taken once all four are in place: never a new pairs
// listing beside an earlier G(r), and no screen line saying that no file
// of this run is written.
TEST_F(RadialsumRun, AStopWhileTheFilesArePutInPlaceWaitsUntilAllAreIn) {
    const std::vector<std::string> outputs = {"nacl_pdf.out", "nacl_pairs.lst", "nacl.xys", "nacl.prf"};
    const auto contents = [&] {
        std::vector<std::string> c;
        for (const std::string& f : outputs) c.push_back(Read_File(dir / f));
        return c;
    };
    // The earlier run: another cell, so that every file differs.
    const std::string original = Read_File(dir / "nacl.gni");
    write_job("nacl.gni", "nacl.gni", {{"Cell", "Cell 5.7000 5.7000 5.7000 90.0 90.0 90.0"}});
    ASSERT_EQ(run({"nacl"}).status, 0);
    const std::vector<std::string> earlier = contents();
    // What the stopped run is to leave: the files of a complete run of the job.
    Write_File(dir / "nacl.gni", original);
    ASSERT_EQ(run({"nacl"}).status, 0);
    const std::vector<std::string> wanted = contents();
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        ASSERT_NE(wanted[k], earlier[k]) << outputs[k];
        Write_File(dir / outputs[k], earlier[k]);
    }

    const fs::path marker = dir / "pause";
    std::vector<std::string> env_text = {"KESTREL_TEST_PAUSE_IN_PLACE=" + marker.string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("KESTREL_TEST_PAUSE_IN_PLACE=", 0) != 0) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe_word = exe, job = "nacl";
    char* argv[] = {exe_word.data(), job.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "screen.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    // The pause comes after the complete calculation: up to 120 s under
    // the slowest build.
    for (int i = 0; i < 12000 && !fs::exists(marker); ++i) ::usleep(10000);
    const bool paused = fs::exists(marker);
    ::kill(pid, SIGTERM);
    ::usleep(200000);  // the signal is pending meanwhile
    fs::remove(marker);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(paused) << "the run never reached its outputs";
    const std::string screen = Read_File(dir / "screen.txt");
    fs::remove(dir / "screen.txt");
    // The files are written: the signal ends the program as at its last prompt.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << screen;
    EXPECT_EQ(screen.find("no file of this run is written"), std::string::npos) << screen;
    const std::vector<std::string> left = contents();
    for (std::size_t k = 0; k < outputs.size(); ++k) EXPECT_EQ(left[k], wanted[k]) << outputs[k];
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".kestrel-", 0), std::string::npos) << e.path();
}

// A job in another folder: its profile names the pairs file beside it by
// its bare name, so that the plotter finds it from either folder.
TEST_F(RadialsumRun, TheProfileNamesThePairsFileFromItsOwnFolder) {
    fs::create_directories(dir / "a");
    fs::copy_file(dir / "nacl.gni", dir / "a" / "nacl.gni");
    const Program_Run r = run({"a/nacl"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const auto lines = Lines_Of(Read_File(dir / "a" / "nacl.prf"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Pairs file for phase 'Sodium chloride' : nacl_pairs.lst");
    EXPECT_TRUE(fs::exists(dir / "a" / lines[2].substr(lines[2].rfind(' ') + 1)));
}

// The XYDATA title names the phase's formula (here the one the program
// calculates from the atoms and prints), not an empty ''.
TEST_F(RadialsumRun, TheXydataTitleNamesTheFormula) {
    const Program_Run r = run({"nacl"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const std::string said = " => The calculated formula is: ";
    std::string formula;
    for (const std::string& l : r.lines())
        if (l.rfind(said, 0) == 0) formula = l.substr(said.size());
    ASSERT_FALSE(formula.empty()) << r.screen;
    const auto xys = Lines_Of(Read_File(dir / "nacl.xys"));
    ASSERT_GE(xys.size(), 2u);
    EXPECT_EQ(xys[1], "TITLE Calculated PDF(r) for '" + formula + "'");
}

// A P 1 box of 20,000 atoms (random nickel, 60.3 A): kinds of atom pairs
// per site would number 200,010,000 and need some 20 GB. Its pairs cannot be
// listed, so its kinds are those of its species: it is computed and its
// files written; G(r) stays finite and tends to -4 pi rho0 r below the
// nearest distances it has.
TEST_F(RadialsumRun, ALargeP1BoxIsComputed) {
    const int n = 20000;
    const double edge = 60.28;
    std::string text = "PATTERN_1 1.0\nRADIATION X-rays\nPDF_RANGE 0.5 0.01 2.0\nPHASE_1 1.0\nTITLE random Ni box\n";
    char line[128];
    std::snprintf(line, sizeof line, "Cell %.2f %.2f %.2f 90 90 90\nSpgr P 1\n", edge, edge, edge);
    text += line;
    // A grid of 28^3 sites (spacing 2.15 A), 20,000 of them taken in order.
    int k = 0;
    for (int i = 0; i < 28 && k < n; ++i)
        for (int j = 0; j < 28 && k < n; ++j)
            for (int l = 0; l < 28 && k < n; ++l) {
                ++k;
                std::snprintf(line, sizeof line, "Atom Ni%d Ni %.6f %.6f %.6f 0.5 1.0\n", k, i / 28.0, j / 28.0,
                              l / 28.0);
                text += line;
            }
    Write_File(dir / "box.gni", text);
    const Program_Run r = run({"box"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const std::string why = "Phase 1 has 20000 atoms and 20000 super-cell atoms: the pair codes hold at most 1023";
    EXPECT_TRUE(r.printed(" => Warning! " + why + ": the pairs are not kept")) << r.screen;
    const auto pairs = Lines_Of(Read_File(dir / "box_pairs.lst"));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1], "# The pairs are not listed: " + why);
    const auto g = xys_values(dir / "box.xys");
    ASSERT_EQ(g.size(), 151u);
    for (double v : g) ASSERT_TRUE(std::isfinite(v));
    // At r = 1 A no pair of the grid (2.15 A apart) reaches: G = -4 pi rho0 r.
    EXPECT_NEAR(g[50], -4.0 * 3.141592653589793 * n / (edge * edge * edge), 1e-4);
}

// The nickel pair near the far corner of the cell (0.99 and 0.51) and its
// mirror image (0.01 and 0.49) have one G(r).
TEST_F(RadialsumRun, ThePairNearTheCellEdgeGivesTheGOfItsMirrorImage) {
    const std::string head = "PATTERN_1 1.0\nTITLE Ni pair near the cell edge\nRADIATION X-rays\n"
                             "PDF_RANGE 0.5 0.01 10.0\nSCALE_FACTOR 1.0\n!\nPHASE_1 1.0\nTITLE Ni pair\n"
                             "Cell 3.524 3.524 3.524 90.0 90.0 90.0\nSpgr P 1\n";
    Write_File(dir / "ni_edge.gni", head + "Atom Ni1 Ni 0.99 0.99 0.99 0.40 1.0\nAtom Ni2 Ni 0.51 0.51 0.51 0.40 1.0\n");
    Write_File(dir / "ni_mirror.gni", head + "Atom Ni1 Ni 0.01 0.01 0.01 0.40 1.0\nAtom Ni2 Ni 0.49 0.49 0.49 0.40 1.0\n");
    ASSERT_EQ(run({"ni_edge"}).status, 0);
    ASSERT_EQ(run({"ni_mirror"}).status, 0);
    const auto edge = xys_values(dir / "ni_edge.xys"), mirror = xys_values(dir / "ni_mirror.xys");
    ASSERT_EQ(edge.size(), 951u);
    ASSERT_EQ(mirror.size(), 951u);
    EXPECT_LT(relative_difference(mirror, edge), 1e-5);
}

// An output file that cannot be written (here a directory of its name) is
// reported through the abort block with a failure status; the directory
// stays as it was.
TEST_F(RadialsumRun, AnOutputFileThatCannotBeWrittenIsAFailure) {
    fs::create_directory(dir / "ni.prf");
    const Program_Run r = run({"ni"});
    EXPECT_EQ(r.status, 1) << r.screen;
    EXPECT_TRUE(r.ends_with_abort(" =>  Error writing the output files")) << r.screen;
    EXPECT_TRUE(fs::is_directory(dir / "ni.prf"));
    EXPECT_TRUE(fs::is_empty(dir / "ni.prf"));
}

// A reader's refusal: its cause, then the main program's message.
TEST_F(RadialsumRun, AReadersRefusalShowsItsCause) {
    write_job("bad.gni", "ni.gni", {{"RADIATION", "RADIATION Electrons"}});
    const Program_Run r = run({"bad"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.ends_with_abort(" =>  Error reading the file: bad.gni")) << r.screen;
    EXPECT_TRUE(r.printed(" => bad.gni: line 5: Don't understand the radiation type")) << r.screen;
}

// ---- Golden texts ---------------------------------------------------------------------

// The four files of the nickel and NaCl jobs, CPU-time values masked,
// against tests/data/golden/<job>_*. RADIALSUM_WRITE_GOLDEN=1 writes the
// files from this run instead (once the program is complete; then read them
// through against the job and the independent G(r) checks before
// committing them).
TEST_F(RadialsumRun, GoldenTextsOfTheNickelAndNaClJobs) {
    const bool write = std::getenv("RADIALSUM_WRITE_GOLDEN") != nullptr;
    for (const std::string job : {"ni", "nacl"}) {
        const std::string files[] = {job + "_pdf.out", job + "_pairs.lst", job + ".xys", job + ".prf",
                                     job + ".screen"};
        if (!write && !fs::exists(golden_dir / files[0])) GTEST_SKIP() << "no golden texts in " << golden_dir << " yet";
        const Program_Run r = run({job});
        ASSERT_EQ(r.status, 0) << r.screen;
        Write_File(dir / (job + ".screen"), r.screen);
        for (const std::string& f : files) {
            const std::string text = masked_cpu_lines(Read_File(dir / f));
            if (write) {
                fs::create_directories(golden_dir);
                Write_File(golden_dir / f, text);
            } else {
                EXPECT_EQ(text, Read_File(golden_dir / f)) << f;
            }
        }
    }
    if (write) GTEST_SKIP() << "golden texts written to " << golden_dir;
}

}  // namespace
}  // namespace kestrel::radialsum
