// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a synthetic PIR table of the published size (10294 records, about
// 11 million values, written by tools/apps/gsymmodes_pir_synthetic.py into a
// private temporary directory) against numpy parsing the same numbers
// (np.array(text.split(), float), quoted texts removed first), in one run.
// Counters: the load's seconds, numpy's seconds, their ratio (numpy over
// load; above 1 the load is faster) and both value counts.
//   build/release/bench/gsymmodes_pir_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "peer_script.hpp"
#include "pir_table.hpp"

namespace fs = std::filesystem;
using namespace kestrel;

static void BM_PirTableLoad(benchmark::State& state) {
    fs::path dir;
    if (!bench::Make_Scratch_Dir("gsymmodes_pir", dir)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "tools" / "apps" / "gsymmodes_pir_synthetic.py";
    const fs::path screen = dir / "screen.txt";
    if (!bench::Run_Python_Script({script.string(), "--write", dir.string()}, screen) ||
        !bench::Run_Python_Script({script.string(), "--time-numpy", (dir / "PIR_data.txt").string()}, screen)) {
        state.SkipWithError("the table writer or the numpy peer did not run (/usr/bin/python3 with numpy)");
        fs::remove_all(dir);
        return;
    }
    const auto peer = bench::Read_Key_Values(screen);
    double seconds = 0;
    int loads = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = gsymmodes::Load_Pir_Table(dir.string() + "/");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++loads;
        if (!ok) {
            state.SkipWithError(gsymmodes::Pir_Error_Message().c_str());
            break;
        }
    }
    const auto& t = gsymmodes::pir_table();
    const double values = static_cast<double>(t.k_used + t.operator_used + t.code_used);
    const double load_s = loads ? seconds / loads : 0;
    const double numpy_s = peer.count("numpy_seconds") ? peer.at("numpy_seconds") : 0;
    state.counters["load_s"] = load_s;
    state.counters["numpy_s"] = numpy_s;
    state.counters["ratio_numpy_over_load"] = load_s > 0 ? numpy_s / load_s : 0;
    state.counters["store_values"] = values;
    state.counters["numpy_values"] = peer.count("numpy_values") ? peer.at("numpy_values") : 0;
    state.counters["records"] = t.records_read;
    fs::remove_all(dir);
}
BENCHMARK(BM_PirTableLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
