// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the library's symmetric eigen-solver Diagonalize_SYMM (eigenvectors
// and eigenvalues only) against Eigen's SelfAdjointEigenSolver<MatrixXf>
// (ComputeEigenvectors and EigenvaluesOnly) on the same single-precision
// symmetric positive-definite matrix J^T J + n I, J uniform in (-1, 1), at
// n = 50, 200 and 500. Work storage is preallocated where the interface
// allows; the library allocates its own work storage inside each call.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>  // for std::copy
#include <map>
#include <random>
#include <vector>

#include "kestrel/core/maths.hpp"

namespace kc = kestrel::core;

namespace {

const Eigen::MatrixXf& spd(int n) {
    static std::map<int, Eigen::MatrixXf> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    std::mt19937_64 gen(20261227u + unsigned(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::MatrixXd j(n, n);
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) j(r, c) = u(gen);
    Eigen::MatrixXd a = j.transpose() * j;
    a.diagonal().array() += n;
    return cache.emplace(n, a.cast<float>()).first->second;
}

void BM_Diagonalize_SYMM(benchmark::State& state, bool vectors) {
    const int n = int(state.range(0));
    const Eigen::MatrixXf& a0 = spd(n);
    kc::Matrix<float> a(n, n), v(n, n);
    std::copy(a0.data(), a0.data() + n * n, a.data());
    std::vector<float> w(static_cast<std::size_t>(n));
    for (auto _ : state) {
        if (vectors)
            kc::Diagonalize_SYMM(a.view(), n, kc::VecView<float>(w), v.view());
        else
            kc::Diagonalize_SYMM(a.view(), n, kc::VecView<float>(w));
        benchmark::DoNotOptimize(w.data());
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    if (kc::Math_Error_Flag()) state.SkipWithError("no convergence");
}

void BM_SelfAdjointEigenSolver(benchmark::State& state, bool vectors) {
    const int n = int(state.range(0));
    const Eigen::MatrixXf& a0 = spd(n);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(n);
    for (auto _ : state) {
        solver.compute(a0, vectors ? Eigen::ComputeEigenvectors : Eigen::EigenvaluesOnly);
        benchmark::DoNotOptimize(solver.eigenvalues().data());
        benchmark::ClobberMemory();
    }
    if (solver.info() != Eigen::Success) state.SkipWithError("no convergence");
}

}  // namespace

BENCHMARK_CAPTURE(BM_Diagonalize_SYMM, vectors, true)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SelfAdjointEigenSolver, vectors, true)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Diagonalize_SYMM, values, false)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SelfAdjointEigenSolver, values, false)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
