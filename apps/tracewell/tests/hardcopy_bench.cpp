// SPDX-License-Identifier: GPL-3.0-or-later
// Times the hard copies of a plot of one profile of 100,000 points under the
// Qt backend (offscreen unless QT_QPA_PLATFORM says otherwise): PostScript
// (written by the gui layer from the display list) and SVG (QSvgGenerator),
// each against a PNG save (QImage) of the same plot in the same run:
//   tracewell_hardcopy_bench [REPEATS [DIRECTORY]]
// Prints the best and median seconds of each and the ratios to PNG. The
// files go to DIRECTORY (default the temporary directory) and are removed.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/export_commands.hpp"
#include "shell/resources.hpp"

using namespace kestrel;
using namespace kestrel::tracewell;

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    double best, median;
};

Times time_of(int repeats, gui::Hardcopy_Format format, const std::string& path) {
    std::vector<double> t;
    for (int k = 0; k < repeats; ++k) {
        std::string message;
        const auto a = Clock::now();
        if (!Write_Plot_Hardcopy(format, path, message)) {
            std::fprintf(stderr, "hard copy failed: %s\n", message.c_str());
            std::exit(1);
        }
        t.push_back(std::chrono::duration<double>(Clock::now() - a).count());
    }
    std::filesystem::remove(path);
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Gui_Start();
    Set_Default_Preferences();
    Register_Main_Window_Resources();
    gui::Window_Options options;
    options.title = "tracewell hard-copy bench";
    options.width = 1200;
    options.height = 800;
    options.menu = Main_Menu_Id;
    options.tool_bar = Tool_Bar_None_Mode;
    gui::WindowOpen(options);
    const int pane = gui::Window_Canvas(gui::Root_Window);
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    constexpr int n = 100000;
    auto& p = Store().Pattern(1);
    p.npts = n;
    p.x.resize(n);
    p.y.resize(n);
    for (int k = 0; k < n; ++k) {
        const double x = 5.0 + 0.001 * k;
        p.x[static_cast<std::size_t>(k)] = static_cast<float>(x);
        p.y[static_cast<std::size_t>(k)] =
            static_cast<float>(200 + 50 * std::sin(0.05 * k) + 1000 * std::exp(-0.5 * std::pow((x - 50) / 0.2, 2)));
    }
    p.xmin = p.x.front(), p.xmax = p.x.back();
    p.ymin = *std::min_element(p.y.begin(), p.y.end());
    p.ymax = *std::max_element(p.y.begin(), p.y.end());
    p.scat_var = "2theta";
    Allocate_Empty_Reflections(Store().Record(1));
    Store().Record(1).Kind = "DATA";
    Store().Record(1).File_Name = "bench.dat";
    Store().Profile_Count = 1;
    Plot().Main_Pane = pane;
    Plot().PlotMode = "single";
    Plot_ReMake();
    const Times png = time_of(repeats, gui::Hardcopy_Format::Png, (dir / "bench_hardcopy.png").string());
    const Times ps = time_of(repeats, gui::Hardcopy_Format::PostScript, (dir / "bench_hardcopy.ps").string());
    const Times svg = time_of(repeats, gui::Hardcopy_Format::Svg, (dir / "bench_hardcopy.svg").string());
    std::printf("hard copies of a plot of %d points, %d repeats (best / median seconds)\n", n, repeats);
    std::printf("  PNG         %.4f / %.4f\n", png.best, png.median);
    std::printf("  PostScript  %.4f / %.4f   ratio to PNG %.2f\n", ps.best, ps.median, ps.best / png.best);
    std::printf("  SVG         %.4f / %.4f   ratio to PNG %.2f\n", svg.best, svg.median, svg.best / png.best);
    Plot().Main_Pane = 0;
    Plot().PlotBitmap = 0;
    gui::Gui_End();
    return 0;
}
