// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength peak fit as a user runs it: tracewell headless on
// one pattern of the temperature series (10..50 degrees, a satellite peak at
// 14.00 degrees), profile fitting enabled, two clicks for the fit range (the
// background line), a click on the peak's top, "Start/Repeat Refinement",
// dialog 170 filled by cell lines and OK; the fitted curve and the peak's
// tick in the record of the last plot, the files of the fit in the working
// directory. And the dialog's refusals, row by row, and its completion from
// a resolution file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plot_clicks.hpp"
#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;


std::vector<std::string> file_lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

bool has_line(const std::vector<std::string>& lines, const std::string& want) {
    for (const auto& l : lines)
        if (l == want) return true;
    return false;
}

class Peak_Fit_Program : public One_Series_Program {
  protected:
    // Enable, the range 12..20 on the background, the satellite's top.
    void pick_range_and_peak() {
        add({"menu 40095"});
        add(click(w, 12.0, 120));
        add(click(w, 20.0, 110));
        add(click(w, 14.0, 1673));
    }
};

TEST_F(Peak_Fit_Program, TheWholeRoad) {
    pick_range_and_peak();
    add({"menu 40150",
         // Eta0 0.3 refined, both background points refined.
         "set 1612 200", "cell 170 1615 1 9 0.3", "cell 170 1615 1 10 1", "cell 170 1624 1 3 1", "cell 170 1624 2 3 1",
         "button 1 170", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(boxes_after_start(r).size() <= 1u) << ::testing::PrintToString(boxes_after_start(r));
    // The files of the fit: the listing and the .pik of about 12..20 (the
    // clicks' abscissae times 10, truncated).
    ASSERT_TRUE(fs::exists(work / "one_pf.out"));
    std::vector<std::string> piks;
    for (const auto& e : fs::directory_iterator(work))
        if (e.path().extension() == ".pik") piks.push_back(e.path().filename().string());
    ASSERT_EQ(piks.size(), 1u);
    EXPECT_TRUE(std::regex_match(piks[0], std::regex("one-01(19|20)-0(199|200)\\.pik"))) << piks[0];
    const auto out = file_lines(work / "one_pf.out");
    EXPECT_TRUE(has_line(out, " => Number of peaks :     1"));
    // Position, intensity and width shift of the peak, Eta0 and two background values.
    EXPECT_TRUE(has_line(out, " => Total number of refined parameters:    6"));
    // The last plot: the calculated curve over every point and one tick at the
    // fitted position, within 0.02 degree of the satellite's 14.00.
    const std::vector<Drawn> plot = r.last_plot();
    int curves = 0;
    for (const auto& d : plot) curves += d.kind == "polyline" && d.points > 100;
    EXPECT_GE(curves, 3);  // observed, calculated, difference
    std::vector<double> ticks;
    for (const auto& d : plot)
        if (d.tag == "pg_line" && d.first.size() == 2 && d.last.size() == 2 && d.first[0] == d.last[0] &&
            d.first[1] != d.last[1] && d.first[0] > 12.0 && d.first[0] < 20.0)
            ticks.push_back(d.first[0]);
    ASSERT_EQ(ticks.size(), 1u) << ::testing::PrintToString(ticks);
    EXPECT_NEAR(ticks[0], 14.0, 0.02);
}

// A pattern with sigmas fitted opened directly and through a buffer file:
// the same weights, so the same chi-square and the same esds, and no point
// weighted with sigma 1.
TEST_F(Peak_Fit_Program, BufferLoadFitsAsTheDirectOpen) {
    {
        // The series pattern with a sigma column of 0.8 sqrt(y).
        std::ifstream in(work / "one.xy");
        std::ofstream out(work / "one.xye");
        std::string l;
        std::getline(in, l);
        out << l << "\n";
        for (; std::getline(in, l);) {
            if (l.empty() || l[0] == '!') continue;
            std::istringstream s(l);
            double x = 0, y = 0;
            s >> x >> y;
            out << x << " " << y << " " << 0.8 * std::sqrt(std::max(y, 1.0)) << "\n";
        }
    }
    std::ofstream(work / "one.buf") << "one.xye\n";
    const std::vector<std::string> fit = {"menu 40150", "set 1612 200", "cell 170 1615 1 9 0.3",
                                          "cell 170 1615 1 10 1", "button 1 170", "menu 40005"};
    auto listing = [&](std::vector<std::string> load) {
        script = std::move(load);
        pick_range_and_peak();
        add(fit);
        const Program_Run r = run({}, script);
        EXPECT_EQ(r.status, 0) << r.errors;
        std::vector<std::string> v;
        for (const auto& l : file_lines(work / "one_pf.out"))
            if (l.find("one.") == std::string::npos && l.find(':') != std::string::npos) v.push_back(l);
        fs::remove(work / "one_pf.out");
        return v;
    };
    const auto direct = listing({"menu 40014", "file " + (work / "one.xye").string()});
    const auto buffered = listing({"menu 40015", "file " + (work / "one.buf").string(), "radio 10409", "button 1"});
    ASSERT_FALSE(direct.empty());
    bool chi2 = false;
    for (const auto& l : direct) chi2 = chi2 || l.rfind(" => Final   Chi2:", 0) == 0;
    EXPECT_TRUE(chi2);
    EXPECT_EQ(buffered, direct);
    for (const auto& l : buffered) EXPECT_EQ(l.find("sigma = 1"), std::string::npos) << l;
}

// No background list and no background line: refused before the dialog.
TEST_F(Peak_Fit_Program, NoBackgroundLineIsRefused) {
    add({"menu 40095", "menu 40150", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto boxes = boxes_after_start(r);
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0], "ERROR: The background line is not yet selected!");
    EXPECT_FALSE(r.has("\"dialog\":170"));
}

// An unreadable peak row is reported with its number and leaves the fit
// without that peak: nothing is left to refine, so the fit is refused and
// no file is written.
TEST_F(Peak_Fit_Program, UnreadablePeakRowTakesThePeakOut) {
    pick_range_and_peak();
    add({"menu 40150", "cell 170 1625 1 2 14.0x", "button 1 170", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto boxes = boxes_after_start(r);
    ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0], " Error in the Peak parameters on line:    1!");
    EXPECT_EQ(boxes[1].rfind("The fit was not run: ", 0), 0u) << boxes[1];
    EXPECT_FALSE(fs::exists(work / "one_pf.out"));
    for (const auto& e : fs::directory_iterator(work)) EXPECT_NE(e.path().extension(), ".pik");
}

TEST_F(Peak_Fit_Program, UnreadableWavelengthEndsTheDialog) {
    pick_range_and_peak();
    add({"menu 40150", "cell 170 1614 1 1 abc", "button 1 170", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto boxes = boxes_after_start(r);
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0], " Error in the wavelength fields!");
    EXPECT_FALSE(fs::exists(work / "one_pf.out"));
}

// "Load IRF file" fills the wavelengths, the asymmetry and the profile
// row; the listing of the fit shows them. The fixture's row U V W X Eta0 Z
// = 0.0045 -0.0032 0.011 0.0005 0.002 0.1 goes to U, V, W, Z, Eta0, X as
// 0.0045, -0.0032, 0.011, 0.1, 0.002, 0.0005.
TEST_F(Peak_Fit_Program, ResolutionFileCompletesTheDialog) {
    fs::copy_file(fs::path(TRACEWELL_DATA) / "peakfit/cw_inst.irf", work / "cw_inst.irf");
    pick_range_and_peak();
    add({"menu 40150", "button 1050 170", "file " + (work / "cw_inst.irf").string(), "button 1 170", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto out = file_lines(work / "one_pf.out");
    ASSERT_FALSE(out.empty());
    // (a,2f14.6) and (a,f14.6,i3) of the file's values.
    EXPECT_TRUE(has_line(out, " => Wave (A)               :      1.540560      1.544390"));
    EXPECT_TRUE(has_line(out, " => Asymmetry parameter S_L:      0.023000  0"));
    EXPECT_TRUE(has_line(out, " => Parameter  W           :      0.011000  0"));
    EXPECT_TRUE(has_line(out, " => Parameter  Z           :      0.100000  0"));
    EXPECT_TRUE(has_line(out, " => Parameter  X           :      0.000500  0"));
    // Different wavelengths: a doublet with the file's ratio 0.5 (fixed).
    EXPECT_TRUE(has_line(out, " => Kalph2/Kalph1 ratio    :      0.500000  0"));
}

// "Auto detection" of profile fitting: the detection dialog (148) confirmed
// with its settings finds the pattern's peaks in the plot window, which
// become the peaks to fit with measured widths; the fit then runs on them.
TEST_F(Peak_Fit_Program, AutoDetectionThenFit) {
    add({"menu 40095", "menu 40194", "button 1 148", "menu 40150", "set 1612 300", "button 1 170", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("\"text\":\"Insert or delete peaks can be done before fitting procedure\""));
    ASSERT_TRUE(fs::exists(work / "one_pf.out"));
    const auto out = file_lines(work / "one_pf.out");
    int peaks = -1;
    for (const auto& l : out)
        if (l.rfind(" => Number of peaks :", 0) == 0) peaks = std::stoi(l.substr(21));
    EXPECT_GE(peaks, 1);
    // The range is the plot window (10 to 50): the .pik says so.
    EXPECT_TRUE(fs::exists(work / "one-0100-0500.pik"));
}

int count_lines(const Program_Run& r, std::vector<std::string> parts) {
    int n = 0;
    for (const auto& l : r.record) {
        bool all = true;
        for (const auto& p : parts) all = all && l.find(p) != std::string::npos;
        n += all;
    }
    return n;
}

// One picked peak: grid rows 2 to 5 of the peak list in grid state 2 (nine
// cells each); "Fix all 2Theta_Positions" takes the position out of the
// fit, which the listing's peak line shows with its codes 0 1 1 0.
TEST_F(Peak_Fit_Program, CodeButtonsAndEmptyRows) {
    pick_range_and_peak();
    add({"menu 40150", "button 1728 170", "set 1612 200", "button 1 170", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(count_lines(r, {"\"call\":\"WGridStateCell\"", "\"field\":1625", "\"state\":\"read_only\""}), 36);
    EXPECT_EQ(count_lines(r, {"\"call\":\"WGridStateCell\"", "\"row\":1,"}), 0);
    const auto out = file_lines(work / "one_pf.out");
    // 4 peak lines: (f14.6,f14.2,2f14.6,5x,4i3), the codes at the end.
    int peak_lines = 0;
    for (const auto& l : out)
        if (l.size() == 14 * 4 + 5 + 12 && l.substr(l.size() - 12) == "  0  1  1  0") ++peak_lines;
    EXPECT_EQ(peak_lines, 1) << ::testing::PrintToString(out);
    EXPECT_TRUE(has_line(out, " => Total number of refined parameters:    2"));
}

// "Load PIK/NEW file" reads the file and opens the dialog of the profile's
// kind (2theta) with the file's three background points and two peaks,
// the intensities shown as stored (12345.678 of peak 1); Cancel ends it
// without a fit.
TEST_F(Peak_Fit_Program, LoadPikOpensTheDialog) {
    fs::copy_file(fs::path(TRACEWELL_DATA) / "peakfit/expected_cw.pik", work / "run.pik");
    add({"menu 40095", "menu 40224", "file " + (work / "run.pik").string(), "button 2 170", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(boxes_after_start(r).empty()) << ::testing::PrintToString(boxes_after_start(r));
    EXPECT_EQ(count_lines(r, {"\"call\":\"WDialogLoad\"", "\"dialog\":170"}), 1);
    EXPECT_EQ(count_lines(r, {"\"call\":\"WGridRows\"", "\"field\":1624", "\"rows\":3"}), 1);
    EXPECT_EQ(count_lines(r, {"\"call\":\"WGridRows\"", "\"field\":1625", "\"rows\":5"}), 1);
    EXPECT_EQ(count_lines(r, {"\"call\":\"WGridPutCellReal\"", "\"field\":1625", "\"column\":4", "\"row\":1,",
                              "\"text\":\"12345.678\""}),
              1);
    EXPECT_FALSE(fs::exists(work / "one_pf.out"));
}

}  // namespace
}  // namespace kestrel::tracewell
