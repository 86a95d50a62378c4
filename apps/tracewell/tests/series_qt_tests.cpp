// SPDX-License-Identifier: GPL-3.0-or-later
// The series views on the Qt backend (offscreen), in this process: a
// simulated series of 50 patterns drawn as the 3-D stack, the surface and
// the contour map, each saved under the build tree's artifacts directory
// (tracewell_series_stack.png, _surface.png, _contour.png, _band.png). The
// contour's pixels are probed: the colour of the highest band (the
// preferences' maximum-Z colour) at the series' strongest peak, and, after
// a zoom band was drawn and drawn again by the pointer (exclusive-or), the
// map's own pixels where that band was, with the band still in view only
// where it was last drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <string>

#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/contour.hpp"
#include "plot/graph3d.hpp"
#include "plot/intensity_grid.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "pointer/grid_pointer.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

fs::path artifact(const std::string& name) {
    const fs::path dir = TRACEWELL_ARTIFACTS;
    fs::create_directories(dir);
    return dir / name;
}

QRgb rgb_of(std::int32_t c) { return qRgb(c & 255, (c >> 8) & 255, (c >> 16) & 255) & 0xFFFFFF; }
QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// 50 patterns of 1001 points from 10 to 50 degrees (step 0.04): a flat 100
// counts, a weak line drifting from 15 to 40 degrees, and the strongest
// peak, 1000 counts high at x = 30 in pattern 25, wide along x (sigma 0.5)
// and along the series (sigma 6 patterns).
void simulated_series() {
    auto& s = Store();
    s = Profile_Store{};
    constexpr int n = 50, points = 1001;
    for (int i = 1; i <= n; ++i) {
        auto& p = s.Pattern(i);
        p.npts = points;
        p.x.resize(points);
        p.y.resize(points);
        for (int k = 0; k < points; ++k) {
            const double x = 10.0 + 0.04 * k;
            const double drift = 15.0 + 25.0 * (i - 1) / (n - 1);
            p.x[static_cast<std::size_t>(k)] = static_cast<float>(x);
            p.y[static_cast<std::size_t>(k)] = static_cast<float>(
                100.0 + 200.0 * std::exp(-0.5 * std::pow((x - drift) / 0.2, 2)) +
                1000.0 * std::exp(-0.5 * (std::pow((x - 30.0) / 0.5, 2) + std::pow((i - 25.0) / 6.0, 2))));
        }
        p.ymin = *std::min_element(p.y.begin(), p.y.end());
        p.ymax = *std::max_element(p.y.begin(), p.y.end());
    }
    s.Profile_Count = n;
    auto& plot = Plot();
    plot = Plot_State{};
    plot.XSpace = "2theta";
    plot.XLegend = "2Theta (degrees)";
    plot.DataXmin = plot.WinXmin = 10.0f;
    plot.DataXmax = plot.WinXmax = 50.0f;
    plot.DataYmin = 100.0f;
    plot.DataYmax = 1100.0f;
    plot.RangeFirst = 1;
    plot.RangeLast = n;
}

TEST(TracewellSeriesQt, StackSurfaceAndContourOfFiftyPatterns) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    gui::WindowOpen("tracewell series", 1000, 700);
    Plot() = Plot_State{};
    const int pane = gui::Window_Canvas(gui::Root_Window);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    Set_Default_Preferences();
    simulated_series();
    Plot().Main_Pane = pane;

    auto& prefs = Preferences();
    Plot_Graph3D(50, 10.0f, 50.0f, 100.0f, 1100.0f, 30.0f, 22.0f);
    ASSERT_TRUE(gui::WBitmapSave(Plot().PlotBitmap, artifact("tracewell_series_stack.png").string())) << gui::Gr_Error();
    const QImage stack(QString::fromStdString(artifact("tracewell_series_stack.png").string()));
    ASSERT_FALSE(stack.isNull());
    EXPECT_EQ(at(stack, 2, 2), rgb_of(prefs.Graph3D_Background));

    bool failed = true;
    std::string message;
    Build_Grid_From_Profiles(9.0f, 51.0f, 1, 50, failed, message);
    ASSERT_FALSE(failed) << message;
    Plot_Graph3D_Surface(30.0f, 30.0f);
    ASSERT_TRUE(gui::WBitmapSave(Plot().PlotBitmap, artifact("tracewell_series_surface.png").string()));
    const QImage surface(QString::fromStdString(artifact("tracewell_series_surface.png").string()));
    ASSERT_FALSE(surface.isNull());
    EXPECT_EQ(at(surface, 2, 2), rgb_of(prefs.Surface3D_Background));
    // The surface's lattice is drawn somewhere.
    int lattice = 0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) lattice += at(surface, x, y) == rgb_of(prefs.Surface3D_Lattice);
    EXPECT_GT(lattice, 100);

    // The smooth filled map: ten bands from the zmin to the zmax colour.
    prefs.Contour_Type = 4;
    Plot().PlotMode = "graph2dcontour";
    Plot_Graph2D_Contour(10.0f, 50.0f, 1, 50);
    const std::string contour_file = artifact("tracewell_series_contour.png").string();
    ASSERT_TRUE(gui::WBitmapSave(Plot().PlotBitmap, contour_file));
    const QImage contour(QString::fromStdString(contour_file));
    ASSERT_FALSE(contour.isNull());
    const Intensity_Grid& g = Grid();
    // The peak (x 30, pattern 25) in the map's units: x over the grid's
    // 10.04..49.96 (the window's limits excluded), rows 1..50, in the frame
    // 0.15..0.85 of the picture.
    const double fx = 0.15 + 0.7 * (30.0 - g.GridX.front()) / (g.GridX.back() - g.GridX.front());
    const double fy = 0.15 + 0.7 * (25.0 - 1.0) / 49.0;
    const int col = static_cast<int>(fx * contour.width()), row = static_cast<int>((1 - fy) * contour.height());
    int top_band = 0;
    for (int y = row - 2; y <= row + 2; ++y)
        for (int x = col - 2; x <= col + 2; ++x) top_band += at(contour, x, y) == rgb_of(prefs.Contour_Zmax_Colour);
    EXPECT_EQ(top_band, 25) << "at " << col << "," << row;
    // Far from the peak and the drifting line, the lowest band.
    const int quiet_col = static_cast<int>((0.15 + 0.7 * (45.0 - 10.04) / 39.92) * contour.width());
    const int quiet_row = static_cast<int>((1 - (0.15 + 0.7 * 2.0 / 49.0)) * contour.height());
    EXPECT_EQ(at(contour, quiet_col, quiet_row), rgb_of(prefs.Contour_Zmin_Colour));

    // The pointer's zoom band: pressed at (0.3, 0.3), moved to (0.6, 0.7)
    // and then to (0.5, 0.5): the band to (0.6, 0.7) was drawn and erased.
    QApplication::processEvents();
    gui::Message m;
    m.window = pane;
    m.kind = gui::Message_Kind::Mouse_Down;
    m.value1 = 1;
    m.x = m.y = 0.3;
    MouseMovement_graph2dcontour(m);
    m.kind = gui::Message_Kind::Mouse_Move;
    m.value1 = 0;
    m.x = 0.6, m.y = 0.7;
    MouseMovement_graph2dcontour(m);
    m.x = 0.5, m.y = 0.5;
    MouseMovement_graph2dcontour(m);
    const std::string band_file = artifact("tracewell_series_band.png").string();
    ASSERT_TRUE(gui::Pane_Save(pane, band_file)) << gui::Gr_Error();
    const QImage band(QString::fromStdString(band_file));
    ASSERT_EQ(band.size(), contour.size());
    // Along the erased band's right and top edges (away from the band in
    // view) every pixel is the map's own.
    const int w = band.width(), h = band.height();
    int differ = 0;
    for (int y = static_cast<int>(0.3 * h); y <= static_cast<int>(0.45 * h); ++y)
        for (int x = static_cast<int>(0.6 * w) - 1; x <= static_cast<int>(0.6 * w) + 1; ++x)
            differ += at(band, x, y) != at(contour, x, y);
    for (int x = static_cast<int>(0.52 * w); x <= static_cast<int>(0.6 * w); ++x)
        for (int y = static_cast<int>(0.3 * h) - 1; y <= static_cast<int>(0.3 * h) + 1; ++y)
            differ += at(band, x, y) != at(contour, x, y);
    EXPECT_EQ(differ, 0);
    // The band in view: its right edge at x 0.5 from y 0.3 to 0.5 (rows
    // 0.5 h .. 0.7 h) differs from the map along its dashes.
    int shown = 0;
    for (int y = static_cast<int>(0.52 * h); y <= static_cast<int>(0.68 * h); ++y)
        for (int x = static_cast<int>(0.5 * w) - 1; x <= static_cast<int>(0.5 * w) + 1; ++x)
            shown += at(band, x, y) != at(contour, x, y);
    EXPECT_GT(shown, 10);
    Plot().Main_Pane = 0;
    Plot().PlotBitmap = 0;
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
