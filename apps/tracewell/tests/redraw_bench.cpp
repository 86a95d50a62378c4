// SPDX-License-Identifier: GPL-3.0-or-later
// Times one full redraw of the main plot (Plot_Profiles) of a profile file
// under the Qt backend (offscreen unless QT_QPA_PLATFORM says otherwise),
// against a bare QPainter drawPolyline of the file's observed points on a
// QImage of the canvas's size, in the same run:
//   tracewell_redraw_bench FILE [REPEATS [WIDTH HEIGHT]]
// The main window is opened as the program opens it (menu, tool bar, the
// whole client area the plot's canvas), at WIDTH x HEIGHT (default 1200 x
// 800). Prints the best and median seconds of each and their ratio, and the
// primitives of the redraw's display list (kind, count, points). Run by
// tools/apps/tracewell_redraw_bench.py on the 100,000-point, three-phase
// file of tools/apps/tracewell_prf_fixtures.py --bench.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QLineF>
#include <QPolygonF>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "files/open_prf.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/resources.hpp"
#include "bench_timing.hpp"

using namespace kestrel;
using namespace kestrel::tracewell;

namespace {

using namespace kestrel::tracewell::bench;

bool on_qt() { return gui::Backend_Name() == "qt"; }

void process_events() {
    if (on_qt()) QApplication::processEvents();
}

// Lets the layout settle: the canvas's size in the layer is the widget's,
// and the resize messages it queued are dropped (nothing is drawn yet).
void settle() {
    if (!on_qt()) return;
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 2000) {
        QApplication::processEvents();
        QWidget* w = gui::Qt_Window_Widget(gui::Root_Window);
        const int pane = Plot().Main_Pane;
        if (w && w->isVisible() && pane != 0 && since.elapsed() > 200) break;
    }
    gui::Clear_Messages();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tracewell_redraw_bench FILE [REPEATS [WIDTH HEIGHT]]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const int width = argc > 4 ? std::atoi(argv[3]) : 1200, height = argc > 4 ? std::atoi(argv[4]) : 800;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    gui::Gui_Start();
    init_configure();
    Set_Default_Preferences();
    Register_Main_Window_Resources();
    gui::Window_Options options;
    options.title = "tracewell redraw benchmark";
    options.width = width;
    options.height = height;
    options.menu = Main_Menu_Id;
    options.tool_bar = Tool_Bar_None_Mode;
    gui::WindowOpen(options);
    Plot().Main_Pane = gui::Window_Canvas(gui::Root_Window);
    Reset_Profiles();
    Enter_None_Mode();
    settle();

    Open_Prf_File(argv[1]);
    if (!Store().Prf_Loaded) {
        std::fprintf(stderr, "%s was not opened\n", argv[1]);
        return 1;
    }
    Plot_ReMake();  // the plot as the program first draws it (limits, mode)
    process_events();
    const int w = gui::Pane_Width(Plot().Main_Pane), h = gui::Pane_Height(Plot().Main_Pane);

    // The redraw: the display list built and painted into the plot's
    // bitmap, which is put on the canvas; then the canvas widget painted.
    std::vector<double> redraw, shown, plain;
    for (int r = 0; r < repeats; ++r) {
        const auto a = Clock::now();
        Plot_Profiles();
        const auto b = Clock::now();
        process_events();
        const auto c = Clock::now();
        redraw.push_back(seconds(a, b));
        shown.push_back(seconds(a, c));
    }
    // The same redraw with the observed points as a line alone (style 1
    // without its markers): the markers' share of the time.
    auto& style = Preferences().Multi_Line_Styles[0];
    const int marker = style.Marker_Type;
    style.Marker_Type = 1;
    for (int r = 0; r < repeats; ++r) {
        const auto a = Clock::now();
        Plot_Profiles();
        plain.push_back(seconds(a, Clock::now()));
    }
    style.Marker_Type = marker;
    Plot_Profiles();

    // The peer: the observed points through the same frame and window,
    // one polyline on a white image of the canvas's size.
    const auto& pattern = Store().Pattern(Store().Prf_Profile_Index);
    const auto& p = Plot();
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(pattern.npts, 0)), pattern.x.size(),
                                    pattern.y.size()});
    std::vector<double> bare;
    for (int r = 0; r < repeats; ++r) {
        const auto a = Clock::now();
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPolygonF poly;
        poly.reserve(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const double gx = p.AreaLeft + (pattern.x[i] - p.PlotXmin) / (p.PlotXmax - p.PlotXmin) *
                                               (p.AreaRight - p.AreaLeft);
            const double gy = p.AreaBottom + (pattern.y[i] - p.PlotYmin) / (p.PlotYmax - p.PlotYmin) *
                                                 (p.AreaTop - p.AreaBottom);
            poly << QPointF(gx * w, (1.0 - gy) * h);
        }
        {
            QPainter painter(&img);
            // The backend's pen for a one-pixel line: flat caps, no
            // anti-aliasing (QPainter's default on an image).
            QPen pen(Qt::red);
            pen.setWidth(1);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawPolyline(poly);
        }
        bare.push_back(seconds(a, Clock::now()));
    }

    // Where the markers' time goes: the backend paints each marker as two
    // drawLine calls; the same arms in one drawLines call for comparison.
    std::vector<double> arms_each, arms_batched;
    const auto& markers = gui::Gr_Display_List(gui::Gr_Select_Bitmap, Plot().PlotBitmap);
    std::vector<QLineF> arms;
    for (const gui::Gr_Primitive& q : markers) {
        if (q.kind != gui::Gr_Kind::Markers) continue;
        const double half = q.marker_size / 2.0;
        for (std::size_t i = 0; i < q.gx.size(); ++i) {
            const QPointF c(q.gx[i] * w, (1.0 - q.gy[i]) * h);
            arms.emplace_back(c.x() - half, c.y(), c.x() + half, c.y());
            arms.emplace_back(c.x(), c.y() - half, c.x(), c.y() + half);
        }
    }
    for (int r = 0; r < repeats; ++r) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        QPen pen(Qt::red);  // the backend's pen, as for the polyline
        pen.setWidth(1);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const auto a = Clock::now();
        for (const QLineF& l : arms) painter.drawLine(l);
        const auto b = Clock::now();
        painter.drawLines(arms.data(), static_cast<int>(arms.size()));
        const auto c = Clock::now();
        arms_each.push_back(seconds(a, b));
        arms_batched.push_back(seconds(b, c));
    }

    const Times tr = summary(redraw), ts = summary(shown), tp = summary(plain), tb = summary(bare);
    std::printf("backend %s points %zu reflections %d phases %d canvas %dx%d repeats %d\n",
                std::string(gui::Backend_Name()).c_str(), n,
                Store().Record(Store().Prf_Profile_Index).N_Reflections,
                Store().Record(Store().Prf_Profile_Index).N_Phases, w, h, repeats);
    std::printf("Plot_Profiles: best %.6f s, median %.6f s\n", tr.best, tr.median);
    std::printf("Plot_Profiles and the canvas painted: best %.6f s, median %.6f s\n", ts.best, ts.median);
    std::printf("Plot_Profiles, observed points without markers: best %.6f s, median %.6f s\n", tp.best,
                tp.median);
    std::printf("QPainter::drawPolyline (%zu points): best %.6f s, median %.6f s\n", n, tb.best, tb.median);
    std::printf("ratio redraw / polyline: best %.2f, median %.2f\n", tr.best / tb.best, tr.median / tb.median);
    const Times te = summary(arms_each), tm = summary(arms_batched);
    std::printf("marker arms (%zu lines): one drawLine each best %.6f s, one drawLines best %.6f s\n", arms.size(),
                te.best, tm.best);

    // What the redraw drew: the bitmap's display list by kind.
    std::map<std::string, std::pair<int, std::size_t>> kinds;
    for (const gui::Gr_Primitive& q : gui::Gr_Display_List(gui::Gr_Select_Bitmap, Plot().PlotBitmap)) {
        auto& k = kinds[gui::Gr_Kind_Name(q.kind)];
        k.first += 1;
        k.second += q.gx.size();
    }
    for (const auto& [k, v] : kinds) std::printf("display list: %-10s %6d primitives %8zu points\n", k.c_str(), v.first, v.second);
    gui::WindowClose();
    gui::Gui_End();
    return 0;
}
