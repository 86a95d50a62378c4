// SPDX-License-Identifier: GPL-3.0-or-later
// The preparation of the peaks to fit from the detected peaks: the fit range
// and background line from the plot window when there are no background
// points, the widths measured on the profile (two Gaussians of known FWHM),
// the half-height point beside each, and the mean width for a peak whose
// width cannot be measured; the time-of-flight hook's default.
#include <gtest/gtest.h>

#include <cmath>

#include "files/store.hpp"
#include "headless_boxes.hpp"
#include "kestrel/gui/headless.hpp"
#include "peakfit/fit_commands.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {
namespace {

// Background 10 plus Gaussians of height 1000 at 30 (FWHM 0.3) and 1000 at
// 40 (FWHM 0.4), from 20 to 50 in steps of 0.03 (the width search looks
// 10 steps, 0.3 degree, each way).
void gaussian_pattern() {
    Profile_Store& s = Store();
    s.Profile_Count = 1;
    auto& p = s.Pattern(1);
    p.x.clear(), p.y.clear();
    for (int i = 0; i <= 1000; ++i) {
        const double x = 20.0 + 0.03 * i;
        auto g = [&](double c, double h) { return 1000.0 * std::exp(-4.0 * std::log(2.0) * (x - c) * (x - c) / (h * h)); };
        p.x.push_back(static_cast<float>(x));
        p.y.push_back(static_cast<float>(10.0 + g(30.0, 0.3) + g(40.0, 0.4)));
    }
    p.npts = static_cast<int>(p.x.size());
    p.step = 0.03f;
    p.scat_var = "2theta";
}

TEST(Auto_Detect_Fit_Peaks, PeaksRangeAndWidthsFromTheDetection) {
    gui::Gui_Start_Headless("");
    gaussian_pattern();
    Clear_Fit_Peaks();
    Plot().WinXmin = 25.0f;
    Plot().WinXmax = 45.0f;
    Calculation_Marks& m = Calc_Marks();
    m.Background_Count = 0;
    m.Detected_Count = 3;
    m.Detected_Peaks[0] = {30.0f, 1010.0f, 10.0f};
    m.Detected_Peaks[1] = {40.0f, 1010.0f, 10.0f};
    // A "peak" on the flat background: no half-height crossing to find.
    m.Detected_Peaks[2] = {35.0f, 10.0f, 10.0f};
    bool dialog_shown = false;
    Auto_Detect_Fit_Peaks([&](Detect_State&) { return dialog_shown = true; });
    EXPECT_FALSE(dialog_shown);  // peaks were detected already
    const Profile_Store& s = Store();
    // The range is the plot window, the line's ends the observed values there.
    EXPECT_FLOAT_EQ(s.Fit.Line_X1, 25.0f);
    EXPECT_FLOAT_EQ(s.Fit.Line_X2, 45.0f);
    EXPECT_NEAR(s.Fit.Line_Y1, 10.0f, 1e-3);
    EXPECT_TRUE(s.Fit.Line_1_Set && s.Fit.Line_2_Set);
    ASSERT_EQ(m.Background_Count, 2);
    EXPECT_FLOAT_EQ(m.Background_Points[1].x, 45.0f);
    ASSERT_EQ(s.Fit_Peak_Count, 3);
    const Fit_Peak& a = s.Fit_Peaks[0];
    const Fit_Peak& b = s.Fit_Peaks[1];
    EXPECT_NEAR(a.Shift_Width, 0.3f, 0.01f);
    EXPECT_NEAR(b.Shift_Width, 0.4f, 0.01f);
    // The left half-height point: half a width left, half-way up.
    EXPECT_FLOAT_EQ(a.Shift_A, 30.0f - 0.5f * a.Shift_Width);
    EXPECT_FLOAT_EQ(a.Shift_B, 510.0f);
    EXPECT_TRUE(a.Position_Set && a.Width_Set);
    // The unmeasured width takes the mean of the two measured ones.
    EXPECT_FLOAT_EQ(s.Fit_Peaks[2].Shift_Width, (a.Shift_Width + b.Shift_Width) / 2.0f);
}

TEST(Auto_Detect_Fit_Peaks, CancelledDetectionChangesNoPeak) {
    gui::Gui_Start_Headless("");
    gaussian_pattern();
    Clear_Fit_Peaks();
    Calc_Marks().Background_Count = 0;
    Calc_Marks().Detected_Count = 0;
    Auto_Detect_Fit_Peaks([](Detect_State&) { return false; });
    EXPECT_EQ(Store().Fit_Peak_Count, 0);
    EXPECT_TRUE(headless_test::Box_Lines().empty());  // "Cancelled" shows nothing
}

// The fit follows the first profile's scattering variable: one the fits do
// not know is refused with the message; time-of-flight data (any case)
// opens the time-of-flight dialog 178, not the constant-wavelength 170.
TEST(Run_Peak_Fit, ChoosesTheFitByTheScatteringVariable) {
    gui::Gui_Start_Headless("button 2\n");
    Store() = Profile_Store{};
    Clear_Fit_Peaks();
    Store().Profile_Count = 1;
    Store().Pattern(1).scat_var = "Energy";
    EXPECT_FALSE(Run_Peak_Fit());
    auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Fitting procedure is not available for this type of data"), std::string::npos);

    Store().Pattern(1).scat_var = "TOF";
    Store().Fit.Line_X1 = 9000.0f;
    Store().Fit.Line_X2 = 11000.0f;
    Store().Fit.Line_1_Set = Store().Fit.Line_2_Set = true;
    Store().Fit_Peak_Count = 1;
    Store().Fit_Peaks[0].Position = 10000.0f;
    EXPECT_FALSE(Run_Peak_Fit());  // cancelled in the dialog
    bool tof_dialog = false, cw_dialog = false;
    for (const std::string& l : gui::Headless_Record()) {
        tof_dialog = tof_dialog || l.find("\"WDialogLoad\",\"dialog\":178") != std::string::npos;
        cw_dialog = cw_dialog || l.find("\"WDialogLoad\",\"dialog\":170") != std::string::npos;
    }
    EXPECT_TRUE(tof_dialog);
    EXPECT_FALSE(cw_dialog);
    Store() = Profile_Store{};
}

}  // namespace
}  // namespace kestrel::tracewell
