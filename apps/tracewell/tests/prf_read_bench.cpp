// SPDX-License-Identifier: GPL-3.0-or-later
// Times Read_Prf_File on one profile file: prf_read_bench FILE [REPEATS].
// Prints the best and the median wall time of one read in seconds; run by
// tools/apps/tracewell_prf_bench.py beside numpy.loadtxt of the same file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/prf_reader.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: prf_read_bench FILE [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    std::vector<double> t;
    int npts = 0, nref = 0;
    for (int r = 0; r < repeats; ++r) {
        kestrel::instrument::Diffraction_Pattern pattern;
        kestrel::tracewell::Prf_Data prf;
        bool error = true;
        std::string message;
        const auto start = std::chrono::steady_clock::now();
        kestrel::tracewell::Read_Prf_File(argv[1], pattern, prf, error, message);
        const auto end = std::chrono::steady_clock::now();
        if (error) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
        npts = pattern.npts;
        nref = prf.N_Reflections;
        t.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(t.begin(), t.end());
    std::printf("points %d reflections %d best %.6f median %.6f\n", npts, nref, t.front(),
                t[t.size() / 2]);
    return 0;
}
