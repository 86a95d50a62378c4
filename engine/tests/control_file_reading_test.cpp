// SPDX-License-Identifier: GPL-3.0-or-later
// Whole jobs on control files a user gets wrong or that the engine itself
// wrote: a refinement code beyond the number of refined parameters, a
// control file cut short, and a negative Lorentzian X that the cycles
// reached under box limits read back from the rewritten control file. The
// patterns are the simulated fixtures of tests/data/refine
// (tools/engine/refine_sim/refine_sim.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// The text with its first occurrence of what replaced (which must be there).
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// Runs the job of a control file given as text on a data fixture; true when
// it ran to its end, false when it stopped on an error.
bool run_text(const Scratch_Dir& dir, const std::string& pcr, const std::string& data,
              std::unique_ptr<Engine_Job>& job) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.dat", refine_fixture(data));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = 2;
    try {
        Run_Pcr_Job(*job, 0);
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

// The silicon fixture refines 11 parameters, the last (11) the Biso of Si
// (code 111.00). A count of 10 leaves it beyond the count: the job stops
// before its cycles, naming the code, the parameter and the control-file
// line of the code on the screen, as it does for a hole.
TEST(ControlFileReading, CodeBeyondTheRefinedCountStopsTheJobNamingIt) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const std::string pcr = replaced(refine_fixture("silicon.pcr"), "  11    !Number of refined parameters",
                                     "  10    !Number of refined parameters");
    std::unique_ptr<Engine_Job> job;
    EXPECT_FALSE(run_text(dir, pcr, "silicon.dat", job));
    // Line 32 of silicon.pcr holds the codes of the atom Si.
    const std::string line = " => The code 111.00 of Biso_Si_ph1 (line 32 of the control file) refers to parameter 11,"
                             " beyond the Number of refined parameters: 10";
    EXPECT_TRUE(holds(cap.lines, line));
    bool stopped_for_it = false;
    for (const auto& l : cap.lines) stopped_for_it = stopped_for_it || l.find("Code(s) beyond the Number of refined parameters") != std::string::npos;
    EXPECT_TRUE(stopped_for_it);
    core::close_all_units();
    // A job stopped by its input leaves the listing as it was: there was
    // none, so none is written (the message is the screen's).
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "job.out"));
    // The same file with the count that covers the code runs to its end.
    Stop_Capture again;
    EXPECT_TRUE(run_text(dir, refine_fixture("silicon.pcr"), "silicon.dat", job));
}

// A control file cut short: the message names the last line read and the
// fields the reader expected after it.
TEST(ControlFileReading, CutShortControlFileNamesItsLastLine) {
    struct Cut {
        int lines;  // the lines kept
        const char* expected;
    };
    // Lines of silicon.pcr: 15 holds the first six background values, 16
    // their codes (six reals); 31 is the atom line, 32 its codes (five reals).
    const std::vector<Cut> cuts = {
        {15, " => The control file ends after its line 15, where a line of 6 real numbers was expected"},
        {31, " => The control file ends after its line 31, where a line of 5 real numbers was expected"},
        {11, " => The control file ends after its line 11, where a line of 8 real numbers and 1 integer was expected"},
    };
    const std::string whole = refine_fixture("silicon.pcr");
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.lines);
        Scratch_Dir dir;
        Stop_Capture cap;
        std::string pcr;
        std::istringstream in(whole);
        std::string l;
        for (int k = 0; k < c.lines && std::getline(in, l); ++k) pcr += l + "\n";
        std::unique_ptr<Engine_Job> job;
        EXPECT_FALSE(run_text(dir, pcr, "silicon.dat", job));
        EXPECT_TRUE(holds(cap.lines, " => Non FATAL End of file !,  logical unit:    1"));
        EXPECT_TRUE(holds(cap.lines, c.expected));
    }
}

// A Thompson-Cox-Hastings phase (Npr 7) whose Lorentzian X the cycles take
// below zero within its box limits (Nre 1, X limited to [-0.5, 0.5]): the
// silicon fixture with its Gaussian widths fixed wider than the pattern's
// (U 0.05, V -0.06, W 0.05 against the simulated 0.04, -0.05, 0.04) and Y
// fixed at 0.03, so that X refines to about -0.02. The job rewrites its
// control file (Pcr 1); a second job on that file starts where the first
// ended: its first cycle's chi-square (one cycle, NCY 1) is the first job's
// last, with X read as written.
TEST(ControlFileReading, NegativeXWithinItsLimitsIsReadBackAsTheCyclesLeftIt) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::string pcr = refine_fixture("silicon.pcr");
    pcr = replaced(pcr, "   1   5   1  -5   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
                   "   1   7   1  -5   0   0   0   0   0   0   0   0   0   1   0   0   0   0   0");  // Npr 7, Nre 1
    pcr = replaced(pcr, "   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0",
                   "   0   0   0   0   1   0   0   0   0   0  10   0   0   0   0   0   0");  // Pcr 1
    pcr = replaced(pcr, "  11    !Number of refined parameters", "   9    !Number of refined parameters");
    pcr = replaced(pcr, "        0.00   0   5   0\n", "        0.00   0   7   0\n");
    pcr = replaced(pcr, "0.125000   0.80000  0.04166667   0   0   0    0\n                0.00     0.00     0.00   111.00",
                   "0.125000   0.80000  0.04166667   0   0   0    0\n                0.00     0.00     0.00    91.00");
    pcr = replaced(pcr,
                   "   0.050000  -0.060000   0.050000   0.002000   0.00000   0.00000   0.00000    0\n"
                   "      71.00    81.00    91.00     0.00     0.00     0.00     0.00",
                   "   0.050000  -0.060000   0.050000   0.010000   0.03000   0.00000   0.00000    0\n"
                   "       0.00     0.00     0.00    71.00     0.00     0.00     0.00");
    pcr = replaced(pcr, "     101.00   101.00   101.00     0.00     0.00     0.00",
                   "      81.00    81.00    81.00     0.00     0.00     0.00");
    pcr = replaced(pcr, "!  2Th1/TOF1", "! Limits\n   7  -0.5  0.5  0.0  0  X\n!  2Th1/TOF1");
    std::unique_ptr<Engine_Job> first;
    ASSERT_TRUE(run_text(dir, pcr, "silicon.dat", first));
    ASSERT_EQ(first->state.r.cycle.Abort, 0);
    const float x1 = refine_value_at(*first, "phase-slot-15");
    ASSERT_LT(x1, -0.005f);  // the case: X left well below zero
    const double chi2_first = first->state.r.setup.pattern[0].Agreement.A.Chi2;

    std::string rewritten = dir.read("job.pcr");
    ASSERT_NE(rewritten, pcr);
    rewritten = replaced(rewritten, "\n 20  0.01", "\n  1  0.01");  // one cycle
    std::unique_ptr<Engine_Job> second;
    Stop_Capture again;
    ASSERT_TRUE(run_text(dir, rewritten, "silicon.dat", second));
    EXPECT_FALSE(holds(again.lines, " Input X and/or Y parameters negative!"));
    // The written X has six decimals: the chi-square agrees to 1e-4 of itself.
    EXPECT_NEAR(second->state.r.setup.pattern[0].Agreement.A.Chi2, chi2_first, 1e-4 * chi2_first);
}

}  // namespace
}  // namespace kestrel::engine
