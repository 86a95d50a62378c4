// SPDX-License-Identifier: GPL-3.0-or-later
// Times Convert_2Theta_To_D over many profiles: xspace_bench FILE N M
// [REPEATS]. FILE holds N profiles of M points as float32 (lambda1, then the
// M angles), written by tools/apps/tracewell_xspace_reference.py --bench,
// which runs this beside numpy's conversion of the same arrays. Prints the
// best and the median wall time of converting all N profiles in seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "shell/conversions.hpp"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: xspace_bench FILE N M [REPEATS]\n");
        return 2;
    }
    const int n = std::atoi(argv[2]), m = std::atoi(argv[3]);
    const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 9;
    std::vector<float> data(static_cast<std::size_t>(n) * static_cast<std::size_t>(m + 1));
    std::ifstream in(argv[1], std::ios::binary);
    in.read(reinterpret_cast<char*>(data.data()),
            static_cast<std::streamsize>(data.size() * sizeof(float)));
    if (!in || n < 1 || m < 1) {
        std::fprintf(stderr, "cannot read %d profiles of %d points from %s\n", n, m, argv[1]);
        return 1;
    }
    std::vector<kestrel::instrument::Diffraction_Pattern> patterns(static_cast<std::size_t>(n));
    std::vector<kestrel::tracewell::Prf_Data> records(static_cast<std::size_t>(n));
    std::vector<double> t;
    double check = 0;
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < n; ++i) {
            auto& p = patterns[static_cast<std::size_t>(i)];
            const float* row =
                data.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(m + 1);
            p.npts = m;
            p.wavelengths[0] = row[0];
            p.x.assign(row + 1, row + 1 + m);
            p.y.assign(static_cast<std::size_t>(m), 1.0f);
            for (int k = 0; k < m; ++k) p.y[static_cast<std::size_t>(k)] = static_cast<float>(k);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            kestrel::tracewell::Convert_2Theta_To_D(patterns[static_cast<std::size_t>(i)],
                                                    records[static_cast<std::size_t>(i)]);
        const auto end = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double>(end - start).count());
        check = patterns.back().xmax;
    }
    std::sort(t.begin(), t.end());
    std::printf("profiles %d points %d best %.6f median %.6f last_xmax %.6f\n", n, m, t.front(),
                t[t.size() / 2], check);
    return 0;
}
