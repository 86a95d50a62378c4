// SPDX-License-Identifier: GPL-3.0-or-later
// Unique reflection lists to d = 0.5 A (s_max = 1): F m -3 m with a = 10 A
// and P -1 in a triclinic cell of about 20 A (20, 21, 22, 81, 86, 79), sorted by
// sin(theta)/lambda with multiplicities. The peer, cctbx's
// miller.build_set(anomalous_flag=False) on the same cells, is timed by
// tools/crystal/reflection_list_bench_cctbx.py in the same run.
#include <benchmark/benchmark.h>

#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace {

using namespace kestrel;

void unique_list(benchmark::State& state, const char* symbol, crystal::Vec3<float> l, crystal::Vec3<float> a) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell(l, a, cell);
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    std::vector<crystal::Hkl_Record> refs(
        static_cast<std::size_t>(crystal::Get_Max_Num_Reflections(1.0f, cell.Cell_Volume, std::nullopt, 1)));
    int n = 0;
    for (auto _ : state) {
        crystal::Generate_Unique_Reflections(cell, g, true, 0.0f, 1.0f, "s", n, refs);
        benchmark::DoNotOptimize(refs.data());
    }
    state.counters["reflections"] = n;
}

BENCHMARK_CAPTURE(unique_list, Fm3m_a10, "F m -3 m", {10, 10, 10}, {90, 90, 90})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(unique_list, P1bar_20A, "P -1", {20, 21, 22}, {81, 86, 79})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
