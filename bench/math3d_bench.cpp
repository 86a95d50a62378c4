// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D maths module's small kernels against Eigen's fixed-size
// equivalents: inverse, determinant, cross product, symmetric 3x3
// eigen-decomposition; and the fixed-point solver on operator matrices.
#include "kestrel/core/math3d.hpp"

#include <benchmark/benchmark.h>
#include <Eigen/Dense>

#include <random>
#include <vector>

namespace kc = kestrel::core;

namespace {

// Size of each random input set. The benchmarks on random matrices go through the whole set in one
// iteration and report iterations times batch as items, so their rates are per matrix, not per
// pass.
constexpr int batch = 256;

// The generator restarts from the same seed on each call, so two calls with the same arguments
// return equal matrices. That is how a kernel and its Eigen counterpart get the same input
// although each builds its own set. Values are drawn in double and then narrowed, so the float set
// is the double set rounded.
template <class T>
std::vector<kc::Mat3<T>> random_mats(bool symmetric) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> u(-2, 2);
    std::vector<kc::Mat3<T>> v(batch);
    for (auto& m : v) {
        for (auto& x : m.e) x = static_cast<T>(u(gen));
        // Copies the upper triangle over the lower one, for example m(1, 0) = m(0, 1). All nine
        // elements have been drawn by then, so the diagonal and upper triangle equal those of the
        // unsymmetric set.
        if (symmetric)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < i; ++j) m(i, j) = m(j, i);
    }
    return v;
}

// Copies by (row, column), so the result does not depend on how either matrix type orders its
// storage. E cannot be deduced from the argument, so callers have to name it.
template <class T, class E>
std::vector<E> as_eigen(const std::vector<kc::Mat3<T>>& in) {
    std::vector<E> out(in.size());
    for (std::size_t k = 0; k < in.size(); ++k)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out[k](i, j) = in[k](i, j);
    return out;
}

void BM_Invert_Matrix_3x3_dp(benchmark::State& st) {
    const auto m = random_mats<double>(false);
    for (auto _ : st)
        for (const auto& a : m) benchmark::DoNotOptimize(kc::Invert_Matrix_3x3_dp(a));
    st.SetItemsProcessed(st.iterations() * batch);
}
void BM_Eigen_Inverse_3d(benchmark::State& st) {
    const auto m = as_eigen<double, Eigen::Matrix3d>(random_mats<double>(false));
    for (auto _ : st)
        for (const auto& a : m) {
            // inverse() only returns an expression in Eigen. Assigning it to a Matrix3d is what
            // makes the inverse get computed inside the timed loop.
            Eigen::Matrix3d r = a.inverse();
            benchmark::DoNotOptimize(r);
        }
    st.SetItemsProcessed(st.iterations() * batch);
}
void BM_Determinant_Real_3x3(benchmark::State& st) {
    const auto m = random_mats<float>(false);
    for (auto _ : st)
        for (const auto& a : m) benchmark::DoNotOptimize(kc::Determinant_Real_3x3(a));
    st.SetItemsProcessed(st.iterations() * batch);
}
void BM_Eigen_Determinant_3f(benchmark::State& st) {
    const auto m = as_eigen<float, Eigen::Matrix3f>(random_mats<float>(false));
    for (auto _ : st)
        for (const auto& a : m) benchmark::DoNotOptimize(a.determinant());
    st.SetItemsProcessed(st.iterations() * batch);
}
// The operands are the first two columns of each matrix, the same pairs that BM_Eigen_Cross_3d
// takes with col(0) and col(1).
void BM_Cross_Product_Real_dp(benchmark::State& st) {
    const auto m = random_mats<double>(false);
    for (auto _ : st)
        for (const auto& a : m)
            benchmark::DoNotOptimize(kc::Cross_Product_Real_dp({a(0, 0), a(1, 0), a(2, 0)},
                                                               {a(0, 1), a(1, 1), a(2, 1)}));
    st.SetItemsProcessed(st.iterations() * batch);
}
void BM_Eigen_Cross_3d(benchmark::State& st) {
    const auto m = as_eigen<double, Eigen::Matrix3d>(random_mats<double>(false));
    for (auto _ : st)
        for (const auto& a : m) {
            Eigen::Vector3d r = a.col(0).cross(a.col(1));
            benchmark::DoNotOptimize(r);
        }
    st.SetItemsProcessed(st.iterations() * batch);
}
void BM_Matrix_Diag_Eigen(benchmark::State& st) {
    const auto m = random_mats<float>(true);
    kc::Vec3<float> values;
    kc::Mat3<float> vectors;
    for (auto _ : st)
        for (const auto& a : m) {
            kc::Matrix_Diag_Eigen(a, values, vectors);
            benchmark::DoNotOptimize(values);
        }
    st.SetItemsProcessed(st.iterations() * batch);
}
void BM_Eigen_SelfAdjoint_3f(benchmark::State& st) {
    const auto m = as_eigen<float, Eigen::Matrix3f>(random_mats<float>(true));
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> es;
    for (auto _ : st)
        for (const auto& a : m) {
            // With its default option compute() finds the eigenvectors too, which matches
            // Matrix_Diag_Eigen being asked for both values and vectors.
            es.compute(a);
            benchmark::DoNotOptimize(es.eigenvalues());
        }
    st.SetItemsProcessed(st.iterations() * batch);
}
void BM_Eigen_SelfAdjointDirect_3f(benchmark::State& st) {
    const auto m = as_eigen<float, Eigen::Matrix3f>(random_mats<float>(true));
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> es;
    for (auto _ : st)
        for (const auto& a : m) {
            // computeDirect() uses a closed-form solution in place of the iterative one of
            // compute(), trading some accuracy for speed.
            es.computeDirect(a);
            benchmark::DoNotOptimize(es.eigenvalues());
        }
    st.SetItemsProcessed(st.iterations() * batch);
}
// R - I of the 48 operations of m-3m (all signed permutation matrices).
void BM_Solve_System_3x3_Operators(benchmark::State& st) {
    std::vector<kc::Mat3<int>> ops;
    // p[i] is the column of the nonzero element in row i. Six permutations times eight sign
    // choices give the 48 matrices.
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& p : perms)
        for (int s = 0; s < 8; ++s) {
            kc::Mat3<int> a;
            // Bit i of s makes row i negative: s = 5 negates rows 0 and 2. Only one element per
            // row is written, so the others have to be zero from Mat3's default initialisation.
            for (int i = 0; i < 3; ++i) a(i, p[i]) = (s >> i) & 1 ? -1 : 1;
            // The permutation {1, 0, 2} with s = 0 becomes the rows (-1 1 0), (1 -1 0), (0 0 0).
            // The identity becomes the zero matrix, so the solver meets singular systems as well
            // as regular ones.
            for (int i = 0; i < 3; ++i) a(i, i) -= 1;
            ops.push_back(a);
        }
    kc::Vec3<float> base, slope;
    kc::Vec3<int> index;
    for (auto _ : st)
        for (const auto& a : ops) {
            kc::Solve_System_3x3(a, {0.25f, -0.5f, 0.125f}, base, slope, index);
            benchmark::DoNotOptimize(base);
        }
    // Counts the 48 operators of this list, not batch, so the rate is per system solved.
    st.SetItemsProcessed(st.iterations() * static_cast<long>(ops.size()));
}

}  // namespace

BENCHMARK(BM_Invert_Matrix_3x3_dp);
BENCHMARK(BM_Eigen_Inverse_3d);
BENCHMARK(BM_Determinant_Real_3x3);
BENCHMARK(BM_Eigen_Determinant_3f);
BENCHMARK(BM_Cross_Product_Real_dp);
BENCHMARK(BM_Eigen_Cross_3d);
BENCHMARK(BM_Matrix_Diag_Eigen);
BENCHMARK(BM_Eigen_SelfAdjoint_3f);
BENCHMARK(BM_Eigen_SelfAdjointDirect_3f);
BENCHMARK(BM_Solve_System_3x3_Operators);

BENCHMARK_MAIN();
