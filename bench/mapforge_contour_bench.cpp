// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's contouring of a 512 x 512 section at 20 levels: the contour
// segments of the section as the drawing traces them (the library's
// Contour_Level_Segments) and the whole picture (Draw_Contour_Map on the
// headless backend: the section, the levels, the lines through the GUI
// layer, the frame), against the skimage peer
// bench/mapforge_contour_skimage.py, which runs find_contours at the same
// 20 levels on the same values through /usr/bin/python3 once. The counters
// give both times and their ratio, and the segment counts of both.
//   build/release/bench/mapforge_contour_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "contour.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/instrument/map_contours.hpp"
#include "map_data.hpp"
#include "peer_script.hpp"
#include "section_view.hpp"

namespace {

namespace fs = std::filesystem;
namespace mf = kestrel::mapforge;

namespace gui = kestrel::gui;

constexpr int N = 512;
constexpr int Levels = 20;

struct Run {
    bool ready = false;
    std::vector<float> section, x, y, levels;
    double contour_seconds = 0, draw_seconds = 0;
    long segments = 0;
    fs::path scratch;
} run;

// A 511 x 511 x 1 periodic map whose section (with its repeated last row
// and column) is 512 x 512: a few peaks over a ripple.
void prepare() {
    if (run.ready) return;
    gui::Gui_Start_Headless("", {}, false);
    mf::Section_View& s = mf::The_Section_View();
    s.Picture_Bitmap = gui::WBitmapCreate(1000, 800);
    mf::Map_Data& m = mf::The_Map_Data();
    kestrel::crystal::Build_Crystal_Cell({10, 10, 10}, {90, 90, 90}, m.Cell);
    m.Grid_Size = {N - 1, N - 1, 1};
    mf::Allocate_Map_Arrays();
    const double two_pi = 2 * 3.14159265358979323846;
    for (int j = 0; j < N - 1; ++j)
        for (int i = 0; i < N - 1; ++i) {
            const double u = double(i) / (N - 1), v = double(j) / (N - 1);
            m.Density[m.density_index(i, j, 0)] =
                float(std::cos(two_pi * 3 * u) * std::sin(two_pi * 2 * v) + 0.5 * std::cos(two_pi * 7 * (u + v)) +
                      2 * std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) * 60));
        }
    m.Box_Limits = {0, 1, 0, 1, 0, 1};
    m.Box_Step = {1.0f / (N - 1), 1.0f / (N - 1), 1.0f};
    mf::Fill_Map_Box();
    s.Section_Axis = 1;
    s.Layer = {1, 1, 1};
    s.Level_Count = Levels;
    mf::Draw_Contour_Map();
    run.section = s.Section_Values;
    run.levels = mf::The_Contour_Work().Level_Values;
    for (int i = 0; i < N; ++i) run.x.push_back(float(i) / (N - 1)), run.y.push_back(float(i) / (N - 1));
    run.ready = run.section.size() == std::size_t(N) * N && run.levels.size() == std::size_t(Levels);
}

void BM_ContourSegments(benchmark::State& state) {
    prepare();
    if (!run.ready) {
        state.SkipWithError("the section was not built");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto lines = kestrel::instrument::Contour_Level_Segments(run.section, N, N, run.x, run.y, run.levels);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        long count = 0;
        for (const auto& l : lines) count += long(l.x1.size());
        run.segments = count;
        benchmark::DoNotOptimize(lines);
    }
    run.contour_seconds = total / double(state.iterations());
    state.counters["segments"] = double(run.segments);
}
BENCHMARK(BM_ContourSegments)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DrawContourMap(benchmark::State& state) {
    prepare();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        mf::Draw_Contour_Map();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    run.draw_seconds = total / double(state.iterations());
}
BENCHMARK(BM_DrawContourMap)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer once, with the ratios of this run.
void BM_SkimageFindContours(benchmark::State& state) {
    if (!run.ready || run.contour_seconds <= 0) {
        state.SkipWithError("the contouring did not run");
        return;
    }
    if (!kestrel::bench::Make_Scratch_Dir("mapforge_contour", run.scratch)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const fs::path values = run.scratch / "section.f4", screen = run.scratch / "peer.txt";
    {
        std::ofstream out(values, std::ios::binary);
        out.write(reinterpret_cast<const char*>(run.section.data()), std::streamsize(run.section.size() * 4));
    }
    std::vector<std::string> words{(fs::path(KESTREL_SOURCE_DIR) / "bench" / "mapforge_contour_skimage.py").string(),
                                   values.string(), std::to_string(N), std::to_string(N)};
    for (float l : run.levels) words.push_back(kestrel::bench::Exact_Argument(l));
    for (auto _ : state) {
        if (!kestrel::bench::Run_Python_Script(words, screen)) {
            state.SkipWithError("the skimage peer did not run (/usr/bin/python3 with skimage)");
            return;
        }
    }
    auto peer = kestrel::bench::Read_Key_Values(screen);
    state.counters["skimage_ms"] = 1e3 * peer["seconds"];
    state.counters["segments_ms"] = 1e3 * run.contour_seconds;
    state.counters["draw_ms"] = 1e3 * run.draw_seconds;
    state.counters["segments_over_skimage"] = peer["seconds"] > 0 ? run.contour_seconds / peer["seconds"] : -1.0;
    state.counters["draw_over_skimage"] = peer["seconds"] > 0 ? run.draw_seconds / peer["seconds"] : -1.0;
    state.counters["skimage_segments"] = peer["segments"];
    state.counters["segments"] = double(run.segments);
    std::error_code ec;
    fs::remove_all(run.scratch, ec);
}
BENCHMARK(BM_SkimageFindContours)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
