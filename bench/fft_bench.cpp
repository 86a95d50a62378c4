// SPDX-License-Identifier: GPL-3.0-or-later
// Fft_3D_Pow2 on a 128^3 grid against an FFTW plan of the same size and
// direction executed on the same data. The ratio of the two times is the
// wrapper's cost (argument checks, plan look-up, the 1/N pass of the
// inverse); it should stay within 1.2x. Every iteration starts from the same
// grid, restored outside the timed region, so values neither overflow nor
// decay into subnormals.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <random>
#include <vector>

#include "kestrel/core/fft.hpp"

namespace kc = kestrel::core;

namespace {

using CF = std::complex<float>;
constexpr int n = 128;

const std::vector<CF>& start_grid() {
    static const std::vector<CF> g = [] {
        std::mt19937 gen(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<CF> v(std::size_t(n) * n * n);
        for (auto& z : v) z = {u(gen), u(gen)};
        return v;
    }();
    return g;
}

// One buffer for both contenders, so alignment and placement are equal.
std::vector<CF>& work_grid() {
    static std::vector<CF> g = start_grid();
    return g;
}

void BM_Fft_3D_Pow2(benchmark::State& state) {
    const int isign = static_cast<int>(state.range(0));
    auto& grid = work_grid();
    int status = 0;
    kc::Fft_3D_Pow2(kc::NdView<CF, 3>(grid.data(), {n, n, n}), isign, status);  // plan outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(start_grid().begin(), start_grid().end(), grid.begin());
        state.ResumeTiming();
        kc::Fft_3D_Pow2(kc::NdView<CF, 3>(grid.data(), {n, n, n}), isign, status);
        benchmark::DoNotOptimize(grid.data());
        benchmark::ClobberMemory();
    }
    if (status != 0) state.SkipWithError("status not 0");
}

void BM_FFTW_Plan_3D(benchmark::State& state) {
    const int isign = static_cast<int>(state.range(0));
    auto& grid = work_grid();
    auto* p = reinterpret_cast<fftwf_complex*>(grid.data());
    // isign > 0 is the positive exponent (FFTW_BACKWARD); first index fastest
    // is FFTW's last dimension. The same planner flag as the wrapper.
    fftwf_plan plan = fftwf_plan_dft_3d(n, n, n, p, p, isign > 0 ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(start_grid().begin(), start_grid().end(), grid.begin());
        state.ResumeTiming();
        fftwf_execute(plan);
        benchmark::DoNotOptimize(grid.data());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}

}  // namespace

BENCHMARK(BM_Fft_3D_Pow2)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FFTW_Plan_3D)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
