// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's G(r) of a box of about 10,000 atoms against a numpy reference:
// NaCl (a = 5.6402 A, F m -3 m, Na B 1.2, Cl B 1.0, X-rays) in a super-cell
// of 11 x 11 x 11 cells, 10,648 atoms, from 0.5 to 20 A in steps of 0.01 A.
// The job is read by the program's reader; the benchmark times the pair
// distribution calculation. The reference, bench/radialsum_ckdtree.py, finds
// every pair of the same periodic box with scipy's cKDTree and sums the same
// Gaussians (binned at 0.001 A); it is run once by /usr/bin/python3 in the
// second benchmark, which gives the ratio of the two wall times, both peak
// memories and the largest difference of the two G(r) over max |G|.
//   build/release/bench/radialsum_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_records.hpp"
#include "peer_script.hpp"
#include "job_reader.hpp"
#include "pair_kinds.hpp"
#include "pdf_calc.hpp"
#include "radialsum_main.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel::radialsum;

constexpr int Cells = 11;

struct Bench_State {
    bool ready = false;
    std::string error;
    fs::path dir;
    double radialsum_seconds = 0;  // one calculation
    std::vector<float> g;
};
Bench_State& bench_state() {
    static Bench_State s;
    return s;
}

// The job read once: NaCl with SUPCEL 11 11 11, the grid of the first
// pattern set as the main program sets it.
bool prepare() {
    Bench_State& s = bench_state();
    if (s.ready || !s.error.empty()) return s.ready;
    if (!kestrel::bench::Make_Scratch_Dir("radialsum_bench", s.dir)) {
        s.error = "no scratch directory";
        return false;
    }
    std::ofstream(s.dir / "box.gni") << "PATTERN_1 1.0\nRADIATION X-rays\nPDF_RANGE 0.5 0.01 20.0\n"
                                        "PHASE_1 1.0\nTITLE NaCl box\nSUPCEL "
                                     << Cells << " " << Cells << " " << Cells
                                     << " N\nCell 5.6402 5.6402 5.6402 90 90 90\nSpgr F m -3 m\n"
                                        "Atom Na1 Na 0.0 0.0 0.0 1.2 1.0\nAtom Cl1 Cl 0.5 0.5 0.5 1.0 1.0\n";
    Reset_PDF_Job();
    bool ok = true;
    Read_Pdf_Job((s.dir / "box").string(), "GNI", ok);
    std::string message;
    if (!ok || pdf_job().Patterns.empty() || pdf_job().Phases.empty()) {
        s.error = "the job cannot be read";
        return false;
    }
    if (!Set_Pdf_Radiation(message) || !Set_Pattern_Grid(pdf_job().Patterns.front(), message)) {
        s.error = message;
        return false;
    }
    pdf_job().Phases.front().write_pairs = false;
    s.ready = true;
    return true;
}

void BM_RadialsumNaClBox(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(bench_state().error.c_str());
        return;
    }
    PDF_Pattern& pattern = pdf_job().Patterns.front();
    std::string message;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = Calc_Pair_Distribution(1, 1, pattern, message);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError(message.c_str());
            return;
        }
        benchmark::DoNotOptimize(pattern.ycalc.data());
    }
    bench_state().radialsum_seconds = total / static_cast<double>(state.iterations());
    bench_state().g = pattern.ycalc;
    const auto& atoms = pdf_job().Supercell_Atoms;
    state.counters["atoms"] = atoms.empty() ? 0.0 : static_cast<double>(atoms.front().Num_Atoms);
    state.counters["pairs"] = static_cast<double>(pair_histogram().all_codes.size());
    state.counters["peak_MB"] = static_cast<double>(kestrel::bench::Peak_Resident_Kb()) / 1024.0;
}
BENCHMARK(BM_RadialsumNaClBox)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference once, with the ratio of the wall times measured in this run.
void BM_NumpyCkdtreeReference(benchmark::State& state) {
    Bench_State& s = bench_state();
    if (s.g.empty() || s.radialsum_seconds <= 0) {
        state.SkipWithError("radialsum's calculation did not run");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "radialsum_ckdtree.py";
    const fs::path out = s.dir / "reference_gr.txt", screen = s.dir / "reference.txt";
    for (auto _ : state) {
        if (!kestrel::bench::Run_Python_Script({script.string(), out.string(), std::to_string(Cells)}, screen)) {
            state.SkipWithError("the numpy reference did not run (/usr/bin/python3 with numpy and scipy)");
            return;
        }
    }
    auto peer = kestrel::bench::Read_Key_Values(screen);
    const double seconds = peer["seconds"], kb = peer["peak_kb"], pairs = peer["pairs"];
    std::vector<double> ref;
    {
        std::ifstream in(out);
        for (double v; in >> v;) ref.push_back(v);
    }
    double diff = 0, top = 0;
    for (std::size_t i = 0; i < std::min(ref.size(), s.g.size()); ++i) {
        diff = std::max(diff, std::abs(ref[i] - static_cast<double>(s.g[i])));
        top = std::max(top, std::abs(ref[i]));
    }
    state.counters["numpy_seconds"] = seconds;
    state.counters["radialsum_seconds"] = s.radialsum_seconds;
    state.counters["numpy_over_radialsum"] = seconds / s.radialsum_seconds;
    state.counters["numpy_peak_MB"] = kb / 1024.0;
    state.counters["numpy_pairs"] = pairs;
    state.counters["max_diff_over_max_G"] = top > 0 && ref.size() == s.g.size() ? diff / top : -1.0;
    std::error_code ec;
    fs::remove_all(s.dir, ec);
}
BENCHMARK(BM_NumpyCkdtreeReference)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
