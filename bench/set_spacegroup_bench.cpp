// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of building a complete space-group record (route, parser or closure,
// all operators and their texts, Wyckoff orbits) for representative symbols
// and for every setting of the table; each build should take well under a
// millisecond.
#include <benchmark/benchmark.h>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"

#include <string>
#include <vector>

namespace ks = kestrel::symmetry;

namespace {

void BM_Set_SpaceGroup(benchmark::State& state, const char* symbol) {
    ks::Space_Group_Data group;
    for (auto _ : state) {
        ks::Set_SpaceGroup(symbol, group);
        benchmark::DoNotOptimize(group.Operators.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, P1, "P 1");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, P21_c, "P 21/c");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, I41_amd, "I 41/a m d");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Fd3m, "F d -3 m");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, P63_mmc, "P 63/m m c");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Fm3m_Hall, "-F 4 2 3");

// One iteration builds all 612 settings from their Hall symbols; the time per
// build is the iteration time divided by 612.
void BM_Set_SpaceGroup_All_Settings(benchmark::State& state) {
    std::vector<std::string> symbols;
    for (const ks::Spgr_Table_Row& row : ks::spgr_rows)
        symbols.emplace_back(kestrel::core::trim(row.hall_symbol()));
    ks::Space_Group_Data group;
    for (auto _ : state) {
        for (const std::string& s : symbols) {
            ks::Set_SpaceGroup(s, group, std::nullopt, std::nullopt, "HAL");
            benchmark::DoNotOptimize(group.Operators.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(symbols.size()));
}
BENCHMARK(BM_Set_SpaceGroup_All_Settings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
