// SPDX-License-Identifier: GPL-3.0-or-later
// The normal matrix of a cycle from the weighted Jacobian of its points:
// the engine's accumulation (Normal_Matrix_Accumulator, handed blocks of
// 4,096 points as the walk over a pattern hands them) against OpenBLAS dsyrk and
// Eigen's rankUpdate on the same weighted Jacobian in double (its rows
// scaled by the square roots of the weights, made untimed), and against the
// plain row-tile loop kept here as a baseline, on one thread unless the third
// argument says more. Arguments: points, parameters, threads. The peers run
// on one thread (OPENBLAS_NUM_THREADS=1 is set before the first call).
#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "kestrel/engine/profile/normal_matrix.hpp"

#ifdef KESTREL_HAVE_OPENBLAS
#include <cblas.h>
extern "C" void openblas_set_num_threads(int);
#endif

namespace {

constexpr int Block = 4096;

// A Jacobian of a profile refinement: every point sees a few reflections'
// parameters strongly and the rest weakly, some derivatives exactly 0.
struct Jacobian {
    int m = 0, n = 0;
    std::vector<float> J;    // m x n, row by row
    std::vector<double> w;   // m
    Eigen::MatrixXd S;       // m x n, sqrt(w) J in double
};

const Jacobian& jacobian(int m, int n) {
    static std::vector<Jacobian> made;
    for (const auto& j : made)
        if (j.m == m && j.n == n) return j;
    Jacobian j;
    j.m = m, j.n = n;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    j.J.resize(static_cast<std::size_t>(m) * n);
    j.w.resize(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        j.w[static_cast<std::size_t>(i)] = 1.0 / (50.0 + 100.0 * std::abs(u(gen)));
        for (int q = 0; q < n; ++q) j.J[static_cast<std::size_t>(i) * n + q] = (q % 7 == 3) ? 0.0f : u(gen) * (1.0f + q);
    }
    j.S.resize(m, n);
    for (int i = 0; i < m; ++i)
        for (int q = 0; q < n; ++q)
            j.S(i, q) = std::sqrt(j.w[static_cast<std::size_t>(i)]) * j.J[static_cast<std::size_t>(i) * n + q];
    made.push_back(std::move(j));
    return made.back();
}

void BM_Engine_Accumulation(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    const Jacobian& j = jacobian(m, n);
    std::vector<double> r(static_cast<std::size_t>(n) * n);
    std::vector<int> rows(Block);
    for (auto _ : state) {
        std::fill(r.begin(), r.end(), 0.0);
        kestrel::engine::Normal_Matrix_Accumulator acc(n, r.data(), threads);
        for (int b0 = 0; b0 < m; b0 += Block) {
            const int b1 = std::min(m, b0 + Block);
            rows.resize(static_cast<std::size_t>(b1 - b0));
            for (int i = b0; i < b1; ++i) rows[static_cast<std::size_t>(i - b0)] = i - b0;
            acc.add(j.J.data() + static_cast<std::size_t>(b0) * n, n, rows, j.w.data() + b0);
        }
        acc.finish();
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
}

// The engine's loop before: tiles of eight rows of the triangle, four
// points at a time, every element summing its points in order.
void BM_Row_Tile_Loop(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const Jacobian& jac = jacobian(m, n);
    std::vector<double> r(static_cast<std::size_t>(n) * n);
    for (auto _ : state) {
        std::fill(r.begin(), r.end(), 0.0);
        for (int tile = 0; tile * 8 < n; ++tile) {
            const int p0 = tile * 8, p1 = std::min(n, p0 + 8);
            int u = 0;
            for (; u + 4 <= m; u += 4) {
                const float* d0 = jac.J.data() + static_cast<std::size_t>(u) * n;
                const float *d1 = d0 + n, *d2 = d1 + n, *d3 = d2 + n;
                const double w0 = jac.w[u], w1 = jac.w[u + 1], w2 = jac.w[u + 2], w3 = jac.w[u + 3];
                for (int p = p0; p < p1; ++p) {
                    const double g0 = d0[p] * w0, g1 = d1[p] * w1, g2 = d2[p] * w2, g3 = d3[p] * w3;
                    if (g0 == 0.0 && g1 == 0.0 && g2 == 0.0 && g3 == 0.0) continue;
                    double* rj = r.data() + static_cast<std::size_t>(p) * n;
                    for (int q = p; q < n; ++q) {
                        double x = rj[q];
                        x += g0 * static_cast<double>(d0[q]);
                        x += g1 * static_cast<double>(d1[q]);
                        x += g2 * static_cast<double>(d2[q]);
                        x += g3 * static_cast<double>(d3[q]);
                        rj[q] = x;
                    }
                }
            }
            for (; u < m; ++u) {
                const float* d = jac.J.data() + static_cast<std::size_t>(u) * n;
                for (int p = p0; p < p1; ++p) {
                    const double g = d[p] * jac.w[u];
                    if (g == 0.0) continue;
                    double* rj = r.data() + static_cast<std::size_t>(p) * n;
                    for (int q = p; q < n; ++q) rj[q] += g * static_cast<double>(d[q]);
                }
            }
        }
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
}

void BM_Eigen_rankUpdate(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const Jacobian& j = jacobian(m, n);
    Eigen::MatrixXd r(n, n);
    for (auto _ : state) {
        r.setZero();
        r.selfadjointView<Eigen::Upper>().rankUpdate(j.S.transpose());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
}

#ifdef KESTREL_HAVE_OPENBLAS
void BM_OpenBLAS_dsyrk(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const Jacobian& j = jacobian(m, n);
    openblas_set_num_threads(1);
    std::vector<double> r(static_cast<std::size_t>(n) * n);
    for (auto _ : state) {
        std::fill(r.begin(), r.end(), 0.0);
        // C (n x n, upper) += S^T S with S column-major m x n.
        cblas_dsyrk(CblasColMajor, CblasUpper, CblasTrans, n, m, 1.0, j.S.data(), m, 1.0, r.data(), n);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenBLAS_dsyrk)->Args({2919, 32, 1})->Args({5000, 50, 1})->Args({70000, 500, 1})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK(BM_Engine_Accumulation)->Args({2919, 32, 1})->Args({5000, 50, 1})->Args({70000, 500, 1})->Args({70000, 500, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eigen_rankUpdate)->Args({2919, 32, 1})->Args({5000, 50, 1})->Args({70000, 500, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Row_Tile_Loop)->Args({2919, 32, 1})->Args({5000, 50, 1})->Args({70000, 500, 1})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
