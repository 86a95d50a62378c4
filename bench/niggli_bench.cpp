// SPDX-License-Identifier: GPL-3.0-or-later
// Niggli reduction of 10^4 random cells (fixed seed) by Niggli_Cell_Params
// and by the bare core on Niggli matrices, against gemmi's
// GruberVector::niggli_reduce on the same cells; and the integer
// transformation search for a typical and for the worst-case cell.
// cctbx's niggli_cell() is timed from Python on the same cells:
//   build/release/bench/niggli_bench --write-cells=/tmp/niggli_cells.txt
//   /usr/bin/python3 tools/crystal/niggli_bench_cctbx.py /tmp/niggli_cells.txt
#include "kestrel/crystal/cell_transform.hpp"
#include "kestrel/crystal/niggli.hpp"

#include <benchmark/benchmark.h>

#ifdef KESTREL_HAVE_GEMMI
#include <gemmi/cellred.hpp>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace kx = kestrel::crystal;

namespace {

constexpr int cell_count = 10000;
using Params = std::array<float, 6>;

// Lengths uniform in 3..20 angstroms, angles uniform in 50..130 degrees,
// kept when the volume is at least a fifth of abc (mt19937, seed 20261227).
const std::vector<Params>& cells() {
    static const std::vector<Params> v = [] {
        std::mt19937 gen(20261227);
        std::uniform_real_distribution<float> length(3, 20), angle(50, 130);
        std::vector<Params> out;
        while (out.size() < cell_count) {
            Params p{length(gen), length(gen), length(gen), angle(gen), angle(gen), angle(gen)};
            double c[3];
            for (int i = 0; i < 3; ++i) c[i] = std::cos(p[3 + i] * 0.017453292519943295);
            const double d = 1 - c[0] * c[0] - c[1] * c[1] - c[2] * c[2] + 2 * c[0] * c[1] * c[2];
            if (d > 0.04) out.push_back(p);
        }
        return out;
    }();
    return v;
}

void per_cell(benchmark::State& st) {
    st.counters["per_cell"] =
        benchmark::Counter(double(cell_count), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

void BM_Niggli_Cell_Params(benchmark::State& st) {
    const auto& v = cells();
    for (auto _ : st)
        for (const Params& p : v) {
            Params q = p;
            kx::Niggli_Cell_Params(q);
            benchmark::DoNotOptimize(q);
        }
    per_cell(st);
}

std::vector<kx::Niggli_Matrix> niggli_matrices() {
    std::vector<kx::Niggli_Matrix> out;
    for (const Params& p : cells()) {
        kx::Crystal_Cell c;
        kx::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, c);
        kx::Niggli_Matrix m;
        m(0, 0) = c.GD(0, 0);
        m(0, 1) = c.GD(1, 1);
        m(0, 2) = c.GD(2, 2);
        m(1, 0) = c.GD(1, 2);
        m(1, 1) = c.GD(0, 2);
        m(1, 2) = c.GD(0, 1);
        out.push_back(m);
    }
    return out;
}

void BM_Niggli_Cell_NiggliMat(benchmark::State& st) {
    const auto v = niggli_matrices();
    for (auto _ : st)
        for (const kx::Niggli_Matrix& m : v) {
            kx::Niggli_Matrix q = m;
            kx::Niggli_Cell_NiggliMat(q);
            benchmark::DoNotOptimize(q);
        }
    per_cell(st);
}

#ifdef KESTREL_HAVE_GEMMI
// Parameters in, parameters out, as Niggli_Cell_Params; gemmi's tolerance
// set like ours (1e-4 of the geometric mean length).
void BM_Gemmi_Niggli_From_Params(benchmark::State& st) {
    const auto& v = cells();
    for (auto _ : st)
        for (const Params& p : v) {
            gemmi::GruberVector g(gemmi::UnitCell(p[0], p[1], p[2], p[3], p[4], p[5]), 'P', false);
            g.niggli_reduce(1e-4 * std::cbrt(double(p[0]) * p[1] * p[2]));
            benchmark::DoNotOptimize(g.cell_parameters());
        }
    per_cell(st);
}

// The bare reduction on the six values, as Niggli_Cell_NiggliMat.
void BM_Gemmi_Niggli_From_G6(benchmark::State& st) {
    std::vector<std::array<double, 6>> g6;
    for (const kx::Niggli_Matrix& m : niggli_matrices())
        g6.push_back({m(0, 0), m(0, 1), m(0, 2), 2.0 * m(1, 0), 2.0 * m(1, 1), 2.0 * m(1, 2)});
    for (auto _ : st)
        for (const auto& x : g6) {
            gemmi::GruberVector g(x);
            g.niggli_reduce(1e-4 * std::pow(x[0] * x[1] * x[2], 1.0 / 6.0));
            benchmark::DoNotOptimize(g.A);
        }
    per_cell(st);
}
BENCHMARK(BM_Gemmi_Niggli_From_Params)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gemmi_Niggli_From_G6)->Unit(benchmark::kMillisecond);
#endif

// One typical triclinic cell, reduced with its transformation.
void BM_Niggli_With_Transformation(benchmark::State& st) {
    for (auto _ : st) {
        Params p{11.76f, 5.93f, 14.62f, 56.26f, 95.07f, 114.5f};
        kestrel::core::Mat3<float> m;
        kx::Niggli_Cell_Params(p, nullptr, nullptr, &m);
        benchmark::DoNotOptimize(m);
    }
}

// The worst case of the search: a cell far smaller than the tolerance (every
// row passes every length test) and a target nothing reaches.
void BM_Transformation_Search_Worst(benchmark::State& st) {
    kx::Crystal_Cell c;
    kx::Build_Crystal_Cell({0.01f, 0.011f, 0.012f}, {90, 90, 90}, c);
    const Params target{0.01f, 0.011f, 0.012f, 60, 60, 60};
    for (auto _ : st) benchmark::DoNotOptimize(kx::find_transformation_to(c.GD, target, 0.3f));
}

BENCHMARK(BM_Niggli_Cell_Params)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Niggli_Cell_NiggliMat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Niggli_With_Transformation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transformation_Search_Worst)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // --write-cells=PATH writes the cells, one "a b c alpha beta gamma" line
    // each (single-precision values printed exactly), for the cctbx script.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const char* flag = "--write-cells=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            std::FILE* f = std::fopen(argv[i] + std::strlen(flag), "w");
            if (!f) {
                std::fprintf(stderr, "cannot write %s\n", argv[i] + std::strlen(flag));
                return 1;
            }
            for (const Params& p : cells())
                std::fprintf(f, "%.9g %.9g %.9g %.9g %.9g %.9g\n", p[0], p[1], p[2], p[3], p[4],
                             p[5]);
            std::fclose(f);
            continue;
        }
        args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
