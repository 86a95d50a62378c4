// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a large scene in latticeview: a P 1 scene of 20,000 and one of
// 200,000 atoms (no bonds, a cubic cell of 60 A, positions drawn with a fixed
// seed) read by Read_Scene_File under the headless backend, each atom's
// object list compiled and the master list built. The peer, in the same run:
// a plain loop that reads the scene's lines and their three coordinates with
// sscanf (the floor of any reader of the file). Counters give the seconds,
// the ratio to the peer and the ratio of the 200,000-atom time to the
// 20,000-atom one (10 for a read in linear time).
//   build/release/bench/latticeview_open_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "scene.hpp"


namespace {

namespace fs = std::filesystem;
using namespace kestrel::latticeview;

fs::path scratch() {
    static const fs::path p = [] {
        fs::path d = fs::temp_directory_path() / ("latticeview_open_bench_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return p;
}

// The scene of n atoms.
struct Files {
    fs::path qsc;
};
Files files_for(int n) {
    static std::map<int, Files> made;
    if (auto it = made.find(n); it != made.end()) return it->second;
    Files f{scratch() / ("p1_" + std::to_string(n) + ".qsc")};
    std::mt19937 rng(20261231);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::ofstream qsc(f.qsc);
    qsc << "TITLE P 1 scene of " << n << " atoms\nSPACEG P 1\nCELL 60 60 60 90 90 90\nBOX 0 1 0 1 0 1\n";
    char line[160];
    for (int i = 0; i < n; ++i) {
        const double x = u(rng), y = u(rng), z = u(rng);
        const char* symbol = i % 2 ? "O" : "Si";
        std::snprintf(line, sizeof line, "%s%d %s %.5f %.5f %.5f", symbol, i + 1, symbol, x, y, z);
        qsc << "ATOM " << line << '\n';
    }
    return made[n] = f;
}

std::map<std::string, double>& seconds() {
    static std::map<std::string, double> s;
    return s;
}

double timed(benchmark::State& state, const std::string& key, auto&& body) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double s = total / static_cast<double>(state.iterations());
    seconds()[key] = s;
    state.counters["seconds"] = s;
    return s;
}

void BM_PlainLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Files f = files_for(n);
    long long read = 0;
    timed(state, "plain" + std::to_string(n), [&] {
        std::ifstream in(f.qsc);
        std::string text;
        read = 0;
        while (std::getline(in, text)) {
            if (text.rfind("ATOM ", 0) != 0) continue;
            char label[32], symbol[8];
            double x, y, z;
            read += std::sscanf(text.c_str() + 5, "%31s %7s %lf %lf %lf", label, symbol, &x, &y, &z) == 5;
        }
    });
    state.counters["atoms"] = static_cast<double>(read);
}


void BM_LatticeviewOpen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Files f = files_for(n);
    kestrel::gui::Gui_Start_Headless("", "", false);
    std::size_t atoms = 0;
    const std::string key = "open" + std::to_string(n);
    const double s = timed(state, key, [&] {
        Reset_Scene();
        if (!Read_Scene_File(f.qsc.string())) state.SkipWithError("the scene does not read");
        atoms = The_Scene().atoms.size();
    });
    Reset_Scene();
    kestrel::gui::Gui_End();
    state.counters["atoms"] = static_cast<double>(atoms);
    const auto& t = seconds();
    if (auto it = t.find("plain" + std::to_string(n)); it != t.end())
        state.counters["ratio_to_plain_loop"] = s / it->second;
    if (n == 200000)
        if (auto it = t.find("open20000"); it != t.end()) state.counters["ratio_200k_to_20k"] = s / it->second;
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LatticeviewOpen)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The scenes are written in a scratch folder of their own, removed at the end.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return 0;
}
