// SPDX-License-Identifier: GPL-3.0-or-later
// One mouse move of spotscope's lattice view with 10^4 points: the drag
// turns the points, three cells' base and drawn frames about y and then
// about x (a diagonal move under the rotate tool), zooms (the zoom tool)
// or shifts the centre (the translate tool), and draws the lattice. The
// drawing is the program's Draw_Reciprocal_Lattice as linked: in a tree
// where it is still a stand-in the figure is the mouse's own part.
#include <benchmark/benchmark.h>

#include <random>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "mouse.hpp"
#include "state.hpp"

namespace ss = kestrel::spotscope;
namespace gui = kestrel::gui;

namespace {

int set_up(int points, int tool) {
    gui::Gui_End();
    gui::Gui_Start_Headless("", {}, false);
    gui::WindowOpen("Spotscope", 1024, 768);
    const int pane = gui::Window_Canvas(gui::Root_Window);
    ss::View_State& v = ss::The_View();
    v = ss::View_State{};
    v.show_3d = true;
    v.show_observed = true;
    v.scale = 300;
    v.plot_limits = {-1, 1, -1, 1};
    v.mouse_tool = {tool == 0, tool == 1, tool == 2, tool == 3};
    ss::Spot_Table& t = ss::The_Spots();
    t = ss::Spot_Table{};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < points; ++i) t.rows.push_back({u(rng), u(rng), u(rng), 100.0f, 1.0f});
    t.visible.assign(static_cast<std::size_t>(points), true);
    t.count = points;
    ss::The_Crystal().cell_count = 3;
    ss::Reset_Mouse_State();
    for (int c = 0; c < ss::Max_Cells; ++c)
        for (int k = 0; k < 4; ++k) {
            ss::The_Cell_Axes().axes[c][k] = {u(rng), u(rng), u(rng)};
            v.cell_frames[c][k] = ss::The_Cell_Axes().axes[c][k];
        }
    gui::Message press;
    press.kind = gui::Message_Kind::Mouse_Down;
    press.window = pane;
    press.value1 = 1;
    press.x = 0.5;
    press.y = 0.5;
    ss::Handle_Mouse_Press(press);
    return pane;
}

void move(benchmark::State& state, int tool) {
    const int pane = set_up(static_cast<int>(state.range(0)), tool);
    gui::Message m;
    m.kind = gui::Message_Kind::Mouse_Move;
    m.window = pane;
    int step = 0;
    for (auto _ : state) {
        // Back and forth a few pixels both ways, as a drag goes; the zoom
        // alternates 0.9 and 1.1 so the points stay in range.
        ++step;
        m.x = 0.5 + (step % 2 ? 0.004 : 0.0);
        m.y = 0.5 + (step % 2 ? 0.004 : 0.0);
        ss::Handle_Mouse_Move(m);
        benchmark::DoNotOptimize(ss::The_Spots().rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    gui::Gui_End();
}

void BM_Lattice_Move_Rotate_XY(benchmark::State& s) { move(s, 0); }
void BM_Lattice_Move_Rotate_Z(benchmark::State& s) { move(s, 1); }
void BM_Lattice_Move_Translate(benchmark::State& s) { move(s, 2); }
void BM_Lattice_Move_Zoom(benchmark::State& s) { move(s, 3); }

}  // namespace

BENCHMARK(BM_Lattice_Move_Rotate_XY)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lattice_Move_Rotate_Z)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lattice_Move_Translate)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lattice_Move_Zoom)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
