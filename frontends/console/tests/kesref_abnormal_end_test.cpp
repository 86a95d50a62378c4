// SPDX-License-Identifier: GPL-3.0-or-later
// kesref's exit status when the least-squares cycles end abnormally: a
// refinement that diverges or meets a singular normal matrix stops without
// its final outputs and must not report success. The jobs are the simulated
// fixtures of engine/tests/data/refine (tools/engine/refine_sim/refine_sim.py)
// made to fail as users make them fail: a parameter that moves nothing, and
// relaxation factors far above 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

struct Outcome {
    int status = -1;
    std::string screen;
};

// kesref on si.pcr and si_data.dat in dir (or the arguments given),
// standard input empty.
Outcome run_kesref(const kestrel::testing::Scratch_Dir& dir, const std::string& args = "si si_data") {
    write_file(dir.file("kestrel.dim"), "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" KESREF_EXE "' " + args + " < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    Outcome o;
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    for (const std::string& l : read_lines(dir.file("screen.txt"))) o.screen += l + "\n";
    return o;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

std::string fixture_text(const std::string& name) {
    std::string s;
    for (const std::string& l : read_lines((fs::path(KESTREL_REFINE_FIXTURES) / name).string())) s += l + "\n";
    return s;
}

// The silicon job (pseudo-Voigt, Npr 5) with its Y refined as parameter 12:
// the pseudo-Voigt's mixing does not use Y, so the parameter moves nothing
// and its row of the normal matrix is zero.
TEST(Kesref_Abnormal_End, SingularMatrixExitsNonZero) {
    kestrel::testing::Scratch_Dir dir("kesref_singular");
    std::string pcr = fixture_text("silicon.pcr");
    pcr = replaced(pcr, "  11    !Number of refined parameters", "  12    !Number of refined parameters");
    pcr = replaced(pcr, "      71.00    81.00    91.00     0.00     0.00     0.00     0.00",
                   "      71.00    81.00    91.00     0.00   121.00     0.00     0.00");
    write_file(dir.file("si.pcr"), pcr);
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "silicon.dat", dir.path() / "si_data.dat");
    const Outcome o = run_kesref(dir);
    EXPECT_NE(o.screen.find("Singular Matrix!!"), std::string::npos) << o.screen;
    EXPECT_EQ(o.status, 1) << o.screen;
}

// The silicon job with relaxation factors of 20: every cycle moves its
// parameters 20 times the least-squares step, the chi-square grows by orders
// of magnitude and the cycles stop at the strong-divergence test.
TEST(Kesref_Abnormal_End, DivergenceExitsNonZero) {
    kestrel::testing::Scratch_Dir dir("kesref_divergence");
    write_file(dir.file("si.pcr"), replaced(fixture_text("silicon.pcr"), "\n 20  0.01  1.00  1.00  1.00  1.00",
                                            "\n 20  0.01 20.00 20.00 20.00 20.00"));
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "silicon.dat", dir.path() / "si_data.dat");
    const Outcome o = run_kesref(dir);
    EXPECT_NE(o.screen.find("Unrecoverable divergence!!"), std::string::npos) << o.screen;
    EXPECT_EQ(o.status, 1) << o.screen;
}

// The job that refines normally exits 0 (the same directory layout).
TEST(Kesref_Abnormal_End, NormalEndExitsZero) {
    kestrel::testing::Scratch_Dir dir("kesref_normal");
    write_file(dir.file("si.pcr"), fixture_text("silicon.pcr"));
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "silicon.dat", dir.path() / "si_data.dat");
    const Outcome o = run_kesref(dir);
    EXPECT_EQ(o.status, 0) << o.screen;
}

// A series of two silicon patterns: with relaxation factors of 20 both jobs
// diverge, the series still runs both files and the program exits 1 with
// the count of failed jobs as its last line; with the normal factors it
// ends normally with status 0.
TEST(Kesref_Abnormal_End, SeriesWithDivergedJobsExitsNonZero) {
    struct Case {
        const char* relaxation;
        int status;
        const char* last_line;
    };
    const Case cases[] = {
        {"20.00", 1, " => Abnormal end: 2 jobs of the series failed...Details in si.log file"},
        {" 1.00", 0, " => Normal end...Details in si.log file"},
    };
    for (const Case& c : cases) {
        kestrel::testing::Scratch_Dir dir("kesref_series");
        const std::string r = c.relaxation;
        write_file(dir.file("si.pcr"), replaced(fixture_text("silicon.pcr"), "\n 20  0.01  1.00  1.00  1.00  1.00",
                                                "\n 20  0.01 " + r + " " + r + " " + r + " " + r));
        for (int k = 1; k <= 2; ++k)
            fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / ("silicon_series" + std::to_string(k) + ".dat"),
                          dir.path() / ("si_data" + std::to_string(k) + ".dat"));
        const Outcome o = run_kesref(dir, "seq si si_data 1 2 nnnnnn");
        EXPECT_EQ(o.status, c.status) << o.screen;
        EXPECT_NE(o.screen.find("## Kestrel processing si_data2.dat"), std::string::npos) << o.screen;
        EXPECT_NE(o.screen.find(c.last_line), std::string::npos) << o.screen;
        const bool failing = c.status != 0;
        EXPECT_EQ(o.screen.find("## Kestrel: the job on si_data1.dat failed") != std::string::npos, failing);
    }
}

}  // namespace
}  // namespace kestrel::console::test
