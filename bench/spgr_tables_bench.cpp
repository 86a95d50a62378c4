// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of filling the space-group tables: Init_Spgr_Table alone (612 rows)
// and Init_Spgr_Table plus Init_Wyckoff_Table, as the space-group builder
// calls them at every build. Each should be one copy of a constant image,
// well under 50 microseconds, the table staying allocated between calls.
#include <benchmark/benchmark.h>

#include "kestrel/symmetry/spgr_tables.hpp"

namespace ks = kestrel::symmetry;

namespace {

void BM_Init_Spgr_Table(benchmark::State& state) {
    ks::Init_Spgr_Table();  // the first call allocates; the timed ones rewrite in place
    for (auto _ : state) {
        ks::Init_Spgr_Table();
        benchmark::DoNotOptimize(ks::spgr_tables_state().Spgr_Table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Init_Spgr_Table);

void BM_Init_Spgr_And_Wyckoff_Tables(benchmark::State& state) {
    ks::Init_Spgr_Table();
    ks::Init_Wyckoff_Table();
    for (auto _ : state) {
        ks::Init_Spgr_Table();
        ks::Init_Wyckoff_Table();
        benchmark::DoNotOptimize(ks::spgr_tables_state().Spgr_Table.data());
        benchmark::DoNotOptimize(ks::spgr_tables_state().Wyckoff_Table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Init_Spgr_And_Wyckoff_Tables);

// A fill after a release: the allocation plus the copy.
void BM_Init_Spgr_Table_After_Free(benchmark::State& state) {
    for (auto _ : state) {
        ks::Free_Spgr_Table();
        ks::Init_Spgr_Table();
        benchmark::DoNotOptimize(ks::spgr_tables_state().Spgr_Table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Init_Spgr_Table_After_Free);

}  // namespace

BENCHMARK_MAIN();
