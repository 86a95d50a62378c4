// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a 10^5-point XRDML file (one scan) through Import_Pattern_File
// with "PANALYTICAL", time per point. Counts are single digits so that the
// scan's line stays within the layout's 256000-character lines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "kestrel/instrument/pattern_import.hpp"

namespace ki = kestrel::instrument;

namespace {

constexpr int n_points = 100000;

// The static local runs its lambda on the first call only, so repeated runs of the benchmark share
// one file. The stream closes as the lambda returns, so the file is complete before a caller gets
// the path.
const std::string& xrdml_file() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "kestrel_pattern_bench_100000.xrdml").string();
        std::mt19937 gen(13);
        // One digit each gives 100000 digits and 99999 separators, 199999 characters plus the
        // tags; two-digit counts could reach 299999 and pass the line limit.
        std::uniform_int_distribution<int> c(0, 9);
        std::ofstream out(p);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xrdMeasurements>\n <xrdMeasurement>\n"
               "  <kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n  <kAlpha2 unit=\"Angstrom\">1.5444260</kAlpha2>\n"
               "  <kBeta unit=\"Angstrom\">1.3922500</kBeta>\n  <ratioKAlpha2KAlpha1>0.5000</ratioKAlpha2KAlpha1>\n"
               "  <positions axis=\"2Theta\" unit=\"deg\">\n   <startPosition>5.0</startPosition>\n"
               "   <endPosition>105.0</endPosition>\n  </positions>\n  <intensities unit=\"counts\">";
        for (int i = 0; i < n_points; ++i) out << (i ? " " : "") << c(gen);
        out << "</intensities>\n </xrdMeasurement>\n</xrdMeasurements>\n";
        return p;
    }();
    return path;
}

void BM_ImportXrdml(benchmark::State& state) {
    // Fetched ahead of the loop, so writing the file is not timed.
    const std::string& path = xrdml_file();
    for (auto _ : state) {
        ki::Diffraction_Pattern p;
        ki::Import_Pattern_File(path, p, "PANALYTICAL");
        if (ki::Pattern_Error() || p.npts != n_points) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(p.y.data());
    }
    state.SetItemsProcessed(state.iterations() * n_points);
    // kIsRate divides by the elapsed seconds and kInvert flips the result; the 1e-9 turns seconds
    // into nanoseconds. Ten iterations in 0.02 s give 0.02 / (10 * 100000 * 1e-9) = 20 ns per
    // point.
    state.counters["ns_per_point"] = benchmark::Counter(static_cast<double>(state.iterations()) * n_points * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportXrdml)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
