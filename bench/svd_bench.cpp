// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the library's singular value decomposition (SVDcmp_dp, SVDcmp_sp)
// against Eigen's BDCSVD (and JacobiSVD on the 500 x 500 case, for
// information) on the same matrices, full U and V everywhere: a 500 x 500
// symmetric positive-definite matrix, and uniform random matrices square,
// tall and wide. Each iteration copies the input into preallocated storage,
// then decomposes.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <random>
#include <vector>

#include "kestrel/core/maths.hpp"

namespace kc = kestrel::core;

namespace {

constexpr int order = 500;

// Kind 0: B B^T + n I for a uniform random n x n B (symmetric, positive
// definite and well conditioned); kind 1: uniform random m x n.
Eigen::MatrixXd make_matrix(int m, int n, int kind) {
    std::mt19937_64 gen(kind == 0 ? 11 : 1000003u * unsigned(m) + unsigned(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::MatrixXd b(m, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) b(i, j) = u(gen);
    if (kind != 0) return b;
    Eigen::MatrixXd a = b * b.transpose();
    a.diagonal().array() += n;
    return a;
}

// Arguments m, n, kind.
template <class T>
void run_svdcmp(benchmark::State& state) {
    const int m = int(state.range(0)), n = int(state.range(1));
    const Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> a0 = make_matrix(m, n, int(state.range(2))).cast<T>();
    kc::Matrix<T> a(m, n), v(n, n);
    std::vector<T> w(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::copy(a0.data(), a0.data() + std::ptrdiff_t(m) * n, a.data());
        if constexpr (std::is_same_v<T, double>)
            kc::SVDcmp_dp(a.view(), kc::VecView<T>(w), v.view());
        else
            kc::SVDcmp_sp(a.view(), kc::VecView<T>(w), v.view());
        benchmark::DoNotOptimize(w.data());
        benchmark::ClobberMemory();
    }
    if (kc::Math_Error_Flag()) state.SkipWithError("decomposition failed");
}

void BM_SVDcmp_dp(benchmark::State& state) { run_svdcmp<double>(state); }
void BM_SVDcmp_sp(benchmark::State& state) { run_svdcmp<float>(state); }

template <class T, template <class, int> class Solver>
void run_eigen(benchmark::State& state) {
    using M = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
    const int m = int(state.range(0)), n = int(state.range(1));
    const M a0 = make_matrix(m, n, int(state.range(2))).cast<T>();
    M a(m, n);
    Solver<M, Eigen::ComputeFullU | Eigen::ComputeFullV> svd(m, n);
    for (auto _ : state) {
        a = a0;
        svd.compute(a);
        benchmark::DoNotOptimize(svd.singularValues().data());
        benchmark::ClobberMemory();
    }
}

// Both solvers with their work storage sized once and full U and V asked for.
template <class M, int Options>
struct Jacobi : Eigen::JacobiSVD<M> {
    Jacobi(int r, int c) : Eigen::JacobiSVD<M>(r, c, Options) {}
    void compute(const M& m) { Eigen::JacobiSVD<M>::compute(m, Options); }
};
template <class M, int Options>
struct Bdc : Eigen::BDCSVD<M> {
    Bdc(int r, int c) : Eigen::BDCSVD<M>(r, c, Options) {}
    void compute(const M& m) { Eigen::BDCSVD<M>::compute(m, Options); }
};

void BM_Eigen_JacobiSVD_dp(benchmark::State& state) { run_eigen<double, Jacobi>(state); }
void BM_Eigen_JacobiSVD_sp(benchmark::State& state) { run_eigen<float, Jacobi>(state); }
void BM_Eigen_BDCSVD_dp(benchmark::State& state) { run_eigen<double, Bdc>(state); }

}  // namespace

// m, n, kind: the positive-definite 500 x 500, then random square, tall and
// wide.
void shapes(benchmark::internal::Benchmark* b) {
    b->Args({order, order, 0})->Args({200, 200, 1})->Args({500, 500, 1})->Args({800, 400, 1})->Args({400, 800, 1});
}

BENCHMARK(BM_SVDcmp_dp)->Apply(shapes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Eigen_BDCSVD_dp)->Apply(shapes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SVDcmp_sp)->Args({order, order, 0})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Eigen_JacobiSVD_dp)->Args({order, order, 0})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Eigen_JacobiSVD_sp)->Args({order, order, 0})->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
