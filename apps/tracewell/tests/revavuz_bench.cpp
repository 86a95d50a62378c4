// SPDX-License-Identifier: GPL-3.0-or-later
// Times the Revavuz smoothing of one profile: revavuz_bench FILE PTS
// [REPEATS [OUT]]. FILE holds the point count as float32, then the
// intensities (float32), written by tools/apps/tracewell_revavuz_bench.py,
// which times numpy's rfft/irfft form of the same filter on the same data
// in the same run. Each repeat smooths a fresh copy (the copy not timed).
// Prints the best and the median wall time of one smoothing in seconds;
// OUT, when given, receives the smoothed intensities (float32) so that the
// driver can compare them with numpy's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench_timing.hpp"
#include "profile_ops/smoothing.hpp"

int main(int argc, char** argv) {
    using namespace kestrel::tracewell;
    if (argc < 3) {
        std::fprintf(stderr, "usage: revavuz_bench FILE PTS [REPEATS [OUT]]\n");
        return 2;
    }
    const float pts = static_cast<float>(std::atof(argv[2]));
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
    std::ifstream in(argv[1], std::ios::binary);
    float count = 0;
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    const int n = static_cast<int>(count);
    std::vector<float> y(static_cast<std::size_t>(std::max(n, 0)));
    in.read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(y.size() * sizeof(float)));
    if (!in || n < 2) {
        std::fprintf(stderr, "cannot read the profile from %s\n", argv[1]);
        return 1;
    }
    std::vector<double> t;
    std::vector<float> work;
    for (int r = 0; r < repeats; ++r) {
        work = y;
        const auto start = bench::Clock::now();
        const bool ok = Revavuz_Smooth(work, n, pts);
        const auto end = bench::Clock::now();
        if (!ok) {
            std::fprintf(stderr, "the profile is too long for the filter\n");
            return 1;
        }
        t.push_back(bench::seconds(start, end));
    }
    if (argc > 4) {
        std::ofstream out(argv[4], std::ios::binary);
        out.write(reinterpret_cast<const char*>(work.data()), static_cast<std::streamsize>(work.size() * sizeof(float)));
    }
    const bench::Times s = bench::summary(t);
    std::printf("points %d pts %g best %.6f median %.6f\n", n, static_cast<double>(pts), s.best, s.median);
    return 0;
}
