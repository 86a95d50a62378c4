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

#include "kesref_job.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> field(const std::string& line, const std::string& name) {
    const std::regex list("\"" + name + "\":\\[([^\\]]*)\\]");
    const std::regex number("\"" + name + "\":(-?[0-9.eE+-]+)");
    std::smatch m;
    if (std::regex_search(line, m, list) || std::regex_search(line, m, number)) return m[1].str();
    return std::nullopt;
}

std::vector<double> numbers(const std::string& list) {
    std::vector<double> v;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');) v.push_back(std::stod(item));
    return v;
}

struct Program_Run {
    int status = -1;
    std::vector<std::string> record;
    std::string errors;

    bool has(const std::string& fragment) const {
        for (const auto& l : record)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }
    // The abscissae of the first and last observed points (red markers)
    // drawn into the last bitmap put on the window, the smaller first.
    std::optional<std::pair<double, double>> observed_range() const {
        std::string bitmap;
        for (const auto& l : record)
            if (l.find("\"kind\":\"bitmap\"") != std::string::npos) bitmap = *field(l, "bitmap");
        if (bitmap.empty()) return std::nullopt;
        const std::string mark = "\"call\":\"Gr\",\"bitmap\":" + bitmap + ",";
        for (const auto& l : record) {
            if (l.find(mark) == std::string::npos || l.find("\"tag\":\"pg_data\"") == std::string::npos ||
                l.find("\"kind\":\"markers\"") == std::string::npos ||
                l.find("\"colour\":[255,0,0]") == std::string::npos)
                continue;
            const double a = numbers(*field(l, "first")).at(0), b = numbers(*field(l, "last")).at(0);
            return std::make_pair(std::min(a, b), std::max(a, b));
        }
        return std::nullopt;
    }
};

class Grid_Program : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_grid_program"};
    fs::path home = scratch.path() / "home", suite = scratch.path() / "suite",
             work = scratch.path() / "work";

    void SetUp() override {
        for (const fs::path& d : {home, suite, work}) fs::create_directories(d);
    }

    // Runs the program in work on job.prf with the script lines, under
    // env -i with only HOME, KESTREL and PATH.
    Program_Run run(const std::vector<std::string>& script) {
        const fs::path s = scratch.path() / "script.txt", log = scratch.path() / "record.txt",
                       err = scratch.path() / "stderr.txt";
        std::string text;
        for (const auto& l : script) text += l + "\n";
        std::ofstream(s) << text;
        fs::remove(log);
        const std::string cmd = "cd '" + work.string() + "' && env -i HOME='" + home.string() +
                                "' KESTREL='" + suite.string() +
                                "' PATH=/usr/bin:/bin KESTREL_GUI=headless KESTREL_GUI_SCRIPT='" +
                                s.string() + "' KESTREL_GUI_LOG='" + log.string() + "' '" TRACEWELL_EXE
                                "' job.prf 2> '" + err.string() + "' < /dev/null";
        const int raw = std::system(cmd.c_str());
        Program_Run r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::stringstream ss(read_all(log));
        for (std::string l; std::getline(ss, l);) r.record.push_back(l);
        r.errors = read_all(err);
        return r;
    }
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

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-4 * std::max(1.0, std::abs(b));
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
        const auto drawn = r.observed_range();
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
        const auto drawn = r.observed_range();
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
    const auto want = plain.observed_range(), drawn = cancelled.observed_range();
    ASSERT_TRUE(want && drawn);
    EXPECT_EQ(*drawn, *want);
    EXPECT_FALSE(near(drawn->first, d_range(1000, -5).first));
}

}  // namespace
}  // namespace kestrel::tracewell
