// SPDX-License-Identifier: GPL-3.0-or-later
// Spotscope's plane redraw: 10,000 observed reflections over a plane of
// about 1,000 nodes (the l = 0 plane of a cubic 10 A cell within
// 1/d_min = 1.785 1/A: the nodes h^2 + k^2 <= 17.85^2), drawn on the headless
// backend with the cell net, the nodes, the discs, the absences and three
// resolution circles. The observed reflections are (h, k, 2) over a disc of
// about 10,000 index pairs, all of the drawn layer of the c* view, so the
// comparison of every reflection with every node makes 10^7 comparisons; in
// the user plane of (1 0 0) and (0 1 0) they are (h, k, 0), matched by all
// three indices, the same count. Each
// case is timed with the nodes indexed by their indices (as the program
// draws) and with the every-pair comparison, in the same run; the counters
// give both times and their ratio, and the discs drawn, which must agree.
//   build/release/bench/spotscope_plane_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "state.hpp"
#include "view.hpp"

namespace {

namespace ss = kestrel::spotscope;
namespace gui = kestrel::gui;

int g_bitmap = 0;
std::map<std::string, double> g_ms;
std::map<std::string, std::size_t> g_discs;

void prepare(int direction) {
    static bool started = false;
    if (!started) {
        gui::Gui_Start_Headless("", {}, false);
        g_bitmap = gui::WBitmapCreate(1000, 800);
        started = true;
    }
    gui::IGrSelect(gui::Gr_Select_Bitmap, g_bitmap);
    ss::The_View() = ss::View_State{};
    ss::The_Crystal() = ss::Viewed_Crystal{};
    ss::The_Nodes() = ss::Plane_Nodes{};
    ss::Viewed_Crystal& c = ss::The_Crystal();
    kestrel::crystal::Build_Crystal_Cell({10, 10, 10}, {90, 90, 90}, c.cells[0]);
    c.cell_count = 1;
    c.d_min = 0.56f;
    kestrel::symmetry::Set_SpaceGroup("P 21 21 21", c.space_group);
    // The nodes of the l = 0 plane within 1/d_min, as the plane builder
    // lists them (d in the s field, the view coordinates 0.1 h, 0.1 k).
    auto& nodes = ss::The_Nodes();
    const int m = 18;
    for (int u = -m; u <= m; ++u)
        for (int v = -m; v <= m; ++v) {
            if (u == 0 && v == 0) continue;
            const float x = 0.1f * u, y = 0.1f * v, q = std::hypot(x, y);
            if (1.0f / q < c.d_min) continue;
            kestrel::crystal::Reflection r;
            r.H = {u, v, 0};
            r.S = 1.0f / q;
            nodes.list.Refs.push_back(r);
            nodes.coordinates.push_back({x, y, 0.0f});
        }
    nodes.list.Num_Refs = static_cast<int>(nodes.list.Refs.size());
    // 10,000 observed reflections (h, k, 2), h^2 + k^2 <= 56.5^2, seeded
    // intensities.
    std::uint32_t seed = 2024;
    auto& refs = c.reflections;
    for (int h = -57; h <= 57 && refs.Refs.size() < 10000; ++h)
        for (int k = -57; k <= 57 && refs.Refs.size() < 10000; ++k) {
            if (h * h + k * k > 56 * 56 + 56) continue;
            kestrel::crystal::Reflection r;
            r.H = {h, k, direction == 4 ? 0 : 2};
            seed = seed * 1664525u + 1013904223u;
            r.Fobs = static_cast<float>(seed >> 8) / 16777216.0f * 1000.0f;
            refs.Refs.push_back(r);
        }
    refs.Num_Refs = static_cast<int>(refs.Refs.size());

    ss::View_State& v = ss::The_View();
    v.show_2d = true;
    v.view_direction = direction;
    v.plane_axes = {kestrel::core::Vec3<float>{1, 0, 0}, kestrel::core::Vec3<float>{0, 1, 0}};
    v.user_axes = {kestrel::core::Vec3<int>{1, 0, 0}, kestrel::core::Vec3<int>{0, 1, 0}};
    v.layer = {0, 0, 2};
    v.spot_size = 0.07f;
    v.show_cell_grid = v.show_observed = v.show_absences = v.show_resolution_circles = true;
    v.resolution_circle_count = 3;
    v.resolution_circles[0] = {255, 2.0f};
    v.resolution_circles[1] = {65280, 1.0f};
    v.resolution_circles[2] = {16711680, 0.6f};
    ss::Set_View_Units();
}

// The intensity discs drawn (solid circles not in the nodes' white).
std::size_t discs() {
    std::size_t n = 0;
    for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Bitmap, g_bitmap))
        n += p.kind == gui::Gr_Kind::Ellipse && p.fill == gui::Gr_Solid && !(p.colour == gui::Colour{255, 255, 255});
    return n;
}

void redraw(benchmark::State& state, int direction, ss::Spot_Matching matching, const std::string& key) {
    prepare(direction);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ss::Draw_View_Frame(matching);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_ms[key] = 1e3 * total / static_cast<double>(state.iterations());
    g_discs[key] = discs();
    state.counters["nodes"] = static_cast<double>(ss::The_Nodes().list.Num_Refs);
    state.counters["observed"] = static_cast<double>(ss::The_Crystal().reflections.Num_Refs);
    state.counters["discs"] = static_cast<double>(g_discs[key]);
}

void BM_PlaneRedrawIndexed(benchmark::State& s) { redraw(s, 3, ss::Spot_Matching::Indexed, "c_indexed"); }
void BM_PlaneRedrawEveryPair(benchmark::State& s) { redraw(s, 3, ss::Spot_Matching::Every_Pair, "c_pairs"); }
void BM_UserPlaneRedrawIndexed(benchmark::State& s) { redraw(s, 4, ss::Spot_Matching::Indexed, "u_indexed"); }
void BM_UserPlaneRedrawEveryPair(benchmark::State& s) { redraw(s, 4, ss::Spot_Matching::Every_Pair, "u_pairs"); }
BENCHMARK(BM_PlaneRedrawIndexed)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PlaneRedrawEveryPair)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UserPlaneRedrawIndexed)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_UserPlaneRedrawEveryPair)->Unit(benchmark::kMillisecond)->Iterations(5);

// The ratios of this run.
void BM_PlaneRedrawRatios(benchmark::State& state) {
    for (auto _ : state) {
    }
    for (const char* view : {"c", "u"}) {
        const std::string a = std::string(view) + "_indexed", b = std::string(view) + "_pairs";
        if (g_ms[a] <= 0 || g_ms[b] <= 0) {
            state.SkipWithError("a redraw did not run");
            return;
        }
        if (g_discs[a] != g_discs[b]) {
            state.SkipWithError("the two matchings drew different discs");
            return;
        }
        state.counters[std::string(view) + "_indexed_ms"] = g_ms[a];
        state.counters[std::string(view) + "_every_pair_ms"] = g_ms[b];
        state.counters[std::string(view) + "_every_pair_over_indexed"] = g_ms[b] / g_ms[a];
    }
}
BENCHMARK(BM_PlaneRedrawRatios)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
