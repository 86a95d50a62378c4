// SPDX-License-Identifier: GPL-3.0-or-later
// Spotscope's unit-cell search at N = 2000 selected reflections: the 2000
// reciprocal-lattice points of an orthorhombic cell (4.9, 6.2, 8.4) nearest
// to the origin, with the length limit 1/d_min at the farthest of them, so
// that the list holds every spot and every difference up to that length.
// Timed whole (differences, sorting, families, triples, reduction, ranking,
// indexing), against the numpy peer bench/spotscope_cell_search_numpy.py,
// which runs once through /usr/bin/python3 on the same vectors and times the
// difference-vector stage alone (all pairwise differences, the length test,
// the sort by length); its vector count must equal the search's. The ratio
// search / numpy-stage is reported in one run.
//   build/release/bench/spotscope_cell_search_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cell_search.hpp"
#include "input.hpp"
#include "peer_script.hpp"
#include "state.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::spotscope;

constexpr int Reflections = 2000;

struct Bench_State {
    bool ready = false;
    std::string error;
    std::vector<Vec3<float>> spots;
    float d_min = 0;
    fs::path scratch, vectors_file;
    double seconds = 0;
    long vectors = -1;
    bool found = false;
};
Bench_State st;

bool prepare() {
    if (st.ready || !st.error.empty()) return st.ready;
    const float as = 1.0f / 4.9f, bs = 1.0f / 6.2f, cs = 1.0f / 8.4f;
    std::vector<Vec3<float>> all;
    for (int h = -12; h <= 12; ++h)
        for (int k = -12; k <= 12; ++k)
            for (int l = -12; l <= 12; ++l)
                if (h || k || l) all.push_back({h * as, k * bs, l * cs});
    auto len = [](const Vec3<float>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    std::stable_sort(all.begin(), all.end(), [&](const auto& p, const auto& q) { return len(p) < len(q); });
    st.spots.assign(all.begin(), all.begin() + Reflections);
    st.d_min = 1.0f / len(st.spots.back());
    if (!bench::Make_Scratch_Dir("spotscope_cell_search_bench", st.scratch)) {
        st.error = "no scratch directory";
        return false;
    }
    st.vectors_file = st.scratch / "vectors.txt";
    std::ofstream out(st.vectors_file);
    out.precision(9);
    out << "limit " << 1.0f / st.d_min << '\n';
    for (const auto& v : st.spots) out << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    out.flush();
    if (!out) {
        st.error = "the vectors cannot be written";
        return false;
    }
    st.ready = true;
    return true;
}

void load_spots() {
    Viewed_Crystal& c = The_Crystal();
    c.planes_present = false;
    c.d_min = st.d_min;
    c.cell_count = 0;
    Spot_Table& t = The_Spots();
    t = Spot_Table{};
    for (const auto& v : st.spots) {
        t.rows.push_back({v[0], v[1], v[2], 0.0f, 0.0f});
        t.vectors.push_back(v);
    }
    t.visible.assign(st.spots.size(), true);
    t.count = static_cast<int>(st.spots.size());
}

// The search's report (about a thousand family lines) goes to /dev/null
// while it is timed; the lines are still kept in the console report.
struct Quiet_Stdout {
    int saved = -1;
    Quiet_Stdout() {
        std::fflush(stdout);
        saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
    }
    ~Quiet_Stdout() {
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, 1);
            ::close(saved);
        }
    }
};

void BM_SpotscopeCellSearch(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(st.error.c_str());
        return;
    }
    double total = 0;
    for (auto _ : state) {
        load_spots();
        Console_Report().clear();
        Quiet_Stdout quiet;
        const auto t0 = std::chrono::steady_clock::now();
        Find_Cells_From_Planes(st.found);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    st.seconds = total / static_cast<double>(state.iterations());
    const std::string prefix = " => Number of spot + inter-spot vectors: ";
    for (const std::string& l : Console_Report())
        if (l.rfind(prefix, 0) == 0) st.vectors = std::stol(l.substr(prefix.size()));
    state.counters["vectors"] = static_cast<double>(st.vectors);
    state.counters["cells"] = static_cast<double>(Ranked_Cells().size());
    state.counters["peak_rss_mb"] = static_cast<double>(bench::Peak_Resident_Kb()) / 1024.0;
    if (!st.found) state.SkipWithError("the search found no cell");
    else if (Ranked_Cells().front().cell_type != "Orthorhombic, Primitive cell")
        state.SkipWithError("the search found another cell");
}
BENCHMARK(BM_SpotscopeCellSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer once, with the ratio of this run.
void BM_NumpyDifferenceStage(benchmark::State& state) {
    if (!st.ready || st.seconds <= 0) {
        state.SkipWithError("the search did not run");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "spotscope_cell_search_numpy.py";
    const fs::path screen = st.scratch / "peer.txt";
    for (auto _ : state) {
        if (!bench::Run_Python_Script({script.string(), st.vectors_file.string()}, screen)) {
            state.SkipWithError("the numpy peer did not run (/usr/bin/python3 with numpy)");
            return;
        }
    }
    auto peer = bench::Read_Key_Values(screen);
    state.counters["numpy_stage_ms"] = 1e3 * peer["seconds"];
    state.counters["search_ms"] = 1e3 * st.seconds;
    state.counters["search_over_numpy_stage"] = peer["seconds"] > 0 ? st.seconds / peer["seconds"] : -1.0;
    state.counters["numpy_vectors"] = peer["vectors"];
    if (static_cast<long>(peer["vectors"]) != st.vectors) state.SkipWithError("the vector counts differ");
    std::error_code ec;
    fs::remove_all(st.scratch, ec);
}
BENCHMARK(BM_NumpyDifferenceStage)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
