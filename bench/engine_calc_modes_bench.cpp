// SPDX-License-Identifier: GPL-3.0-or-later
// One evaluation of a constant-wavelength pattern (the work of a cycle on
// it: peak parameters, profile with derivative vectors, normal equations)
// by the general routines and by the routines of the calculation modes, on
// the same job in the same run: 10,000 points, 60 refined parameters, 500
// reflections of a phase whose intensities are given (Jbt 2, so that no
// structure factor enters the comparison), one thread. Profile code 7 (TCH
// pseudo-Voigt with axial asymmetry below 40 degrees): the general path, the
// pseudo-Voigt mode and the routine mode; code 5 (pseudo-Voigt): the general
// path and the routine mode. Argument: the profile code.
#include <benchmark/benchmark.h>

#include "cw_bench_job.hpp"
#include "kestrel/engine/profile/calc_modes.hpp"

using namespace kestrel::engine;
using kestrel::engine::bench::Bench_Job;

namespace {

void run(benchmark::State& state, int mode) {
    const int npr = static_cast<int>(state.range(0));
    Bench_Job b(10000, 60);
    auto& st = b.job->state;
    st.r.phase[0].Jbt = 2;
    st.r.phase_pattern[0][0].Npr = npr;
    for (int i = 0; i < b.nref; ++i) Reflection_At(b.job->arrays.FF, i, 0) = 1000.0f + i;
    b.setup = Prepare_Calc_Mode_Pattern(*b.job, 1, mode, Standard_Structure_Factor_Kernels());
    CW_Evaluation_Options o;
    o.Threads = 1;
    o.Mode = Calc_Mode_Routines(mode);
    CW_Evaluation e;
    for (auto _ : state) {
        Evaluate_CW_Pattern(*b.job, b.setup, o, e);
        benchmark::DoNotOptimize(e.Normal.RJAC.data());
    }
    state.counters["points_with_reflections"] = e.Points_With_Reflections;
}

void BM_General(benchmark::State& state) { run(state, 0); }
void BM_Routine_Mode(benchmark::State& state) { run(state, CM_NEUTRONS_N); }
void BM_PV_Mode(benchmark::State& state) { run(state, PV_NEUTRONS_N); }

}  // namespace

BENCHMARK(BM_General)->Arg(7)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PV_Mode)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Routine_Mode)->Arg(7)->Arg(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
