// SPDX-License-Identifier: GPL-3.0-or-later
// The profile arithmetic as a user runs it: the headless program loads two
// patterns on the same abscissae, runs a command of the Calculations menu
// through its dialog, and the result is read back from the XYDATA export of
// the new profile (the others deleted first), from the efficiency file it
// writes, and from the boxes it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Profile_Ops_Program : public Program_Test {
  protected:
    // a.xy: y = 100 + i, b.xy: y = 2 i, at x = 10 + 0.05 i, i = 0..20.
    std::vector<std::string> load() {
        for (const char* name : {"a.xy", "b.xy"}) {
            std::ofstream out(work / name);
            out << name << "\n! synthetic\n! for the arithmetic\n";
            for (int i = 0; i <= 20; ++i) out << 10 + 0.05 * i << " " << (name[0] == 'a' ? 100 + i : 2 * i) << "\n";
        }
        // The selector's names are loaded from the last: a is profile 1.
        return {"menu 40014", "files " + work.string() + " b.xy a.xy"};
    }
    // Deletes profiles 1..n-1, then exports the one left (the first
    // selected) to name.
    std::vector<std::string> export_last(int n, const std::string& name) const {
        std::vector<std::string> s = {"menu 40037"};
        for (int i = 1; i < n; ++i) s.push_back("cell 1220 " + std::to_string(i) + " 2 1");
        s.insert(s.end(), {"button 1", "box 1", "menu 40209", "button 1", "file " + (work / name).string()});
        return s;
    }
    // The intensities of an XYDATA export (the second column).
    std::vector<double> exported(const std::string& name) const {
        std::ifstream in(work / name);
        std::vector<double> y;
        int line = 0;
        for (std::string l; std::getline(in, l);) {
            if (++line <= 6) continue;
            std::istringstream s(l);
            double x = 0, v = 0;
            s >> x >> v;
            y.push_back(v);
        }
        return y;
    }
    Program_Run go(std::vector<std::string> script) {
        script.push_back("menu 40005");
        return run({}, script);
    }
};

TEST_F(Profile_Ops_Program, SummationOfBothProfilesIsTheNewLastProfile) {
    const auto r = go(load() + std::vector<std::string>{"menu 40100", "button 1332", "button 1"} +
                      export_last(3, "sum.xys"));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WDialogLoad\",\"dialog\":141}"));
    const auto y = exported("sum.xys");
    ASSERT_EQ(y.size(), 21u);
    for (int i = 0; i <= 20; ++i) EXPECT_NEAR(y[static_cast<std::size_t>(i)], 100 + 3 * i, 1e-4) << i;
}

TEST_F(Profile_Ops_Program, DifferenceOfTheChosenProfiles) {
    const auto r = go(load() + std::vector<std::string>{"menu 40101", "choose 1226 2", "choose 1227 1", "button 1"} +
                      export_last(3, "diff.xys"));
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto y = exported("diff.xys");
    ASSERT_EQ(y.size(), 21u);
    // b - a = 2 i - (100 + i) = i - 100.
    for (int i = 0; i <= 20; ++i) EXPECT_NEAR(y[static_cast<std::size_t>(i)], i - 100, 1e-4) << i;
}

TEST_F(Profile_Ops_Program, AverageRefusesOneTickAndRepaints) {
    const auto r = go(load() + std::vector<std::string>{"menu 40123", "cell 1331 2 4 1", "button 1"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto b = r.boxes();
    EXPECT_NE(std::find(b.begin(), b.end(), "ERROR: Only one profile selected to make sum/average"), b.end());
}

// Revavuz into a new profile with the ratio file, the smoothed profile
// exported (profiles 1 and 2 hidden by the Show dialog); then, all shown
// again, the file applied as an efficiency correction brings profile 1
// onto that smoothed profile (up to the five decimals of the ratios).
TEST_F(Profile_Ops_Program, RevavuzRatioFileAppliedAsEfficiencyGivesTheSmoothedProfile) {
    const auto export_first = [&](const std::string& name) {
        return std::vector<std::string>{"menu 40209", "button 1", "file " + (work / name).string()};
    };
    const auto r = go(load() +
                      std::vector<std::string>{"menu 40020", "set 1282 3", "check 1330 1", "check 1647 1", "button 1",
                                               "menu 40023", "cell 1033 1 3 0", "cell 1033 2 3 0", "button 1",
                                               "button 2"} +
                      export_first("smooth.xys") + std::vector<std::string>{"menu 40023", "button 1043", "button 2"} +
                      std::vector<std::string>{"menu 40163", "file " + (work / "tracewell-2006.eff").string()} +
                      export_first("corrected.xys"));
    ASSERT_EQ(r.status, 0) << r.errors;
    std::ifstream in(work / "tracewell-2006.eff");
    std::vector<double> ratio;
    for (std::string l; std::getline(in, l);) {
        ASSERT_EQ(l.size(), 33u) << l;
        EXPECT_EQ(std::stoi(l.substr(0, 5)), static_cast<int>(ratio.size()) + 1);
        EXPECT_EQ(l.substr(5, 14), "       0.00000");
        ratio.push_back(std::stod(l.substr(19)));
    }
    ASSERT_EQ(ratio.size(), 21u);
    const auto smoothed = exported("smooth.xys"), corrected = exported("corrected.xys");
    ASSERT_EQ(smoothed.size(), 21u);
    ASSERT_EQ(corrected.size(), 21u);
    bool smoothing_did_something = false;
    for (std::size_t i = 0; i < 21; ++i) {
        const double raw = 100.0 + static_cast<double>(i);
        // A ratio of five decimals near 1 carries at most 5e-6 of error:
        // about 5e-4 on intensities near 100.
        EXPECT_NEAR(corrected[i], smoothed[i], 1e-3) << i;
        EXPECT_NEAR(raw / ratio[i], smoothed[i], 1e-3) << i;
        smoothing_did_something = smoothing_did_something || std::abs(smoothed[i] - raw) > 0.01;
    }
    EXPECT_TRUE(smoothing_did_something);
    // Every point had its record: the correction ran without a word.
    for (const auto& b : r.boxes()) EXPECT_EQ(b.find("Efficiency file"), std::string::npos) << b;
}

TEST_F(Profile_Ops_Program, MultiplierAppliedFromDialog159AndSaved) {
    const auto r = go(load() + std::vector<std::string>{"menu 40162", "cell 1527 2 2 1", "cell 1527 2 4 -3",
                                                        "button 1532", "button 1534", "button 1533"} +
                      export_last(2, "b3.xys"));
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto y = exported("b3.xys");
    ASSERT_EQ(y.size(), 21u);
    for (int i = 0; i <= 20; ++i) EXPECT_NEAR(y[static_cast<std::size_t>(i)], -6.0 * i, 1e-4) << i;
    // 1 / -3 = -0.333333 at five decimals.
    EXPECT_EQ(read_all(work / "tracewell-2006.eff"),
              "    1       0.00000       1.00000\n    2       0.00000      -0.33333\n");
}

}  // namespace
}  // namespace kestrel::tracewell
