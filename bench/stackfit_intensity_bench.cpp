// SPDX-License-Identifier: GPL-3.0-or-later
// The stacking-fault engine's intensity at one reciprocal point for models
// of 1, 2 and 3 layer types (the reference models of the engine's tests):
// PNTINT with its point preparation, and INTENS alone as the integration
// calls it on a prepared rod (stacking matrix, solve, sum). The peer is
// Eigen's partial-pivoting LU solve of the same (I - M) s = f, without the
// matrix's construction. Nothing is allocated per point.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <string>

#include "../apps/stackfit/engine/tests/model_table.hpp"

using namespace kestrel::stackfit;
using namespace kestrel::stackfit::testing;

namespace {

const char* const Model_Names[] = {"", "single", "two", "three"};

void load(int types) {
    static const std::vector<Table_Model> models =
        read_model_table(KESTREL_SOURCE_DIR "/apps/stackfit/engine/tests/data/intensity_reference.txt");
    Reset_Stack_Model();
    for (const Table_Model& t : models)
        if (t.name == Model_Names[types]) {
            if (!load_table_model(t)) std::abort();
            return;
        }
    std::abort();
}

void BM_PNTINT(benchmark::State& state) {
    load(static_cast<int>(state.range(0)));
    bool ok = true;
    double l = 0.3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PNTINT(1, 0, l, ok));
        l += 1e-7;
    }
}

void BM_INTENS(benchmark::State& state) {
    load(static_cast<int>(state.range(0)));
    Stack_Model& m = stack_model();
    Set_Atom_HK_Phase(1, 0);
    Prepare_Stacking_Matrix(1, 0);
    Layer_Form_Factors(m.layer_ff, m.a0 + 0.09 * m.c0, 0.3);
    bool ok = true;
    double l = 0.3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(INTENS(m.layer_ff, 1, 0, l, ok));
        l += 1e-7;
    }
}

void BM_Eigen_LU_Solve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    load(n);
    Stack_Model& m = stack_model();
    Set_Atom_HK_Phase(1, 0);
    Prepare_Stacking_Matrix(1, 0);
    Layer_Form_Factors(m.layer_ff, m.a0 + 0.09 * m.c0, 0.3);
    Stacking_Matrix(1, 0, 0.3);
    Eigen::MatrixXcd a(n, n);
    Eigen::VectorXcd f(n), s(n);
    for (int i = 0; i < n; ++i) {
        f(i) = m.layer_ff[i];
        for (int j = 0; j < n; ++j) a(i, j) = (i == j ? 1.0 : 0.0) - m.stack_mat[i][j];
    }
    Eigen::PartialPivLU<Eigen::MatrixXcd> lu(n);
    for (auto _ : state) {
        lu.compute(a);
        s.noalias() = lu.solve(f);
        benchmark::DoNotOptimize(s.data());
    }
}

}  // namespace

BENCHMARK(BM_PNTINT)->DenseRange(1, 3);
BENCHMARK(BM_INTENS)->DenseRange(1, 3);
BENCHMARK(BM_Eigen_LU_Solve)->DenseRange(1, 3);
BENCHMARK_MAIN();
