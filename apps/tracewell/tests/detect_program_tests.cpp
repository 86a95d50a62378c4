// SPDX-License-Identifier: GPL-3.0-or-later
// The detection dialogs as a user runs them: the headless program loads a
// synthetic pattern (three Gaussians over a sloping background), enables
// peak detection or background points, and answers dialog 148 or 149; the
// list files it writes and the boxes it shows are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class Detect_Program : public Program_Test {
  protected:
    // x 25..45 by 0.02; peaks at 30, 35.5 and 41 on 100 + 2 (x - 25).
    void write_pattern() {
        std::ofstream out(work / "three.xy");
        out << "three peaks\n! synthetic\n! for the detection\n";
        for (int i = 0; i <= 1000; ++i) {
            const double x = 25.0 + 0.02 * i;
            double y = 100 + 2 * (x - 25);
            for (const auto& [c, h] : {std::pair{30.0, 1000.0}, std::pair{35.5, 600.0}, std::pair{41.0, 800.0}})
                y += h * std::exp(-4 * std::log(2.0) * std::pow((x - c) / 0.1, 2));
            out << x << " " << y << "\n";
        }
    }
    std::vector<std::string> load() const {
        return {"menu 40014", "file " + (work / "three.xy").string()};
    }
    static std::vector<std::vector<double>> rows(const fs::path& f) {
        std::ifstream in(f);
        std::vector<std::vector<double>> v;
        for (std::string l; std::getline(in, l);) {
            if (l.empty() || l[0] == '!') continue;
            std::istringstream s(l);
            std::vector<double> r;
            for (double x; s >> x;) r.push_back(x);
            v.push_back(r);
        }
        return v;
    }
};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Detect_Program, PeakDialogRunsTheDetectionWithTheTypedSettings) {
    write_pattern();
    // OK with a typed threshold and "doublets: (Cu-Ka)": three peaks.
    Program_Run r = run({}, joined(load(), {"menu 40096", "menu 40092", "set 1356 0.05", "radio 1021", "button 1",
                                            "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WDialogLoad\",\"dialog\":148}"));
    EXPECT_TRUE(r.boxes().size() <= 1u);  // at most the exit question
    // The thresholds shown by their shortest text: the defaults 0.02, 2 and
    // 0.05, not the single-precision values' long decimals.
    std::vector<std::string> shown;
    for (const auto& l : r.record)
        if (l.find("\"call\":\"WDialogPutReal\"") != std::string::npos) shown.push_back(l.substr(l.find("\"text\":")));
    EXPECT_EQ(shown, (std::vector<std::string>{"\"text\":\"0.02\"}", "\"text\":\"2\"}", "\"text\":\"0.05\"}"}))
        << ::testing::PrintToString(shown);
    auto peaks = rows(work / "peak.aps");
    ASSERT_EQ(peaks.size(), 3u);
    const double truth[] = {30.0, 35.5, 41.0};
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(peaks[k].size(), 3u);
        EXPECT_NEAR(peaks[k][0], truth[k], 0.02) << k;
        EXPECT_NEAR(peaks[k][2], 100 + 2 * (truth[k] - 25), 5.0) << k;
    }
    const std::string text = read_all(work / "peak.aps");
    EXPECT_EQ(text.substr(0, text.find('\n')), "! Data file: three.xy");

    // Cancel: no detection, no file, no box.
    fs::remove(work / "peak.aps");
    r = run({}, joined(load(), {"menu 40096", "menu 40092", "button 2", "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_FALSE(fs::exists(work / "peak.aps"));
    for (const auto& b : r.boxes()) EXPECT_EQ(b.find("peak"), std::string::npos) << b;
}

TEST_F(Detect_Program, BackgroundDialogWritesThePointsOrShowsTheReason) {
    write_pattern();
    Program_Run r = run({}, joined(load(), {"menu 40138", "menu 40159", "set 1358 0.05", "set 1359 3", "button 1",
                                            "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WDialogLoad\",\"dialog\":149}"));
    const auto points = rows(work / "background.xy");
    ASSERT_GE(points.size(), 10u);
    for (const auto& p : points) EXPECT_NEAR(p[1], 100 + 2 * (p[0] - 25), 1.5) << p[0];  // tails of the peaks

    // A threshold of 0 lets no point pass: the reason in an error box.
    fs::remove(work / "background.xy");
    r = run({}, joined(load(), {"menu 40138", "menu 40159", "set 1358 0", "button 1", "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_FALSE(fs::exists(work / "background.xy"));
    bool shown = false;
    for (const auto& b : r.boxes())
        shown = shown || b.find("The number of determined background points is too low, peak search impossible!") !=
                             std::string::npos;
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace kestrel::tracewell
