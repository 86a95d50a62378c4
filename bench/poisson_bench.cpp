// SPDX-License-Identifier: GPL-3.0-or-later
// Counting noise on a simulated pattern: Draw_Poisson over 70000 points whose
// means run from 1 to 10^4 (a background near 1 with peaks up to 10^4), the
// work of one noisy pattern output. Also the pattern with every mean below 30
// (product method only) and above 500 (one normal deviate per point).
#include "kestrel/core/random.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace kc = kestrel::core;

namespace {

constexpr int points = 70000;

// A background of 1 with 40 Gaussian peaks whose heights run up to 10^4.
std::vector<float> pattern() {
    std::vector<float> mean(points, 1.0f);
    for (int p = 0; p < 40; ++p) {
        const double centre = 1000.0 + p * 1700.0, width = 25.0 + p, height = 1e4 * std::pow(0.85, p % 12);
        for (int i = 0; i < points; ++i) {
            const double t = (i - centre) / width;
            if (std::fabs(t) < 8) mean[i] += static_cast<float>(height * std::exp(-0.5 * t * t));
        }
    }
    for (float& m : mean) m = std::fmin(m, 1e4f);
    return mean;
}

void run(benchmark::State& state, const std::vector<float>& mean) {
    std::vector<int> counts(mean.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < mean.size(); ++i) kc::Draw_Poisson(mean[i], counts[i]);
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(mean.size()));
}

void BM_Poisson_Pattern(benchmark::State& state) { run(state, pattern()); }
void BM_Poisson_Uniform_Means(benchmark::State& state) {
    // Means spread evenly over 1..10^4 on a log scale.
    std::vector<float> mean(points);
    for (int i = 0; i < points; ++i) mean[i] = static_cast<float>(std::pow(1e4, double(i) / (points - 1)));
    run(state, mean);
}
void BM_Poisson_Low_Means(benchmark::State& state) {
    std::vector<float> mean(points);
    for (int i = 0; i < points; ++i) mean[i] = 1.0f + 28.0f * float(i) / points;
    run(state, mean);
}
void BM_Poisson_High_Means(benchmark::State& state) {
    std::vector<float> mean(points);
    for (int i = 0; i < points; ++i) mean[i] = 500.0f + 9500.0f * float(i) / points;
    run(state, mean);
}

}  // namespace

BENCHMARK(BM_Poisson_Pattern)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Poisson_Uniform_Means)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Poisson_Low_Means)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Poisson_High_Means)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
