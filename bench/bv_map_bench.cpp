// SPDX-License-Identifier: GPL-3.0-or-later
// Bond-valence sum map of SrTiO3 (a = 3.905) as a 5 x 5 x 5 supercell in P 1
// (625 atoms, a = 19.525 A), test ion Sr, on a 64^3 grid with a cut-off of
// 6 A; single thread. The peer is a vectorised numpy brute force of the same
// map (tools/tables/bv_map_bench_numpy.py, run by /usr/bin/python3 in the
// same run); its compute time, without the interpreter's start, is reported
// as the manual time of BM_numpy_peer.
#include <benchmark/benchmark.h>

#include "kestrel/tables/bv_maps.hpp"
#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>

namespace {

using namespace kestrel;

constexpr int cells = 5;
constexpr float a0 = 3.905f;
constexpr int grid = 64;
constexpr float cutoff = 6.0f;

struct Perovskite {
    tables::Atom_Config_List config;
    symmetry::Space_Group_Data group;
    crystal::Crystal_Cell cell;

    Perovskite() {
        const float a = cells * a0;
        crystal::Build_Crystal_Cell({a, a, a}, {90, 90, 90}, cell);
        symmetry::Set_SpaceGroup("P 1", group);
        struct Base {
            const char* symbol;
            float charge, x, y, z;
        };
        const Base base[] = {{"Sr", 2, 0, 0, 0},
                             {"Ti", 4, 0.5f, 0.5f, 0.5f},
                             {"O", -2, 0.5f, 0.5f, 0},
                             {"O", -2, 0.5f, 0, 0.5f},
                             {"O", -2, 0, 0.5f, 0.5f}};
        crystal::Atom_List list;
        crystal::Allocate_Atom_List(5 * cells * cells * cells, list);
        tables::Allocate_Atom_Config_List(list, config);
        std::size_t n = 0;
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
                for (int k = 0; k < cells; ++k)
                    for (const Base& b : base) {
                        crystal::Atom_Record& r = config.Atoms[n++];
                        r.Label = std::string(b.symbol) + std::to_string(n);
                        r.Label.resize(20, ' ');
                        r.Chem_Symbol = b.symbol;
                        r.Chem_Symbol.resize(2, ' ');
                        r.Charge = b.charge;
                        r.Occ = 1;
                        r.Mult = 1;
                        r.Coords = {(i + b.x) / cells, (j + b.y) / cells, (k + b.z) / cells};
                    }
        tables::Species_From_Atom_List(config);
        tables::Fill_BVS_Pair_Table(config);
    }
    // The SR+2 / O-2 pair (species: O-2, SR+2, TI+4 sorted cations first).
    float d0() const { return tables::BVS_D0()(1, 3); }
    float b0() const { return tables::BVS_B0()(1, 3); }
};

double grid_sum(const std::vector<float>& g) {
    return std::accumulate(g.begin(), g.end(), 0.0,
                           [](double s, float v) { return s + static_cast<double>(v); });
}

void BM_bvs_map(benchmark::State& state) {
    Perovskite p;
    tables::BV_Map_Result r;
    for (auto _ : state) {
        tables::BVS_Map_Records(p.config, p.group, p.cell, grid, grid, grid, "SR+2", cutoff,
                                std::nullopt, nullptr, r);
        benchmark::DoNotOptimize(r.grid.data());
    }
    if (!r.produced) state.SkipWithError(tables::BVS_Error_Message().c_str());
    state.counters["terms"] = static_cast<double>(r.image_terms);
    state.counters["terms_per_s"] = benchmark::Counter(
        static_cast<double>(r.image_terms), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["map_sum"] = grid_sum(r.grid);
}

void BM_numpy_peer(benchmark::State& state) {
    Perovskite p;
    // The repository root: KESTREL_SOURCE_DIR when set, else three levels
    // above this program (build/<config>/bench/).
    namespace fs = std::filesystem;
    const char* root_env = std::getenv("KESTREL_SOURCE_DIR");
    std::error_code ec;
    const fs::path root =
        root_env ? fs::path(root_env)
                 : fs::canonical("/proc/self/exe", ec).parent_path() / ".." / ".." / "..";
    const fs::path script = root / "tools" / "tables" / "bv_map_bench_numpy.py";
    const std::string command = "/usr/bin/python3 " + script.string() + " " +
                                std::to_string(p.d0()) + " " + std::to_string(p.b0());
    double terms = 0, sum = 0;
    for (auto _ : state) {
        std::FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = -1;
        if (pipe) {
            if (std::fscanf(pipe, "seconds %lf terms %lf sum %lf", &seconds, &terms, &sum) != 3)
                seconds = -1;
            char rest[256];
            while (std::fgets(rest, sizeof rest, pipe)) {
            }  // read to the end, so the script is not cut off
            ::pclose(pipe);
        }
        if (seconds < 0) {
            state.SkipWithError(("cannot run " + command).c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["terms"] = terms;
    state.counters["terms_per_s"] =
        benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["map_sum"] = sum;
}

BENCHMARK(BM_bvs_map)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_numpy_peer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
