// SPDX-License-Identifier: GPL-3.0-or-later
// tracewell as a user runs it on a pair-distribution profile: the executable
// with the headless backend (KESTREL_GUI_SCRIPT in, KESTREL_GUI_LOG out) in a
// scratch directory, the file and its pairs files given on the command line,
// the drawing checked against the fixture's own numbers
// (tools/apps/tracewell_layout_fixtures.py).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class PrfLayoutsProgram : public Program_Test {};

TEST_F(PrfLayoutsProgram, DrawsAPairDistributionProfileWithItsDistances) {
    const fs::path data = fs::path(TRACEWELL_DATA) / "prf_layouts";
    for (const char* f : {"pdf.prf", "pdf_a.pairs", "pdf_b.pairs"})
        fs::copy_file(data / f, work / f);
    const Program_Run r = run({"pdf.prf"}, {"menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    // Only the start-up's note on the missing settings file: the profile
    // was read.
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_EQ(r.boxes()[0].rfind("WARNING: No preferences file.", 0), 0u) << r.boxes()[0];

    // The primitives of the last bitmap put on the window.
    const std::vector<Drawn> plot = r.last_plot();
    const Drawn* calc = find_set(plot, "polyline", {0, 0, 0});
    ASSERT_NE(calc, nullptr);
    std::vector<double> ticks;
    for (const auto& d : plot)
        if (d.tag == "pg_line" && d.first.size() == 2 && d.last.size() == 2 && d.first[0] == d.last[0] &&
            d.first[1] != d.last[1])
            ticks.push_back(d.first[0]);
    // 150 points from r = 0.5; the first calculated value 0.759077 of the
    // file's line 8, kept a thousand times larger.
    EXPECT_EQ(calc->points, 150);
    ASSERT_EQ(calc->first.size(), 2u);
    EXPECT_NEAR(calc->first[0], 0.5, 1e-5);
    EXPECT_NEAR(calc->first[1], 759.077, 1e-3);
    // One tick per distance of the two pairs files (1.61, 2.63; 2.82, 3.99,
    // 4.88, 5.64), in file order.
    std::vector<double> want = {1.61, 2.63, 2.82, 3.99, 4.88, 5.64};
    std::vector<double> got;
    for (double t : ticks)
        for (double w : want)
            if (std::abs(t - w) < 1e-4) got.push_back(t);
    EXPECT_EQ(got.size(), want.size()) << ticks.size() << " vertical lines";
}

// A profile opened from the folder above its own: bare pairs-file names are
// found beside it and draw their ticks without a word; a name the profile's
// folder does not hold (as a run from elsewhere once wrote it) is said in a
// box naming the file and the line, and the other file's ticks are drawn.
TEST_F(PrfLayoutsProgram, APairsFileThatIsNotFoundIsSaid) {
    const fs::path data = fs::path(TRACEWELL_DATA) / "prf_layouts";
    fs::create_directories(work / "a");
    for (const char* f : {"pdf_a.pairs", "pdf_b.pairs"}) fs::copy_file(data / f, work / "a" / f);
    std::ifstream in(data / "pdf.prf");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const struct {
        const char* name;  // on line 3
        const char* box;   // empty: none but the start-up's
        std::size_t ticks;
    } cases[] = {
        {"pdf_a.pairs", "", 6},
        {"a/gone/pdf_a.pairs",
         "The pairs file a/gone/pdf_a.pairs named in pdf.prf, line 3, is not found (neither from the current folder "
         "nor beside the profile): its pair distances are not shown",
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string t = text;
        t.replace(t.find(": pdf_a.pairs"), 13, std::string(": ") + c.name);
        std::ofstream(work / "a" / "pdf.prf") << t;
        const Program_Run r = run({"a/pdf.prf"}, {"menu 40005"});
        ASSERT_EQ(r.status, 0) << r.errors;
        std::vector<std::string> boxes = r.boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].rfind("WARNING: No preferences file.", 0), 0u) << boxes[0];
        boxes.erase(boxes.begin());
        EXPECT_EQ(boxes, std::string(c.box).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        std::size_t ticks = 0;
        for (const auto& d : r.last_plot())
            if (d.tag == "pg_line" && d.first.size() == 2 && d.last.size() == 2 && d.first[0] == d.last[0] &&
                d.first[1] != d.last[1])
                for (double w : {1.61, 2.63, 2.82, 3.99, 4.88, 5.64}) ticks += std::abs(d.first[0] - w) < 1e-4;
        EXPECT_EQ(ticks, c.ticks);
    }
}

// A pair-distribution profile whose third point cannot be read (nan) is
// refused with a box naming the count, the points read, the file and the
// line, and nothing of it is drawn.
TEST_F(PrfLayoutsProgram, PairDistributionCutByAnUnreadableLineIsRefused) {
    std::ofstream(work / "m.prf") << "Title: PDF fit\n# R      G(R)obs     sigma      G(R)calc\nNPOINTS: 6\n"
                                     "  r (Angstrom)   G(r)obs    sigma    G(r)calc\n"
                                     "  ----------------------------------------------\n"
                                     "    0.5000     0.752559   0.010000     0.759077\n"
                                     "    0.5200     0.757672   0.010000     0.759419\n"
                                     "    0.5400          nan   0.010000     0.757028\n"
                                     "    0.5600     0.758517   0.010000     0.751925\n"
                                     "    0.5800     0.727725   0.010000     0.744139\n"
                                     "    0.6000     0.700000   0.010000     0.710000\n";
    const Program_Run r = run({"m.prf"}, {"expose 0", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    bool refused = false;
    for (const auto& b : r.boxes())
        refused = refused || b.find("NPOINTS = 6 but only 2 points could be read\\rin m.prf, line 8") != std::string::npos;
    EXPECT_TRUE(refused) << ::testing::PrintToString(r.boxes());
    for (const auto& d : r.last_plot()) EXPECT_FALSE(d.kind == "polyline" && d.points == 2);
}

}  // namespace
}  // namespace kestrel::tracewell
