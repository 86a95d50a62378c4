// SPDX-License-Identifier: GPL-3.0-or-later
// Coordination tables of the annealing loop: a full build for 500 atoms in a
// 20 A cubic cell (P 1, and P 21/c with 125 atoms in the asymmetric unit, 500
// in the cell), and the partial refresh after one atom moves. d_max 3.2 A,
// atoms at fixed pseudo-random positions (seed 2026).
#include <benchmark/benchmark.h>

#include "kestrel/crystal/coordination.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <random>

namespace {

using namespace kestrel;

struct Setup {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    int capacity = 0;
    float d_max = 3.2f;

    Setup(const char* symbol, int n) {
        crystal::Build_Crystal_Cell({20, 20, 20}, {90, 90, 90}, cell);
        symmetry::Set_SpaceGroup(symbol, group);
        crystal::Allocate_Atom_List(n, atoms);
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (auto& a : atoms.Atoms) a.Coords = {u(rng), u(rng), u(rng)};
        crystal::Alloc_Coordination_Arrays(atoms, group.General_Multiplicity, d_max, capacity);
    }
};

void full_build(benchmark::State& state, const char* symbol, int n) {
    Setup s(symbol, n);
    for (auto _ : state) {
        crystal::Set_Coordination_Tables(s.capacity, s.d_max, s.cell, s.group, s.atoms);
        benchmark::DoNotOptimize(crystal::Coordination_Tables().Neighbour_Count.data());
    }
}

void partial_refresh(benchmark::State& state, const char* symbol, int n) {
    Setup s(symbol, n);
    crystal::Set_Coordination_Tables(s.capacity, s.d_max, s.cell, s.group, s.atoms);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int moved = 0;
    for (auto _ : state) {
        moved = (moved + 37) % n;
        s.atoms.Atoms[moved].Coords = {u(rng), u(rng), u(rng)};
        crystal::Set_Partial_Coordination_Tables(moved + 1, s.capacity, s.d_max, s.cell, s.group, s.atoms);
        benchmark::DoNotOptimize(crystal::Coordination_Tables().Neighbour_Count.data());
    }
}

BENCHMARK_CAPTURE(full_build, P1_500, "P 1", 500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_build, P21c_125, "P 21/c", 125)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(partial_refresh, P1_500, "P 1", 500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(partial_refresh, P21c_125, "P 21/c", 125)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
