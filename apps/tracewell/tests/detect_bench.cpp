// SPDX-License-Identifier: GPL-3.0-or-later
// Times the automatic peak detection of one pattern: detect_bench FILE
// [REPEATS]. FILE holds the point count as float32, then the x and the y
// values (float32), written by tools/apps/tracewell_detect_bench.py, which
// runs this beside scipy.signal.find_peaks on the same intensities. Runs in
// a scratch directory of its own (peak.aps is written there). Prints the
// best and the median wall time of one detection in seconds and the count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "detect/auto_detect.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: detect_bench FILE [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    std::ifstream in(argv[1], std::ios::binary);
    float count = 0;
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    const int n = static_cast<int>(count);
    kestrel::instrument::Diffraction_Pattern p;
    p.npts = n;
    p.x.resize(static_cast<std::size_t>(std::max(n, 0)));
    p.y.resize(p.x.size());
    in.read(reinterpret_cast<char*>(p.x.data()), static_cast<std::streamsize>(p.x.size() * sizeof(float)));
    in.read(reinterpret_cast<char*>(p.y.data()), static_cast<std::streamsize>(p.y.size() * sizeof(float)));
    if (!in || n < 4) {
        std::fprintf(stderr, "cannot read the pattern from %s\n", argv[1]);
        return 1;
    }
    p.file_name = "bench";
    const auto dir = std::filesystem::temp_directory_path() / "tracewell_detect_bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::vector<double> t;
    int found = 0;
    for (int r = 0; r < repeats; ++r) {
        kestrel::tracewell::Detection_Result result;
        const auto start = std::chrono::steady_clock::now();
        kestrel::tracewell::Find_Background_Auto(p, p.x.front(), p.x.back(), " ", result);
        const auto end = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double>(end - start).count());
        if (kestrel::tracewell::Detection().Detect_Error) {
            std::fprintf(stderr, "detection failed:%s\n", kestrel::tracewell::Detection().Detect_Message.c_str());
            return 1;
        }
        found = result.Count;
    }
    std::filesystem::remove_all(dir);
    std::sort(t.begin(), t.end());
    std::printf("points %d best %.6f median %.6f peaks %d\n", n, t.front(), t[t.size() / 2], found);
    return 0;
}
