// SPDX-License-Identifier: GPL-3.0-or-later
// The series views without the program: the intensity grid's builder (its
// five refusals in order, the previous grid kept, the rows of temperatures
// or numbers) against a series of six pattern files read here, whose grid
// numpy gives; the contour map's levels, clamps and key; its lines against
// the library's contour routine on the same grid; the surface command's
// refusal; and the fault stop of the contour pointer.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/instrument/map_contours.hpp"
#include "kestrel/instrument/pattern_import.hpp"
#include "plot/contour.hpp"
#include "plot/graph3d.hpp"
#include "plot/intensity_grid.hpp"
#include "plot_test_support.hpp"
#include "pointer/grid_pointer.hpp"
#include "shell/series_commands.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

// Six profiles of the temperature series fixture (made by
// tools/apps/tracewell_series_fixtures.py): 201 points from 10 to 50 degrees
// 2theta in steps of 0.2, the satellite of profile i at 14 + (i - 1).
const char* const Series_Files[] = {"series_010K.xy", "series_025K.xy", "series_040K.xy",
                                    "series_055K.xy", "series_070K.xy", "series_085K.xy"};

class Series_Views : public test::Plot_Window_Test {
  protected:
    Series_Views() {
        open_pane();
        Series_Views_Reload();
    }
    // The six files read into profiles 1..6 afresh, in the x-space "2theta".
    void Series_Views_Reload() {
        Store() = Profile_Store{};
        const fs::path dir = fs::path(TRACEWELL_DATA) / "series";
        auto& s = Store();
        for (int i = 1; i <= 6; ++i) {
            auto& p = s.Pattern(i);
            instrument::Import_Pattern_File((dir / Series_Files[i - 1]).string(), p, "XYSIGMA");
            EXPECT_FALSE(instrument::Pattern_Error()) << Series_Files[i - 1];
        }
        s.Profile_Count = 6;
        Plot().XSpace = "2theta";
    }
    static std::string build(float xlo, float xhi, int first, int last) {
        bool failed = false;
        std::string message;
        Build_Grid_From_Profiles(xlo, xhi, first, last, failed, message);
        EXPECT_EQ(failed, !message.empty());
        return message;
    }
    std::vector<gui::Gr_Primitive> drawn(std::string_view tag) const {
        std::vector<gui::Gr_Primitive> out;
        for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Bitmap, Plot().PlotBitmap))
            if (p.tag == tag) out.push_back(p);
        return out;
    }
};

// The grid of profiles 1..6 over 12.9 < x < 15.1, by numpy:
//   a = [np.loadtxt(f, comments='!', skiprows=1) for f in files]
//   x = a[0][:, 0]; m = (x > 12.9) & (x < 15.1); Z = np.array([p[m, 1] for p in a])
// (x[m] = 13.0, 13.2, .., 15.0; every file has the same 201 abscissae.)
const int Numpy_Grid[6][11] = {{99, 139, 123, 179, 678, 1673, 708, 172, 113, 116, 112},
                               {122, 105, 117, 119, 117, 123, 110, 113, 151, 728, 1560},
                               {106, 126, 103, 118, 132, 104, 109, 123, 114, 152, 100},
                               {108, 119, 129, 123, 99, 149, 128, 112, 122, 115, 110},
                               {119, 113, 133, 121, 120, 102, 127, 120, 112, 131, 116},
                               {129, 128, 101, 110, 114, 116, 99, 122, 112, 123, 145}};

TEST_F(Series_Views, GridOfTheSeriesEqualsTheProfilesOverTheCommonAbscissa) {
    ASSERT_EQ(build(12.9f, 15.1f, 1, 6), "");
    const Intensity_Grid& g = Grid();
    ASSERT_EQ(g.NGridX, 11);
    ASSERT_EQ(g.NGridY, 6);
    for (int i = 1; i <= 11; ++i) EXPECT_NEAR(g.GridX[static_cast<std::size_t>(i - 1)], 12.8 + 0.2 * i, 1e-4);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 11; ++i) EXPECT_EQ(g.Z(i, j), Numpy_Grid[j - 1][i - 1]) << i << "," << j;
    // No temperatures in these files (all 0): rows are the profile numbers.
    EXPECT_EQ(g.GridYLegend, "Pattern");
    EXPECT_EQ(g.GridY, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Profiles 2..5: rows 2..5 of the same array.
    ASSERT_EQ(build(12.9f, 15.1f, 2, 5), "");
    ASSERT_EQ(g.NGridY, 4);
    EXPECT_EQ(g.GridY, (std::vector<float>{2, 3, 4, 5}));
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 11; ++i) EXPECT_EQ(g.Z(i, j), Numpy_Grid[j][i - 1]) << i << "," << j;
}

// The refusals in the order they are checked; each leaves the grid built
// before it exactly as it was.
TEST_F(Series_Views, FiveRefusalsInTheirOrderKeepThePreviousGrid) {
    struct Case {
        const char* what;
        std::function<void()> change;
        float xlo, xhi;
        int first, last;
        const char* message;
    };
    auto& s = Store();
    const Case cases[] = {
        {"d-space", [] { Plot().XSpace = "d-space"; }, 12.9f, 15.1f, 1, 6, Grid_Xspace_Refused},
        {"Q-space", [] { Plot().XSpace = "Q-space"; }, 12.9f, 15.1f, 1, 6, Grid_Xspace_Refused},
        {"s-space before too few rows", [] { Plot().XSpace = "s-space"; }, 12.9f, 15.1f, 1, 2, Grid_Xspace_Refused},
        {"one profile shorter", [&] { s.Pattern(5).x.pop_back(); }, 12.9f, 15.1f, 1, 6, Grid_X_Size_Mismatch},
        {"size checked before the window", [&] { s.Pattern(2).x.pop_back(); }, 13.0f, 15.0f, 1, 3,
         Grid_X_Size_Mismatch},
        {"last abscissa off in the last decimal", [&] { s.Pattern(4).x.back() = std::nextafter(50.0f, 51.0f); },
         12.9f, 15.1f, 1, 6, Grid_X_Values_Differ},
        {"a not-a-number abscissa", [&] { s.Pattern(2).x[7] = std::numeric_limits<float>::quiet_NaN(); }, 12.9f,
         15.1f, 1, 6, Grid_X_Values_Differ},
        {"outside the range drawn", [&] { s.Pattern(6).x[0] += 0.001f; }, 12.9f, 15.1f, 1, 4, Grid_X_Values_Differ},
        {"three profiles", [] {}, 12.9f, 15.1f, 2, 4, Grid_Too_Few_Rows},
        {"rows before columns", [] {}, 13.0f, 15.0f, 1, 3, Grid_Too_Few_Rows},
        {"nine points: the limits themselves excluded", [] {}, 13.0f, 15.0f, 1, 6, Grid_Too_Few_Columns},
        {"a window beyond the data", [] {}, 60.0f, 70.0f, 1, 6, Grid_Too_Few_Columns},
        {"a range past the loaded profiles", [] {}, 12.9f, 15.1f, 4, 7, Grid_Range_Outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store and a grid of profiles 3..6 to keep.
        Series_Views_Reload();
        ASSERT_EQ(build(20.0f, 30.0f, 3, 6), "");
        const Intensity_Grid before = Grid();
        c.change();
        EXPECT_EQ(build(c.xlo, c.xhi, c.first, c.last), c.message);
        EXPECT_EQ(Grid().GridX, before.GridX);
        EXPECT_EQ(Grid().GridY, before.GridY);
        EXPECT_EQ(Grid().GridZ, before.GridZ);
        EXPECT_EQ(Grid().NGridX, before.NGridX);
        EXPECT_EQ(Grid().NGridY, before.NGridY);
    }
    // Four profiles and ten points (13.0 .. 14.8 inside 12.9..15.0) pass.
    Series_Views_Reload();
    EXPECT_EQ(build(12.9f, 15.0f, 3, 6), "");
    EXPECT_EQ(Grid().NGridX, 10);
    EXPECT_EQ(Grid().NGridY, 4);
    for (const char* space : {"TOF", "mono", "Distance", "Lambda", "2theta   "}) {
        Plot().XSpace = space;
        EXPECT_EQ(build(12.9f, 15.0f, 3, 6), "") << space;
    }
}

// Rows: temperatures when every loaded profile's temperature rises (or
// falls) from the one before, the first pair deciding; numbers otherwise.
TEST_F(Series_Views, RowsAreTemperaturesOnlyWhenAllLoadedProfilesAreOrdered) {
    struct Case {
        std::vector<float> t;
        int first, last;
        const char* legend;
        std::vector<float> rows;
    };
    const Case cases[] = {
        {{300, 310, 320, 330, 340, 350}, 1, 4, "Temperature", {300, 310, 320, 330}},
        {{300, 310, 320, 330, 340, 350}, 3, 6, "Temperature", {320, 330, 340, 350}},
        {{300, 310, 305, 330, 340, 350}, 1, 4, "Pattern", {1, 2, 3, 4}},
        {{10, 10, 8, 6, 4, 2}, 1, 4, "Temperature", {10, 10, 8, 6}},
        {{60, 50, 40, 30, 20, 10}, 2, 5, "Temperature", {50, 40, 30, 20}},
        // The test looks at every loaded profile, not only the rows'.
        {{300, 310, 320, 330, 340, 335}, 1, 4, "Pattern", {1, 2, 3, 4}},
        {{0, 0, 0, 0, 0, 0}, 2, 5, "Pattern", {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend + std::to_string(c.first));
        for (int i = 1; i <= 6; ++i) Store().Pattern(i).sample_temperature = c.t[static_cast<std::size_t>(i - 1)];
        ASSERT_EQ(build(12.9f, 15.1f, c.first, c.last), "");
        EXPECT_EQ(Grid().GridYLegend, c.legend);
        EXPECT_EQ(Grid().GridY, c.rows);
    }
}

TEST(Contour_Custom, LevelsAndGranularityAreClamped) {
    const std::pair<int, int> levels[] = {{7, 4}, {13, 12}, {25, 20}, {-3, 4}, {4, 4}, {5, 4}, {8, 8}, {20, 20}, {21, 20}};
    for (auto [in, out] : levels) EXPECT_EQ(Contour_Custom_Levels(in), out) << in;
    const std::pair<int, int> grains[] = {{2, 3}, {3, 3}, {4, 4}, {30, 30}, {50, 50}, {51, 50}};
    for (auto [in, out] : grains) EXPECT_EQ(Contour_Custom_Granularity(in), out) << in;
    EXPECT_EQ(Contour_Key_Labels(4), (std::vector<std::string>{"1 Min   ", "2       ", "3       ", "4 Max   "}));
    const auto twenty = Contour_Key_Labels(20);
    EXPECT_EQ(twenty.front(), "1 Min   ");
    EXPECT_EQ(twenty[9], "10      ");
    EXPECT_EQ(twenty.back(), "20 Max  ");
}

// The custom rendering of the grid of 12.9..15.1 (zmin 99, zmax 1673 by
// numpy: Z.min(), Z.max()): levels 7 asked give 4 bands with boundaries
// np.linspace(99, 1673, 5)[1:] = 492.5, 886, 1279.5, 1673, filled in the
// first four palette colours; the clamped values are stored back; the key
// shows the four labels, "1 Min" lowest.
TEST_F(Series_Views, CustomContourStoresItsClampsAndDrawsItsKey) {
    EXPECT_EQ(Contour_Band_Levels(99, 1673, 4), (std::vector<double>{492.5, 886, 1279.5, 1673}));
    ASSERT_EQ(build(12.9f, 15.1f, 1, 6), "");
    auto& prefs = Preferences();
    prefs.Contour_Type = 5;
    prefs.Contour_Levels = 7;
    prefs.Contour_Granularity = 2;
    Plot_Graph2D_Contour(12.9f, 15.1f, 1, 6);
    EXPECT_EQ(prefs.Contour_Levels, 4);
    EXPECT_EQ(prefs.Contour_Granularity, 3);
    EXPECT_EQ(Plot().PlotXmin, 12.9f);
    EXPECT_EQ(Plot().PlotXmax, 15.1f);
    EXPECT_EQ(Plot().DrawnFirst, 1);
    EXPECT_EQ(Plot().DrawnLast, 6);
    const auto texts = drawn("pg_key_text");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "4 Max   ");
    EXPECT_EQ(texts[3].text, "1 Min   ");
    EXPECT_GT(texts[0].gy[0], texts[3].gy[0]);
    std::set<std::int32_t> used;
    for (const auto& b : drawn("pg_band")) used.insert(Rgb(b.colour.red, b.colour.green, b.colour.blue));
    // The grains (ceil(1000 / 3) = 334 cells a side, more than the grid
    // has: the grid's own 10 x 5 cells) reach the top band only where a
    // cell's centre, the mean of its corners, exceeds 1279.5: none does
    // (the largest, (1673 + 708 + 123 + 110) / 4 = 653.5 beside the peak of
    // profile 1, lies in band 2, up to 886).
    EXPECT_EQ(used, (std::set<std::int32_t>{prefs.Contour_Palette[0], prefs.Contour_Palette[1]}));
}

// The line rendering draws exactly the segments of the library's contour
// routine on the grid, level by level.
TEST_F(Series_Views, ContourLinesEqualTheLibrarysOnTheSameGrid) {
    ASSERT_EQ(build(10.0f, 50.0f, 1, 6), "");
    const Intensity_Grid& g = Grid();
    Preferences().Contour_Type = 1;
    Plot_Graph2D_Contour(10.0f, 50.0f, 1, 6);
    const auto lines = drawn("pg_contour");
    float zmin = g.GridZ[0], zmax = g.GridZ[0];
    for (float z : g.GridZ) zmin = std::min(zmin, z), zmax = std::max(zmax, z);
    const std::vector<double> lv = Contour_Line_Levels(zmin, zmax);
    std::vector<float> levels(lv.begin(), lv.end());
    std::vector<std::array<float, 3>> list(instrument::Contour_Point_Capacity);
    int npts = 1;
    instrument::Contour_Lines(g.GridZ, 0, g.NGridX - 1, 0, g.NGridY - 1, g.GridX, g.GridY, levels, 10, npts, list);
    ASSERT_GT(npts, 1);
    std::vector<std::vector<float>> expected(10);
    for (int p = 1; p + 1 < npts; p += 2)
        for (int q : {p - 1, p}) {
            auto& e = expected[static_cast<std::size_t>(list[static_cast<std::size_t>(q)][2]) - 1];
            e.push_back(list[static_cast<std::size_t>(q)][0]);
            e.push_back(list[static_cast<std::size_t>(q)][1]);
        }
    std::size_t k = 0;
    for (const auto& e : expected) {
        if (e.empty()) continue;
        ASSERT_LT(k, lines.size());
        std::vector<float> got;
        for (std::size_t q = 0; q < lines[k].ux.size(); ++q) {
            got.push_back(static_cast<float>(lines[k].ux[q]));
            got.push_back(static_cast<float>(lines[k].uy[q]));
        }
        EXPECT_EQ(got, e) << "level " << k;
        ++k;
    }
    EXPECT_EQ(k, lines.size());
    // The lines' colours run from the zmin colour to the zmax colour.
    EXPECT_EQ(Rgb(lines.front().colour.red, lines.front().colour.green, lines.front().colour.blue),
              Preferences().Contour_Zmin_Colour);
}

// "Graph 3D Surface" after a refused build draws nothing: the previous grid
// (of other profiles) is not drawn, the mode stays, the message is shown.
TEST_F(Series_Views, SurfaceCommandRefusesLikeTheContour) {
    ASSERT_EQ(build(12.9f, 15.1f, 1, 6), "");
    Plot().WinXmin = 13.0f;  // nine points inside
    Plot().WinXmax = 15.0f;
    Enter_Multi_Mode();
    const int bitmap = Plot().PlotBitmap;
    Graph3D_Surface_Command();
    EXPECT_EQ(Plot().PlotMode, "multi");
    EXPECT_EQ(Plot().PlotBitmap, bitmap);
    const auto& rec = gui::Headless_Record();
    bool shown = false;
    for (const auto& l : rec) shown = shown || l.find("\"text\":\"ERROR: Data points along X < 10\"") != std::string::npos;
    EXPECT_TRUE(shown);
    for (const auto& l : rec) EXPECT_EQ(l.find("pg_surface"), std::string::npos);
    // With the window over the data the surface is drawn.
    Plot().WinXmin = 12.9f;
    Plot().WinXmax = 15.1f;
    Graph3D_Surface_Command();
    EXPECT_EQ(Plot().PlotMode, "graph3dsurf");
    EXPECT_FALSE(drawn("pg_surface").empty());
    EXPECT_EQ(Plot().Rotation3D, 0.0f);
    EXPECT_EQ(Plot().Elevation3D, 22.0f);
}

TEST(Surface_Style, FlagsOfTheFiveTypes) {
    const std::pair<int, int> cases[] = {{1, 2065}, {2, 513}, {3, 33}, {4, 17}, {5, 5}, {0, 2065}, {6, 2065}};
    for (auto [type, flags] : cases) EXPECT_EQ(Surface_Style_Flags(type), flags) << type;
}

// A right press of the contour pointer outside the contour mode is an
// internal fault: its text, and the program ends with status 1.
TEST_F(Series_Views, ContourRightPressInAnotherModeStopsTheProgram) {
    Enter_Multi_Mode();
    gui::Message m;
    m.kind = gui::Message_Kind::Mouse_Down;
    m.value1 = 3;
    m.x = m.y = 0.5;
    EXPECT_EXIT(MouseMovement_graph2dcontour(m), ::testing::ExitedWithCode(1),
                "Fault : /pwk_graphics/MouseMovement_graph2dcontour/013");
}

}  // namespace
}  // namespace kestrel::tracewell
