// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic background and peak detection on synthetic Gaussian patterns over
// a sloping background: positions against the true ones and scipy's, the
// K-alpha2 filter, the two list files against an independent writer, the
// failures and their messages, and the detection commands' limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "detect/auto_detect.hpp"
#include "detect/detect_dialogs.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

struct Gauss {
    double centre, height, fwhm;
};

// x from x0 to x1 by step; y = a + b (x - x0) plus the Gaussians.
instrument::Diffraction_Pattern make_pattern(double x0, double x1, double step, double a, double b,
                                             const std::vector<Gauss>& peaks) {
    instrument::Diffraction_Pattern p;
    const int n = static_cast<int>(std::lround((x1 - x0) / step)) + 1;
    for (int i = 0; i < n; ++i) {
        const double x = x0 + i * step;
        double y = a + b * (x - x0);
        for (const Gauss& g : peaks) y += g.height * std::exp(-4 * std::log(2.0) * std::pow((x - g.centre) / g.fwhm, 2));
        p.x.push_back(static_cast<float>(x));
        p.y.push_back(static_cast<float>(y));
    }
    p.npts = n;
    p.file_name = "synthetic.xy";
    p.format_label = "XYSIGMA";
    return p;
}

// 2theta of the Cu K-alpha2 partner of a K-alpha1 peak at 38 degrees:
// /usr/bin/python3 -c "import numpy as n;print(2*n.degrees(n.arcsin(n.sin(n.radians(19))*1.54439/1.540599)))"
// -> 38.09710734298278
constexpr double Cu_Partner_Of_38 = 38.09710734298278;

instrument::Diffraction_Pattern five_peaks() {
    return make_pattern(25.0, 45.0, 0.02, 100.0, 2.0,
                        {{30.0, 1000, 0.1}, {35.5, 600, 0.1}, {41.0, 800, 0.1}, {38.0, 900, 0.06},
                         {Cu_Partner_Of_38, 450, 0.06}});
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The list files as an independent writer makes them: '%15.5f' per value.
std::string mirror(const std::string& third, const std::vector<std::vector<float>>& columns) {
    std::string t = "! Data file: synthetic.xy\n! Format:    XYSIGMA\n" + third + "\n";
    char buf[32];
    for (std::size_t k = 0; k < columns[0].size(); ++k) {
        for (const auto& c : columns) {
            std::snprintf(buf, sizeof buf, "%15.5f", static_cast<double>(c[k]));
            t += buf;
        }
        t += "\n";
    }
    return t;
}

class Detect : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_detect"};
    fs::path old_dir;
    void SetUp() override {
        old_dir = fs::current_path();
        fs::current_path(scratch.path());
        Detection() = Detect_State{};
    }
    void TearDown() override {
        fs::current_path(old_dir);
        Detection() = Detect_State{};
    }
};

TEST_F(Detect, FindsThePeaksOfASyntheticPatternWhereScipyDoes) {
    const auto p = five_peaks();
    // /usr/bin/python3: x = round(arange(25, 45.00001, 0.02), 4) as float32,
    // y the same sum; scipy.signal.find_peaks(y, prominence=50)[0] gives x =
    // [30.0, 35.5, 38.0, 38.1, 41.0] (the grid point nearest each peak).
    const std::vector<double> scipy = {30.0, 35.5, 38.0, 38.1, 41.0};
    const std::vector<double> truth = {30.0, 35.5, 38.0, Cu_Partner_Of_38, 41.0};
    const double fine_step = 0.01;
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        Detection().Peak_Type = type;
        Detection_Result r;
        Find_Background_Auto(p, 25.0f, 45.0f, " ", r);
        ASSERT_FALSE(Detection().Detect_Error) << Detection().Detect_Message;
        // Single peaks: all five; Cu doublets: the partner of 38 is dropped.
        ASSERT_EQ(r.Count, type == 1 ? 5 : 4);
        std::size_t t = 0;
        for (int k = 0; k < r.Count; ++k, ++t) {
            if (type == 2 && t == 3) ++t;
            EXPECT_NEAR(r.Pos[k], truth[t], 2 * fine_step) << k;
            EXPECT_NEAR(r.Pos[k], scipy[t], 2 * fine_step) << k;
            // Background under the peak: on the sloping line.
            EXPECT_NEAR(r.Bkg[k], 100 + 2 * (truth[t] - 25), 5.0) << k;
        }
        EXPECT_EQ(read_file("peak.aps"), mirror("! peak_position   peak_intensity   background", {r.Pos, r.Val, r.Bkg}));
        EXPECT_FALSE(fs::exists("background.xy"));
    }
}

TEST_F(Detect, BackgroundPointsLieOnTheSlopeAndAreWrittenAsListed) {
    const auto p = five_peaks();
    Detection_Result r;
    Find_Background_Auto(p, 25.0f, 45.0f, "background  ", r);
    ASSERT_FALSE(Detection().Detect_Error) << Detection().Detect_Message;
    ASSERT_GE(r.Count, 10);
    // The value is the mean of the point and its two neighbours (0.02
    // apart): the slope there plus the tails of the nearest peaks.
    const std::vector<Gauss> peaks = {{30.0, 1000, 0.1}, {35.5, 600, 0.1}, {41.0, 800, 0.1}, {38.0, 900, 0.06},
                                      {Cu_Partner_Of_38, 450, 0.06}};
    auto profile = [&](double x) {
        double y = 100 + 2 * (x - 25);
        for (const Gauss& g : peaks) y += g.height * std::exp(-4 * std::log(2.0) * std::pow((x - g.centre) / g.fwhm, 2));
        return y;
    };
    for (int k = 0; k < r.Count; ++k) {
        const double x = r.Pos[k];
        EXPECT_NEAR(r.Val[k], (profile(x - 0.02) + profile(x) + profile(x + 0.02)) / 3, 0.01) << x;
        // Away from the peaks the points lie on the slope.
        EXPECT_NEAR(r.Val[k], 100 + 2 * (x - 25), 1.5) << x;
        if (k > 0) {
            EXPECT_GT(r.Pos[k], r.Pos[k - 1]);
        }
    }
    EXPECT_TRUE(r.Bkg.empty());
    EXPECT_EQ(read_file("background.xy"), mirror("! position      background_value", {r.Pos, r.Val}));
    EXPECT_FALSE(fs::exists("peak.aps"));
}

// Cu doublets 40.000/40.104: sin(20.052)/sin(20) = 1.002493 (within 0.005
// of 1.0025), so the net-height ratio decides: 0.5 drops the second, 0.75
// keeps it (|0.75 - 0.5| >= 0.2); single peaks keep both.
TEST_F(Detect, DropsTheKAlpha2PartnerOnlyAtAboutHalfHeight) {
    struct Case {
        double second_height;
        int type;
        int expected;
    };
    for (const Case c : {Case{500, 2, 1}, Case{750, 2, 2}, Case{500, 1, 2}}) {
        SCOPED_TRACE(c.second_height);
        SCOPED_TRACE(c.type);
        const auto p = make_pattern(38.0, 42.0, 0.01, 50.0, 0.0, {{40.0, 1000, 0.03}, {40.104, c.second_height, 0.03}});
        Detection().Peak_Type = c.type;
        Detection_Result r;
        Find_Background_Auto(p, 38.0f, 42.0f, " ", r);
        ASSERT_FALSE(Detection().Detect_Error) << Detection().Detect_Message;
        ASSERT_EQ(r.Count, c.expected);
        EXPECT_NEAR(r.Pos[0], 40.0, 0.01);
        EXPECT_NEAR(r.Val[0] - r.Bkg[0], 1000, 20);
        if (c.expected == 2) {
            EXPECT_NEAR(r.Pos[1], 40.104, 0.01);
        }
    }
}

// Points only at 20..25 and 45..50 degrees: most segments of the range hold
// no point. They add nothing, so no abscissa is listed twice and the
// background spline under the peaks stays finite.
TEST_F(Detect, SegmentsWithoutPointsAddNoBackgroundPoint) {
    auto p = make_pattern(20.0, 25.0, 0.05, 100.0, 0.0, {{22.5, 800, 0.2}});
    const auto far = make_pattern(45.0, 50.0, 0.05, 100.0, 0.0, {{47.5, 800, 0.2}});
    p.x.insert(p.x.end(), far.x.begin(), far.x.end());
    p.y.insert(p.y.end(), far.y.begin(), far.y.end());
    p.npts = static_cast<int>(p.x.size());
    Detection_Result b;
    Find_Background_Auto(p, 0.0f, 60.0f, "background", b);
    ASSERT_FALSE(Detection().Detect_Error) << Detection().Detect_Message;
    for (int k = 1; k < b.Count; ++k) EXPECT_GT(b.Pos[k], b.Pos[k - 1]) << k;
    Detection_Result r;
    Find_Background_Auto(p, 0.0f, 60.0f, " ", r);
    ASSERT_FALSE(Detection().Detect_Error) << Detection().Detect_Message;
    ASSERT_GE(r.Count, 1);
    for (int k = 0; k < r.Count; ++k) EXPECT_TRUE(std::isfinite(r.Bkg[k]) && std::isfinite(r.Val[k])) << k;
}

// nf = 6 (a window of four points): the noise window of seven values is cut
// to D(1..6) instead of reading before the start (ASan watches the reads).
TEST_F(Detect, TheShortestGridKeepsTheNoiseWindowInside) {
    const std::vector<float> xf = {0, 1, 2, 3, 4, 5, 6}, yf = {0, 1, 4, 9, 4, 1, 0};
    const std::vector<float> d = {1, 2, 3, -3, -2, -1}, y2 = {0, 0, 0, 0, 0, 0};
    const Peak_List l = Find_Peaks_And_Shoulders(xf, yf, d, y2, 6, {0.5f, 5.5f}, 0.02f, 2.0f);
    // The crossing between 2 and 3 (D 3 -> -3): its zero at 2.5, intensity
    // 4 + 0.5 * (9 - 4) by the straight lines.
    ASSERT_EQ(l.P.size(), 1u);
    EXPECT_FLOAT_EQ(l.P[0], 2.5f);
    EXPECT_FLOAT_EQ(l.I[0], 6.5f);
    // And a whole run on a four-point window.
    instrument::Diffraction_Pattern p = make_pattern(10.0, 10.3, 0.1, 10.0, 0.0, {});
    p.y = {10, 10, 10.5f, 10};
    Detection_Result r;
    Find_Background_Auto(p, 0.0f, 20.0f, " ", r);
    EXPECT_TRUE(Detection().Detect_Error || r.Count >= 0);
}

// Flat, a rise of 100 counts around 15 degrees, flat again: the derivative
// never turns negative, so there is no crossing.
instrument::Diffraction_Pattern step_up() {
    auto p = make_pattern(10.0, 20.0, 0.05, 0.0, 0.0, {});
    for (std::size_t i = 0; i < p.x.size(); ++i) p.y[i] = static_cast<float>(150 + 50 * std::tanh((p.x[i] - 15.0) / 0.5));
    return p;
}

TEST_F(Detect, FailuresLeaveTheResultAndWriteNoFile) {
    struct Case {
        const char* name;
        instrument::Diffraction_Pattern pattern;
        const char* mode;
        std::string message;
    };
    const std::string too_few = " The number of determined background points is too low, peak search impossible!";
    const std::vector<Case> cases = {
        {"three points", make_pattern(10.0, 10.2, 0.1, 10.0, 1.0, {}), " ", too_few},
        {"flat profile", make_pattern(10.0, 20.0, 0.1, 10.0, 0.0, {}), "background", too_few},
        {"no crossing on a step", step_up(), " ", " ! No peak detected ! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detection_Result r;
        r.Count = 7;
        Find_Background_Auto(c.pattern, 0.0f, 100.0f, c.mode, r);
        EXPECT_TRUE(Detection().Detect_Error);
        EXPECT_EQ(core::trim_right(Detection().Detect_Message), core::trim_right(c.message));
        EXPECT_EQ(Detection().Detect_Message.size(), Detect_Message_Length);
        EXPECT_EQ(r.Count, 7);
        EXPECT_FALSE(fs::exists("peak.aps") || fs::exists("background.xy"));
    }
    // A failed run followed by a good one reports the good one.
    Detection_Result r;
    Find_Background_Auto(five_peaks(), 25.0f, 45.0f, " ", r);
    EXPECT_FALSE(Detection().Detect_Error);
    EXPECT_EQ(r.Count, 5);
}

// Every failed write is reported: a directory of the file's name cannot be
// opened; a link to /dev/full opens and every write fails.
TEST_F(Detect, ReportsEveryFailedWriteOfTheListFiles) {
    struct Case {
        const char* file;
        const char* mode;
        bool full;
        const char* message;
    };
    const Case cases[] = {
        {"background.xy", "background", false, " Problem opening the 'background.xy' file"},
        {"background.xy", "background", true, " Problem writing in the 'background.xy' file: please check file properties ! "},
        {"peak.aps", " ", false, " Problem opening the 'peak.aps' file: please check the file properties. "},
        {"peak.aps", " ", true, " Problem writing in the 'peak.aps' file: please check the file properties. "},
    };
    ASSERT_TRUE(fs::exists("/dev/full"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.full ? " full" : " directory"));
        fs::remove_all(c.file);
        if (c.full) fs::create_symlink("/dev/full", c.file);
        else fs::create_directory(c.file);
        Detection_Result r;
        Find_Background_Auto(five_peaks(), 25.0f, 45.0f, c.mode, r);
        EXPECT_TRUE(Detection().Detect_Error);
        EXPECT_EQ(core::trim_right(Detection().Detect_Message), core::trim_right(c.message));
        EXPECT_EQ(r.Count, 0);
        fs::remove_all(c.file);
    }
}

// The commands: more than 300 peaks are refused with the message and the
// old list kept; a confirmed Mo dialog sets the radiation even when the
// detection fails; Cancel changes nothing.
TEST_F(Detect, CommandsRefuseMoreThan300AndSetTheRadiation) {
    Profile_Store& s = Store();
    s.Profile_Count = 1;
    std::vector<Gauss> many;
    for (int k = 0; k < 320; ++k) many.push_back({10.0 + 0.5 * k, 500, 0.08});
    s.Pattern(1) = make_pattern(5.0, 175.0, 0.02, 100.0, 0.0, many);
    Plot().WinXmin = 5.0f;
    Plot().WinXmax = 175.0f;
    auto& marks = Calc_Marks();
    marks.Detected_Count = 3;
    marks.Detected_Peaks[0] = {1.0f, 2.0f, 3.0f};
    auto ok = [](Detect_State&) { return true; };
    int status = 0;
    std::string message;
    Auto_Detect_Peaks(status, message, ok);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "Maximum number of peaks reached!");
    EXPECT_EQ(marks.Detected_Count, 3);
    EXPECT_FLOAT_EQ(marks.Detected_Peaks[0].x, 1.0f);

    // Exactly 300 are taken.
    many.resize(300);
    s.Pattern(1) = make_pattern(5.0, 175.0, 0.02, 100.0, 0.0, many);
    Auto_Detect_Peaks(status, message, ok);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(marks.Detected_Count, 300);
    EXPECT_NEAR(marks.Detected_Peaks[299].x, 10.0 + 0.5 * 299, 0.02);

    s.Pattern(1) = make_pattern(10.0, 10.2, 0.1, 10.0, 0.0, {});
    auto mo = [](Detect_State& st) {
        st.Peak_Type = 3;
        return true;
    };
    s.Radiation = {};
    Auto_Detect_Peaks(status, message, mo);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(core::trim_right(message), " The number of determined background points is too low, peak search impossible!");
    EXPECT_FLOAT_EQ(s.Radiation.Lambda1, 0.70926f);
    EXPECT_FLOAT_EQ(s.Radiation.Lambda2, 0.71354f);
    EXPECT_FLOAT_EQ(s.Radiation.ka_ratio, 0.5f);
    // Satellites leave the radiation; Cancel gives "Cancelled".
    s.Radiation = {};
    Auto_Detect_Satellites(status, message, mo);
    EXPECT_FLOAT_EQ(s.Radiation.Lambda1, 0.0f);
    Auto_Detect_Background(status, message, [](Detect_State&) { return false; });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "Cancelled");
    // Single peaks take the profile's first wavelength twice.
    s.Pattern(1).wavelengths[0] = 1.5406f;
    Set_Detect_Radiation(1);
    EXPECT_FLOAT_EQ(s.Radiation.Lambda2, 1.5406f);
    EXPECT_FLOAT_EQ(s.Radiation.ka_ratio, 1.0f);
    marks.Detected_Count = 0;
    s.Profile_Count = 0;
}

}  // namespace
}  // namespace kestrel::tracewell
