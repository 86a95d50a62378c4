// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the format layer against snprintf for the same fields: 10^6 values
// per iteration, a mix of I5, F10.4 and E13.5, written one at a time through
// put_* and as records through format_write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"

namespace kc = kestrel::core;

namespace {

// Not divisible by 3: the loops make n_values / 3 = 333333 passes of three fields, so an iteration
// writes 999999 values, the count given to SetItemsProcessed.
constexpr int n_values = 1000000;

// The ranges keep every value inside its field: integers from -9999 to 99999 take at most 5
// characters, and reals from -999 to 9999 take at most 9 of the 10 in F10.4. Widening them would
// change the record length. The fixed seed repeats the same values from run to run.
struct Data {
    std::vector<long long> ints;
    std::vector<double> reals;
    Data() {
        std::mt19937_64 gen(7);
        std::uniform_int_distribution<int> i(-9999, 99999);
        std::uniform_real_distribution<double> x(-999.0, 9999.0);
        for (int k = 0; k < n_values / 3 + 1; ++k) {
            ints.push_back(i(gen));
            reals.push_back(x(gen));
        }
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their timing loops, so
// generating the numbers is not timed.
const Data& data() {
    static const Data d;
    return d;
}

void BM_snprintf(benchmark::State& state) {
    const Data& d = data();
    std::string out;
    out.reserve(16 * 1024);
    char buf[64];
    for (auto _ : state) {
        for (int k = 0; k < n_values / 3; ++k) {
            int n = std::snprintf(buf, sizeof buf, "%5lld", d.ints[k]);
            out.append(buf, n);
            n = std::snprintf(buf, sizeof buf, "%10.4f", d.reals[k]);
            out.append(buf, n);
            n = std::snprintf(buf, sizeof buf, "%13.5E", d.reals[k]);
            out.append(buf, n);
            // A pass appends 5 + 10 + 13 = 28 characters, so the string is emptied after 286
            // passes, at 8008. That stays below the 16 KiB reserved, which keeps reallocation out
            // of the timing.
            if (out.size() > 8000) out.clear();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (n_values / 3) * 3);
}

void BM_put(benchmark::State& state) {
    const Data& d = data();
    std::string out;
    out.reserve(16 * 1024);
    for (auto _ : state) {
        for (int k = 0; k < n_values / 3; ++k) {
            kc::put_int(out, d.ints[k], 5);
            kc::put_fixed(out, d.reals[k], 10, 4);
            kc::put_exp(out, d.reals[k], 13, 5);
            if (out.size() > 8000) out.clear();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (n_values / 3) * 3);
}

void BM_format_write(benchmark::State& state) {
    const Data& d = data();
    // Constructed once outside the loop, so the timing covers writing records and not the set-up
    // of the format.
    const kc::Format f("(i5,f10.4,e13.5)");
    std::vector<std::string> records;
    kc::Fmt_Value v[3];
    for (auto _ : state) {
        for (int k = 0; k < n_values / 3; ++k) {
            v[0] = d.ints[k];
            v[1] = d.reals[k];
            v[2] = d.reals[k];
            kc::format_write(f, v, records);
            benchmark::DoNotOptimize(records.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * (n_values / 3) * 3);
}

}  // namespace

BENCHMARK(BM_snprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_put)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_format_write)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
