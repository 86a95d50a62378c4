// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's G(r) of a box of about 10,000 atoms against a numpy reference:
// NaCl (a = 5.6402 A, F m -3 m, Na B 1.2, Cl B 1.0, X-rays) in a super-cell
// of 11 x 11 x 11 cells, 10,648 atoms, from 0.5 to 20 A in steps of 0.01 A.
// The job is read by the program's reader; the benchmark times the pair
// distribution calculation. The reference, bench/radialsum_ckdtree.py, finds
// every pair of the same periodic box with scipy's cKDTree and sums the same
// Gaussians (binned at 0.001 A); it is run once by /usr/bin/python3 in the
// second benchmark, which gives the ratio of the two wall times, both peak
// memories and the largest difference of the two G(r) over max |G|. The
// P 1 boxes below them (NaCl written out atom by atom, up to 2000 atoms at
// r_max 50 A) are compared in the same way with a cKDTree reference, and a
// P 1 box of 20,000 atoms at r_max 10 A within 4 GB.
//   build/release/bench/radialsum_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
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
    if (s.dir.empty() && !kestrel::bench::Make_Scratch_Dir("radialsum_bench", s.dir)) {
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

// The mean seconds of the pair distribution calculation of the job in
// pdf_job() over the benchmark's iterations; negative (the benchmark
// skipped with the message) when it fails.
double timed_calculation(benchmark::State& state) {
    PDF_Pattern& pattern = pdf_job().Patterns.front();
    std::string message;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = Calc_Pair_Distribution(1, 1, pattern, message);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError(message.c_str());
            return -1.0;
        }
        benchmark::DoNotOptimize(pattern.ycalc.data());
    }
    return total / static_cast<double>(state.iterations());
}

// A reference's G(r), one value a line, and its largest difference from g
// over its largest |value| (-1 when the lengths differ).
double difference_from_reference(const fs::path& file, const std::vector<float>& g) {
    std::vector<double> ref;
    std::ifstream in(file);
    for (double v; in >> v;) ref.push_back(v);
    double diff = 0, top = 0;
    for (std::size_t i = 0; i < std::min(ref.size(), g.size()); ++i) {
        diff = std::max(diff, std::abs(ref[i] - static_cast<double>(g[i])));
        top = std::max(top, std::abs(ref[i]));
    }
    return top > 0 && ref.size() == g.size() ? diff / top : -1.0;
}

void BM_RadialsumNaClBox(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(bench_state().error.c_str());
        return;
    }
    const double seconds = timed_calculation(state);
    if (seconds < 0) return;
    bench_state().radialsum_seconds = seconds;
    bench_state().g = pdf_job().Patterns.front().ycalc;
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
    state.counters["numpy_seconds"] = seconds;
    state.counters["radialsum_seconds"] = s.radialsum_seconds;
    state.counters["numpy_over_radialsum"] = seconds / s.radialsum_seconds;
    state.counters["numpy_peak_MB"] = kb / 1024.0;
    state.counters["numpy_pairs"] = pairs;
    state.counters["max_diff_over_max_G"] = difference_from_reference(out, s.g);
}
BENCHMARK(BM_NumpyCkdtreeReference)->Unit(benchmark::kSecond)->Iterations(1);

// ---- P 1 boxes ---------------------------------------------------------------
// NaCl written out in P 1 (every atom its own site, labels Na1, Cl2, ...):
// boxes of 4 x 4 x 4, 5 x 5 x 5 and 5 x 5 x 10 cells (512, 1000 and 2000
// atoms), X-rays, 0.5 to 50 A in steps of 0.01 A. The job is read by the
// program's reader; the benchmark times the pair distribution calculation
// (on the machine's threads) and reports the seconds per pair, which stay
// level while the pairs grow with the box. The reference,
// bench/radialsum_ckdtree_box.py, finds the same pairs with scipy's cKDTree
// over the box's images and sums the same Gaussians (binned at 0.001 A); it
// runs once on the 2000-atom box, giving the ratio of the two wall times.

constexpr float Box_Rmax = 50.0f;

struct Box_Result {
    double seconds = 0;
    double pairs = 0;
    std::vector<float> g;
    fs::path job;
};
std::map<int, Box_Result>& box_results() {
    static std::map<int, Box_Result> r;
    return r;
}

// The job of an na x nb x nc box written to the scratch directory, read.
bool prepare_box(int na, int nb, int nc, fs::path& job, std::string& error, float rmax = Box_Rmax) {
    Bench_State& s = bench_state();
    if (s.dir.empty() && !kestrel::bench::Make_Scratch_Dir("radialsum_bench", s.dir)) {
        error = "no scratch directory";
        return false;
    }
    const double a = 5.6402;
    job = s.dir / ("box" + std::to_string(na * nb * nc * 8) + "_r" + std::to_string(static_cast<int>(rmax)));
    {
        std::ofstream out(job.string() + ".gni");
        char line[160];
        out << "PATTERN_1 1.0\nRADIATION X-rays\nPDF_RANGE 0.5 0.01 " << rmax << "\nPHASE_1 1.0\n"
            << "TITLE NaCl P 1 box\n";
        std::snprintf(line, sizeof line, "Cell %.4f %.4f %.4f 90 90 90\nSpgr P 1\n", a * na, a * nb, a * nc);
        out << line;
        const double fcc[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
        int k = 0;
        for (int i = 0; i < na; ++i)
            for (int j = 0; j < nb; ++j)
                for (int l = 0; l < nc; ++l)
                    for (const auto& f : fcc)
                        for (int cl = 0; cl < 2; ++cl) {
                            const double sh = 0.5 * cl;
                            const double x = std::fmod((i + std::fmod(f[0] + sh, 1.0)) / na, 1.0);
                            const double y = std::fmod((j + std::fmod(f[1] + sh, 1.0)) / nb, 1.0);
                            const double z = std::fmod((l + std::fmod(f[2] + sh, 1.0)) / nc, 1.0);
                            const char* el = cl ? "Cl" : "Na";
                            std::snprintf(line, sizeof line, "Atom %s%d %s %.6f %.6f %.6f %.1f 1.0\n", el, ++k, el, x,
                                          y, z, cl ? 1.0 : 1.2);
                            out << line;
                        }
    }
    Reset_PDF_Job();
    bool ok = true;
    Read_Pdf_Job(job.string(), "GNI", ok);
    std::string message;
    if (!ok || pdf_job().Patterns.empty() || pdf_job().Phases.empty()) {
        error = "the box job cannot be read";
        return false;
    }
    if (!Set_Pdf_Radiation(message) || !Set_Pattern_Grid(pdf_job().Patterns.front(), message)) {
        error = message;
        return false;
    }
    pdf_job().Phases.front().write_pairs = true;
    return true;
}

// The scipy cKDTree histogram of a box radialsum computed, run as the
// benchmark's iterations; its time, pairs and peak memory and its largest
// difference from radialsum's G(r) go into the counters. False (the
// benchmark skipped) when the reference did not run.
bool box_reference(benchmark::State& state, const Box_Result& r, float rmax, const std::string& stem) {
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "radialsum_ckdtree_box.py";
    const fs::path out = bench_state().dir / (stem + "_gr.txt"), screen = bench_state().dir / (stem + ".txt");
    for (auto _ : state) {
        if (!kestrel::bench::Run_Python_Script({script.string(), r.job.string(), out.string(),
                                                kestrel::bench::Exact_Argument(rmax)},
                                               screen)) {
            state.SkipWithError("the scipy reference did not run (/usr/bin/python3 with numpy and scipy)");
            return false;
        }
    }
    auto peer = kestrel::bench::Read_Key_Values(screen);
    state.counters["ckdtree_seconds"] = peer["seconds"];
    state.counters["radialsum_seconds"] = r.seconds;
    state.counters["radialsum_over_ckdtree"] = r.seconds / peer["seconds"];
    state.counters["ckdtree_pairs"] = peer["pairs"];
    state.counters["ckdtree_peak_MB"] = peer["peak_kb"] / 1024.0;
    state.counters["max_diff_over_max_G"] = difference_from_reference(out, r.g);
    return true;
}

void BM_RadialsumP1Box(benchmark::State& state) {
    const int nc = static_cast<int>(state.range(2));
    const int na = static_cast<int>(state.range(0)), nb = static_cast<int>(state.range(1));
    fs::path job;
    std::string error;
    if (!prepare_box(na, nb, nc, job, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double seconds = timed_calculation(state);
    if (seconds < 0) return;
    // The pairs of the box: every centre's neighbours within rmax + 0.5,
    // counted here from the density (the listing keeps none).
    const auto& atoms = pdf_job().Supercell_Atoms.front();
    const double n = atoms.Num_Atoms;
    const double volume = pdf_job().Phase_Cell.front().Cell_Volume;
    const double pairs = n * (n / volume) * 4.0 / 3.0 * 3.141592653589793 * std::pow(Box_Rmax + 0.5, 3);
    Box_Result& r = box_results()[atoms.Num_Atoms];
    r.seconds = seconds;
    r.pairs = pairs;
    r.g = pdf_job().Patterns.front().ycalc;
    r.job = job.string() + ".gni";
    state.counters["atoms"] = n;
    state.counters["pairs_estimate"] = pairs;
    state.counters["ns_per_pair"] = 1e9 * r.seconds / pairs;
    state.counters["peak_MB"] = static_cast<double>(kestrel::bench::Peak_Resident_Kb()) / 1024.0;
}
BENCHMARK(BM_RadialsumP1Box)
    ->Args({4, 4, 4})
    ->Args({5, 5, 5})
    ->Args({5, 5, 10})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The reference once on the 2000-atom box, with the ratio of the wall
// times measured in this run and the seconds per pair of the boxes.
void BM_CkdtreeP1BoxReference(benchmark::State& state) {
    auto& results = box_results();
    if (!results.count(2000)) {
        state.SkipWithError("radialsum's 2000-atom box did not run");
        return;
    }
    const Box_Result& r = results[2000];
    if (!box_reference(state, r, Box_Rmax, "box_reference")) return;
    // Seconds per pair of the largest box over the smallest's: 1 when the
    // time grows as the pairs.
    const Box_Result& small = results.begin()->second;
    state.counters["per_pair_2000_over_512"] = (r.seconds / r.pairs) / (small.seconds / small.pairs);
}
BENCHMARK(BM_CkdtreeP1BoxReference)->Unit(benchmark::kSecond)->Iterations(1);

// ---- A large P 1 box ------------------------------------------------------------
// 20,000 atoms: NaCl written out in P 1 over 10 x 10 x 25 cells (56.4 x 56.4
// x 141.0 A), X-rays, 0.5 to 10 A. Its pairs cannot be listed (the pair
// codes name 1023 atoms), so its pair kinds are those of its two species;
// the calculation runs within a memory limit of 4 GB (a larger estimate
// would refuse it). The reference, bench/radialsum_ckdtree_box.py on the
// same job file, takes scipy's cKDTree pairs within 10.5 A, their histogram
// at 0.001 A and the Gaussians of the two species, in the same run.

constexpr float Large_Box_Rmax = 10.0f;
Box_Result& large_box() {
    static Box_Result r;
    return r;
}

void BM_RadialsumLargeP1Box(benchmark::State& state) {
    fs::path job;
    std::string error;
    const double limit = pdf_calc_state().Memory_Limit;
    pdf_calc_state().Memory_Limit = 4.0 * 1024.0 * 1024.0 * 1024.0;
    const bool ready = prepare_box(10, 10, 25, job, error, Large_Box_Rmax);
    if (!ready) {
        pdf_calc_state().Memory_Limit = limit;
        state.SkipWithError(error.c_str());
        return;
    }
    const double seconds = timed_calculation(state);
    pdf_calc_state().Memory_Limit = limit;
    if (seconds < 0) return;
    Box_Result& r = large_box();
    r.seconds = seconds;
    r.g = pdf_job().Patterns.front().ycalc;
    r.job = job.string() + ".gni";
    state.counters["atoms"] = pdf_job().Supercell_Atoms.front().Num_Atoms;
    state.counters["pair_kinds"] = static_cast<double>(pair_kind_tables().table(1, 1).amp.size());
    state.counters["peak_MB"] = static_cast<double>(kestrel::bench::Peak_Resident_Kb()) / 1024.0;
}
BENCHMARK(BM_RadialsumLargeP1Box)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CkdtreeLargeP1BoxReference(benchmark::State& state) {
    const Box_Result& r = large_box();
    if (r.g.empty()) {
        state.SkipWithError("radialsum's 20,000-atom box did not run");
        return;
    }
    if (!box_reference(state, r, Large_Box_Rmax, "large_box_reference")) return;
}
BENCHMARK(BM_CkdtreeLargeP1BoxReference)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!bench_state().dir.empty()) fs::remove_all(bench_state().dir, ec);
    return 0;
}
