// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's resampling of a 128^3 map (hexagonal cell, 7 x 7 x 5 A,
// gamma 120): every layer of the xy section on its Cartesian box (129
// layers of 257 x 257 points, the oblique section the drawing builds, the
// grid intervals found directly with the box resampling's tie rule), and
// the box of a shifted map (limits -0.3..0.7, 0.1..1.1, -0.45..0.55,
// 129^3 points). Against the scipy peer bench/mapforge_resample_scipy.py:
// ndimage.map_coordinates(order=1, mode='grid-wrap') on the same points,
// once through /usr/bin/python3. The counters give the times, their
// ratios and the sums of the values both sides found (which must agree).
//   build/release/bench/mapforge_resample_bench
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
#include <random>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/headless.hpp"
#include "map_data.hpp"
#include "peer_script.hpp"
#include "section_geometry.hpp"
#include "section_view.hpp"

namespace {

namespace fs = std::filesystem;
namespace mf = kestrel::mapforge;


constexpr int N = 128;

// Carries the times and sums from the two resampling benchmarks to the scipy comparison, which
// runs last. A time still at 0 means that its benchmark did not run.
struct Run {
    bool ready = false;
    double oblique_seconds = 0, box_seconds = 0;
    double oblique_sum = 0, box_sum = 0;
} run;

// Both resampling benchmarks call this before their loops, so the set-up is done once, whichever
// runs first, and is not timed.
void prepare() {
    if (run.ready) return;
    kestrel::gui::Gui_Start_Headless("", {}, false);
    mf::Map_Data& m = mf::The_Map_Data();
    kestrel::crystal::Build_Crystal_Cell({7, 7, 5}, {90, 90, 120}, m.Cell, std::string_view("A"));
    m.Grid_Size = {N, N, N};
    mf::Allocate_Map_Arrays();
    // The fixed seed gives the same noise in each run. Neighbouring points are unrelated, so a
    // wrong interval or weight shows in the interpolated values.
    std::mt19937 rng(100);
    std::normal_distribution<float> normal;
    for (float& v : m.Density) v = normal(rng);
    // The section's box as the drawing derives it: the Cartesian extent of
    // the fractional corners of the whole cell's xy layer.
    mf::Section_View& s = mf::The_Section_View();
    s.Section_Axis = 1;
    s.Grid_Min = {0, 0, 0};
    s.Grid_Step = {1.0f / N, 1.0f / N, 1.0f / N};
    // The corners of the layer are 0, a, b and a + b. With a = (7, 0) and b = (-3.5, 6.06), the
    // horizontal extent is -3.5 to 7 and the vertical one 0 to 6.06. Taking the height from b
    // alone relies on a lying along the horizontal axis.
    const auto b = mf::Transform_Map_Vector({0, 1, 0});
    const auto a = mf::Transform_Map_Vector({1, 0, 0});
    const float h_min = std::min(0.0f, b[0]), h_max = std::max(a[0], a[0] + b[0]);
    const float v_min = 0.0f, v_max = b[1];
    // Held as minimum, step, maximum for the horizontal axis and then the vertical one. Dividing
    // by 2N gives 256 steps, hence 257 points with both ends included; the section size in
    // BM_ObliqueSectionLayers must agree with this.
    s.Cartesian_Box = {h_min, (h_max - h_min) / (2 * N), h_max, v_min, (v_max - v_min) / (2 * N), v_max};
    run.ready = true;
}

void BM_ObliqueSectionLayers(benchmark::State& state) {
    prepare();
    mf::Section_View& s = mf::The_Section_View();
    const int n = 2 * N + 1;
    double total = 0, sum = 0;
    for (auto _ : state) {
        // Cleared in each pass, so the sum kept at the end is that of one pass over the layers and
        // can be compared with the peer's single pass.
        sum = 0;
        const auto t0 = std::chrono::steady_clock::now();
        // Layers are counted from 1, and 128 intervals with both ends give 129 of them.
        for (int layer = 1; layer <= N + 1; ++layer) {
            s.Section_Columns = s.Section_Rows = n;
            // Each layer starts from a section of zeros. The vector keeps its storage between
            // layers, so after the first one this costs a fill and no allocation; the fill is part
            // of the measured time.
            s.Section_Values.assign(std::size_t(n) * n, 0.0f);
            int h = 0, v = 0;
            mf::Add_Oblique_Layer(layer, h, v);
            // The next layer overwrites the section, so its values have to be summed here, inside
            // the timed region. The total is a double because it runs over 257 x 257 x 129, about
            // 8.5 million, floats.
            for (float x : s.Section_Values) sum += x;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    run.oblique_seconds = total / double(state.iterations());
    run.oblique_sum = sum;
    state.counters["points"] = double(n) * n * (N + 1);
}
BENCHMARK(BM_ObliqueSectionLayers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillShiftedBox(benchmark::State& state) {
    prepare();
    mf::Map_Data& m = mf::The_Map_Data();
    // Each axis spans one full period, but the start lies between grid points: -0.3 x 128 = -38.4,
    // 0.1 x 128 = 12.8 and -0.45 x 128 = -57.6. The box therefore needs real interpolation, and
    // its negative part needs the periodic wrap.
    m.Box_Limits = {-0.3f, 0.7f, 0.1f, 1.1f, -0.45f, 0.55f};
    m.Box_Step = {1.0f / N, 1.0f / N, 1.0f / N};
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        mf::Fill_Map_Box();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    run.box_seconds = total / double(state.iterations());
    // One sum after the loop is enough, since the box of the last pass is still in place; unlike
    // the layer sums, it is not timed.
    double sum = 0;
    for (float x : m.Box_Density) sum += x;
    run.box_sum = sum;
    state.counters["points"] = double(m.Box_Density.size());
}
BENCHMARK(BM_FillShiftedBox)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScipyMapCoordinates(benchmark::State& state) {
    // Depends on the order of registration: both resampling benchmarks must have run before this
    // one. A filter that selects only this benchmark ends here.
    if (!run.ready || run.oblique_seconds <= 0 || run.box_seconds <= 0) {
        state.SkipWithError("the resampling did not run");
        return;
    }
    fs::path scratch;
    if (!kestrel::bench::Make_Scratch_Dir("mapforge_resample", scratch)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const mf::Map_Data& m = mf::The_Map_Data();
    const mf::Section_View& s = mf::The_Section_View();
    const fs::path density = scratch / "density.f4", screen = scratch / "peer.txt";
    {
        // The enclosing block closes the stream, so the whole density is on disk before the peer
        // opens it.
        std::ofstream out(density, std::ios::binary);
        out.write(reinterpret_cast<const char*>(m.Density.data()), std::streamsize(m.Density.size() * 4));
    }
    // The peer reads its arguments by position: the density file, N, the six numbers of the
    // Cartesian box, the nine elements of the orthogonalisation matrix row by row, then the six
    // box limits.
    std::vector<std::string> words{(fs::path(KESTREL_SOURCE_DIR) / "bench" / "mapforge_resample_scipy.py").string(),
                                   density.string(), std::to_string(N)};
    for (float v : s.Cartesian_Box) words.push_back(kestrel::bench::Exact_Argument(v));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) words.push_back(kestrel::bench::Exact_Argument(m.Cell.Orth_Cr_cel(i, j)));
    for (float v : m.Box_Limits) words.push_back(kestrel::bench::Exact_Argument(v));
    // The time the benchmark library reports for this loop includes starting Python. The ratios
    // below use the seconds that the peer reports for its own work.
    for (auto _ : state) {
        if (!kestrel::bench::Run_Python_Script(words, screen)) {
            state.SkipWithError("the scipy peer did not run (/usr/bin/python3 with scipy)");
            return;
        }
    }
    auto peer = kestrel::bench::Read_Key_Values(screen);
    state.counters["oblique_ms"] = 1e3 * run.oblique_seconds;
    state.counters["scipy_oblique_ms"] = 1e3 * peer["oblique_seconds"];
    // A ratio of -1 marks a peer time that is not positive, which also avoids the division by
    // zero.
    state.counters["oblique_over_scipy"] =
        peer["oblique_seconds"] > 0 ? run.oblique_seconds / peer["oblique_seconds"] : -1.0;
    state.counters["box_ms"] = 1e3 * run.box_seconds;
    state.counters["scipy_box_ms"] = 1e3 * peer["box_seconds"];
    state.counters["box_over_scipy"] = peer["box_seconds"] > 0 ? run.box_seconds / peer["box_seconds"] : -1.0;
    state.counters["oblique_sum"] = run.oblique_sum;
    state.counters["scipy_oblique_sum"] = peer["oblique_sum"];
    state.counters["box_sum"] = run.box_sum;
    state.counters["scipy_box_sum"] = peer["box_sum"];
    // The tolerance is relative with an absolute floor, because a sum of noise around zero can
    // itself be small: a peer sum of 1000 allows a difference of 0.1001, a sum of 0 allows 0.0001.
    if (std::fabs(run.oblique_sum - peer["oblique_sum"]) > 1e-4 * (1 + std::fabs(peer["oblique_sum"])) ||
        std::fabs(run.box_sum - peer["box_sum"]) > 1e-4 * (1 + std::fabs(peer["box_sum"])))
        state.SkipWithError("the sums differ from scipy's");
    // With an error code the removal does not throw, so a failed clean-up leaves the results
    // standing.
    std::error_code ec;
    fs::remove_all(scratch, ec);
}
BENCHMARK(BM_ScipyMapCoordinates)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
