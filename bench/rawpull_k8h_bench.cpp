// SPDX-License-Identifier: GPL-3.0-or-later
// Rawpull's K8H vertical-cell integration of a full bank against its numpy
// re-derivation: 4 numors of 25 frames (128 tubes x 128 cells each, 0.05
// degrees apart), N = 3200 grid points, no calibration, all heights. The
// numors are made in memory (counts (7 p + 131 f + 977 k) mod 200, bank angle
// 60 + 0.3 k + 0.05 f degrees, frame monitor 1000 + 10 f + k, for cell p,
// frame f and numor k counted from 0); the benchmark times the integration
// with the writing of k8h.bin. The peer, tools/apps/rawpull_k8h.py --bench,
// makes the same numors and times its own integration; it is run once by
// /usr/bin/python3 in the second benchmark, which gives the ratio of the two
// times and the largest difference of the two patterns over their maximum.
//   build/release/bench/rawpull_k8h_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/instrument/instrument_state.hpp"
#include "peer_script.hpp"
#include "vertical_cells.hpp"

namespace {

namespace fs = std::filesystem;
namespace in = kestrel::instrument;
using namespace kestrel::rawpull;

constexpr int Numors = 4;
constexpr int Frames = 25;

struct Bench_State {
    bool ready = false;
    std::string error;
    fs::path dir;
    std::vector<in::Numor_Powder_Record> numors;
    double seconds = 0;  // one integration
    std::vector<float> y;
};
Bench_State& bench_state() {
    static Bench_State s;
    return s;
}

bool prepare() {
    Bench_State& s = bench_state();
    if (s.ready || !s.error.empty()) return s.ready;
    if (!kestrel::bench::Make_Scratch_Dir("rawpull_k8h_bench", s.dir)) {
        s.error = "no scratch directory";
        return false;
    }
    s.numors.resize(Numors);
    for (int k = 0; k < Numors; ++k) {
        in::Numor_Powder_Record& r = s.numors[static_cast<std::size_t>(k)];
        in::Init_Powder_Numor(r, 4, K8H_Cells, Frames);
        r.Numor = 400001 + k;
        for (int f = 0; f < Frames; ++f) {
            (*r.Per_Frame_Values)(1, f) = static_cast<float>(1000 + 10 * f + k);
            (*r.Per_Frame_Values)(3, f) = static_cast<float>(60.0 + 0.3 * k + 0.05 * f);
            for (int p = 0; p < K8H_Cells; ++p)
                (*r.Counts)(p, f) = static_cast<float>((7 * p + 131 * f + 977 * k) % 200);
        }
    }
    s.ready = true;
    return true;
}

void BM_K8hVerticalCells(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(bench_state().error.c_str());
        return;
    }
    Bench_State& s = bench_state();
    const bool active[Numors] = {true, true, true, true};
    in::Diffraction_Pattern pattern;
    const std::string image = (s.dir / "k8h.bin").string();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Integrate_Vertical_Cells(s.numors, Numors, active, {}, pattern, std::nullopt, std::nullopt, nullptr,
                                 nullptr, image);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (in::Numor_Error()) {
            state.SkipWithError(in::Numor_Error_Message().c_str());
            return;
        }
        benchmark::DoNotOptimize(pattern.y.data());
    }
    s.seconds = total / static_cast<double>(state.iterations());
    s.y.assign(pattern.y.begin(), pattern.y.begin() + pattern.npts);
    state.counters["grid_points"] = static_cast<double>(pattern.x.size());
    state.counters["peak_MB"] = static_cast<double>(kestrel::bench::Peak_Resident_Kb()) / 1024.0;
}
BENCHMARK(BM_K8hVerticalCells)->Unit(benchmark::kMillisecond)->Iterations(5);

// The numpy peer once, with the ratio of the times measured in this run.
void BM_NumpyReference(benchmark::State& state) {
    Bench_State& s = bench_state();
    if (s.y.empty() || s.seconds <= 0) {
        state.SkipWithError("the integration did not run");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "tools" / "apps" / "rawpull_k8h.py";
    const fs::path out = s.dir / "reference_y.txt", screen = s.dir / "reference.txt";
    for (auto _ : state) {
        if (!kestrel::bench::Run_Python_Script(
                {script.string(), "--bench", std::to_string(Numors), std::to_string(Frames), out.string()}, screen)) {
            state.SkipWithError("the numpy reference did not run (/usr/bin/python3 with numpy)");
            return;
        }
    }
    auto peer = kestrel::bench::Read_Key_Values(screen);
    std::vector<double> ref;
    {
        std::ifstream in(out);
        for (double v; in >> v;) ref.push_back(v);
    }
    double diff = 0, top = 0;
    for (std::size_t i = 0; i < std::min(ref.size(), s.y.size()); ++i) {
        diff = std::max(diff, std::abs(ref[i] - static_cast<double>(s.y[i])));
        top = std::max(top, std::abs(ref[i]));
    }
    state.counters["numpy_seconds"] = peer["seconds"];
    state.counters["rawpull_seconds"] = s.seconds;
    state.counters["numpy_over_rawpull"] = peer["seconds"] / s.seconds;
    state.counters["max_diff_over_max_y"] = top > 0 && ref.size() == s.y.size() ? diff / top : -1.0;
    std::error_code ec;
    fs::remove_all(s.dir, ec);
}
BENCHMARK(BM_NumpyReference)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
