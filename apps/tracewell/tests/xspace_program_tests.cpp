// SPDX-License-Identifier: GPL-3.0-or-later
// The X space menu as a user runs it: the headless program opens a profile
// file that kesref wrote, converts it to d-space and back to 2theta, and the
// drawn points, ticks and excluded stretch are checked against d computed
// here from the file's lines (d = lambda1 / (2 sin(theta))).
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

class Xspace_Program : public Program_Test {};

std::vector<double> drawn_ticks(const std::vector<Drawn>& plot) {
    std::vector<double> t;
    for (const auto& d : plot)
        if (d.tag == "pg_line" && d.colour == std::vector<int>{0, 128, 0}) t.push_back(d.first[0]);
    std::sort(t.begin(), t.end());
    return t;
}

TEST_F(Xspace_Program, ConvertsARefinementsProfileToDSpaceAndBack) {
    const Job job{"pbso4_excluded", "examples/kesref", "pbso4", 3, true, 1};
    ASSERT_TRUE(Run_Kesref_Job(work, job));
    const Prf_Lines p = read_lines(work / "job.prf");
    const std::size_t n = p.x.size();
    ASSERT_GT(n, 100u);
    ASSERT_GT(p.lambda, 1.0);
    const auto d_of = [&](double tth) { return p.lambda / (2 * std::sin(tth / 2 * M_PI / 180)); };

    // In d-space the points run from the d of the last angle to that of the
    // first, each with its own intensity.
    Program_Run r = run({"job.prf"}, {"menu 40017", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has(
        "{\"call\":\"WMenuSetState\",\"item\":40017,\"kind\":\"checked\",\"value\":\"checked\"}"));
    EXPECT_TRUE(r.has("d-spacing ("));
    std::vector<Drawn> plot = r.last_plot();
    const Drawn* obs = find_set(plot, "markers", {255, 0, 0});
    ASSERT_NE(obs, nullptr);
    EXPECT_TRUE(near(obs->first[0], d_of(p.x.back())) && near(obs->first[1], p.yobs.back()))
        << obs->first[0] << " " << d_of(p.x.back());
    EXPECT_TRUE(near(obs->last[0], d_of(p.x.front())) && near(obs->last[1], p.yobs.front()))
        << obs->last[0] << " " << d_of(p.x.front());
    // The excluded region 40..44 degrees moved with its points.
    const Drawn* grey = find_set(plot, "markers", {192, 192, 192});
    ASSERT_NE(grey, nullptr);
    std::size_t inside = 0;
    for (double x : p.x) inside += (x >= 40.0 - 1e-4 && x <= 44.0 + 1e-4) ? 1 : 0;
    EXPECT_NEAR(grey->points, static_cast<int>(inside), 1);
    // One tick per reflection at its d.
    std::vector<double> want;
    for (double t : p.ticks) want.push_back(d_of(t));
    std::sort(want.begin(), want.end());
    const std::vector<double> ticks = drawn_ticks(plot);
    ASSERT_EQ(ticks.size(), want.size());
    for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_TRUE(near(ticks[k], want[k])) << k;

    // And back to 2theta: the file's angles again.
    r = run({"job.prf"}, {"menu 40017", "menu 40042", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().size() == 1u) << r.boxes().size();  // the settings box only
    plot = r.last_plot();
    obs = find_set(plot, "markers", {255, 0, 0});
    ASSERT_NE(obs, nullptr);
    EXPECT_TRUE(near(obs->first[0], p.x.front()) && near(obs->first[1], p.yobs.front()))
        << obs->first[0];
    EXPECT_TRUE(near(obs->last[0], p.x.back()) && near(obs->last[1], p.yobs.back()))
        << obs->last[0];
    std::vector<double> back = drawn_ticks(plot), file_ticks = p.ticks;
    std::sort(file_ticks.begin(), file_ticks.end());
    ASSERT_EQ(back.size(), file_ticks.size());
    for (std::size_t k = 0; k < back.size(); ++k) EXPECT_TRUE(near(back[k], file_ticks[k])) << k;

    // The same space again is refused in a box, and the plot stays.
    r = run({"job.prf"}, {"menu 40017", "menu 40017", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 2u);
    EXPECT_EQ(r.boxes()[1], "Same xspace...");
    plot = r.last_plot();
    obs = find_set(plot, "markers", {255, 0, 0});
    ASSERT_NE(obs, nullptr);
    EXPECT_TRUE(near(obs->first[0], d_of(p.x.back())));
}

}  // namespace
}  // namespace kestrel::tracewell
