// SPDX-License-Identifier: GPL-3.0-or-later
// Symsift's test of the 247 orthorhombic settings on a 2,000-reflection
// single-crystal list, against a cctbx loop over the same settings in the
// same run. The list is made here with a fixed seed: the reflections of a
// P n m a cell (5.5 7.8 5.6) with l >= 0 in order of increasing
// sin(theta)/lambda, the first 2,000 of them; the absent ones of P n m a are
// weak (not good), the others mostly strong, with some of medium strength
// (good but under the 3 % minimum) and some weak. It is written in the SHELX
// layout Symsift reads.
//   BM_Symsift_Run           the whole calculation of a Run (read the file,
//                            good flags, test, ranking, report code.spg)
//   BM_Symsift_Test_Settings the test of the 247 rows alone on the list in
//                            memory (the part the peer's loop does)
//   BM_Cctbx_Loop            bench/symsift_cctbx_loop.py, run once by
//                            /usr/bin/python3: for each of the same Hall
//                            symbols, sgtbx.space_group(hall) and
//                            is_sys_absent over the list with the same
//                            counting, once per reflection and once on a
//                            flex.miller_index; counters give the times and
//                            the ratios peer/kestrel.
// The candidates (rows and absence counts) and the order by absences of both
// must agree; when they do not, the benchmark fails (exit status 1). Ties of
// absence counts are compared as sets: the ranking's sort is not stable.
//   build/release/bench/symsift_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "peer_script.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "symsift.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::symsift;

constexpr int Reflections = 2000;
constexpr float Cell[6] = {5.5f, 7.8f, 5.6f, 90.0f, 90.0f, 90.0f};
constexpr int Box = 20;  // |h|, |k|, l up to 20 hold the first 2,000 (d >= 0.6 A)

struct Bench_State {
    bool ready = false;
    std::string error;
    fs::path scratch, list_file, rows_file;
    std::vector<Sift_Reflection> refs;  // as a Run holds them, good flags set
    float minimum = 0;
    std::vector<Sift_Candidate> ranked;  // the Run's ranking
    std::vector<Sift_Candidate> tested;  // Test_Settings' candidates
    double run_seconds = 0, test_seconds = 0;
    int first = 0, last = -1;
};
Bench_State st;
bool failed = false;

std::string trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

bool prepare() {
    if (st.ready || !st.error.empty()) return st.ready;
    if (!bench::Make_Scratch_Dir("symsift_bench", st.scratch)) {
        st.error = "no scratch directory";
        return false;
    }
    symmetry::Space_Group_Data pnma;
    symmetry::Set_SpaceGroup("P n m a", pnma);
    if (pnma.Operators.empty()) {
        st.error = "P n m a cannot be built";
        return false;
    }
    // The hemisphere l >= 0 ordered by s^2 = (h/a)^2 + (k/b)^2 + (l/c)^2
    // (an orthorhombic cell), ties by the indices so that the order is fixed.
    struct Entry {
        double s2;
        int h, k, l;
    };
    std::vector<Entry> all;
    for (int h = -Box; h <= Box; ++h)
        for (int k = -Box; k <= Box; ++k)
            for (int l = 0; l <= Box; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const double s2 = h * h / double(Cell[0] * Cell[0]) + k * k / double(Cell[1] * Cell[1]) +
                                  l * l / double(Cell[2] * Cell[2]);
                all.push_back({s2, h, k, l});
            }
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.s2, a.h, a.k, a.l) < std::tie(b.s2, b.h, b.k, b.l);
    });
    all.resize(Reflections);
    std::mt19937 gen(20261230u);
    std::uniform_real_distribution<double> kind(0.0, 1.0), strong(40.0, 1000.0), medium(4.0, 25.0), weak(0.0, 2.0);
    st.list_file = st.scratch / "pnma.hkl";
    std::FILE* out = std::fopen(st.list_file.c_str(), "w");
    if (out == nullptr) {
        st.error = "the list cannot be written";
        return false;
    }
    int absent = 0;
    for (const Entry& e : all) {
        double intensity = 0, sigma = 1.0;
        if (crystal::Reflection_Absent(crystal::Hkl{e.h, e.k, e.l}, pnma)) {
            ++absent;
            intensity = weak(gen);
        } else {
            const double x = kind(gen);
            if (x < 0.8) {
                intensity = strong(gen);
                sigma = 0.5 * std::sqrt(intensity);
            } else if (x < 0.9) {
                intensity = medium(gen);
            } else {
                intensity = weak(gen);
            }
        }
        std::fprintf(out, "%4d%4d%4d%8.2f%8.2f\n", e.h, e.k, e.l, intensity, sigma);
    }
    if (std::fclose(out) != 0 || absent == 0) {
        st.error = "the list cannot be written";
        return false;
    }
    // The rows of the orthorhombic system for the peer: row|number|Hall symbol.
    const auto rows = crystal_system_rows('O');
    st.first = rows->first;
    st.last = rows->last;
    st.rows_file = st.scratch / "rows.txt";
    std::ofstream r(st.rows_file);
    for (int i = st.first; i <= st.last; ++i) {
        const auto& row = symmetry::spgr_rows[i - 1];
        r << i << '|' << row.Number << '|' << trimmed(row.hall_symbol()) << '\n';
    }
    if (!r) {
        st.error = "the rows cannot be written";
        return false;
    }
    st.ready = true;
    return true;
}

Symsift_Settings run_settings() {
    Symsift_Settings s;
    s.title = "P n m a, 2000 reflections";
    s.reflection_file = st.list_file.string();
    s.code = (st.scratch / "bench").string();
    s.crystal_system = 'O';
    s.layout = 0;
    for (int i = 0; i < 6; ++i) s.cell[i] = Cell[i];
    return s;
}

void BM_Symsift_Run(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(st.error.c_str());
        failed = true;
        return;
    }
    Sift_Outcome out;
    double total = 0;
    for (auto _ : state) {
        Symsift_Settings s = run_settings();
        const auto t0 = std::chrono::steady_clock::now();
        out = Check_Space_Groups(s);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(out.ranked.data());
    }
    if (out.box != Sift_Box::none || !out.report_written) {
        state.SkipWithError(("the run ended with a box: " + out.box_text).c_str());
        failed = true;
        return;
    }
    st.run_seconds = total / static_cast<double>(state.iterations());
    st.ranked = out.ranked;
    st.minimum = out.minimum;
    state.counters["good"] = out.good;
    state.counters["candidates"] = static_cast<double>(out.ranked.size());
    state.counters["minimum"] = out.minimum;
}
BENCHMARK(BM_Symsift_Run)->Unit(benchmark::kMillisecond);

void BM_Symsift_Test_Settings(benchmark::State& state) {
    if (!st.ready || st.run_seconds <= 0) {
        state.SkipWithError("the run did not complete");
        failed = true;
        return;
    }
    // The list as the Run holds it: read back in the layout written, flags as
    // the Run sets them (I > 3 sigma).
    if (st.refs.empty()) {
        std::ifstream in(st.list_file);
        for (std::string line; std::getline(in, line);) {
            Sift_Reflection f;
            f.h = std::stoi(line.substr(0, 4));
            f.k = std::stoi(line.substr(4, 4));
            f.l = std::stoi(line.substr(8, 4));
            f.intensity = std::stof(line.substr(12, 8));
            f.sigma = std::stof(line.substr(20, 8));
            f.good = f.intensity > 3.0f * f.sigma ? 1 : 0;
            st.refs.push_back(f);
        }
    }
    std::vector<Sift_Candidate> got;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        got = Test_Settings(st.refs, false, st.minimum, true, st.first, st.last);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(got.data());
    }
    st.test_seconds = total / static_cast<double>(state.iterations());
    st.tested = got;
    state.counters["reflections"] = static_cast<double>(st.refs.size());
    state.counters["rows"] = st.last - st.first + 1;
    state.counters["candidates"] = static_cast<double>(got.size());
}
BENCHMARK(BM_Symsift_Test_Settings)->Unit(benchmark::kMillisecond);

// The peer once, with the ratios of the wall times of this run.
void BM_Cctbx_Loop(benchmark::State& state) {
    if (!st.ready || st.run_seconds <= 0 || st.test_seconds <= 0) {
        state.SkipWithError("symsift's run did not complete");
        failed = true;
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "symsift_cctbx_loop.py";
    const fs::path screen = st.scratch / "peer.txt";
    for (auto _ : state) {
        if (!bench::Run_Python_Script({script.string(), st.list_file.string(), st.rows_file.string(), "3", "3"},
                                      screen)) {
            state.SkipWithError("the cctbx peer did not run (/usr/bin/python3 with cctbx)");
            failed = true;
            return;
        }
    }
    auto peer = bench::Read_Key_Values(screen);
    std::error_code ec;
    fs::remove_all(st.scratch, ec);
    // Candidates: (row, absences) of both, and the peer's order.
    const int n = static_cast<int>(peer["candidates"]);
    std::vector<std::pair<int, int>> theirs, ours, tested;
    std::vector<int> their_order, our_order;
    for (int i = 1; i <= n; ++i) {
        const int row = static_cast<int>(peer["row_" + std::to_string(i)]);
        const int a = static_cast<int>(peer["absences_" + std::to_string(i)]);
        theirs.emplace_back(row, a);
        their_order.push_back(a);
    }
    for (const Sift_Candidate& c : st.ranked) {
        ours.emplace_back(c.row, c.absences);
        our_order.push_back(c.absences);
    }
    for (const Sift_Candidate& c : st.tested) tested.emplace_back(c.row, c.absences);
    std::sort(theirs.begin(), theirs.end());
    std::sort(ours.begin(), ours.end());
    std::sort(tested.begin(), tested.end());
    const bool same_loops = peer["flex_agrees"] == 1.0;
    if (theirs.empty() || theirs != ours || tested != ours || their_order != our_order || !same_loops) {
        std::string what = "the candidates differ: kestrel " + std::to_string(ours.size()) + ", cctbx " +
                           std::to_string(theirs.size());
        for (std::size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
            const auto a = i < ours.size() ? ours[i] : std::pair{0, 0};
            const auto b = i < theirs.size() ? theirs[i] : std::pair{0, 0};
            if (a != b) {
                what += "; first difference: row " + std::to_string(a.first) + " (" + std::to_string(a.second) +
                        ") vs row " + std::to_string(b.first) + " (" + std::to_string(b.second) + ")";
                break;
            }
        }
        if (!same_loops) what += "; the peer's two loops disagree";
        state.SkipWithError(what.c_str());
        failed = true;
        return;
    }
    const double loop = peer["loop_seconds"], flex = peer["flex_seconds"], read = peer["read_seconds"];
    state.counters["candidates"] = static_cast<double>(ours.size());
    state.counters["kestrel_run_s"] = st.run_seconds;
    state.counters["kestrel_test_s"] = st.test_seconds;
    state.counters["cctbx_loop_s"] = loop;
    state.counters["cctbx_flex_s"] = flex;
    state.counters["cctbx_read_s"] = read;
    state.counters["loop_over_test"] = loop / st.test_seconds;
    state.counters["flex_over_test"] = flex / st.test_seconds;
    state.counters["read+loop_over_run"] = (read + loop) / st.run_seconds;
    state.SetLabel("247 orthorhombic rows, 2000 reflections; ratios peer/kestrel");
}
BENCHMARK(BM_Cctbx_Loop)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (failed) std::fprintf(stderr, "symsift_bench: FAILED (see the error of the benchmark above)\n");
    return failed ? 1 : 0;
}
