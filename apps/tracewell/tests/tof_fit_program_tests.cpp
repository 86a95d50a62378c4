// SPDX-License-Identifier: GPL-3.0-or-later
// The time-of-flight peak fit as a user drives it: tracewell run headless
// on the synthetic pattern of tests/data/tof_fit (three peaks at 9500, 9950
// and 10400 microseconds on a background line, written as an XYSIGMA file),
// profile fitting enabled, two clicks for the fit range, three clicks for
// the peaks, "Start/Repeat Refinement", dialog 178 completed from a
// resolution file, the fit; a second fit writes the next .pik name; a range
// too short for the free parameters is refused with nothing written; a
// typed cell into an empty peak row is refused by the dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plot_clicks.hpp"
#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;


class Tof_Fit_Program : public Program_Test {
  protected:
    Window w;
    std::vector<std::string> script;
    void SetUp() override {
        Program_Test::SetUp();
        std::ifstream in(fs::path(TRACEWELL_DATA) / "tof_fit" / "synthetic.dat");
        std::ofstream out(work / "synth.xy");
        out << "Synthetic TOF pattern\n";
        double lo = 1e30, hi = -1e30;
        bool first = true;
        for (double x, y, v; in >> x >> y >> v;) {
            char b[96];
            std::snprintf(b, sizeof b, "%10.2f %10.1f %10.4f\n", x, y, std::sqrt(std::max(v, 1.0)));
            out << b;
            if (first) w.xmin = x;
            first = false;
            w.xmax = x;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        out.close();
        const double r5 = 0.05 * (hi - lo);
        w.ymin = lo - r5;
        w.ymax = hi + r5;
        std::ofstream(work / "synth.buf") << "synth.xy\n";
        // The instrument: d-to-TOF 5000, the widths' law Sig-1 = 4, alpha
        // 0.2 and beta 0.1 (ALFBT: third and second values).
        std::ofstream(work / "bank.irf") << "Synthetic bank\nD2TOF  5000.0\nSIGMA  0.0  4.0  0.0\n"
                                            "ALFBT  0.0  0.1  0.2  0.0\n";
        script = {"menu 40015", "file " + (work / "synth.buf").string(), "radio 10409", "button 1"};
    }
    void add(std::vector<std::string> lines) { script.insert(script.end(), lines.begin(), lines.end()); }

    // Profile fitting, the range 9000..11000 on the background and the three peaks.
    void pick(double hi = 11000.0, std::vector<double> peaks = {9500.0, 9950.0, 10400.0}) {
        add({"menu 40095"});
        add(click(w, 9000.0, 20.0));
        add(click(w, hi, 18.0));
        for (double x : peaks) add(click(w, x, 500.0));
    }
    // The dialog: the resolution file, the sigma shifts fixed, OK.
    void dialog() {
        add({"menu 40150", "button 1050", "file " + (work / "bank.irf").string(), "button 1721", "button 1 178"});
    }
};

TEST_F(Tof_Fit_Program, WholeRoadFitsAndWritesTheNextPikName) {
    pick();
    dialog();
    // The second fit starts from the first one's values.
    add({"menu 40150", "button 1 178"});
    add({"menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_TRUE(fs::exists(work / "synth_pf.out"));
    ASSERT_TRUE(fs::exists(work / "synth.pik"));
    ASSERT_TRUE(fs::exists(work / "synth_01.pik"));
    const auto pik = lines_of(work / "synth_01.pik");
    // Title, header, counts, coefficient, 1 + 6 global lines, 2 + 2
    // background lines, 2 + 3 peak lines, chi2.
    ASSERT_EQ(pik.size(), 21u) << read_all(work / "synth_01.pik");
    EXPECT_EQ(pik[2].substr(30, 12), "     2     3");
    EXPECT_EQ(pik[0], "Synthetic TOF pattern");
    // The coefficient from the resolution file.
    EXPECT_EQ(pik[3], "   5000.000000  <=  d to T.O.F. coefficient");
    // The fitted positions near the true ones (their sigma is about 0.15).
    std::vector<double> pos;
    for (std::size_t k = 0; k < pik.size(); ++k)
        if (pik[k].rfind("!    TOF-Bragg", 0) == 0)
            for (std::size_t j = k + 1; j < pik.size() && pik[j][0] != '!'; ++j) pos.push_back(std::stod(pik[j].substr(0, 14)));
    ASSERT_EQ(pos.size(), 3u);
    const double truth[3] = {9500.0, 9950.0, 10400.0};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pos[static_cast<std::size_t>(k)], truth[k], 1.0) << k;
    // The file has no sigma column: the reader gives each point the
    // variance |y|, which the buffer load keeps, so no point is weighted
    // with sigma 1.
    EXPECT_EQ(read_all(work / "synth_pf.out").find("points without a positive variance are weighted with sigma = 1"),
              std::string::npos);
    const auto boxes = boxes_after_start(r);
    ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find(" => Final   Chi2:"), std::string::npos) << boxes[0];
}

TEST_F(Tof_Fit_Program, ShortRangeIsRefusedAndWritesNothing) {
    // 9000..9010 holds 4 points (9002..9008) for 8 free parameters: the two
    // background points and the positions and intensities of three peaks.
    pick(9010.0, {9003.0, 9005.0, 9007.0});
    dialog();
    add({"menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_FALSE(fs::exists(work / "synth_pf.out"));
    EXPECT_FALSE(fs::exists(work / "synth.pik"));
    const auto boxes = boxes_after_start(r);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("TOF fit not done: Improper input parameters"), std::string::npos) << boxes.back();
}

TEST_F(Tof_Fit_Program, EmptyPeakRowTakesNoEntry) {
    // Three peaks: rows 4 and 5 of the peak grid are shown but not editable.
    pick();
    add({"menu 40150", "cell 1630 4 2 9800", "button 1 178", "menu 40005"});
    const Program_Run r = run({}, script);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("cell"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace kestrel::tracewell
