// SPDX-License-Identifier: GPL-3.0-or-later
// Times one redraw of the contour map of a series of 200 profiles of 5,000
// points (Plot_Graph2D_Contour over the whole grid: the display list built
// and painted into the plot's bitmap, which is put on the window) under the
// Qt backend (offscreen unless QT_QPA_PLATFORM says otherwise), against one
// put of that bitmap on the same window, in the same run:
//   tracewell_contour_bench [REPEATS [WIDTH HEIGHT]]
// for each of the five renderings of the preferences (1 fine lines, 2 gross
// lines, 3 granulated bands, 4 smooth bands, 5 custom bands with 20
// levels). Prints the grid build's time, the best and median seconds of
// each redraw, of the put, and their ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/contour.hpp"
#include "plot/intensity_grid.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/resources.hpp"
#include "bench_timing.hpp"

using namespace kestrel;
using namespace kestrel::tracewell;

namespace {

using namespace kestrel::tracewell::bench;

void settle() {
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 300) QApplication::processEvents();
    gui::Clear_Messages();
}

// 200 profiles of 5,000 points from 10 to 110 degrees: a background, three
// lines that drift with the profile number, one that grows, and a ripple
// deep enough to cross the two lowest levels of the line renderings every
// few points (many short contour segments and band cells, as noise gives).
void series(int profiles, int points) {
    auto& s = Store();
    for (int i = 1; i <= profiles; ++i) {
        auto& p = s.Pattern(i);
        p.npts = points;
        p.x.resize(static_cast<std::size_t>(points));
        p.y.resize(static_cast<std::size_t>(points));
        for (int k = 0; k < points; ++k) {
            const double x = 10.0 + 100.0 * k / (points - 1);
            double y = 100.0 + 120.0 * std::sin(0.37 * k + 0.1 * i);
            for (double c : {30.0, 55.0, 80.0}) {
                const double at = c + 0.02 * i;
                y += 1000.0 * std::exp(-0.5 * std::pow((x - at) / 0.15, 2));
            }
            y += 5.0 * i * std::exp(-0.5 * std::pow((x - 95.0) / 0.3, 2));
            p.x[static_cast<std::size_t>(k)] = static_cast<float>(x);
            p.y[static_cast<std::size_t>(k)] = static_cast<float>(y);
        }
    }
    s.Profile_Count = profiles;
    auto& plot = Plot();
    plot.XSpace = "2theta";
    plot.DataXmin = plot.WinXmin = 10.0f;
    plot.DataXmax = plot.WinXmax = 110.0f;
    plot.RangeFirst = 1;
    plot.RangeLast = profiles;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int width = argc > 3 ? std::atoi(argv[2]) : 1200, height = argc > 3 ? std::atoi(argv[3]) : 800;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Gui_Start();
    init_configure();
    Set_Default_Preferences();
    Register_Main_Window_Resources();
    gui::Window_Options options;
    options.title = "tracewell contour benchmark";
    options.width = width;
    options.height = height;
    options.menu = Main_Menu_Id;
    options.tool_bar = Tool_Bar_None_Mode;
    gui::WindowOpen(options);
    Plot().Main_Pane = gui::Window_Canvas(gui::Root_Window);
    Reset_Profiles();
    Enter_None_Mode();
    settle();

    constexpr int profiles = 200, points = 5000;
    series(profiles, points);
    bool failed = true;
    std::string message;
    const auto b0 = Clock::now();
    // The window's limits are left out: 9.99 and 110.01 keep every point.
    Build_Grid_From_Profiles(9.99f, 110.01f, 1, profiles, failed, message);
    const double build = seconds(b0, Clock::now());
    if (failed) {
        std::fprintf(stderr, "grid refused: %s\n", message.c_str());
        return 1;
    }
    std::printf("grid %d x %d built in %.4f s; canvas %d x %d\n", Grid().NGridX, Grid().NGridY, build,
                gui::Pane_Width(Plot().Main_Pane), gui::Pane_Height(Plot().Main_Pane));
    Enter_Graph2DContour_Mode();

    auto& prefs = Preferences();
    for (int type = 1; type <= 5; ++type) {
        prefs.Contour_Type = type;
        prefs.Contour_Levels = 20;
        std::vector<double> redraw, put;
        for (int r = 0; r < repeats; ++r) {
            const auto a = Clock::now();
            Plot_Graph2D_Contour(Plot().WinXmin, Plot().WinXmax, 1, profiles);
            const auto b = Clock::now();
            Put_Plot_Bitmap();
            const auto c = Clock::now();
            QApplication::processEvents();
            redraw.push_back(seconds(a, b));
            put.push_back(seconds(b, c));
        }
        std::size_t primitives = 0, points_drawn = 0;
        for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Bitmap, Plot().PlotBitmap)) {
            ++primitives;
            points_drawn += p.ux.size();
        }
        const Times t = summary(redraw), q = summary(put);
        std::printf("type %d: redraw best %.4f s median %.4f s; bitmap put best %.6f s median %.6f s; ratio "
                    "(median) %.0f; %zu primitives, %zu points\n",
                    type, t.best, t.median, q.best, q.median, t.median / std::max(q.median, 1e-9), primitives,
                    points_drawn);
    }
    gui::Gui_End();
    return 0;
}
