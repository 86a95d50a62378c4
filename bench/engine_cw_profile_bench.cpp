// SPDX-License-Identifier: GPL-3.0-or-later
// One evaluation of a constant-wavelength pattern (peak parameters of every
// reflection, the profile with the derivative vector of every point, and the
// normal equations): 10,000 points, 60 refined parameters, 500 reflections;
// and 70,000 points, 500 parameters. TCH pseudo-Voigt with axial asymmetry
// below 40 degrees; the atomic parameters' derivatives come from a stand-in
// structure-factor kernel that fills them as a real one does. Arguments:
// points, parameters, threads.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "cw_bench_job.hpp"

using namespace kestrel::engine;
using kestrel::engine::bench::Bench_Job;

namespace {

void BM_CW_Profile(benchmark::State& state) {
    Bench_Job b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CW_Evaluation_Options o;
    o.Threads = static_cast<int>(state.range(2));
    o.Normal_Equations = !std::getenv("NONORMAL");
    CW_Evaluation e;
    for (auto _ : state) {
        Evaluate_CW_Pattern(*b.job, b.setup, o, e);
        benchmark::DoNotOptimize(e.Normal.RJAC.data());
    }
    state.counters["threads"] = e.Threads_Used;
    state.counters["points_with_reflections"] = e.Points_With_Reflections;
}

}  // namespace

BENCHMARK(BM_CW_Profile)->Args({10000, 60, 1})->Args({10000, 60, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CW_Profile)->Args({70000, 500, 1})->Args({70000, 500, 8})->Args({70000, 500, 14})->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
