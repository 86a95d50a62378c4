// SPDX-License-Identifier: GPL-3.0-or-later
// The sequential results file of a whole sequential run of the console
// program: three simulated silicon patterns whose cell grows from one to the
// next (engine/tests/data/refine/silicon_series*.dat, made by
// tools/engine/refine_sim/refine_sim.py series), refined one after the other
// with a control file of Rpa -3. The file holds one block per job, numbered
// 1, 2, 3 and naming its data file, and the refined cell of each block lies
// within a few standard deviations of the cell the pattern was simulated
// with; the control file carries Rpa -2 afterwards, and the run's
// calculated-pattern option leaves a ".calc" file beside each data file.
// The series' temperature file ("-temp") gives each block the temperature of
// the line that names its data file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

std::string fixture_text(const std::string& name) {
    std::ifstream in(fs::path(KESTREL_REFINE_FIXTURES) / name);
    EXPECT_TRUE(in) << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Sequential_Results, ThreeSimulatedPatternsOfASequentialRun) {
    kestrel::testing::Scratch_Dir dir("seq_results");
    std::string pcr = fixture_text("silicon.pcr");
    // Pcr 1 (each job leaves its values for the next) and Rpa -3.
    const std::string flags =
        "   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0";
    const auto at = pcr.find(flags);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, flags.size(),
                "   0   0   0   0   1   0   0   0   0   0  10  -3   0   0   0   0   0");
    write_file(dir.file("job.pcr"), pcr);
    write_file(dir.file("job.seq"), "left by an earlier run\n");
    write_file(dir.file("kestrel.dim"),
               "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    for (int k = 1; k <= 3; ++k)
        fs::copy_file(
            fs::path(KESTREL_REFINE_FIXTURES) / ("silicon_series" + std::to_string(k) + ".dat"),
            dir.path() / ("series" + std::to_string(k) + ".dat"));
    // The cells the patterns were simulated with.
    std::vector<double> cells;
    {
        std::istringstream in(fixture_text("silicon_series.txt"));
        for (std::string l; std::getline(in, l);) {
            std::istringstream f(l);
            int k = 0;
            double a = 0;
            if (l[0] != '#' && (f >> k >> a)) cells.push_back(a);
        }
    }
    ASSERT_EQ(cells.size(), 3u);
    // The series' temperature file names the first and the third data files
    // (the third line first, among lines that name no data file of the
    // series); the second keeps the temperature its data file gives, none.
    write_file(dir.file("temps.dat"),
               "temperatures of the series\n"
               "series3.dat   TSAMP   310.25\n"
               "series1.dat TSAMP 295.5  K\n"
               "series9.dat TSAMP 1.0\n");

    const std::string cmd = "cd '" + dir.path().string() +
                            "' && '" KESREF_EXE
                            "' seq job series 1 3 nnnnyn -temp temps.dat < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << read_lines(dir.file("screen.txt")).size();

    const Lines l = read_lines(dir.file("job.seq"));
    // One block per job: 6 lines, 3 for the phase, 11 parameters.
    const std::size_t block = 6 + 3 + 11;
    ASSERT_EQ(l.size(), 3 * block);
    double previous = 0;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const std::size_t b = (static_cast<std::size_t>(k) - 1) * block;
        EXPECT_EQ(l[b], "NEW_REFINEMENT       series" + std::to_string(k));
        EXPECT_EQ(l[b + 1], "NUMPAR    11");
        EXPECT_EQ(l[b + 2], "N_PATT     1");
        EXPECT_EQ(l[b + 3], "NPHASE     1");
        EXPECT_EQ(l[b + 4].substr(0, 12), "PARVAL     " + std::to_string(k));
        // The temperature of the pattern (F10.4) and its flag (I9) after two blanks.
        {
            const double want = k == 1 ? 295.5 : k == 3 ? 310.25 : 0.0;
            ASSERT_GE(l[b + 4].size(), 33u) << l[b + 4];
            EXPECT_NEAR(std::stod(l[b + 4].substr(14, 10)), want, 1e-4) << l[b + 4];
            EXPECT_EQ(std::stoi(l[b + 4].substr(24, 9)), want != 0.0 ? 1 : 0) << l[b + 4];
        }
        EXPECT_EQ(l[b + 5].substr(0, 13), "GLOBAL_CHI_2 ");
        const double chi2 = std::stod(l[b + 5].substr(13));
        EXPECT_GT(chi2, 0.7);
        EXPECT_LT(chi2, 1.5);
        EXPECT_EQ(l[b + 6].substr(0, 26), "     1         R_Bragg(%):");
        EXPECT_EQ(l[b + 8].substr(0, 26), "     1    Weight_Fraction:");
        EXPECT_NEAR(std::stod(l[b + 8].substr(26, 18)), 100.0, 1e-4);
        // Parameter 10 is the cell length: within four sigma of the truth,
        // and growing from pattern to pattern.
        const std::string& p = l[b + 9 + 9];
        ASSERT_EQ(p.substr(0, 6), "    10") << p;
        const double a = std::stod(p.substr(26, 18)), s = std::stod(p.substr(44, 18));
        EXPECT_GT(s, 0.0);
        EXPECT_LT(s, 2e-3);
        EXPECT_NEAR(a, cells[static_cast<std::size_t>(k - 1)], 4 * s + 1e-5) << p;
        EXPECT_GT(a, previous);
        previous = a;
    }
    // The calculated-pattern option of the run (the fifth option letter):
    // each data file's calculated pattern (its points are not on a constant
    // step: the XYDATA form).
    for (int k = 1; k <= 3; ++k) {
        const Lines calc = read_lines(dir.file("series" + std::to_string(k) + ".calc"));
        ASSERT_GT(calc.size(), 1000u) << k;
        EXPECT_EQ(calc[0], "XYDATA");
        EXPECT_EQ(calc[1], "! Calculated pattern for data  file: series" + std::to_string(k));
    }
    // The control file asks the following runs to append: Rpa -2 under the
    // heading of the run's flags.
    const Lines c = read_lines(dir.file("job.pcr"));
    bool appended = false;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        if (c[i].rfind("!Mat Pcr NLI Rpa", 0) != 0) continue;
        std::istringstream f(c[i + 1]);
        int v[4] = {};
        for (int& x : v) f >> x;
        appended = v[3] == -2;
    }
    EXPECT_TRUE(appended);
}

}  // namespace
}  // namespace kestrel::console::test
