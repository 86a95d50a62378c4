// SPDX-License-Identifier: GPL-3.0-or-later
// One full least-squares cycle of a constant-wavelength job: the pattern with
// the derivatives of every point and the normal equations, their solution
// (inversion, scaling, damping) and the cycle results that move every
// refined value (listing and summary closed). 5,000 points with 50 refined
// parameters and 70,000 points with 500; arguments: points, parameters,
// threads (0: the engine's default, KESTREL_THREADS or the machine's). The
// model is restored between iterations, untimed.
#include <benchmark/benchmark.h>

#include "cw_bench_job.hpp"
#include "kestrel/engine/cycle/cycle.hpp"

using namespace kestrel::engine;
using kestrel::engine::bench::Bench_Job;

namespace {

void BM_LSQ_Cycle(benchmark::State& state) {
    Bench_Job b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto& st = b.job->state;
    st.kept.header.Pattern_Flag[0] = 1;
    st.r.run.NCY = 1000;  // no cycle is the last: nothing is summarised
    st.r.run.Sho = 1;     // nor listed
    const Resettable start = st.r;
    CW_Evaluation_Options o;
    o.Threads = static_cast<int>(state.range(2));
    CW_Evaluation e;
    for (auto _ : state) {
        Evaluate_CW_Pattern(*b.job, b.setup, o, e);
        const float chi2 = static_cast<float>(e.Normal.Chi2 / std::max(1, e.Points_With_Reflections));
        Solve_Normal_Equations(*b.job, e.Normal, 1, chi2);
        Cycle_Results(*b.job, 1, 0);
        state.PauseTiming();
        st.r = start;
        state.ResumeTiming();
    }
    state.counters["threads"] = e.Threads_Used;
}

}  // namespace

BENCHMARK(BM_LSQ_Cycle)->Args({5000, 50, 1})->Args({5000, 50, 8})->Args({5000, 50, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LSQ_Cycle)->Args({70000, 500, 1})->Args({70000, 500, 8})->Args({70000, 500, 0})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
