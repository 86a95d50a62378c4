// SPDX-License-Identifier: GPL-3.0-or-later
// Map routines: the iso-surface of a 128^3 grid at one level (Calc_Iso_Surface,
// mixed polygons) and the peak search of a 64^3 grid in P 1 21/c 1. The peers,
// skimage's marching cubes on the same 128^3 grid and scipy's maximum filter
// (the candidate step alone) on the same 64^3 grid, are timed by
// tools/instrument/map_bench_skimage.py in the same run and printed after.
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

#include "kestrel/crystal/cell.hpp"
#include "kestrel/instrument/map_isosurface.hpp"
#include "kestrel/instrument/map_peaks.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace ki = kestrel::instrument;

namespace {

// Periodic sum of Gaussians at random positions, x fastest.
std::vector<float> blobs(int n, int count, double width, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<float> g(static_cast<std::size_t>(n) * n * n, 0.0f);
    // The cut is at four widths, where a blob has fallen to exp(-8), about 0.0003 of its height.
    // For n = 128 and width 0.03 this gives 15.36, so reach is 16 and a blob touches 33^3 points.
    // That span is shorter than the grid, so one blob never adds twice to the same point.
    const int reach = static_cast<int>(std::ceil(4 * width * n));
    for (int b = 0; b < count; ++b) {
        // Braced initialisers are evaluated left to right, so the draws come in a fixed order: x,
        // y, z, then the height. Reordering them changes the grid for a given seed.
        const double c[3] = {u(gen), u(gen), u(gen)};
        const double h = 0.5 + u(gen);
        const int ci[3] = {static_cast<int>(c[0] * n), static_cast<int>(c[1] * n), static_cast<int>(c[2] * n)};
        for (int dk = -reach; dk <= reach; ++dk)
            for (int dj = -reach; dj <= reach; ++dj)
                for (int di = -reach; di <= reach; ++di) {
                    // These indices stay unwrapped for the distance and are wrapped only for
                    // storage, which carries a blob across the cell face. With n = 128 and centre
                    // 0.99, ci is 126; di = 5 gives i = 131, a distance of 131/128 - 0.99 = 0.033,
                    // stored at index 3.
                    const int i = ci[0] + di, j = ci[1] + dj, k = ci[2] + dk;
                    const double dx = static_cast<double>(i) / n - c[0], dy = static_cast<double>(j) / n - c[1],
                                 dz = static_cast<double>(k) / n - c[2];
                    const double r2 = dx * dx + dy * dy + dz * dz;
                    // The second modulus is for negative indices, as % keeps the sign in C++: for
                    // q = -3 and n = 128, -3 + 128 = 125.
                    const auto w = [n](int q) { return ((q % n) + n) % n; };
                    g[static_cast<std::size_t>(w(i) + n * (w(j) + n * w(k)))] +=
                        static_cast<float>(h * std::exp(-r2 / (2 * width * width)));
                }
    }
    return g;
}

constexpr int iso_n = 128, peak_n = 64;
constexpr float iso_level = 0.6f;

const std::vector<float>& iso_grid() {
    // Built on the first call and kept, so the benchmark and the file written for the peer hold
    // the same values. The benchmark calls this before its loop, which keeps the construction out
    // of the time.
    static const std::vector<float> g = blobs(iso_n, 60, 0.03, 7);
    return g;
}
const std::vector<float>& peak_grid() {
    static const std::vector<float> g = blobs(peak_n, 40, 0.025, 9);
    return g;
}

std::string write_raw(const std::vector<float>& g, const char* name) {
    const std::string p = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(g.data()), static_cast<std::streamsize>(g.size() * sizeof(float)));
    return p;
}

void BM_Calc_Iso_Surface_128(benchmark::State& state) {
    const auto& g = iso_grid();
    // Allocated once at full capacity, so the loop times the surface and not the allocation.
    std::vector<ki::Iso_Vertex> v(ki::Iso_Vertex_Capacity);
    const float levels[1] = {iso_level};
    int counts[1] = {0};
    for (auto _ : state) {
        ki::Calc_Iso_Surface({g.data(), iso_n, iso_n, iso_n}, levels, "TT", counts, v);
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["vertices"] = counts[0];
}

void BM_Search_Map_Peaks_64(benchmark::State& state) {
    const auto& g = peak_grid();
    kestrel::symmetry::Space_Group_Data group;
    kestrel::symmetry::Set_SpaceGroup("P 1 21/c 1", group);
    kestrel::crystal::Crystal_Cell cell;
    // Only beta differs from 90 degrees, as the monoclinic group with unique axis b requires.
    kestrel::crystal::Build_Crystal_Cell({12.0f, 14.0f, 13.0f}, {90.0f, 101.0f, 90.0f}, cell);
    std::vector<ki::Map_Peak> peaks(200);
    int found = 0;
    for (auto _ : state) {
        // The count goes in as the length of the peak list and is read afterwards as the number
        // found, so it is set again before each call.
        found = 200;
        ki::Search_Map_Peaks({g.data(), peak_n, peak_n, peak_n}, group, cell, found, peaks);
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["peaks"] = found;
}

// Best of the repetitions, as the peer reports its best run: the machine is shared.
BENCHMARK(BM_Calc_Iso_Surface_128)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Search_Map_Peaks_64)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the peer has to run after the benchmarks, on files
// made from the same grids.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a command-line filter left out a benchmark, its grid is first built here.
    const std::string iso = write_raw(iso_grid(), "kestrel_map_bench_iso.f32");
    const std::string peak = write_raw(peak_grid(), "kestrel_map_bench_peak.f32");
    const std::filesystem::path script =
        std::filesystem::path(KESTREL_SOURCE_DIR) / "tools/instrument/map_bench_skimage.py";
    // The script takes its arguments by position: iso file, its edge, the level, peak file, its
    // edge.
    const std::string command = "/usr/bin/python3 " + script.string() + " " + iso + " " + std::to_string(iso_n) + " " +
                                std::to_string(iso_level) + " " + peak + " " + std::to_string(peak_n);
    std::printf("peer: %s\n", command.c_str());
    // The child process writes to the same stdout; without the flush, a buffered line could appear
    // after the peer's output.
    std::fflush(stdout);
    // The call returns only when the command has ended, so the two files can be removed right
    // after it.
    const int rc = std::system(command.c_str());
    std::filesystem::remove(iso);
    std::filesystem::remove(peak);
    // The raw status is not passed on: on Linux an exit code of 1 comes back as 256, whose low
    // eight bits are 0 and would read as success.
    return rc == 0 ? 0 : 1;
}
