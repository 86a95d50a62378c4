// SPDX-License-Identifier: GPL-3.0-or-later
// The calculation modes as a user drives them: tracewell run headless on
// one pattern of the temperature series (10..50 degrees, opened in
// "single" with the window from 10 to 50 and 5 % of the intensity range
// above and below), clicks (a press and a release at the same point) in
// the graphics units of the main canvas worked out from plot units with the
// page layout (graph frame from 0.15 to 0.85 of the canvas each way), and
// the lists checked where a user sees them: the status-bar prompts, the
// refusal boxes and the files the save commands write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plot_clicks.hpp"
#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;


std::vector<std::string> status(const Program_Run& r, int part) {
    std::vector<std::string> v;
    const std::string mark = "\"call\":\"WindowOutStatusBar\",\"part\":" + std::to_string(part) + ",";
    for (const auto& l : r.record)
        if (l.find(mark) != std::string::npos) v.push_back(field(l, "text").value_or(""));
    return v;
}

std::vector<std::vector<double>> numbers_of(const fs::path& file, int skip) {
    std::ifstream in(file);
    std::vector<std::vector<double>> rows;
    std::string line;
    for (int k = 0; k < skip; ++k) std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::vector<double> v;
        for (double d; ss >> d;) v.push_back(d);
        rows.push_back(v);
    }
    return rows;
}

// The file's intensities run from 85 to 1673 (its lowest and highest lines).
class Calc_Edit_Program : public One_Series_Program {};

// Profile fitting: the first click fixes the lower end, a second click left
// of it is refused (the next click defines the upper end anew), then peaks
// are added inside the range and deleted by a click within 0.001 of the
// range's width of them; clicks outside the range do nothing.
TEST_F(Calc_Edit_Program, FitRangeAndFitPeaks) {
    add({"menu 40095"});
    add(click(w, 12.0, 120));
    add(click(w, 12.0, 120));  // refused: not above the lower end
    add(click(w, 11.0, 120));  // refused: below the lower end
    add(click(w, 20.0, 110));
    add(click(w, 14.0, 1673));    // the satellite's top: added with its width
    add(click(w, 14.005, 1673));  // within 0.008 of it: deleted
    add(click(w, 25.0, 900));     // outside the range: nothing
    add(click(w, 14.0, 1673));    // added again
    add({"menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> prompts;
    for (const auto& t : status(r, 1))
        if (t != " ") prompts.push_back(t);
    const std::vector<std::string> want = {
        "Select the range for fitting procedure on two Background points",
        "Select now the upper limit on background points",
        "From now, you only need add/delete peaks into the range defined previously",
        "A peak was added",
        "A peak was deleted",
        "A peak was added"};
    EXPECT_EQ(prompts, want);
    const auto boxes = boxes_after_start(r);
    ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
    for (const auto& b : boxes) EXPECT_EQ(b, "ERROR: The maximal X-value CANNOT\\r       be lower than the minimal X-value");
}

// Peak detection: peaks inserted with "Insert peak" (kept in order of x),
// one deleted within 1 % of the window's width, a delete far from every
// peak refused, and the list saved as the free listing; a second save onto
// the file answered No leaves it as it was.
TEST_F(Calc_Edit_Program, DetectedPeaksInsertDeleteAndSave) {
    add({"menu 40096"});
    add(click(w, 22.0, 500));  // no insert/delete chosen: nothing
    add({"menu 40093"});
    add(click(w, 30.0, 400));
    add(click(w, 20.0, 600));
    add(click(w, 25.0, 500));
    add({"menu 40094"});
    add(click(w, 30.3, 400));  // 0.3 from the peak at 30, within 0.4
    add(click(w, 40.0, 400));  // refused
    add({"menu 40010", "file " + (work / "peaks.aps").string()});
    add({"menu 40010", "file " + (work / "peaks.aps").string(), "box 2"});
    add({"menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto boxes = boxes_after_start(r);
    ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0], "No peaks found in this position for removing");
    EXPECT_EQ(boxes[1], "The file exist,\\rDo you want overwrite it?");
    const auto rows = numbers_of(work / "peaks.aps", 3);
    ASSERT_EQ(rows.size(), 2u);
    // Sorted by x. The first peak came to an empty list (background 0), the
    // second beyond it took that peak's background, 0 too.
    const double x[2] = {20.0, 25.0}, y[2] = {600, 500};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(rows[static_cast<std::size_t>(k)].size(), 3u);
        EXPECT_NEAR(rows[static_cast<std::size_t>(k)][0], x[k], 1e-3);
        EXPECT_NEAR(rows[static_cast<std::size_t>(k)][1], y[k], 0.05);
        EXPECT_NEAR(rows[static_cast<std::size_t>(k)][2], 0.0, 1e-9);
    }
    const std::string text = read_all(work / "peaks.aps");
    EXPECT_EQ(text.substr(0, text.find('\n')), "! Data file : " + work.string() + "/one.xy");
}

// Background points: inserted in any order and kept sorted, one deleted
// within 1 % of the window each way, a delete at the right x but far in y
// refused, saved as a ".bgr" file; with an empty list the save refuses.
TEST_F(Calc_Edit_Program, BackgroundPointsInsertDeleteAndSave) {
    add({"menu 40138", "menu 40002"});  // nothing to save yet
    add({"menu 40144"});
    add(click(w, 20.0, 100));
    add(click(w, 35.0, 200));
    add(click(w, 25.0, 150));
    add({"menu 40145"});
    add(click(w, 35.2, 201));
    add(click(w, 25.0, 500));  // refused: 350 above the point
    add({"menu 40002", "file " + (work / "bg.bgr").string()});
    add({"menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto boxes = boxes_after_start(r);
    ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0], "No background points has been selected");
    EXPECT_EQ(boxes[1], "No background point found in this position for removing");
    const auto rows = numbers_of(work / "bg.bgr", 3);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0][0], 20.0, 1e-3);
    EXPECT_NEAR(rows[0][1], 100.0, 0.05);
    EXPECT_NEAR(rows[1][0], 25.0, 1e-3);
    EXPECT_NEAR(rows[1][1], 150.0, 0.05);
    const std::string text = read_all(work / "bg.bgr");
    EXPECT_NE(text.find("\n! Position      Background_value\n"), std::string::npos);
}

// Background points picked on two profiles of a buffer file ("multi") are
// saved; Reset drops them with the profiles: after the same two are loaded
// again, Background allocation draws none and Save background has none to
// write.
TEST_F(Calc_Edit_Program, ResetDropsThePickedBackgroundPoints) {
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/series";
    std::ofstream buf(work / "two.buf");
    double lo = 1e30, hi = -1e30;
    for (const char* n : {"series_025K.xy", "series_040K.xy"}) {
        fs::copy_file(src / n, work / n);
        buf << n << "\n";
        std::ifstream in(src / n);
        std::string line;
        for (int k = 0; k < 3; ++k) std::getline(in, line);
        for (double x, y; in >> x >> y;) lo = std::min(lo, y), hi = std::max(hi, y);
    }
    buf.close();
    const double r5 = 0.05 * (hi - lo);
    const Window w2{10.0, 50.0, lo - r5, hi + r5};
    const std::vector<std::string> load = {"menu 40015", "file " + (work / "two.buf").string(), "radio 10409",
                                           "button 1"};
    script = load;
    add({"menu 40138", "menu 40144"});
    add(click(w2, 20.0, 300));
    add(click(w2, 30.0, 350));
    add(click(w2, 40.0, 400));
    add({"menu 40002", "file " + (work / "before.bgr").string()});
    add({"menu 40019"});
    add(load);
    add({"menu 40138", "menu 40002", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> modes = r.modes();
    EXPECT_NE(std::find(modes.begin(), modes.end(), "multi"), modes.end()) << ::testing::PrintToString(modes);
    const auto rows = numbers_of(work / "before.bgr", 3);
    ASSERT_EQ(rows.size(), 3u);
    const double x[3] = {20.0, 30.0, 40.0}, y[3] = {300.0, 350.0, 400.0};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(rows[k][0], x[k], 1e-3);
        EXPECT_NEAR(rows[k][1], y[k], 0.05);
    }
    EXPECT_EQ(boxes_after_start(r), (std::vector<std::string>{"No background points has been selected"}));
}

// Profile fitting "Disabled" keeps the background points: those a .pik
// file brought in (its three lines, 10.5 100.5, 20 110.25, 30.25 120.125)
// are what Save background writes afterwards.
TEST_F(Calc_Edit_Program, DisabledFittingKeepsTheBackgroundPoints) {
    fs::copy_file(fs::path(TRACEWELL_DATA) / "peakfit/expected_cw.pik", work / "run.pik");
    add({"menu 40095", "menu 40224", "file " + (work / "run.pik").string(), "button 2 170", "menu 40099",
         "menu 40138", "menu 40002", "file " + (work / "kept.bgr").string(), "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(boxes_after_start(r).empty()) << ::testing::PrintToString(boxes_after_start(r));
    const auto rows = numbers_of(work / "kept.bgr", 3);
    ASSERT_EQ(rows.size(), 3u);
    const double x[3] = {10.5, 20.0, 30.25}, y[3] = {100.5, 110.25, 120.125};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(rows[k][0], x[k], 1e-4);
        EXPECT_NEAR(rows[k][1], y[k], 1e-3);
    }
}

}  // namespace
}  // namespace kestrel::tracewell

namespace kestrel::tracewell {
namespace {

using namespace testing;

// The lines of silicon: the fifteen 2theta positions (Cu K-alpha1) that
// cctbx's miller.build_set gives for a = 5.43088 A, F d -3 m, as kept in
// the indexer's bundled example (the command in its header).
std::vector<double> silicon_lines() {
    std::ifstream in(fs::path(KESTREL_SOURCE_DIR) / "examples/bisectix06/silicon.bsx");
    std::vector<double> v;
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (++n > 13 && !line.empty()) v.push_back(std::stod(line));
    return v;
}

// A pattern of silicon made here: a flat background of 100 counts and a
// Gaussian of 1000 counts (FWHM 0.1 degree) at each line, 20..160 degrees
// in steps of 0.02. Each line is then picked with "Insert peak", the list
// saved in the indexer's form (cubic only, Cu K-alpha1 typed in) and
// the real bisectix06 run on it in a scratch directory: its condensed
// results give the silicon cell.
TEST_F(Calc_Edit_Program, PickedSiliconPeaksIndexedByBisectix06) {
    const std::vector<double> lines = silicon_lines();
    ASSERT_EQ(lines.size(), 15u);
    {
        std::ofstream xy(work / "si.xy");
        xy << "Silicon simulated\n! Gaussian lines of silicon on a flat background\n! 2theta counts\n";
        char b[64];
        for (int i = 0; i <= 7000; ++i) {
            const double x = 20.0 + 0.02 * i;
            double y = 100.0;
            for (double p : lines) y += 1000.0 * std::exp(-4.0 * std::log(2.0) * std::pow((x - p) / 0.1, 2));
            std::snprintf(b, sizeof b, "%8.2f %10.1f\n", x, y);
            xy << b;
        }
    }
    std::ofstream(work / "si.buf") << "si.xy\n";
    // The highest point of the file: 1100 counts on the grid point of a
    // line (28.44 is one), the lowest 100.
    const double r5 = 0.05 * 1000.0;
    Window si{20.0, 160.0, 100.0 - r5, 1100.0 + r5};
    std::vector<std::string> s = {"menu 40015", "file " + (work / "si.buf").string(), "radio 10409", "button 1",
                                  "menu 40096", "menu 40093"};
    for (double p : lines)
        for (const auto& l : click(si, p, 900.0)) s.push_back(l);
    for (const char* l : {"menu 40098", "check 1361 0", "check 1362 0", "check 1363 0", "set 1373 1.540598", "button 1"}) s.emplace_back(l);
    s.push_back("file " + (work / "si.bsx").string());
    s.emplace_back("box 2");  // "Do you want to run Bisectix06?": the test runs it below
    s.emplace_back("menu 40005");
    const Program_Run r = run({}, s);
    ASSERT_EQ(r.status, 0) << r.errors;
    // The dialog started with the file's wavelength and the peak count.
    EXPECT_TRUE(r.has("\"field\":1384,\"value\":15")) << "dialog 150's line count";
    ASSERT_TRUE(fs::exists(work / "si.bsx"));

    const fs::path run_dir = scratch.path() / "bisectix";
    fs::create_directories(run_dir);
    fs::copy_file(work / "si.bsx", run_dir / "si.bsx");
    const std::string cmd = "cd '" + run_dir.string() + "' && '" BISECTIX06_EXE "' si.bsx < /dev/null > screen.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_all(run_dir / "screen.txt");
    const std::string ucp = read_all(run_dir / "si.ucp");
    // The first solution: a = b = c = 5.4309 A (5.43088 to four decimals), cubic.
    const std::regex first(R"(\n\s+([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\s+90\.000\s+90\.000\s+90\.000\s+Cubic)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ucp, m, first)) << ucp;
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(std::stod(m[k].str()), 5.43088, 2e-3) << ucp;
}

// The satellites of the propagation-vector program's bundled example (k =
// (0, 0.3, 0) in P n m a, a, b, c = 5.7, 7.6, 5.4 A; their d* from cctbx in
// the example's header) on a pattern made here: 2theta = 2 asin(lambda d* / 2)
// for lambda = 1.540598 A, a Gaussian of 500 counts (FWHM 0.05 degree) at
// each on 100 counts, 2..40 degrees in steps of 0.01. The pattern's title
// carries the cell and the group, which dialog 164 splits into its fields.
// Each satellite is picked with "Insert peak", the list saved in the
// program's form and the real propseek run on it: its best solution is
// k = (0, 0.3, 0).
TEST_F(Calc_Edit_Program, PickedSatellitesGiveThePropagationVector) {
    std::vector<double> dstar;
    {
        std::ifstream in(fs::path(KESTREL_SOURCE_DIR) / "examples/propseek/example.sat");
        std::string line;
        bool list = false;
        while (std::getline(in, line)) {
            if (list && !line.empty()) dstar.push_back(std::stod(line));
            if (line.rfind("D*_LIST", 0) == 0) list = true;
        }
    }
    ASSERT_EQ(dstar.size(), 12u);
    const double lambda = 1.540598, deg = 180.0 / std::acos(-1.0);
    std::vector<double> tth;
    for (double d : dstar) tth.push_back(2.0 * std::asin(lambda * d / 2.0) * deg);
    {
        std::ofstream xy(work / "sat.xy");
        xy << "example CELL: 5.7 7.6 5.4 90 90 90 SPGR: P n m a\n! satellites of k = (0, 0.3, 0)\n! 2theta counts\n";
        char b[64];
        for (int i = 0; i <= 3800; ++i) {
            const double x = 2.0 + 0.01 * i;
            double y = 100.0;
            for (double p : tth) y += 500.0 * std::exp(-4.0 * std::log(2.0) * std::pow((x - p) / 0.05, 2));
            std::snprintf(b, sizeof b, "%8.2f %10.1f\n", x, y);
            xy << b;
        }
    }
    std::ofstream(work / "sat.buf") << "sat.xy\n";
    // The window's height does not matter for the picks: every click at
    // 300 counts lies inside it.
    double lo = 1e30, hi = -1e30;
    {
        std::ifstream in(work / "sat.xy");
        std::string line;
        for (int k = 0; k < 3; ++k) std::getline(in, line);
        for (double x, y; in >> x >> y;) lo = std::min(lo, y), hi = std::max(hi, y);
    }
    const double r5 = 0.05 * (hi - lo);
    const Window sw{2.0, 40.0, lo - r5, hi + r5};
    std::vector<std::string> s = {"menu 40015", "file " + (work / "sat.buf").string(), "radio 10409", "button 1",
                                  "menu 40096", "menu 40093"};
    for (double p : tth)
        for (const auto& l : click(sw, p, 300.0)) s.push_back(l);
    for (const char* l : {"menu 40177", "set 1575 1.540598", "set 1568 0.05", "set 1570 50 50 50", "button 1"})
        s.emplace_back(l);
    s.push_back("file " + (work / "sat.sat").string());
    s.emplace_back("box 2");  // "Do you want to run Propseek?": the test runs it below
    s.emplace_back("menu 40005");
    const Program_Run r = run({}, s);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string sat = read_all(work / "sat.sat");
    EXPECT_NE(sat.find("\nSPGR     P n m a\n"), std::string::npos) << sat;
    EXPECT_NE(sat.find("\n2THETA_LIST     12\n"), std::string::npos) << sat;

    const fs::path run_dir = scratch.path() / "propseek";
    fs::create_directories(run_dir);
    fs::copy_file(work / "sat.sat", run_dir / "sat.sat");
    const std::string cmd =
        "cd '" + run_dir.string() + "' && echo | '" PROPSEEK_EXE "' sat > screen.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_all(run_dir / "screen.txt") << sat;
    const std::string kup = read_all(run_dir / "sat.kup");
    const auto at = kup.find("R-factor", kup.find(" => List of the best"));
    ASSERT_NE(at, std::string::npos) << kup;
    std::stringstream best(kup.substr(kup.find('\n', at)));
    double kx = -1, ky = -1, kz = -1;
    best >> kx >> ky >> kz;
    EXPECT_NEAR(kx, 0.0, 1e-4) << kup;
    EXPECT_NEAR(ky, 0.3, 1e-4) << kup;
    EXPECT_NEAR(kz, 0.0, 1e-4) << kup;
}

// The 300-entry limits: the 301st detected peak and the 301st background
// point are refused with their messages and the saved lists hold 300.
TEST_F(Calc_Edit_Program, ListsStopAtThreeHundred) {
    add({"menu 40096", "menu 40093"});
    for (int k = 0; k < 301; ++k) add(click(w, 10.5 + 0.13 * k, 500));
    add({"menu 40010", "file " + (work / "many.aps").string()});
    add({"menu 40097", "menu 40138", "menu 40144"});
    for (int k = 0; k < 301; ++k) add(click(w, 10.5 + 0.13 * k, 200));
    add({"menu 40002", "file " + (work / "many.bgr").string()});
    add({"menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(boxes_after_start(r), (std::vector<std::string>{"The limit number of peaks has been attained!",
                                                                "The limit number of background points has been attained!"}));
    EXPECT_EQ(numbers_of(work / "many.aps", 3).size(), 300u);
    EXPECT_EQ(numbers_of(work / "many.bgr", 3).size(), 300u);
}

// The input forms through their dialogs: ITO and TREOR with the dialog's
// starting values (the default names from the data file, the pattern's
// title), a cancelled dialog writes nothing and shows nothing, and a
// target that cannot be written is reported and leaves no file.
TEST_F(Calc_Edit_Program, InputFormsThroughTheirDialogs) {
    add({"menu 40096", "menu 40093"});
    add(click(w, 20.0, 600));
    add({"menu 40160", "set 1598 1.5406", "button 1", "file " + (work / "one.ito").string(), "box 2"});
    add({"menu 40191", "set 1611 1.5406", "button 1", "file " + (work / "one.inp").string(), "box 2"});
    add({"menu 40098", "button 2"});
    add({"menu 40010", "file " + (work / "no_such_dir" / "p.aps").string()});
    add({"menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    // Each saved input form is offered to its program (answered No here).
    EXPECT_EQ(boxes_after_start(r), (std::vector<std::string>{"Do you want to run RAD15?", "Do you want to run TREOR90?",
                                                             "Unable to write peaks data file!"}));
    EXPECT_FALSE(fs::exists(work / "no_such_dir"));
    // The selectors start from the data file's name with the form's extension.
    EXPECT_TRUE(r.has("\"title\":\"Rad15 Data File\"")) << "ITO selector";
    EXPECT_TRUE(r.has("one.ito")) << "ITO default name";
    EXPECT_TRUE(r.has("one.inp")) << "TREOR default name";
    // The title line: the first 30 characters of the pattern's title
    // ("Temperature series, scan 1 of 20: T = 10.0 K"), trimmed.
    const std::string ito = read_all(work / "one.ito");
    EXPECT_EQ(ito.substr(0, ito.find('\n')), "Temperature series, scan 1 of") << ito;
    EXPECT_NE(ito.find("\n  20.00000\n"), std::string::npos) << ito;
    EXPECT_NE(ito.find("\n00 4 0 0 0 3.00 4.50   1.54060 000 3 6 6 6 0\n   0.00000   4.00000  14.00000   0.00000\n"),
              std::string::npos)
        << ito;
    EXPECT_NE(ito.find("\n0.0 \nEND\n"), std::string::npos) << ito;
    const std::string inp = read_all(work / "one.inp");
    EXPECT_NE(inp.find("\n \n  CHOICE=3,\n  WAVE= 1.54060,\n  MONO=125.00,\n  VOL=  1500.,\n  CEM=  20.,\n"
                       "  MERIT=  10.,\n  END*\n"),
              std::string::npos)
        << inp;
    EXPECT_FALSE(fs::exists(work / "one.bsx"));
}

// With 300 peaks to fit the next click shows the maximum and changes
// nothing: a click on an existing peak does not delete it either. The pattern,
// made here, rises as 100 + 30 sqrt(i) over points i = 0..2000 (10..50 in
// steps of 0.02): strictly and ever less steeply, so that a click on the
// background line at 100 counts always gets a positive width (both
// half-height points lie below the point before x, the right one further
// out as the rise before it is steeper).
TEST_F(Calc_Edit_Program, FitPeaksStopAtThreeHundred) {
    {
        std::ofstream xy(work / "rise.xy");
        xy << "Rising\n! 100 + 30 sqrt(i)\n! 2theta counts\n";
        char b[64];
        for (int i = 0; i <= 2000; ++i) {
            std::snprintf(b, sizeof b, "%8.2f %12.3f\n", 10.0 + 0.02 * i, 100.0 + 30.0 * std::sqrt(double(i)));
            xy << b;
        }
    }
    std::ofstream(work / "rise.buf") << "rise.xy\n";
    const double hi = 100.0 + 30.0 * std::sqrt(2000.0), r5 = 0.05 * (hi - 100.0);
    const Window rw{10.0, 50.0, 100.0 - r5, hi + r5};
    script = {"menu 40015", "file " + (work / "rise.buf").string(), "radio 10409", "button 1", "menu 40095"};
    add(click(rw, 10.2, 100));
    add(click(rw, 49.9, 100));
    // 0.13 apart, far more than 0.001 of the range (0.0397).
    for (int k = 0; k < 300; ++k) add(click(rw, 10.3 + 0.13 * k, 100));
    add(click(rw, 10.3, 100));
    add({"menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    int added = 0, deleted = 0;
    for (const auto& t : status(r, 1)) added += t == "A peak was added", deleted += t == "A peak was deleted";
    EXPECT_EQ(added, 300);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(boxes_after_start(r), (std::vector<std::string>{"The maximum number of peaks to fit was reached!"}));
}

}  // namespace
}  // namespace kestrel::tracewell
