// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 178 under headless scripts (cell, set, button lines): the state it
// completes (background from the line and every second detected peak, the
// default rates, the empty peak rows), the vector, codes and names it fills
// on OK, the buttons, the refusals of bad cells row by row, Cancel, and the
// preconditions (a background line alone is enough).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "detect/auto_detect.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "peakfit/tof_dialog.hpp"
#include "peakfit/tof_model.hpp"
#include "plot/calc_marks.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::tracewell {
namespace {

struct TofDialog : ::testing::Test {
    ~TofDialog() override { gui::Gui_End(); }

    void start(const std::vector<std::string>& script) {
        std::string t;
        for (const auto& l : script) t += l + "\n";
        gui::Gui_Start_Headless(t);
        Store() = Profile_Store{};
        Calc_Marks() = Calculation_Marks{};
        Detection() = Detect_State{};
        Tof_Options() = Tof_Dialog_Options{};
    }

    // The fit range clicked from 8000 (background 100) to 12000 (background
    // 140) and fit peaks at 9000, 9500, ... (count of them).
    static void line_and_peaks(int count) {
        Fit_Settings& f = Store().Fit;
        f.Line_X1 = 8000.0f;
        f.Line_Y1 = 100.0f;
        f.Line_X2 = 12000.0f;
        f.Line_Y2 = 140.0f;
        f.Line_1_Set = f.Line_2_Set = true;
        Store().Fit_Peak_Count = count;
        for (int k = 0; k < count; ++k) {
            Fit_Peak& p = Store().Fit_Peaks[static_cast<std::size_t>(k)];
            p.Position = 9000.0f + 500.0f * static_cast<float>(k);
            p.Intensity = 1000.0f + static_cast<float>(k);
            p.Position_Set = true;
        }
    }

    static std::vector<std::string> boxes() {
        std::vector<std::string> v;
        for (const auto& l : gui::Headless_Record()) {
            if (l.find("\"call\":\"WMessageBox\"") == std::string::npos) continue;
            const auto a = l.find("\"text\":\"");
            if (a == std::string::npos) continue;
            const auto b = l.find('"', a + 8);
            v.push_back(l.substr(a + 8, b - a - 8));
        }
        return v;
    }

    static std::string name(int k) { return std::string(core::trim_right(Store().Fit_Run.Vector.names[static_cast<std::size_t>(k)])); }
};

TEST_F(TofDialog, BackgroundFromTheLineAndEverySecondDetectedPeak) {
    start({"button 1 178"});
    line_and_peaks(0);
    auto& m = Calc_Marks();
    m.Background_Count = 2;
    m.Background_Points[0] = {8000.0f, 100.0f};
    m.Background_Points[1] = {12000.0f, 140.0f};
    m.Detected_Count = 7;
    for (int k = 0; k < 7; ++k)
        m.Detected_Peaks[static_cast<std::size_t>(k)] = {8500.0f + 400.0f * static_cast<float>(k), 900.0f,
                                                         110.0f + static_cast<float>(k)};
    // The detection filled the fit peaks beside its list.
    Store().Fit_Peak_Count = 7;
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    // n = 7 / 2 = 3: the two ends and the backgrounds under detected peaks
    // 1, 3 and 5.
    ASSERT_EQ(m.Background_Count, 5);
    const float xs[] = {8000.0f, 8500.0f, 9300.0f, 10100.0f, 12000.0f};
    const float ys[] = {100.0f, 110.0f, 112.0f, 114.0f, 140.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m.Background_Points[static_cast<std::size_t>(i)].x, xs[i]) << i;
        EXPECT_EQ(m.Background_Points[static_cast<std::size_t>(i)].y, ys[i]) << i;
    }
    const auto& r = Store().Fit_Run;
    EXPECT_EQ(r.Nbac, 5);
    EXPECT_EQ(Store().Fit_Peak_Count, 7);
    EXPECT_EQ(r.Vector.count, 5 + 6 * 7 + 6);
    // The default rates; every background point refined.
    EXPECT_FLOAT_EQ(r.Vector.values[0], 0.7f);
    EXPECT_FLOAT_EQ(r.Vector.values[1], 0.3f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.Vector.codes[static_cast<std::size_t>(6 + i)], 1);
    EXPECT_FLOAT_EQ(r.Vector.values[6 + 4], 140.0f);
    EXPECT_EQ(name(0), "Global-alpha");
    EXPECT_EQ(name(5), "Global-eta");
    EXPECT_EQ(name(6), "background_1");
    EXPECT_EQ(name(10), "background_5");
    EXPECT_EQ(name(11), "TOF___Pos_1");
    EXPECT_EQ(name(11 + 6 * 6 + 5), "Shf___Eta_7");
    EXPECT_EQ(name(53), "");
    EXPECT_FALSE(r.Vector.linked);
}

TEST_F(TofDialog, CodesCyclesAndTheCoefficientOnOk) {
    // Row 2 unchecked (not in use), row 1's intensity code cleared, the
    // alpha code set, 12 cycles and a coefficient of 5 (which becomes 6000).
    start({"cell 1630 2 1 0", "cell 1630 1 5 0", "cell 1053 1 2 1", "set 1051 12", "set 1631 5",
           "check 1738 1", "button 1 178"});
    line_and_peaks(3);
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    const auto& r = Store().Fit_Run;
    // The manual road: no background point, the line's two ends.
    EXPECT_EQ(r.Nbac, 2);
    EXPECT_EQ(r.Vector.count, 2 + 6 * 2 + 6);
    EXPECT_EQ(Store().Fit.Cycles, 12);
    EXPECT_EQ(r.Conditions.max_cycles, 12);
    EXPECT_EQ(Store().Fit.Dtt, 6000.0f);
    EXPECT_TRUE(Tof_Options().plot_individual_peaks);
    EXPECT_EQ(r.Vector.codes[0], 1);
    EXPECT_EQ(Store().Fit_Peaks[1].Use, 0);
    // The blocks of peaks 1 and 3, the second named _2.
    EXPECT_EQ(r.Vector.values[8], 9000.0f);
    EXPECT_EQ(r.Vector.codes[9], 0);
    EXPECT_EQ(r.Vector.values[14], 10000.0f);
    EXPECT_EQ(r.Vector.values[15], 1002.0f);
    EXPECT_EQ(name(14), "TOF___Pos_2");
    EXPECT_EQ(name(20), "");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(TofDialog, CancelFillsNothing) {
    start({"button 2 178"});
    line_and_peaks(3);
    int error = 0;
    Fit_Dialog_Tof(error);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(Store().Fit_Run.Vector.count, 0);
    EXPECT_EQ(Store().Fit_Run.Nbac, 0);
    EXPECT_EQ(gui::Current_Dialog(), 0);
}

TEST_F(TofDialog, BadCellsAreRefusedRowByRow) {
    // A bad background row and a bad peak row lose their codes; a bad global
    // cell keeps the dialog open until it is mended.
    start({"cell 1052 2 2 x", "cell 1630 3 4 abc", "cell 1053 1 1 zz", "button 1 178", "cell 1053 1 1 0.5",
           "button 1 178"});
    line_and_peaks(3);
    auto& m = Calc_Marks();
    m.Background_Count = 3;
    m.Background_Points[0] = {8000.0f, 100.0f};
    m.Background_Points[1] = {10000.0f, 120.0f};
    m.Background_Points[2] = {12000.0f, 140.0f};
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    const std::vector<std::string> expected = {
        " Error in the Background parameters on line: 2   !",
        "Profiles values were undefined! Please check it!", " Error in the Background parameters on line: 2   !",
        " Error in the Peak parameters on line: 3   !"};
    EXPECT_EQ(boxes(), expected);
    const auto& r = Store().Fit_Run;
    EXPECT_EQ(r.Vector.codes[7], 0);
    EXPECT_EQ(r.Background_Codes[1], 0);
    EXPECT_EQ(r.Vector.codes[6], 1);
    EXPECT_EQ(Store().Fit_Peaks[2].Use, 0);
    EXPECT_EQ(Store().Fit_Peaks[2].Codes, (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.Vector.count, 3 + 6 * 2 + 6);
    EXPECT_FLOAT_EQ(r.Vector.values[0], 0.5f);
}

TEST_F(TofDialog, ButtonsSetCodesAndShifts) {
    // 1725 clears every background and peak code but keeps "Use"; 1723 then
    // sets the position codes; 1726 nullifies the shifts.
    start({"cell 1630 1 8 3.5", "button 1725", "button 1723", "button 1726", "button 1 178"});
    line_and_peaks(2);
    Store().Fit_Peaks[0].Shift_B = 0.25f;
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    const auto& v = Store().Fit_Run.Vector;
    EXPECT_EQ(v.codes[6], 0);
    EXPECT_EQ(v.codes[7], 0);
    for (int k = 0; k < 2; ++k) {
        const int j = Tof_Peak_Index(2, k + 1);
        EXPECT_EQ(v.codes[static_cast<std::size_t>(j)], 1);
        for (int q = 1; q < 6; ++q) EXPECT_EQ(v.codes[static_cast<std::size_t>(j + q)], 0);
        for (int q = 2; q < 6; ++q) EXPECT_EQ(v.values[static_cast<std::size_t>(j + q)], 0.0f);
    }
    EXPECT_EQ(Store().Fit_Peaks[0].Use, 1);
}

TEST_F(TofDialog, ReopenedDialogShowsEveryBackgroundPointRefined) {
    start({"button 1719", "button 1 178", "button 1 178"});
    line_and_peaks(1);
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Store().Fit_Run.Vector.codes[6], 0);
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Store().Fit_Run.Vector.codes[6], 1);
    EXPECT_EQ(Store().Fit_Run.Vector.codes[7], 1);
}

TEST_F(TofDialog, DetectedPeaksGiveTheStartingWidthLaw) {
    // g = 10000 / (12000 - 8000) / 2.35482 = 1.0616523; Sig-1 = g^2 times
    // the mean FWHM (30 + 50) / 2 = 40: 1.1271055 * 40 = 45.08422.
    start({"button 1 178"});
    line_and_peaks(2);
    Store().Fit_Peaks[0].Shift_Width = 30.0f;
    Store().Fit_Peaks[1].Shift_Width = 50.0f;
    Store().Fit_Peaks[1].Codes[2] = 1;
    Detection().Peaks_From_Detection = true;
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    EXPECT_NEAR(Store().Fit.Global[3], 45.08422f, 1e-3f);
    EXPECT_EQ(Store().Fit.Global_Codes[3], 1);
    EXPECT_EQ(Store().Fit.Dtt, 5000.0f);
    EXPECT_EQ(Store().Fit_Peaks[1].Shift_Width, 0.0f);
    EXPECT_EQ(Store().Fit_Peaks[1].Codes[2], 0);
    EXPECT_FALSE(Detection().Peaks_From_Detection);
}

TEST_F(TofDialog, PreconditionRefusals) {
    start({});
    int error = 0;
    // Neither a background point nor a background line.
    Store().Fit_Peak_Count = 1;
    Fit_Dialog_Tof(error);
    EXPECT_EQ(error, -1);
    // A line but no peak.
    line_and_peaks(0);
    error = 0;
    Fit_Dialog_Tof(error);
    EXPECT_EQ(error, -1);
    const std::vector<std::string> expected = {"ERROR: The background line is not yet selected!",
                                               "ERROR: No peak has been selected!"};
    EXPECT_EQ(boxes(), expected);
}

TEST_F(TofDialog, ResolutionFileGivesCoefficientWidthsAndRates) {
    // tof_inst.irf: D2TOF 7000 -1.5 (ireso 6: two values, the first taken),
    // SIGMA 12.5 3.25 0.75, ALFBE 0 0.035 0.21 0, ALFBT 0 0.045 0.31 0
    // (ALFBT wins: alpha 0.31, beta 0.045).
    const std::string irf = (std::filesystem::path(TRACEWELL_DATA) / "peakfit" / "tof_inst.irf").string();
    start({"button 1050", "file " + irf, "button 1 178"});
    line_and_peaks(1);
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    const auto& v = Store().Fit_Run.Vector;
    EXPECT_EQ(Store().Fit.Dtt, 7000.0f);
    EXPECT_FLOAT_EQ(v.values[0], 0.31f);
    EXPECT_FLOAT_EQ(v.values[1], 0.045f);
    EXPECT_FLOAT_EQ(v.values[2], 12.5f);
    EXPECT_FLOAT_EQ(v.values[3], 3.25f);
    EXPECT_FLOAT_EQ(v.values[4], 0.75f);
    EXPECT_FLOAT_EQ(v.values[5], 0.0f);
}

TEST_F(TofDialog, ResolutionFileWithSigmaAloneChangesTheWidthsAlone) {
    kestrel::testing::Scratch_Dir dir{"tracewell_tofirf"};
    const std::string irf = dir.file("sigma.irf");
    std::ofstream(irf) << "Widths only\nSIGMA  1.0  2.0  3.0\n";
    start({"set 1631 4500", "button 1050", "file " + irf, "button 1 178"});
    line_and_peaks(1);
    Store().Fit.Global[0] = 0.5f;
    Store().Fit.Global[1] = 0.25f;
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    const auto& v = Store().Fit_Run.Vector;
    EXPECT_EQ(Store().Fit.Dtt, 4500.0f);
    EXPECT_FLOAT_EQ(v.values[0], 0.5f);
    EXPECT_FLOAT_EQ(v.values[1], 0.25f);
    EXPECT_FLOAT_EQ(v.values[2], 1.0f);
    EXPECT_FLOAT_EQ(v.values[3], 2.0f);
    EXPECT_FLOAT_EQ(v.values[4], 3.0f);
}

TEST_F(TofDialog, CancelledResolutionFileBlanksItsField) {
    start({"set 1035 old.irf", "button 1050", "file cancel", "button 1 178"});
    line_and_peaks(1);
    int error = 5;
    Fit_Dialog_Tof(error);
    ASSERT_EQ(error, 0);
    bool blank = false;
    for (const auto& l : gui::Headless_Record())
        if (l.find("WDialogPutString") != std::string::npos && l.find("1035") != std::string::npos &&
            l.find("\"text\":\"\"") != std::string::npos)
            blank = true;
    EXPECT_TRUE(blank);
}

}  // namespace
}  // namespace kestrel::tracewell
