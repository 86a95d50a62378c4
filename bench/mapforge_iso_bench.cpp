// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's iso-surface view on a periodic 128^3 map (a few Gaussian
// blobs, separable, summed with their periodic images):
//   - the surface at mean + 1.5 sigma built as the Isosurface kind builds it
//     (the library's marching cubes with midpoint vertices, then the turn to
//     Cartesian and the centring), against skimage.measure.marching_cubes on
//     the same map and level (bench/mapforge_iso_skimage.py, run once
//     through /usr/bin/python3), the ratio reported in the same run;
//   - one drag of the view (a mouse move with button 1 turning about y and
//     x, then the picture drawn through the GUI layer, headless) with the
//     vertex list full (150,000 vertices, at a lower level); target 50 ms.
//   build/release/bench/mapforge_iso_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "iso_surface.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/instrument/map_stats.hpp"
#include "map_data.hpp"
#include "peer_script.hpp"
#include "section_view.hpp"
#include "state.hpp"

namespace {

namespace fs = std::filesystem;
namespace mf = kestrel::mapforge;

constexpr int N = 128;

struct Bench_State {
    bool ready = false;
    std::string error;
    fs::path scratch, map_file;
    float level = 0;
    double seconds = 0;
    int vertices = 0;
};
Bench_State st;

// One blob's factor along an axis: the Gaussian of the periodic distance.
std::vector<float> profile(double centre, double width) {
    std::vector<float> g(N);
    for (int i = 0; i < N; ++i) {
        double d = std::fabs(i - centre);
        d = std::min(d, N - d);
        g[static_cast<std::size_t>(i)] = static_cast<float>(std::exp(-0.5 * d * d / (width * width)));
    }
    return g;
}

bool prepare() {
    if (st.ready || !st.error.empty()) return st.ready;
    mf::Map_Data& m = mf::The_Map_Data();
    m = mf::Map_Data{};
    kestrel::crystal::Build_Crystal_Cell({12.8f, 12.8f, 12.8f}, {90, 90, 90}, m.Cell);
    m.Grid_Size = {N, N, N};
    m.Density.assign(static_cast<std::size_t>(N) * N * N, 0.0f);
    std::mt19937 rng(100);
    std::uniform_real_distribution<double> where(0, N), size(4, 6), height(0.5, 1.5);
    for (int b = 0; b < 8; ++b) {
        const auto gx = profile(where(rng), size(rng)), gy = profile(where(rng), size(rng)),
                   gz = profile(where(rng), size(rng));
        const float h = static_cast<float>(height(rng));
        for (int k = 0; k < N; ++k)
            for (int j = 0; j < N; ++j) {
                const float yz = h * gy[static_cast<std::size_t>(j)] * gz[static_cast<std::size_t>(k)];
                float* row = m.Density.data() + m.density_index(0, j, k);
                for (int i = 0; i < N; ++i) row[i] += yz * gx[static_cast<std::size_t>(i)];
            }
    }
    kestrel::instrument::Map_Statistics({m.Density.data(), N, N, N}, m.Density_Max, m.Density_Min, m.Density_Mean,
                                        m.Density_Sigma);
    mf::The_Section_View() = mf::Section_View{};
    st.level = mf::Iso_Surface_Level();
    if (!kestrel::bench::Make_Scratch_Dir("mapforge_iso_bench", st.scratch)) {
        st.error = "no scratch directory";
        return false;
    }
    st.map_file = st.scratch / "map.f4";
    std::ofstream out(st.map_file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m.Density.data()),
              static_cast<std::streamsize>(m.Density.size() * sizeof(float)));
    out.flush();
    if (!out) {
        st.error = "the map cannot be written";
        return false;
    }
    mf::The_Mapforge_State().Job_Code = (st.scratch / "no_links").string();
    st.ready = true;
    return true;
}

void BM_MapforgeIsoSurface128(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(st.error.c_str());
        return;
    }
    mf::Section_View& v = mf::The_Section_View();
    v.Iso_Sigma_Level = 1.5f;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        mf::Build_Iso_Surface();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    st.seconds = total / static_cast<double>(state.iterations());
    st.vertices = v.Iso_Vertex_Count;
    state.counters["vertices"] = v.Iso_Vertex_Count;
    state.counters["level"] = st.level;
    if (v.Iso_Vertex_Count >= mf::Max_Iso_Vertices - 10) state.SkipWithError("the list is full: the surface is cut");
    if (v.Iso_Vertex_Count == 0) state.SkipWithError("no surface");
}
BENCHMARK(BM_MapforgeIsoSurface128)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer once, with the ratio of this run.
void BM_SkimageMarchingCubes128(benchmark::State& state) {
    if (!st.ready || st.seconds <= 0) {
        state.SkipWithError("the surface was not built");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "mapforge_iso_skimage.py";
    const fs::path screen = st.scratch / "peer.txt";
    for (auto _ : state) {
        if (!kestrel::bench::Run_Python_Script(
                {script.string(), st.map_file.string(), std::to_string(N), std::to_string(st.level)}, screen)) {
            state.SkipWithError("the skimage peer did not run (/usr/bin/python3 with skimage)");
            return;
        }
    }
    auto peer = kestrel::bench::Read_Key_Values(screen);
    state.counters["skimage_ms"] = 1e3 * peer["seconds"];
    state.counters["mapforge_ms"] = 1e3 * st.seconds;
    state.counters["mapforge_over_skimage"] = peer["seconds"] > 0 ? st.seconds / peer["seconds"] : -1.0;
    state.counters["skimage_vertices"] = peer["vertices"];
    state.counters["skimage_faces"] = peer["faces"];
    state.counters["mapforge_vertices"] = st.vertices;
}
BENCHMARK(BM_SkimageMarchingCubes128)->Unit(benchmark::kSecond)->Iterations(1);

// One mouse move of a drag with button 1 (a turn about y and one about x,
// then the picture), the list full.
void BM_MapforgeIsoDrag150k(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(st.error.c_str());
        return;
    }
    kestrel::gui::Gui_Start_Headless("", {}, false);
    mf::Section_View& v = mf::The_Section_View();
    v.Plot_Kind = mf::Plot_Contour_2D;
    v.Iso_Sigma_Level = 0.0f;  // a larger surface: the list fills
    mf::Isosurface_Command();
    v.Mouse_Button = 1;
    v.Mouse_Position = {0.5f, 0.5f};
    float x = 0.5f, y = 0.5f;
    for (auto _ : state) {
        x += 0.01f, y += 0.005f;
        mf::Iso_Pointer_Move_At(x, y);
    }
    state.counters["vertices"] = v.Iso_Vertex_Count;
    if (v.Iso_Vertex_Count < mf::Max_Iso_Vertices - 10) state.SkipWithError("the list is not full");
}
BENCHMARK(BM_MapforgeIsoDrag150k)->Unit(benchmark::kMillisecond)->Iterations(20);

// The two parts of a drag's move on the full list: one turn of the
// vertices (Apply_Iso_Rotation does the same work), and the picture.
void BM_MapforgeIsoTurnOnly150k(benchmark::State& state) {
    mf::Section_View& v = mf::The_Section_View();
    if (v.Iso_Vertex_Count < mf::Max_Iso_Vertices - 10) {
        state.SkipWithError("the list is not full");
        return;
    }
    v.Iso_Rotation = kestrel::core::Mat3<float>::identity();
    for (auto _ : state) mf::Apply_Iso_Rotation();
}
BENCHMARK(BM_MapforgeIsoTurnOnly150k)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MapforgeIsoDrawOnly150k(benchmark::State& state) {
    mf::Section_View& v = mf::The_Section_View();
    if (v.Iso_Vertex_Count < mf::Max_Iso_Vertices - 10) {
        state.SkipWithError("the list is not full");
        return;
    }
    kestrel::gui::Gui_Start_Headless("", {}, false);
    v.Picture_Bitmap = 0;
    for (auto _ : state) mf::Draw_Iso_Surface_View();
    const auto& list = kestrel::gui::Gr_Display_List(kestrel::gui::Gr_Select_Bitmap, v.Picture_Bitmap);
    state.counters["primitives"] = static_cast<double>(list.size());
    std::error_code ec;
    fs::remove_all(st.scratch, ec);
    kestrel::gui::Gui_End();
}
BENCHMARK(BM_MapforgeIsoDrawOnly150k)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
