// SPDX-License-Identifier: GPL-3.0-or-later
// The live plot's ranges and reflection ticks against numpy's tables
// (tools/windowed_plot_tables.py), the title's fields, and the drawing's
// data sets, ticks and excluded bands in plot units.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/win.hpp"
#include "windowed_program.hpp"

namespace kestrel::windowed {
namespace {

struct Limit_Case {
    std::string name;
    Plot_Data d;
    Plot_Range expect;
};

std::vector<float> floats(const std::string& line, const char* tag) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    EXPECT_EQ(word, tag);
    std::vector<float> v;
    float x;
    while (in >> x) v.push_back(x);
    return v;
}

struct Tables {
    std::vector<Limit_Case> limits;
    std::vector<std::vector<double>> ticks;
};

const Tables& tables() {
    static const Tables t = [] {
        Tables t;
        std::ifstream in(std::filesystem::path(KESTREL_WINDOWED_TEST_DATA) / "plot_tables.txt");
        EXPECT_TRUE(in);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream is(line);
            std::string word;
            is >> word;
            if (word == "case") {
                Limit_Case c;
                int n = 0, nex = 0;
                is >> c.name >> c.d.Cry >> c.d.Int >> n >> c.d.Plot_Xmin >> c.d.Plot_Xmax >> nex;
                for (int j = 0; j < nex; ++j) {
                    std::array<float, 2> e{};
                    is >> e[0] >> e[1];
                    c.d.excluded.push_back(e);
                }
                std::getline(in, line);
                c.d.TXV = floats(line, "x");
                std::getline(in, line);
                c.d.Y = floats(line, "y");
                c.d.YC = c.d.BK = std::vector<float>(c.d.Y.size(), 0.0f);
                std::getline(in, line);
                const auto e = floats(line, "expect");
                c.expect = {e[0], e[1], e[2], e[3], e[4]};
                EXPECT_EQ(static_cast<int>(c.d.TXV.size()), n);
                t.limits.push_back(c);
            } else if (word == "ticks") {
                int n = 0;
                is >> n;
                for (int i = 0; i < n && std::getline(in, line); ++i) {
                    std::istringstream q(line);
                    std::vector<double> v;
                    double x;
                    while (q >> x) v.push_back(x);
                    t.ticks.push_back(v);
                }
            }
        }
        return t;
    }();
    return t;
}

// Ranges: bisection window, extremes, excluded-region and window clamps,
// excluded spikes not raising the top, a negative minimum giving 0, and the
// intensity view's padded abscissa (numpy in single precision).
TEST(Plot_Limits, agree_with_numpy_tables) {
    ASSERT_EQ(tables().limits.size(), 6u);
    for (const auto& c : tables().limits) {
        SCOPED_TRACE(c.name);
        const Plot_Range r = Plot_Limits(c.d);
        EXPECT_FLOAT_EQ(r.X_Min, c.expect.X_Min);
        EXPECT_FLOAT_EQ(r.X_Max, c.expect.X_Max);
        EXPECT_FLOAT_EQ(r.Y_Min, c.expect.Y_Min);
        EXPECT_FLOAT_EQ(r.Y_Max, c.expect.Y_Max);
        EXPECT_NEAR(r.Y_Margin, c.expect.Y_Margin, 1e-5 * std::abs(c.expect.Y_Margin));
    }
}

// No points: the extremes of the empty set before the clamps (Y_Min 1e10,
// the abscissa limited by the window), no crash.
TEST(Plot_Limits, empty_pattern) {
    Plot_Data d;
    d.Plot_Xmin = 5;
    d.Plot_Xmax = 50;
    const Plot_Range r = Plot_Limits(d);
    EXPECT_FLOAT_EQ(r.X_Min, 1.0e10f);
    EXPECT_FLOAT_EQ(r.X_Max, -1.0e10f);
    EXPECT_FLOAT_EQ(r.Y_Min, 1.0e10f);
    EXPECT_FLOAT_EQ(r.Y_Max, -1.0e10f);
}

// Tick abscissae for each unit kind (2theta with both cosine forms, time of
// flight with and without the crossover shape, energy) against numpy.
TEST(Plot_Ticks, agree_with_numpy_tables) {
    ASSERT_EQ(tables().ticks.size(), 15u);
    for (const auto& t : tables().ticks) {
        Plot_Data d;
        d.Uni = static_cast<int>(t[0]);
        d.Zero = static_cast<float>(t[1]);
        d.SyCos = static_cast<float>(t[2]);
        d.SySin = static_cast<float>(t[3]);
        d.Zero_ph[1] = static_cast<float>(t[4]);
        d.SyCos_ph[1] = static_cast<float>(t[5]);
        d.SySin_ph[1] = static_cast<float>(t[6]);
        d.Cos2Theta_Shift = t[7] != 0;
        d.Npr[1] = static_cast<int>(t[8]);
        d.Quad_Coef = static_cast<float>(t[9]);
        const Plot_Data::Reflection r{static_cast<float>(t[10]), static_cast<float>(t[11]), 2};
        EXPECT_NEAR(Tick_Position(d, r), t[12], 2e-6 * std::max(1.0, std::abs(t[12]))) << "uni " << d.Uni << " x0 " << r.x0;
    }
}

// The title's three forms; a cycle of 1000 fills its three columns with
// asterisks; chi2 in a 10-column general form with 3 digits.
TEST(Plot_Title, forms) {
    Plot_Data d;
    d.name = "si.dat";
    d.Cycle_Number = 7;
    d.Chi2 = 1.234f;
    EXPECT_EQ(Plot_Title(d), "Cycle:  7     Chi2:  1.23    si.dat");
    d.Cycle_Number = 1000;
    EXPECT_EQ(Plot_Title(d).substr(0, 9), "Cycle:***");
    d.Cycle_Number = 3;
    d.Temperature = 295.5f;
    EXPECT_EQ(Plot_Title(d), "Temperature:   295.50    Cycle:  3     Chi2:  1.23    si.dat");
    d.Cry = 3;
    d.Cycle_Number = 4567;
    EXPECT_EQ(Plot_Title(d), "Function evaluations:       4567           si.dat");
}

// The drawing of a profile view into a pane: observed markers, calculated
// and difference lines in plot units, ticks m / max(4, Nph + 1) apart per
// phase, none at the ends of the range, and the excluded band as a white
// solid rectangle over the whole frame height.
TEST(Plot_Pattern, profile_view_in_plot_units) {
    gui::Gui_Start_Headless("");
    gui::WindowOpen("plot", 800, 600);
    Live_Plot plot;
    plot.Plot_Pane = gui::WindowSplit().lower;
    Plot_Data& d = plot.data;
    d.Nph = 5;
    for (int i = 0; i < 11; ++i) {
        d.TXV.push_back(10.0f + i);
        d.Y.push_back(100.0f + i);
        d.YC.push_back(90.0f + i);
        d.BK.push_back(5.0f);
    }
    d.Plot_Xmin = 0;
    d.Plot_Xmax = 100;
    d.excluded = {{14.5f, 15.5f}};
    d.reflections = {{10.0f, 1, 1}, {12.0f, 1, 1}, {13.0f, 1, 3}, {20.0f, 1, 2}};
    plot.has_data = true;
    plot.range = Plot_Limits(d);
    // X 10..20, Y 100..110 (points in the band count for the minimum, 105
    // is excluded from the maximum only); m = 0.8.
    ASSERT_FLOAT_EQ(plot.range.Y_Margin, 0.8f);
    Set_Plot_Area(plot);
    Plot_Pattern(plot);
    const auto& list = gui::Gr_Display_List(gui::Gr_Select_Pane, plot.Plot_Pane);
    std::vector<const gui::Gr_Primitive*> data, ticks, bands;
    for (const auto& p : list) {
        if (p.tag == "pg_data") data.push_back(&p);
        if (p.tag == "pg_line") ticks.push_back(&p);
        if (p.tag == "pg_rectangle") bands.push_back(&p);
    }
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0]->kind, gui::Gr_Kind::Markers);
    EXPECT_EQ(data[0]->colour, (gui::Colour{255, 0, 0}));
    EXPECT_DOUBLE_EQ(data[0]->uy[3], 103.0);
    EXPECT_EQ(data[1]->kind, gui::Gr_Kind::Polyline);
    EXPECT_DOUBLE_EQ(data[1]->uy[3], 93.0 + 5.0);  // YC + background
    const double y0 = 100.0 - 2 * 0.8;
    EXPECT_NEAR(data[2]->uy[3], 103.0 - 93.0 - 5.0 + y0, 1e-5);
    // Reflections at 10 and 20 lie on the range's ends: two ticks remain.
    ASSERT_EQ(ticks.size(), 2u);
    const double s = 0.8 / 6;
    EXPECT_NEAR(ticks[0]->uy[0], 100.0 - 1 * s, 1e-6);
    EXPECT_NEAR(ticks[0]->uy[1], 100.0 - 3 * s, 1e-6);
    EXPECT_NEAR(ticks[1]->uy[0], 100.0 - 3 * s, 1e-6);
    EXPECT_EQ(ticks[0]->colour, (gui::Colour{0, 128, 0}));
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0]->fill, gui::Gr_Solid);
    EXPECT_EQ(bands[0]->colour, (gui::Colour{255, 255, 255}));
    EXPECT_NEAR(bands[0]->ux[0], 14.5, 1e-6);
    EXPECT_NEAR(bands[0]->uy[0], 100.0 - 3 * 0.8, 1e-5);
    EXPECT_NEAR(bands[0]->uy[1], 110.0 + 0.8, 1e-5);
    // A redraw (zoom, restore, resize) draws the same curves: the data
    // taken after the cycle hold the calculated profile without its
    // background, which every drawing adds.
    Plot_Pattern(plot);
    const auto& again = gui::Gr_Display_List(gui::Gr_Select_Pane, plot.Plot_Pane);
    int seen = 0;
    for (const auto& p : again) {
        if (p.tag != "pg_data") continue;
        if (seen == 1) EXPECT_DOUBLE_EQ(p.uy[3], 93.0 + 5.0);
        if (seen == 2) EXPECT_NEAR(p.uy[3], 103.0 - 93.0 - 5.0 + y0, 1e-5);
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    gui::Gui_End();
}

// Axis ticks: 1-2-5 steps, at most the asked count, limits included.
TEST(Pg_Ticks, steps_and_positions) {
    struct Case {
        double lo, hi;
        double step;
        std::vector<double> ticks;
    } cases[] = {
        {0, 10, 2, {0, 2, 4, 6, 8, 10}},
        {20, 138, 20, {20, 40, 60, 80, 100, 120}},
        {-1646, 10900, 2000, {0, 2000, 4000, 6000, 8000, 10000}},
        {0.05, 0.9, 0.2, {0.2, 0.4, 0.6, 0.8}},
        {3, 3.0004, 0.0001, {3, 3.0001, 3.0002, 3.0003, 3.0004}},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(gui::Pg_Tick_Step(c.lo, c.hi), c.step, 1e-12 * c.step) << c.lo << ".." << c.hi;
        const auto t = gui::Pg_Ticks(c.lo, c.hi);
        ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-9 * std::max(1.0, std::abs(c.ticks[i])));
    }
    EXPECT_TRUE(gui::Pg_Ticks(5, 5).empty());
    EXPECT_TRUE(gui::Pg_Ticks(0, NAN).empty());
    EXPECT_EQ(gui::Pg_Tick_Label(0.4, 0.2), "0.4");
    EXPECT_EQ(gui::Pg_Tick_Label(2000, 2000), "2000");
    EXPECT_EQ(gui::Pg_Tick_Label(-1e-17, 0.1), "0.0");
}

}  // namespace
}  // namespace kestrel::windowed

namespace kestrel::windowed {
namespace {

// The intensity view: the three sets as markers, the blue baseline, no
// ticks; the captions of each view and unit kind.
TEST(Plot_Pattern, intensity_view_and_captions) {
    gui::Gui_Start_Headless("");
    gui::WindowOpen("plot", 800, 600);
    struct Case {
        int cry, intensity, ipr, uni;
        bool markers;
        std::string x_caption, y_caption;
    } cases[] = {
        {1, 0, 0, 0, true, "sin(Theta)/Lambda", "Intensity (arb. units)"},
        {0, 1, 0, 1, true, "sin(Theta)/Lambda", "Intensity (arb. units)"},
        {1, 0, -1, 0, false, "2Theta", "Intensity (arb. units)"},
        {0, 0, 0, 1, false, "TOF (usec)", "Intensity (arb. units)"},
        {0, 0, 0, 2, false, "Energy (KeV)", " "},
        {0, 0, 0, 3, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x_caption + " uni " + std::to_string(c.uni));
        Live_Plot plot;
        plot.Plot_Pane = gui::WindowSplit().lower;
        Plot_Data& d = plot.data;
        d.Cry = c.cry;
        d.Int = c.intensity;
        d.Ipr = c.ipr;
        d.Uni = c.uni;
        d.TXV = {0.1f, 0.2f, 0.3f};
        d.Y = {10, 20, 30};
        d.YC = {11, 19, 30};
        d.BK = {0, 0, 0};
        d.Plot_Xmax = 1;
        d.reflections = {{0.2f, 1, 1}};
        plot.range = Plot_Limits(d);
        Set_Plot_Area(plot);
        Plot_Pattern(plot);
        int markers = 0, lines = 0, ticks = 0;
        std::vector<std::string> captions;
        for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, plot.Plot_Pane)) {
            markers += p.tag == "pg_data" && p.kind == gui::Gr_Kind::Markers;
            lines += p.tag == "pg_data" && p.kind == gui::Gr_Kind::Polyline;
            ticks += p.tag == "pg_line" && p.colour == gui::Colour{0, 128, 0};
            if (p.tag == "pg_caption") captions.push_back(p.text);
        }
        EXPECT_EQ(markers, c.markers ? 3 : 1);
        EXPECT_EQ(lines, c.markers ? 0 : 2);
        // Ticks in the profile view unless Ipr < 0 with Cry not 0.
        EXPECT_EQ(ticks, !c.markers && !(c.ipr < 0 && c.cry != 0) ? 1 : 0);
        if (c.x_caption.empty()) {
            EXPECT_TRUE(captions.empty());
        } else {
            EXPECT_EQ(captions, (std::vector<std::string>{c.x_caption, c.y_caption}));
        }
    }
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::windowed

namespace kestrel::windowed {
namespace {

// A flat pattern (no intensity range) or a single point (no abscissa
// range) draws finite primitives: the frame keeps its previous range rather
// than divide by an empty one.
TEST(Plot_Pattern, degenerate_ranges_stay_finite) {
    gui::Gui_Start_Headless("");
    gui::WindowOpen("plot", 800, 600);
    for (const std::vector<float>& x : {std::vector<float>{1, 2, 3}, std::vector<float>{2}}) {
        Live_Plot plot;
        plot.Plot_Pane = gui::WindowSplit().lower;
        plot.data.TXV = x;
        plot.data.Y = plot.data.YC = plot.data.BK = std::vector<float>(x.size(), 50.0f);
        plot.data.Plot_Xmax = 10;
        plot.range = Plot_Limits(plot.data);
        EXPECT_FLOAT_EQ(plot.range.Y_Margin, 0.0f);
        Set_Plot_Area(plot);
        Plot_Pattern(plot);
        for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Pane, plot.Plot_Pane))
            for (std::size_t i = 0; i < p.gx.size(); ++i) ASSERT_TRUE(std::isfinite(p.gx[i]) && std::isfinite(p.gy[i]));
    }
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::windowed
