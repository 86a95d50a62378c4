// SPDX-License-Identifier: GPL-3.0-or-later
// The agreement sums of a 70,000-point pattern with 20 excluded regions
// (the pass each cycle makes), and the same pattern's derived statistics.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/setup/reliability.hpp"
#include "kestrel/engine/job/state.hpp"

using namespace kestrel::engine;

namespace {

// The synthetic pattern is built once, outside the timed loop, so an iteration costs just the two
// calls on the job.
void BM_Agreement_Sums(benchmark::State& state) {
    auto job = std::make_unique<Engine_Job>();
    const int n = 70000;
    job->dims = {n, 20000, 100, 200};
    job->state.kept.header.NPATT = 1;
    Allocate_Dynamic_Arrays(*job);
    auto& pc = job->state.r.pattern[0];
    pc.NPTS = n;
    pc.Nba = 2;
    pc.Constant_Step = 1;
    // Must agree with the spacing written to TXV below, 5.0 + 0.002 i.
    pc.Step = 0.002f;
    pc.Nex = 20;
    // Regions are 0.5 wide and start 7 apart, from 10.0-10.5 to 143.0-143.5. All lie inside the
    // pattern, which ends near 145, and each spans about 250 points.
    for (int j = 0; j < 20; ++j) {
        pc.Excl_Low[static_cast<std::size_t>(j)] = 10.0f + 7.0f * j;
        pc.Excl_High[static_cast<std::size_t>(j)] = 10.5f + 7.0f * j;
    }
    job->state.r.run.Refined_Parameter_Count = 60;
    job->state.r.run.NCY = 10;
    auto& a = job->arrays;
    for (int i = 0; i < n; ++i) {
        Reflection_At(a.TXV, i, 0) = 5.0f + 0.002f * i;
        const float yp = 200.0f * (1.0f + std::sin(0.01f * i));
        Reflection_At(a.YC, i, 0) = yp;
        Reflection_At(a.BK, i, 0) = 100.0f;
        // The cosine keeps observed and calculated values up to 3 apart, so the residuals are not
        // all zero.
        Reflection_At(a.Y, i, 0) = 100.0f + yp + 3.0f * std::cos(0.7f * i);
        // yp runs from 0 to 400, so the variance stays between about 100 and 500 and never reaches
        // zero.
        Reflection_At(a.VAR, i, 0) = 100.0f + yp;
        // Points 0, 5, 10 and so on get 0; the other 56,000 share one packed run.
        Reflection_At(a.KR, i, 0) = (i % 5) ? *Pack_Point_Run(1, 1, job->dims.MaxREFLX) : 0;
    }
    for (auto _ : state) {
        Correlated_Residuals_Scor(*job, 1, 1, 0, n, n);
        Pattern_Agreement_Stats(*job, 1);
        benchmark::DoNotOptimize(job->state.r.setup.pattern[0].Agreement.A.S5);
    }
}

}  // namespace

BENCHMARK(BM_Agreement_Sums)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
