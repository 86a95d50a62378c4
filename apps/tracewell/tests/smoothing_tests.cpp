// SPDX-License-Identifier: GPL-3.0-or-later
// The two smoothings: the five-point filter against scipy's Savitzky-Golay
// coefficients and filter, the Revavuz filter against its numpy rfft/irfft
// form (both from tools/apps/tracewell_smoothing_reference.py), and the
// commands on a store built here: kinds refused or skipped, the new
// profile's labels, the full store, dialog 140 under headless scripts, and
// the ratio file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/efficiency_file.hpp"
#include "profile_ops/smoothing.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

struct Reference_Case {
    int n = 0, pts = 0;
    std::vector<float> input;
    std::vector<double> output;
};

// The cases of a reference file: "case n [pts]" then n lines "input output".
std::vector<Reference_Case> read_cases(const std::string& file, std::vector<double>* coeffs = nullptr) {
    std::ifstream in(std::string(TRACEWELL_DATA) + "/smoothing/" + file);
    EXPECT_TRUE(in) << file;
    std::vector<Reference_Case> cases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "coeffs" && coeffs) {
            for (double c; s >> c;) coeffs->push_back(c);
        } else if (word == "case") {
            Reference_Case c;
            s >> c.n >> c.pts;
            for (int i = 0; i < c.n && std::getline(in, line); ++i) {
                std::istringstream v(line);
                float a = 0;
                double b = 0;
                v >> a >> b;
                c.input.push_back(a);
                c.output.push_back(b);
            }
            cases.push_back(c);
        }
    }
    return cases;
}

TEST(Smoothing, FivePointFilterIsScipysSavitzkyGolayOnTheInterior) {
    std::vector<double> coeffs;
    const auto cases = read_cases("savgol_reference.txt", &coeffs);
    // scipy.signal.savgol_coeffs(5, 2) * 35 = [-3, 12, 17, 12, -3].
    ASSERT_EQ(coeffs.size(), 5u);
    const double hand[] = {-3, 12, 17, 12, -3};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(coeffs[static_cast<std::size_t>(k)], hand[k], 1e-9);
    // An impulse at the middle of nine points shows the weights / 35.
    std::vector<float> impulse(9, 0.0f);
    impulse[4] = 35.0f;
    Smooth_Savitzky_Golay5(impulse);
    const std::vector<float> weights = {0, 0, -3, 12, 17, 12, -3, 0, 0};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(impulse[k], weights[k], 1e-5) << k;

    ASSERT_EQ(cases.size(), 3u);
    for (const auto& c : cases) {
        std::vector<float> y = c.input;
        Smooth_Savitzky_Golay5(y);
        for (int i = 0; i < c.n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (i < 2 || i >= c.n - 2) EXPECT_EQ(y[k], c.input[k]) << c.n << " point " << i + 1;  // unchanged
            EXPECT_NEAR(y[k], c.output[k], 1e-6) << c.n << " point " << i + 1;
        }
    }
}

TEST(Smoothing, FivePointFilterLeavesShortVectorsAndReadsStridedOnes) {
    for (int n = 0; n <= 4; ++n) {
        std::vector<float> y = {1, 9, 2, 8};
        y.resize(static_cast<std::size_t>(n));
        const auto before = y;
        Smooth_Savitzky_Golay5(y);
        EXPECT_EQ(y, before) << n;
    }
    // Every second element of ten: the five values 0, 35, 0, 0, 0 at
    // stride 2; only the middle one changes, to (12 * 35) / 35 = 12.
    std::vector<float> v = {0, -1, 35, -1, 0, -1, 0, -1, 0, -1};
    Smooth_Savitzky_Golay5(core::VecView<float>(v.data(), 5, 2));
    EXPECT_EQ(v, (std::vector<float>{0, -1, 35, -1, 12, -1, 0, -1, 0, -1}));
}

TEST(Smoothing, RevavuzFilterIsTheNumpyRfftForm) {
    const auto cases = read_cases("revavuz_reference.txt");
    ASSERT_EQ(cases.size(), 5u);
    const int expected[][2] = {{100, 5}, {37, 1}, {300, 12}, {513, 3}, {64, 250}};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const auto& rc = cases[c];
        ASSERT_EQ(rc.n, expected[c][0]);
        ASSERT_EQ(rc.pts, expected[c][1]);
        std::vector<float> y = rc.input;
        ASSERT_TRUE(Revavuz_Smooth(y, rc.n, static_cast<float>(rc.pts)));
        double worst = 0;
        for (int i = 0; i < rc.n; ++i)
            worst = std::max(worst, std::abs(y[static_cast<std::size_t>(i)] - rc.output[static_cast<std::size_t>(i)]));
        EXPECT_LE(worst, 1e-5) << "n " << rc.n << " pts " << rc.pts;
        // The ends copy their neighbours.
        EXPECT_EQ(y[0], y[1]);
        EXPECT_EQ(y[static_cast<std::size_t>(rc.n - 1)], y[static_cast<std::size_t>(rc.n - 2)]);
    }
}

TEST(Smoothing, RevavuzFilterOnTwoPointsOrOneAndOnAStridedProfile) {
    std::vector<float> two = {3, 7};
    ASSERT_TRUE(Revavuz_Smooth(two, 2, 5));
    EXPECT_EQ(two, (std::vector<float>{7, 7}));
    std::vector<float> one = {3};
    ASSERT_TRUE(Revavuz_Smooth(one, 1, 5));
    EXPECT_EQ(one, (std::vector<float>{3}));
    // Only n of a longer vector, and the same filter through a stride.
    const auto cases = read_cases("revavuz_reference.txt");
    const auto& rc = cases[1];  // n 37, pts 1
    std::vector<float> wide(2 * static_cast<std::size_t>(rc.n) + 6, -5.0f);
    for (int i = 0; i < rc.n; ++i) wide[2 * static_cast<std::size_t>(i)] = rc.input[static_cast<std::size_t>(i)];
    ASSERT_TRUE(Revavuz_Smooth(core::VecView<float>(wide.data(), rc.n + 3, 2), rc.n, 1.0f));
    for (int i = 0; i < rc.n; ++i)
        EXPECT_NEAR(wide[2 * static_cast<std::size_t>(i)], rc.output[static_cast<std::size_t>(i)], 1e-5) << i;
    for (std::size_t k = 1; k < wide.size(); k += 2) EXPECT_EQ(wide[k], -5.0f);
    EXPECT_EQ(wide[2 * static_cast<std::size_t>(rc.n)], -5.0f);
}

// 2^21 points need a work length of 2^23 (2n + 2 pts above 2^22): more
// than the library's transform takes (2^20 complex values of the half
// length); refused, the profile as it was.
TEST(Smoothing, RevavuzFilterRefusesAProfileTooLongForTheTransform) {
    std::vector<float> y(std::size_t{1} << 21, 1.0f);
    y[7] = 5.0f;
    EXPECT_FALSE(Revavuz_Smooth(y, static_cast<int>(y.size()), 5.0f));
    EXPECT_EQ(y[7], 5.0f);
    EXPECT_EQ(y[8], 1.0f);
}

// ---- The commands on the store ----

void put_profile(int i, std::vector<float> y, const std::string& kind = "DATA") {
    auto& p = Store().Pattern(i);
    p.npts = static_cast<int>(y.size());
    p.x.clear();
    for (std::size_t k = 0; k < y.size(); ++k) p.x.push_back(10.0f + static_cast<float>(k));
    p.y = y;
    p.sigma = y;
    p.x_allocated = p.y_allocated = p.sigma_allocated = true;
    p.title = std::string(instrument::Pattern_Title_Length, ' ');
    Store().Record(i).File_Name = "p" + std::to_string(i) + ".dat";
    Store().Record(i).Kind = kind;
}

std::vector<float> ramp_with_spike(int n) {
    std::vector<float> y;
    for (int k = 0; k < n; ++k) y.push_back(static_cast<float>(k));
    y[static_cast<std::size_t>(n / 2)] += 35.0f;
    return y;
}

class Smoothing_Commands : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_smoothing"};
    void SetUp() override {
        Store() = Profile_Store{};
        Plot() = Plot_State{};
    }
    void TearDown() override {
        gui::Gui_End();
        Store() = Profile_Store{};
        Plot() = Plot_State{};
    }
    static bool recorded(const std::string& line) {
        for (const auto& l : gui::Headless_Record())
            if (l == line) return true;
        return false;
    }
    static std::vector<std::string> boxes() {
        std::vector<std::string> v;
        for (const auto& l : gui::Headless_Record())
            if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) {
                const auto a = l.find("\"text\":\"") + 8;
                v.push_back(l.substr(a, l.find("\",", a) - a));
            }
        return v;
    }
};

TEST_F(Smoothing_Commands, FirstProfileOfAProfileFileIsRefusedAndNothingChanges) {
    gui::Gui_Start_Headless("");
    for (const char* kind : {"PRF", "MONO"}) {
        Store() = Profile_Store{};
        put_profile(1, ramp_with_spike(9), kind);
        Store().Profile_Count = 1;
        const auto before = Store().Pattern(1).y;
        Apply_Polynomial_Smoothing({false, true, false, 5});
        Apply_Revavuz_Smoothing({false, false, false, 5}, (scratch.path() / "r.eff").string());
        EXPECT_EQ(Store().Profile_Count, 1) << kind;
        EXPECT_EQ(Store().Pattern(1).y, before) << kind;
    }
    // Revavuz also refuses any kind but DATA and SMOO ("SUMM" here).
    Store() = Profile_Store{};
    put_profile(1, ramp_with_spike(9), "SUMM");
    Store().Profile_Count = 1;
    Apply_Revavuz_Smoothing({false, false, false, 5}, (scratch.path() / "r.eff").string());
    const auto b = boxes();
    ASSERT_EQ(b.size(), 5u);
    for (const auto& t : b) EXPECT_EQ(t, "Operation not permitted over this profile type");
}

TEST_F(Smoothing_Commands, NewSmoothedProfileIsLabelledAndTheFirstKept) {
    gui::Gui_Start_Headless("");
    put_profile(1, ramp_with_spike(9));
    Store().Profile_Count = 1;
    Apply_Polynomial_Smoothing({false, true, false, 5});
    ASSERT_EQ(Store().Profile_Count, 2);
    EXPECT_EQ(Store().Pattern(1).y, ramp_with_spike(9));
    // A ramp passes the quadratic filter unchanged; the spike of 35 at
    // point 5 spreads as 17 there, 12 at points 4 and 6, -3 at 3 and 7.
    std::vector<float> want = {0, 1, 2 - 3.0f, 3 + 12.0f, 4 + 17.0f, 5 + 12.0f, 6 - 3.0f, 7, 8};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(Store().Pattern(2).y[k], want[k], 1e-5) << k;
    EXPECT_EQ(Store().Record(2).Kind, "SMOO");
    EXPECT_EQ(Store().Record(2).File_Name, "<smoothing>");
    EXPECT_EQ(Store().Pattern(2).title, core::fixed("Smoothing Revavuz of p1.dat", 180));
    EXPECT_EQ(Store().Pattern(2).sigma, Store().Pattern(1).sigma);  // the rest a copy
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Smoothing_Commands, AllProfilesSkipsTheProfileFileWithOneBoxEach) {
    gui::Gui_Start_Headless("");
    put_profile(1, ramp_with_spike(9));
    put_profile(2, ramp_with_spike(9), "PRF");
    put_profile(3, ramp_with_spike(9), "SMOO");
    Store().Profile_Count = 3;
    Apply_Polynomial_Smoothing({true, true, false, 5});  // no new profile with "all"
    EXPECT_EQ(Store().Profile_Count, 3);
    EXPECT_NEAR(Store().Pattern(1).y[4], 21.0f, 1e-5);
    EXPECT_EQ(Store().Pattern(2).y, ramp_with_spike(9));
    EXPECT_NEAR(Store().Pattern(3).y[4], 21.0f, 1e-5);
    ASSERT_EQ(boxes(), (std::vector<std::string>{"Profile p2.dat\\ris of PRF type. It will be ignored"}));

    Apply_Revavuz_Smoothing({true, false, false, 3}, (scratch.path() / "r.eff").string());
    EXPECT_EQ(Store().Pattern(2).y, ramp_with_spike(9));
    EXPECT_NE(Store().Pattern(3).y[4], 21.0f);
    EXPECT_EQ(boxes().back(), "Profile p2.dat\\ris not of DATA type. It will be ignored");
}

TEST_F(Smoothing_Commands, FullStoreRefusesTheNewProfile) {
    gui::Gui_Start_Headless("");
    for (int i = 1; i <= Max_Profiles; ++i) put_profile(i, {1, 2, 3, 4, 5, 6});
    Store().Profile_Count = Max_Profiles;
    Apply_Polynomial_Smoothing({false, true, false, 5});
    Apply_Revavuz_Smoothing({false, true, true, 5}, (scratch.path() / "r.eff").string());
    EXPECT_EQ(Store().Profile_Count, Max_Profiles);
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(fs::exists(scratch.path() / "r.eff"));
    EXPECT_EQ(boxes(), (std::vector<std::string>(2, "The maximum number of profiles has been attained!")));
}

TEST_F(Smoothing_Commands, RatioFileHoldsRawOverSmoothedAndOneWhereSmoothedIsNotPositive) {
    gui::Gui_Start_Headless("");
    // Negative intensities from point 7 on: the smoothed values there are
    // negative, the ratio 1.
    std::vector<float> y = {50, 60, 80, 120, 90, 70, -40, -50, -60, -70};
    put_profile(1, y);
    Store().Profile_Count = 1;
    const fs::path eff = scratch.path() / "tracewell-2006.eff";
    Apply_Revavuz_Smoothing({false, true, true, 2}, eff.string());
    ASSERT_EQ(Store().Profile_Count, 2);
    std::ifstream in(eff);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 10u);
    const auto& sm = Store().Pattern(2).y;
    for (std::size_t k = 0; k < 10; ++k) {
        ASSERT_EQ(lines[k].size(), 33u) << lines[k];
        EXPECT_EQ(std::stoi(lines[k].substr(0, 5)), static_cast<int>(k + 1));
        EXPECT_EQ(lines[k].substr(5, 14), "       0.00000");
        const double r = sm[k] > 0 ? y[k] / sm[k] : 1.0;
        EXPECT_NEAR(std::stod(lines[k].substr(19)), r, 5e-6) << k;
        if (k >= 7) EXPECT_EQ(lines[k].substr(19), "       1.00000") << k;
    }
    // The ratio applied as an efficiency gives back the smoothed profile.
    EXPECT_NEAR(y[3] / std::stod(lines[3].substr(19)), sm[3], 1e-3);
}

TEST_F(Smoothing_Commands, RatioFileThatCannotBeWrittenIsReported) {
    gui::Gui_Start_Headless("");
    put_profile(1, {5, 6, 7, 8, 9, 10});
    Store().Profile_Count = 1;
    const fs::path eff = scratch.path() / "no such dir" / "tracewell-2006.eff";
    Apply_Revavuz_Smoothing({false, true, true, 2}, eff.string());
    EXPECT_EQ(Store().Profile_Count, 2);  // the smoothed profile is made
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].rfind("ERROR creating the efficiency file ", 0), 0u) << b[0];
}

// Dialog 140 under scripts: the window typed, the radio group, the box for
// a new profile (enabled only with "First profile"), the window's limits.
TEST_F(Smoothing_Commands, DialogReadsTheWindowTheGroupAndTheBoxes) {
    put_profile(1, ramp_with_spike(40));
    put_profile(2, ramp_with_spike(40));
    Store().Profile_Count = 2;
    Plot().PlotMode = "multi";
    const auto first = ramp_with_spike(40);

    // pts 251: refused, nothing changes.
    gui::Gui_Start_Headless("set 1282 251\nbutton 1\n");
    Smooth_Revavuz();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Incorrect value of parameter "}));
    EXPECT_EQ(Store().Pattern(1).y, first);
    gui::Gui_End();

    // Cancel: nothing changes.
    gui::Gui_Start_Headless("check 1330 1\nbutton 2\n");
    Smooth_Revavuz();
    EXPECT_EQ(Store().Profile_Count, 2);
    EXPECT_EQ(Store().Pattern(1).y, first);
    gui::Gui_End();

    // "All profiles" disables the box; both profiles smoothed with pts 7.
    gui::Gui_Start_Headless("radio 1021\nfield 1021 140\nbutton 1\n");
    Smooth_Revavuz();
    EXPECT_TRUE(recorded("{\"call\":\"WDialogFieldState\",\"dialog\":140,\"field\":1330,\"state\":\"disabled\"}"));
    std::vector<float> want = first;
    ASSERT_TRUE(Revavuz_Smooth(want, 40, 5.0f));  // the spin starts at 5
    EXPECT_EQ(Store().Pattern(1).y, want);
    EXPECT_EQ(Store().Pattern(2).y, want);
    EXPECT_EQ(Store().Profile_Count, 2);
    gui::Gui_End();

    // Single mode: the radio buttons are disabled (a script cannot press
    // them); the first profile is smoothed by the polynomial filter.
    Plot().PlotMode = "single";
    gui::Gui_Start_Headless("button 1\n");
    Smooth_Polynomial();
    for (int id : {1020, 1021})
        EXPECT_TRUE(recorded("{\"call\":\"WDialogFieldState\",\"dialog\":140,\"field\":" + std::to_string(id) +
                             ",\"state\":\"disabled\"}"))
            << id;
    EXPECT_TRUE(recorded("{\"call\":\"WDialogFieldState\",\"dialog\":140,\"field\":1282,\"state\":\"disabled\"}"));
    std::vector<float> poly = want;
    Smooth_Savitzky_Golay5(poly);
    EXPECT_EQ(Store().Pattern(1).y, poly);
    EXPECT_EQ(Store().Pattern(2).y, want);
}

}  // namespace
}  // namespace kestrel::tracewell
