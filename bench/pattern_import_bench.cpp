// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a 70000-point XY file (title line, then x y sigma) through
// Import_Pattern_File with "XYSIGMA", time per point; the peer, numpy.loadtxt
// on the same file, is timed by tools/instrument/pattern_import_bench_numpy.py
// in the same run and printed beside it. Compare the "min" line with it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kestrel/instrument/pattern_import.hpp"

namespace ki = kestrel::instrument;

namespace {

constexpr int n_points = 70000;

const std::string& xy_file() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "kestrel_pattern_bench_70000.xy").string();
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> y(10.0, 90000.0);
        std::ofstream out(p);
        out << "Pattern of 70000 points\n";
        char buf[96];
        for (int i = 0; i < n_points; ++i) {
            const double v = y(gen);
            std::snprintf(buf, sizeof buf, "%10.4f %12.3f %9.3f\n", 5.0 + 0.002 * i, v, std::sqrt(v));
            out << buf;
        }
        return p;
    }();
    return path;
}

void BM_Import_Pattern_File_XY(benchmark::State& state) {
    const std::string& path = xy_file();
    for (auto _ : state) {
        ki::Diffraction_Pattern p;
        ki::Import_Pattern_File(path, p, "XYSIGMA");
        if (ki::Pattern_Error() || p.npts != n_points) {
            state.SkipWithError("import failed");
            return;
        }
        benchmark::DoNotOptimize(p.y.data());
    }
    state.SetItemsProcessed(state.iterations() * n_points);
    state.counters["ns_per_point"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * n_points, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The best of ten repetitions, as the peer reports its best of ten runs: the
// machine is shared, and the least disturbed run is the one to compare.
BENCHMARK(BM_Import_Pattern_File_XY)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The peer on the same file, in the same run.
    const std::filesystem::path script =
        std::filesystem::path(KESTREL_SOURCE_DIR) / "tools/instrument/pattern_import_bench_numpy.py";
    const std::string command = "/usr/bin/python3 " + script.string() + " " + xy_file();
    std::printf("peer: %s\n", command.c_str());
    std::fflush(stdout);
    const int rc = std::system(command.c_str());
    std::filesystem::remove(xy_file());
    return rc == 0 ? 0 : 1;
}
