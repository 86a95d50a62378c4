// SPDX-License-Identifier: GPL-3.0-or-later
// Symcon's list of unique reflections (reflections menu, option 5) at a small
// d_min in 20 A cells, against a numpy brute force of the same box, in one
// run. Symcon's part times the library's unique search as the option calls
// it (Friedel pairs merged, limits in sin(theta)/lambda, at most 10000
// reflections, ordered by s) and, apart, the whole option: the dialogue on a
// scripted screen, the list and the file written to a scratch directory. The
// peer (a numpy script run once by /usr/bin/python3, with the group's
// operators, the reciprocal metric and the box written by this program) goes
// through every h k l of the box +-nint(2 a s_max + 1): s from the metric,
// absences from the operators that keep h, the multiplicity as the number of
// distinct images h R and -h R, and one reflection per set (the largest
// image), ordered by s; it times that alone (its best of three). Counters give
// both times, their ratio and both counts.
//   build/release/bench/symcon_reflections_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "peer_script.hpp"
#include "reflection_options.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;

struct Case {
    const char* symbol;
    std::array<float, 6> cell;
    float d_min;
};
// Each list stays below the option's 10000 reflections, so that both sides
// list the whole sphere; no d_min is a d-spacing of its cell (a reflection on
// the limit would be decided by the rounding of each side).
constexpr Case Cases[] = {
    {"P 1 21/c 1", {20.0f, 20.0f, 20.0f, 90.0f, 100.0f, 90.0f}, 0.99f},
    {"F m -3 m", {20.0f, 20.0f, 20.0f, 90.0f, 90.0f, 90.0f}, 0.499f},
    {"P -1", {20.0f, 20.0f, 20.0f, 80.0f, 95.0f, 100.0f}, 1.21f},
};
constexpr int Case_Count = static_cast<int>(std::size(Cases));

struct Case_State {
    bool ready = false;
    std::string error;
    symmetry::Space_Group_Data group;
    crystal::Crystal_Cell cell;
    float s_max = 0;
    fs::path peer_input;
    double list_seconds = 0;
    double option_seconds = 0;
    int count = 0;
};
Case_State states[Case_Count];
fs::path scratch;

// The numpy brute force: reads the box, the metric and the operators, and
// prints "seconds", "unique" and "box" lines.
constexpr const char* Peer_Script = R"PY(
import sys, time
import numpy as np
words = open(sys.argv[1]).read().split()
pos = 0
def take(n, kind=float):
    global pos
    v = [kind(x) for x in words[pos:pos + n]]
    pos += n
    return v
s_min, s_max = take(2)
box = take(3, int)
gr = np.array(take(9)).reshape(3, 3)
n_ops = take(1, int)[0]
rots, trans = [], []
for _ in range(n_ops):
    rots.append(np.array(take(9, int)).reshape(3, 3))
    trans.append(np.array(take(3)))
def run():
    h = np.stack(np.meshgrid(*[np.arange(-b, b + 1) for b in box], indexing="ij"), -1).reshape(-1, 3)
    h = h[np.any(h != 0, axis=1)]
    s = 0.5 * np.sqrt(np.einsum("ni,ij,nj->n", h, gr, h))
    keep = (s >= s_min) & (s <= s_max)
    h, s = h[keep], s[keep]
    absent = np.zeros(len(h), bool)
    for r, t in zip(rots, trans):
        kept = np.all(h @ r == h, axis=1)
        x = h @ t
        absent |= kept & (np.abs(x - np.round(x)) > 2e-4)
    h, s = h[~absent], s[~absent]
    distinct = {tuple(r.ravel()) for r in rots}
    images = [np.array(r).reshape(3, 3) for r in sorted(distinct)]
    images += [-r for r in images]
    off, base = max(box) * 3 + 1, 6 * max(box) + 3
    keys = lambda v: ((v[..., 0] + off) * base + v[..., 1] + off) * base + v[..., 2] + off
    mine = keys(h)
    unique, mult = np.zeros(len(h), bool), np.zeros(len(h), int)
    for a in range(0, len(h), 20000):
        k = np.stack([keys(h[a:a + 20000] @ r) for r in images])
        unique[a:a + 20000] = k.max(axis=0) == mine[a:a + 20000]
        k.sort(axis=0)
        mult[a:a + 20000] = 1 + (np.diff(k, axis=0) != 0).sum(axis=0)
    order = np.argsort(s[unique], kind="stable")
    return h[unique][order], mult[unique][order], s[unique][order]
best = None
for _ in range(3):
    t0 = time.perf_counter()
    hkl, mult, s = run()
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
print("seconds", best)
print("unique", len(hkl))
print("box", (2 * box[0] + 1) * (2 * box[1] + 1) * (2 * box[2] + 1))
)PY";

bool prepare(int c) {
    Case_State& s = states[c];
    if (s.ready || !s.error.empty()) return s.ready;
    if (scratch.empty()) {
        std::string name = (fs::temp_directory_path() / "kestrel_symcon_reflections_bench_XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            s.error = "no scratch directory";
            return false;
        }
        scratch = name;
    }
    const Case& k = Cases[c];
    symmetry::Set_SpaceGroup(k.symbol, s.group);
    crystal::Build_Crystal_Cell({k.cell[0], k.cell[1], k.cell[2]}, {k.cell[3], k.cell[4], k.cell[5]}, s.cell);
    if (s.group.Operators.empty() || crystal::Cell_Error()) {
        s.error = "the group or the cell cannot be built";
        return false;
    }
    s.s_max = 1.0f / (2.0f * k.d_min);
    s.peer_input = scratch / ("peer_input" + std::to_string(c) + ".txt");
    std::ofstream out(s.peer_input);
    out.precision(9);
    out << 0.0 << ' ' << s.s_max << '\n';
    for (int i = 0; i < 3; ++i) out << std::lround(2.0f * s.cell.Lengths[i] * s.s_max + 1.0f) << ' ';
    out << '\n';
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out << s.cell.GR(i, j) << ' ';
    out << '\n' << s.group.Operators.size() << '\n';
    for (const symmetry::Sym_Op& op : s.group.Operators) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out << op.Rotation_Part(i, j) << ' ';
        for (int i = 0; i < 3; ++i) out << op.Translation_Part[i] << ' ';
        out << '\n';
    }
    if (!out) {
        s.error = "the peer's input cannot be written";
        return false;
    }
    s.ready = true;
    return true;
}

// The library's search as option 5 calls it.
void BM_SymconUniqueList(benchmark::State& state) {
    const int c = static_cast<int>(state.range(0));
    if (!prepare(c)) {
        state.SkipWithError(states[c].error.c_str());
        return;
    }
    Case_State& s = states[c];
    std::vector<crystal::Hkl_Record> list(symcon::Unique_List_Capacity);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int n = 0;
        crystal::Generate_Unique_Reflections(s.cell, s.group, true, 0.0f, s.s_max, "s", n, list);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        s.count = n;
        benchmark::DoNotOptimize(list.data());
    }
    s.list_seconds = total / static_cast<double>(state.iterations());
    state.counters["unique"] = s.count;
    state.counters["search_points"] = symcon::Unique_Search_Points(s.cell, s.group, 0.0f, s.s_max);
    state.SetLabel(Cases[c].symbol);
    if (s.count >= symcon::Unique_List_Capacity) state.SkipWithError("the list is full: choose a larger d_min");
}
BENCHMARK(BM_SymconUniqueList)->DenseRange(0, Case_Count - 1)->Unit(benchmark::kMillisecond);

// The whole option on a scripted screen: the group, the cell, the limits,
// the list and the file, then the exit answer.
void BM_SymconUniqueOption(benchmark::State& state) {
    const int c = static_cast<int>(state.range(0));
    if (!prepare(c)) {
        state.SkipWithError(states[c].error.c_str());
        return;
    }
    const Case& k = Cases[c];
    std::ostringstream typed;
    typed << k.symbol << '\n';
    for (float v : k.cell) typed << v << ' ';
    typed << "\n0 " << states[c].s_max << '\n' << (scratch / ("list" + std::to_string(c) + ".hkl")).string() << "\n0 0\n";
    const std::string script = typed.str();
    double total = 0;
    for (auto _ : state) {
        std::istringstream in(script);
        std::ostringstream out;
        symcon::Symcon_Screen screen(in, out);
        symcon::Symcon_State run_state;
        const auto t0 = std::chrono::steady_clock::now();
        symcon::Symcon_Unique_Reflections(screen, run_state);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    states[c].option_seconds = total / static_cast<double>(state.iterations());
    state.SetLabel(k.symbol);
}
BENCHMARK(BM_SymconUniqueOption)->DenseRange(0, Case_Count - 1)->Unit(benchmark::kMillisecond);

// The peer once per case, with the ratios of this run's times.
void BM_NumpyBruteForce(benchmark::State& state) {
    const int c = static_cast<int>(state.range(0));
    Case_State& s = states[c];
    if (!s.ready || s.list_seconds <= 0) {
        state.SkipWithError("symcon's list did not run");
        return;
    }
    const fs::path screen = scratch / ("peer" + std::to_string(c) + ".txt");
    for (auto _ : state) {
        if (!bench::Run_Python_Script({"-c", Peer_Script, s.peer_input.string()}, screen)) {
            state.SkipWithError("the numpy peer did not run (/usr/bin/python3 with numpy)");
            return;
        }
    }
    auto peer = bench::Read_Key_Values(screen);
    const double seconds = peer["seconds"];
    state.counters["numpy_seconds"] = seconds;
    state.counters["numpy_unique"] = peer["unique"];
    state.counters["numpy_box"] = peer["box"];
    state.counters["symcon_unique"] = s.count;
    state.counters["symcon_list_seconds"] = s.list_seconds;
    state.counters["symcon_option_seconds"] = s.option_seconds;
    state.counters["list_over_numpy"] = seconds > 0 ? s.list_seconds / seconds : -1.0;
    state.counters["option_over_numpy"] = seconds > 0 ? s.option_seconds / seconds : -1.0;
    state.SetLabel(Cases[c].symbol);
    if (c == Case_Count - 1) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
}
BENCHMARK(BM_NumpyBruteForce)->DenseRange(0, Case_Count - 1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
