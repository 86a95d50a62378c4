// SPDX-License-Identifier: GPL-3.0-or-later
// The load of the magnetic space-group database ("magnetic_data.txt", about
// 6 MB, the suite's Docs/ directory), as Spinsym does it when it starts, and
// as a peer in the same run pymatgen's MagneticSpaceGroup built for all 1651
// groups from its sqlite tables (bench/spinsym_pymatgen_load.py, run once by
// /usr/bin/python3; skipped when pymatgen is missing).
//   BM_Read_Magnetic_Database  Read_Magnetic_Database with KESTREL set to the
//                              source tree (open, read and parse the file)
//   BM_Pymatgen_Load           the peer's times: all 1651 MagneticSpaceGroup
//                              objects, and the bare sqlite rows (unparsed);
//                              counters give the ratios peer/kestrel
// Both must find 1651 groups with the same counts of types 1-4
// (230/230/674/517); otherwise the benchmark fails (exit status 1).
//   build/release/bench/spinsym_load_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "magnetic_database.hpp"
#include "peer_script.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::spinsym;

double load_seconds = 0;
std::array<int, 5> type_counts{};  // [0]: the groups, [t]: type t
bool failed = false;

void BM_Read_Magnetic_Database(benchmark::State& state) {
    ::setenv("KESTREL", KESTREL_SOURCE_DIR, 1);
    const fs::path file = Magnetic_Database_Path(KESTREL_SOURCE_DIR);
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    double total = 0;
    bool ok = false;
    std::string message;
    Magnetic_Database db;
    for (auto _ : state) {
        Magnetic_Database fresh;
        std::ostringstream console;
        const auto t0 = std::chrono::steady_clock::now();
        Read_Magnetic_Database(fresh, ok, message, console);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) break;
        state.PauseTiming();
        db = std::move(fresh);  // the old database is freed outside the timing
        state.ResumeTiming();
    }
    if (!ok) {
        state.SkipWithError(("the database did not load: " + message).c_str());
        failed = true;
        return;
    }
    load_seconds = total / static_cast<double>(state.iterations());
    type_counts = {};
    type_counts[0] = static_cast<int>(db.groups.size());
    for (const Magnetic_Space_Group& g : db.groups)
        if (g.magnetic_type >= 1 && g.magnetic_type <= 4) ++type_counts[g.magnetic_type];
    state.counters["groups"] = type_counts[0];
    for (int t = 1; t <= 4; ++t) state.counters["type" + std::to_string(t)] = type_counts[t];
    state.counters["MB"] = ec ? -1.0 : static_cast<double>(bytes) / 1e6;
    if (!ec) state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    if (type_counts[0] != magnetic_group_count) {
        state.SkipWithError("the database does not hold 1651 groups");
        failed = true;
    }
}
BENCHMARK(BM_Read_Magnetic_Database)->Unit(benchmark::kMillisecond);

void BM_Pymatgen_Load(benchmark::State& state) {
    if (load_seconds <= 0) {
        state.SkipWithError("the database load did not run");
        failed = true;
        return;
    }
    fs::path scratch;
    if (!bench::Make_Scratch_Dir("spinsym_bench", scratch)) {
        state.SkipWithError("no scratch directory");
        failed = true;
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "spinsym_pymatgen_load.py";
    const fs::path screen = scratch / "peer.txt";
    bool ran = false;
    for (auto _ : state) ran = bench::Run_Python_Script({script.string()}, screen);
    auto peer = bench::Read_Key_Values(screen);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (!ran) {
        state.SkipWithError("the pymatgen peer did not run (/usr/bin/python3)");
        failed = true;
        return;
    }
    if (peer["missing"] == 1.0) {
        state.SkipWithError("pymatgen is not installed: no peer");
        return;
    }
    bool same = peer["groups"] == type_counts[0];
    for (int t = 1; t <= 4; ++t) same = same && peer["type" + std::to_string(t)] == type_counts[t];
    if (!same) {
        state.SkipWithError("pymatgen's groups or types differ from the database's");
        failed = true;
        return;
    }
    const double objects = peer["objects_seconds"], rows = peer["sqlite_seconds"];
    state.counters["kestrel_load_s"] = load_seconds;
    state.counters["pymatgen_import_s"] = peer["import_seconds"];
    state.counters["pymatgen_groups_s"] = objects;
    state.counters["pymatgen_sqlite_s"] = rows;
    state.counters["groups_over_load"] = objects / load_seconds;
    state.counters["sqlite_over_load"] = rows / load_seconds;
    state.counters["groups"] = peer["groups"];
    state.SetLabel("1651 groups; ratios peer/kestrel");
}
BENCHMARK(BM_Pymatgen_Load)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (failed) std::fprintf(stderr, "spinsym_load_bench: FAILED (see the error of the benchmark above)\n");
    return failed ? 1 : 0;
}
