// SPDX-License-Identifier: GPL-3.0-or-later
// Times the reciprocal-space volume of one numor: recspace_bench FILE N_H
// N_V N_F [REPEATS]. FILE holds the counts as float32, frame by frame, the
// horizontal index fastest within a frame (written by
// tools/apps/tracewell_recspace_bench.py, which runs this beside its numpy
// reference). Two builds are timed: with the library's pixel vectors
// (Z1_From_Pixel on a flat detector, an omega scan) and with the linear
// mock vectors the numpy reference uses; for the latter it prints the
// grid and checksums the driver compares. Prints best and median wall
// times in seconds and the peak resident size in MB (Linux carries the
// peak of the process that started this one over exec, so run it from a
// shell, or under /usr/bin/time -v, for its own figure).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "frames/recspace.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/default_instruments.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kt = kestrel::tracewell;
namespace ki = kestrel::instrument;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: recspace_bench FILE N_H N_V N_F [REPEATS]\n");
        return 2;
    }
    const int n_h = std::atoi(argv[2]), n_v = std::atoi(argv[3]), n_f = std::atoi(argv[4]);
    const int repeats = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
    ki::Numor_Sxtal_Record num;
    ki::Init_SXTAL_Numor(num, 7, n_h * n_v, n_f);
    num.Numor = 1;
    num.N_Frames = n_f;
    num.N_Pixels = n_h * n_v;
    std::ifstream in(argv[1], std::ios::binary);
    in.read(reinterpret_cast<char*>(num.Counts->data()),
            static_cast<std::streamsize>(sizeof(float) * static_cast<std::size_t>(n_h) * n_v * n_f));
    if (!in) {
        std::fprintf(stderr, "cannot read the counts from %s\n", argv[1]);
        return 1;
    }
    // The mock: hkl linear in column, row, frame (the driver's expressions).
    const double ch = n_h / 2, cv = n_v / 2, cf = n_f / 2;
    kt::Pixel_Vector_Source mock = [&](int row, int col, int f, kestrel::core::Vec3<float>& v) {
        v = {static_cast<float>(1.0 + 0.002 * (col - ch) + 0.0003 * (row - cv)),
             static_cast<float>(-1.0 + 0.002 * (row - cv) + 0.0004 * (col - ch)),
             static_cast<float>(2.0 + 0.01 * (f - cf) + 0.0001 * (col - ch))};
        return true;
    };
    const auto I = kestrel::core::Mat3<float>::identity();
    auto time_build = [&](const kt::Pixel_Vector_Source& src, const kestrel::core::Mat3<float>& M,
                          kt::RecSpace_Volume& v) {
        std::vector<double> t;
        for (int r = 0; r < repeats; ++r) {
            const auto a = std::chrono::steady_clock::now();
            kt::Build_RecSpace_Volume(num, n_h, n_v, M, src, v, 0, false);
            t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        }
        std::sort(t.begin(), t.end());
        return std::pair{t.front(), t[t.size() / 2]};
    };
    auto peak_mb = [] {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return ru.ru_maxrss / 1024.0;
    };
    const double before = peak_mb();
    kt::RecSpace_Volume v;
    const auto [mb, mm] = time_build(mock, I, v);
    std::printf("peak_rss_mb_before %.1f after_mock %.1f\n", before, peak_mb());
    double s1 = 0, s2 = 0;
    for (float x : v.intensity) {
        s1 += x;
        s2 += double(x) * x;
    }
    std::printf("mock best %.6f median %.6f n %d %d %d sum %.9g sumsq %.9g\n", mb, mm, v.n[0], v.n[1], v.n[2], s1, s2);
    if (!v.message.empty()) std::printf("message %s\n", v.message.c_str());

    // The library's vectors: a flat detector of the same size, an omega scan
    // of 0.1 degree per frame.
    ki::Set_Default_Instrument();
    ki::Set_Detector_Parameters(488.0f, 0.5f, 0.5f, n_h, n_v, 2);
    const auto ub = kestrel::core::Mat3<float>::from_rows(
        {{0.1087f, -0.1141f, -0.0118f}, {-0.0335f, -0.0523f, 0.1211f}, {-0.1640f, -0.0400f, -0.0500f}});
    ki::Set_Instrument_UB(1.2f, ub);
    kestrel::core::assign_fixed(num.Scan_Type, "omega");
    num.Angles = {10.0f, 30.0f, 20.0f, 40.0f, 0.0f};
    for (int f = 0; f < n_f; ++f) (*num.Per_Frame_Values)(3, f) = 20.0f + 0.1f * float(f);
    const auto [lb, lm] = time_build(kt::Library_Pixel_Vectors(num), ki::Current_Orientation().UB_Inv, v);
    std::printf("library best %.6f median %.6f n %d %d %d\n", lb, lm, v.n[0], v.n[1], v.n[2]);
    if (!v.message.empty()) std::printf("message %s\n", v.message.c_str());
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak_rss_mb %.1f counts_mb %.1f\n", ru.ru_maxrss / 1024.0,
                sizeof(float) * double(n_h) * n_v * n_f / 1048576.0);
    return 0;
}
