// SPDX-License-Identifier: GPL-3.0-or-later
// The inversion of a cycle's normal matrix (Invert_LSQ_Matrix: row
// equilibration and Gauss-Jordan in double, inverse and solution together)
// for 50 and 500 refined parameters, against Eigen's PartialPivLU inverse and
// solve of the same double matrix. The aim for 500 parameters is well under
// 50 ms.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kestrel/engine/cycle/cycle.hpp"

namespace {

// J^T J + n I for a random J, columns of very different sizes as the
// parameters of a refinement are: symmetric positive definite.
const Eigen::MatrixXd& normal_matrix(int n) {
    static std::vector<std::pair<int, Eigen::MatrixXd>> made;
    for (const auto& m : made)
        if (m.first == n) return m.second;
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::MatrixXd j(2 * n, n);
    for (int c = 0; c < n; ++c) {
        const double size = std::pow(10.0, 3.0 * c / n - 1.5);
        for (int r = 0; r < 2 * n; ++r) j(r, c) = size * u(gen);
    }
    Eigen::MatrixXd a = j.transpose() * j;
    a.diagonal().array() += 1e-3 * a.diagonal().array();
    made.emplace_back(n, std::move(a));
    return made.back().second;
}

void BM_Invert_LSQ_Matrix(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Eigen::MatrixXd& a = normal_matrix(n);
    std::vector<double> m(static_cast<std::size_t>(n) * n), b(static_cast<std::size_t>(n), 1.0);
    float cond = 0.0f;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(m.data(), n, n) = a;
        std::fill(b.begin(), b.end(), 1.0);
        state.ResumeTiming();
        ok = kestrel::engine::Invert_LSQ_Matrix(m, b, n, cond) && ok;
        benchmark::DoNotOptimize(m.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    if (!ok) state.SkipWithError("singular");
}
BENCHMARK(BM_Invert_LSQ_Matrix)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_Eigen_PartialPivLU_inverse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Eigen::MatrixXd& a = normal_matrix(n);
    const Eigen::VectorXd rhs = Eigen::VectorXd::Ones(n);
    Eigen::MatrixXd inv(n, n);
    Eigen::VectorXd x(n);
    for (auto _ : state) {
        const Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
        inv = lu.inverse();
        x = lu.solve(rhs);
        benchmark::DoNotOptimize(inv.data());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Eigen_PartialPivLU_inverse)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
