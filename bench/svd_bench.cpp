// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the library's singular value decomposition (SVDcmp_dp, SVDcmp_sp)
// on a 500 x 500 symmetric positive-definite matrix against Eigen's JacobiSVD
// (and BDCSVD, for information) on the same matrix, full U and V everywhere.
// Each iteration copies the input into preallocated storage, then decomposes.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <random>
#include <vector>

#include "kestrel/core/maths.hpp"

namespace kc = kestrel::core;

namespace {

constexpr int order = 500;

// B B^T + n I for a uniform random B: symmetric, positive definite and well
// conditioned.
const Eigen::MatrixXd& spd() {
    static const Eigen::MatrixXd m = [] {
        std::mt19937_64 gen(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        Eigen::MatrixXd b(order, order);
        for (int j = 0; j < order; ++j)
            for (int i = 0; i < order; ++i) b(i, j) = u(gen);
        Eigen::MatrixXd a = b * b.transpose();
        a.diagonal().array() += order;
        return a;
    }();
    return m;
}

template <class T>
void run_svdcmp(benchmark::State& state) {
    const Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> a0 = spd().cast<T>();
    kc::Matrix<T> a(order, order), v(order, order);
    std::vector<T> w(order);
    for (auto _ : state) {
        std::copy(a0.data(), a0.data() + order * order, a.data());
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
    const M a0 = spd().cast<T>();
    M a(order, order);
    Solver<M, Eigen::ComputeFullU | Eigen::ComputeFullV> svd(order, order);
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

BENCHMARK(BM_SVDcmp_dp)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SVDcmp_sp)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Eigen_JacobiSVD_dp)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Eigen_JacobiSVD_sp)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Eigen_BDCSVD_dp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
