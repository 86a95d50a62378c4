// SPDX-License-Identifier: GPL-3.0-or-later
// Times the detector-frame viewer's map of the largest detector, 640 x 640
// = 409,600 cells (the custom colours, one raster image), drawn by
// Draw_Frame_Axes into a bitmap under the Qt backend (offscreen unless
// QT_QPA_PLATFORM says otherwise), against a bare QImage of the same cells
// filled pixel by pixel and painted once into an image of the bitmap's
// size, in the same run:
//   tracewell_frame_raster_bench [REPEATS [WIDTH HEIGHT]]
// Prints the best and median seconds of each and their ratio.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_timing.hpp"
#include "frames/frame_axes.hpp"
#include "frames/frame_state.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/preferences.hpp"

using namespace kestrel;
using namespace kestrel::tracewell;

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int width = argc > 3 ? std::atoi(argv[2]) : 1000, height = argc > 3 ? std::atoi(argv[3]) : 650;
    gui::Gui_Start();
    Set_Default_Preferences();
    Preferences().Contour_Type = 5;
    Preferences().Contour_Levels = 20;
    gui::WindowOpen("frame raster bench", 400, 300);

    constexpr int N = 640;
    Plot2D_Map& m = Frame_Map();
    m.columns = m.rows = N;
    m.n_cells = N * N;
    m.cells.resize(static_cast<std::size_t>(m.n_cells));
    for (int r = 1; r <= N; ++r)
        for (int c = 1; c <= N; ++c) m.at(c, r) = static_cast<float>((c * 7 + r * 13) % 1000);
    m.x_axis.resize(N), m.y_axis.resize(N);
    for (int k = 1; k <= N; ++k) m.x_axis[k - 1] = m.y_axis[k - 1] = static_cast<float>(k);

    std::vector<double> map_t, bare_t;
    for (int k = 0; k < repeats; ++k) {
        const int bitmap = gui::WBitmapCreate(width, height);
        gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
        const auto a = bench::Clock::now();
        Draw_Frame_Axes(1, N, 1, N);
        const auto b = bench::Clock::now();
        map_t.push_back(bench::seconds(a, b));
        gui::WBitmapDestroy(bitmap);

        // The bare fill: the same cells' colours into a QImage, painted
        // scaled into an image of the bitmap's size.
        const auto c0 = bench::Clock::now();
        const auto& pal = Preferences().Contour_Palette;
        QImage cells(N, N, QImage::Format_RGB32);
        for (int r = 0; r < N; ++r) {
            auto* line = reinterpret_cast<QRgb*>(cells.scanLine(N - 1 - r));
            for (int c = 0; c < N; ++c) {
                const int band = std::min(19, static_cast<int>(m.cells[static_cast<std::size_t>(r * N + c)] / 50.0f));
                const auto v = static_cast<std::uint32_t>(pal[static_cast<std::size_t>(band)]);
                line[c] = qRgb(v & 255u, (v >> 8) & 255u, (v >> 16) & 255u);
            }
        }
        QImage page(width, height, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            p.drawImage(QRectF(0.15 * width, 0.15 * height, 0.7 * width, 0.7 * height), cells);
        }
        const auto c1 = bench::Clock::now();
        bare_t.push_back(bench::seconds(c0, c1));
    }
    const auto mt = bench::summary(map_t), bt = bench::summary(bare_t);
    std::printf("cells %d x %d = %d, bitmap %d x %d, repeats %d\n", N, N, N * N, width, height, repeats);
    std::printf("Draw_Frame_Axes   best %.4f s  median %.4f s\n", mt.best, mt.median);
    std::printf("bare QImage fill  best %.4f s  median %.4f s\n", bt.best, bt.median);
    std::printf("ratio (median)    %.2f\n", mt.median / bt.median);
    gui::Gui_End();
    return 0;
}
