// SPDX-License-Identifier: GPL-3.0-or-later
// "Change wavelength" and "Change ddt1/dtt2" as a user runs them: the
// headless program opens a profile file that kesref wrote, edits the grid's
// constants (a cell, "Set all", OK or Cancel) and converts to d-space; the
// drawn d of the first and last observed points is checked against d
// computed here from the file's lines and the constants typed:
// d = lambda / (2 sin(theta)) out of 2theta, t = dtt1 d + dtt2 d^2 out of
// time of flight.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

// The abscissae of the first and last observed points (red markers) of
// the last plot put on the window, the smaller first.
std::optional<std::pair<double, double>> observed_range(const Program_Run& r) {
    const std::vector<Drawn> plot = r.last_plot();
    const Drawn* d = find_set(plot, "markers", {255, 0, 0});
    if (!d) return std::nullopt;
    return std::make_pair(std::min(d->first.at(0), d->last.at(0)), std::max(d->first.at(0), d->last.at(0)));
}

// The program run in work on job.prf with the script lines.
class Grid_Program : public Program_Test {
  protected:
    Program_Run run(const std::vector<std::string>& script) { return Program_Test::run({"job.prf"}, script); }
};

// Line 2 of the file: phases, points, lambda1, lambda2, zero, then for time
// of flight dtt1, dtt2; the abscissae of the points with the zero taken off.
struct Prf_Head {
    double c1 = 0, c2 = 0;
    std::vector<double> x;
};

Prf_Head read_head(const fs::path& file, bool tof) {
    const std::vector<std::string> l = lines_of(file);
    std::istringstream g(l.at(1));
    int nph = 0, npts = 0;
    double l1 = 0, l2 = 0, zero = 0, a6 = 0, a7 = 0;
    g >> nph >> npts >> l1 >> l2 >> zero >> a6 >> a7;
    std::size_t h = 2;
    while (l.at(h).rfind(tof ? " T.O.F.\t" : " 2Theta\t", 0) != 0) ++h;
    Prf_Head p;
    p.c1 = tof ? a6 : l1;
    p.c2 = tof ? a7 : l2;
    for (int i = 0; i < npts; ++i)
        p.x.push_back(std::stod(split_tabs(l.at(h + 1 + static_cast<std::size_t>(i)))[0]) - zero);
    return p;
}

TEST_F(Grid_Program, ChangeWavelengthSetsTheLambdaOfTheDSpaceConversion) {
    ASSERT_TRUE(Run_Kesref_Job(work, Job{"pbso4_separate", "examples/kesref", "pbso4", 3, false, 1}));
    const Prf_Head p = read_head(work / "job.prf", false);
    ASSERT_GT(p.x.size(), 100u);
    ASSERT_GT(p.c1, 1.0);
    // d of the last and first angles (the largest angle gives the smallest d).
    const auto d_range = [&](double lambda) {
        const auto d = [&](double tth) { return lambda / (2 * std::sin(tth / 2 * M_PI / 180)); };
        return std::make_pair(d(p.x.back()), d(p.x.front()));
    };
    struct Case {
        const char* what;
        std::vector<std::string> script;
        double lambda;
    };
    const std::vector<Case> cases = {
        {"a cell typed, OK", {"menu 40087", "cell 1305 1 2 1.6", "button 1"}, 1.6},
        // "Set all" overwrites the cell typed before it.
        {"a cell, then Set all, OK",
         {"menu 40087", "cell 1305 1 2 1.6", "set 1327 1.7", "button 1328", "button 1"},
         1.7},
        {"Set all, then Cancel",
         {"menu 40087", "cell 1305 1 2 1.6", "set 1327 1.7", "button 1328", "button 2"},
         p.c1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> script = c.script;
        script.insert(script.end(), {"menu 40017", "menu 40005"});
        const Program_Run r = run(script);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.errors;
        EXPECT_TRUE(r.has("{\"call\":\"WGridRows\",\"dialog\":129,\"field\":1305,\"rows\":1}")) << c.what;
        EXPECT_TRUE(r.has("\"call\":\"WGridPutCellString\",\"dialog\":129,\"field\":1305,\"column\":1,"
                          "\"row\":1,\"text\":\"job.prf\"}"))
            << c.what;
        // No check dialog at the conversion: the wavelength is positive.
        EXPECT_FALSE(r.has("Invalid value of wavelength")) << c.what;
        const auto drawn = observed_range(r);
        ASSERT_TRUE(drawn) << c.what;
        const auto want = d_range(c.lambda);
        EXPECT_TRUE(near(drawn->first, want.first) && near(drawn->second, want.second))
            << c.what << ": " << drawn->first << ".." << drawn->second << ", want " << want.first << ".."
            << want.second;
    }
    // "Lambda 2" is read-only: the user cannot type into it.
    const Program_Run r = run({"menu 40087", "cell 1305 1 3 1.6", "button 1", "menu 40005"});
    EXPECT_NE(r.status, 0);
}

TEST_F(Grid_Program, ChangeDttSetsTheConstantsOfTheDSpaceConversion) {
    ASSERT_TRUE(Run_Kesref_Job(work, Job{"silicon_tof", "engine/tests/data/refine", "silicon_tof", 3, false, 1}));
    const Prf_Head p = read_head(work / "job.prf", true);
    ASSERT_GT(p.x.size(), 100u);
    ASSERT_GT(p.c1, 1000.0);
    // d of t: the root of the smaller magnitude of dtt2 d^2 + dtt1 d - t = 0
    // (d = t/dtt1 without dtt2), written here as the textbook formula. The
    // plotter drops dtt2 when dtt2/dtt1^2 is at most 1e-6, so the constants
    // typed keep it above that: dtt1 1000, dtt2 -5 (5e-6).
    const auto d_range = [&](double dtt1, double dtt2) {
        const auto d = [&](double t) {
            return dtt2 == 0 ? t / dtt1 : (-dtt1 + std::sqrt(dtt1 * dtt1 + 4 * dtt2 * t)) / (2 * dtt2);
        };
        const auto [lo, hi] = std::minmax_element(p.x.begin(), p.x.end());
        return std::make_pair(d(*lo), d(*hi));
    };
    struct Case {
        const char* what;
        std::vector<std::string> script;
        double dtt1, dtt2;
    };
    const std::vector<Case> cases = {
        {"Set all, OK", {"menu 40088", "set 1306 1000", "set 1307 -5", "button 1328", "button 1"}, 1000, -5},
        {"cells typed, OK", {"menu 40088", "cell 1318 1 2 6500", "cell 1318 1 3 0", "button 1"}, 6500, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> script = c.script;
        script.insert(script.end(), {"menu 40017", "menu 40005"});
        const Program_Run r = run(script);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.errors;
        EXPECT_TRUE(r.has("{\"call\":\"WGridRows\",\"dialog\":135,\"field\":1318,\"rows\":1}")) << c.what;
        const auto drawn = observed_range(r);
        ASSERT_TRUE(drawn) << c.what;
        const auto want = d_range(c.dtt1, c.dtt2);
        EXPECT_TRUE(near(drawn->first, want.first) && near(drawn->second, want.second))
            << c.what << ": " << drawn->first << ".." << drawn->second << ", want " << want.first << ".."
            << want.second;
    }
    // Cancel after "Set all": the same d as a conversion that never opened
    // the grid, and not that of the constants set.
    const Program_Run plain = run({"menu 40017", "menu 40005"});
    const Program_Run cancelled = run(
        {"menu 40088", "set 1306 1000", "set 1307 -5", "button 1328", "button 2", "menu 40017", "menu 40005"});
    ASSERT_EQ(plain.status, 0) << plain.errors;
    ASSERT_EQ(cancelled.status, 0) << cancelled.errors;
    const auto want = observed_range(plain), drawn = observed_range(cancelled);
    ASSERT_TRUE(want && drawn);
    EXPECT_EQ(*drawn, *want);
    EXPECT_FALSE(near(drawn->first, d_range(1000, -5).first));
}

}  // namespace
}  // namespace kestrel::tracewell
