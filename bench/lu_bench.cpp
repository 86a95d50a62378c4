// SPDX-License-Identifier: GPL-3.0-or-later
// Invert_Matrix_LU on a 500 x 500 symmetric positive-definite single matrix
// (the size of a refinement's normal matrix) against Eigen's PartialPivLU
// inverse of the same matrix. The ratio of the two times is the figure of
// merit; the library's inversion should stay within 1.1x of Eigen's.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <random>

#include "kestrel/core/maths.hpp"

namespace kc = kestrel::core;

namespace {

constexpr int order = 500;

// J^T J + n I for a random J: symmetric, positive definite, well conditioned.
const Eigen::MatrixXf& normal_matrix() {
    static const Eigen::MatrixXf m = [] {
        std::mt19937 gen(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        Eigen::MatrixXf j(order, order);
        for (int c = 0; c < order; ++c)
            for (int r = 0; r < order; ++r) j(r, c) = u(gen);
        Eigen::MatrixXf a = j.transpose() * j;
        a.diagonal().array() += static_cast<float>(order);
        return a;
    }();
    return m;
}

void BM_Invert_Matrix_LU(benchmark::State& state) {
    const Eigen::MatrixXf& a = normal_matrix();
    kc::MatView<const float> av(a.data(), order, order);
    kc::Matrix<float> b(order, order);
    bool singular = false;
    for (auto _ : state) {
        kc::Invert_Matrix_LU(av, b, singular);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    if (singular) state.SkipWithError("singular");
}
BENCHMARK(BM_Invert_Matrix_LU)->Unit(benchmark::kMillisecond);

void BM_Eigen_PartialPivLU_inverse(benchmark::State& state) {
    const Eigen::MatrixXf& a = normal_matrix();
    Eigen::MatrixXf b(order, order);
    for (auto _ : state) {
        b = Eigen::PartialPivLU<Eigen::MatrixXf>(a).inverse();
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Eigen_PartialPivLU_inverse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
