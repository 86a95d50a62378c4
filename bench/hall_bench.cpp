// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of building the reduced operators of the largest groups from their
// Hall symbols (parse, closure, current lattice); each should take well
// under a millisecond.
#include <benchmark/benchmark.h>

#include "kestrel/symmetry/hall_symbol.hpp"

#include <array>
#include <string>

namespace ks = kestrel::symmetry;

namespace {

void BM_Hall_Symbol_To_Generators(benchmark::State& state, const char* hall) {
    std::array<kestrel::core::Mat3<int>, 24> rotations{};
    std::array<kestrel::core::Vec3<float>, 24> translations{};
    std::string lattice_symbol(2, ' ');
    kestrel::core::Vec3<float> centre{};
    int system = 0, centre_kind = 0, lattice = 0, count = 0, generators = 0;
    for (auto _ : state) {
        ks::Hall_Symbol_To_Generators(system, centre_kind, lattice, count, rotations, translations,
                                      lattice_symbol, centre, generators, hall);
        benchmark::DoNotOptimize(rotations.data());
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_Hall_Symbol_To_Generators, Fm3m, "-F 4 2 3");
BENCHMARK_CAPTURE(BM_Hall_Symbol_To_Generators, Im3m, "-I 4 2 3");
BENCHMARK_CAPTURE(BM_Hall_Symbol_To_Generators, Pm3m, "-P 4 2 3");
BENCHMARK_CAPTURE(BM_Hall_Symbol_To_Generators, Fd3m_2, "-F 4vw 2vw 3");
BENCHMARK_CAPTURE(BM_Hall_Symbol_To_Generators, P6_mmm, "-P 6 2");
BENCHMARK_CAPTURE(BM_Hall_Symbol_To_Generators, P6122_shift, "P 61 2 (0 0 -1)");

}  // namespace

BENCHMARK_MAIN();
