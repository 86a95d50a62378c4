// SPDX-License-Identifier: GPL-3.0-or-later
// Times one move of the plot drag (pointer mode 1: MouseMovement_DragPlot
// on a pointer move with the left button held, which moves the window and
// redraws through Plot_Profiles) over 10 profiles of 5,000 points, against
// one put of the plot's bitmap on the same window (the repair that every
// other pointer move costs), in the same run, under the Qt backend
// (offscreen unless QT_QPA_PLATFORM says otherwise):
//   tracewell_pointer_drag_bench [MOVES [PROFILES POINTS]]
// Each time includes the painting of the canvas widget (the events
// processed after the call). Prints best and median seconds and the ratio.
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "pointer/drag.hpp"
#include "shell/resources.hpp"
#include "bench_timing.hpp"

using namespace kestrel;
using namespace kestrel::tracewell;

namespace {

using namespace kestrel::tracewell::bench;

void process_events() {
    if (gui::Backend_Name() == "qt") QApplication::processEvents();
}

void settle() {
    if (gui::Backend_Name() != "qt") return;
    const auto start = Clock::now();
    while (seconds(start, Clock::now()) < 2.0) {
        QApplication::processEvents();
        QWidget* w = gui::Qt_Window_Widget(gui::Root_Window);
        if (w && w->isVisible() && Plot().Main_Pane != 0 && seconds(start, Clock::now()) > 0.2) break;
    }
    gui::Clear_Messages();
}

// Profile i: a background with peaks, offset by i, over 10..110 degrees.
void make_profiles(int profiles, int points) {
    auto& s = Store();
    for (int i = 1; i <= profiles; ++i) {
        auto& p = s.Pattern(i);
        p.x.resize(static_cast<std::size_t>(points));
        p.y.resize(static_cast<std::size_t>(points));
        for (int k = 0; k < points; ++k) {
            const double x = 10.0 + 100.0 * k / (points - 1);
            double y = 100.0 + 50.0 * i;
            for (int peak = 0; peak < 20; ++peak) {
                const double c = 15.0 + 4.5 * peak + 0.1 * i, d = (x - c) / 0.15;
                y += 2000.0 / (1 + peak % 5) * std::exp(-0.5 * d * d);
            }
            p.x[static_cast<std::size_t>(k)] = static_cast<float>(x);
            p.y[static_cast<std::size_t>(k)] = static_cast<float>(y);
        }
        p.npts = points;
        p.xmin = p.x.front();
        p.xmax = p.x.back();
        p.ymin = *std::min_element(p.y.begin(), p.y.end());
        p.ymax = *std::max_element(p.y.begin(), p.y.end());
        p.x_allocated = p.y_allocated = true;
        p.scat_var = "2theta";
        s.Record(i).File_Name = "profile_" + std::to_string(i) + ".xy";
        s.Record(i).Kind = "DATA";
    }
    s.Profile_Count = profiles;
}

gui::Message pointer(gui::Message_Kind kind, double x, double y) {
    gui::Message m;
    m.kind = kind;
    m.window = Plot().Main_Pane;
    m.value1 = 1;
    m.x = x;
    m.y = y;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const int moves = argc > 1 ? std::max(3, std::atoi(argv[1])) : 41;
    const int profiles = argc > 3 ? std::atoi(argv[2]) : 10, points = argc > 3 ? std::atoi(argv[3]) : 5000;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    gui::Gui_Start();
    init_configure();
    Set_Default_Preferences();
    Register_Main_Window_Resources();
    gui::Window_Options options;
    options.title = "tracewell pointer drag benchmark";
    options.width = 1200;
    options.height = 800;
    options.menu = Main_Menu_Id;
    options.tool_bar = Tool_Bar_None_Mode;
    gui::WindowOpen(options);
    Plot().Main_Pane = gui::Window_Canvas(gui::Root_Window);
    Reset_Profiles();
    Enter_None_Mode();
    settle();

    make_profiles(profiles, points);
    Plot_ReMake();  // "multi", the window of the data
    process_events();
    Plot().MoveMode = 1;

    // The drag: a press inside the window, then moves to and fro by a
    // small step, each redrawing the plot.
    MouseMovement_DragPlot(pointer(gui::Message_Kind::Mouse_Down, 0.5, 0.5));
    std::vector<double> drag, put;
    for (int k = 1; k <= moves; ++k) {
        const double x = 0.5 + 0.01 * ((k % 2) ? 1 : -1), y = 0.5;
        const auto a = Clock::now();
        MouseMovement_DragPlot(pointer(gui::Message_Kind::Mouse_Move, x, y));
        process_events();
        drag.push_back(seconds(a, Clock::now()));
    }
    MouseMovement_DragPlot(pointer(gui::Message_Kind::Mouse_Up, 0.5, 0.5));
    for (int k = 1; k <= moves; ++k) {
        const auto a = Clock::now();
        Put_Plot_Bitmap();
        process_events();
        put.push_back(seconds(a, Clock::now()));
    }
    const Times d = summary(drag), p = summary(put);
    std::printf("backend %s, canvas %d x %d, %d profiles of %d points, %d moves\n",
                std::string(gui::Backend_Name()).c_str(), gui::Pane_Width(Plot().Main_Pane),
                gui::Pane_Height(Plot().Main_Pane), profiles, points, moves);
    std::printf("drag move redraw: best %.6f s, median %.6f s\n", d.best, d.median);
    std::printf("bitmap put:       best %.6f s, median %.6f s\n", p.best, p.median);
    std::printf("ratio (median):   %.1f\n", d.median / p.median);
    gui::Gui_End();
    return 0;
}
