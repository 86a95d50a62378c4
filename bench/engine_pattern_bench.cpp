// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's observed-pattern reader on a 70,000-point X-Y-sigma file
// (Ins 10) and a 20,000-point free-format file (Ins 0), written once to a
// temporary directory. The peer is numpy.loadtxt on the same files, timed by
// /usr/bin/python3 in the same run (its best of five, in the counter
// "numpy_ms"; skipped when numpy cannot be run).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/engine/services/session.hpp"

using namespace kestrel::engine;

namespace {

const std::string Dir = "/tmp/kestrel_pattern_bench_" + std::to_string(::getpid());

// Writes the two files once: x y sigma lines after six comment lines, and a
// range line followed by ten intensities a line.
void write_files() {
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::create_directories(Dir);
    std::mt19937 rng(20261228);
    std::uniform_real_distribution<double> u(100.0, 9000.0);
    {
        std::ofstream out(Dir + "/xys.dat");
        for (int k = 0; k < 6; ++k) out << "comment " << k << '\n';
        char line[96];
        for (int i = 0; i < 70000; ++i) {
            const double y = u(rng);
            std::snprintf(line, sizeof line, "%10.4f %12.3f %9.3f\n", 5.0 + 0.002 * i, y, std::sqrt(y));
            out << line;
        }
    }
    {
        std::ofstream out(Dir + "/free.dat");
        out << "10.0 0.005 109.995\n";
        char v[32];
        for (int i = 0; i < 20000; ++i) {
            std::snprintf(v, sizeof v, "%9.1f", u(rng));
            out << v << ((i % 10 == 9) ? "\n" : " ");
        }
    }
}

double numpy_ms(const std::string& code) {
    const std::string cmd = "/usr/bin/python3 -c \"import numpy, timeit; print(min(timeit.repeat(lambda: " + code +
                            ", number=1, repeat=5)) * 1000)\" 2>/dev/null";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return 0.0;
    double ms = 0.0;
    if (std::fscanf(p, "%lf", &ms) != 1) ms = 0.0;
    ::pclose(p);
    return ms;
}

void read_loop(benchmark::State& st, const std::string& code, int ins, int points, const std::string& peer) {
    write_files();
    engine_session() = Engine_Session{};
    engine_session().hooks.message_sink = [](std::string_view) {};
    auto job = std::make_unique<Engine_Job>();
    job->dims = {70000, 10, 3, 4};
    job->state.kept.header.NPATT = 1;
    Allocate_Dynamic_Arrays(*job);
    engine_session().files.Data_Codes[0] = Dir + "/" + code;
    engine_session().files.Data_Extensions[0] = ".dat";
    job->state.r.pattern[0].Ins = ins;
    for (auto _ : st) {
        Pattern_Read_Failure f;
        if (!Read_Pattern_Data_Checked(*job, 1, f) || job->state.r.pattern[0].NPTS != points) {
            st.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(job->arrays.Y.data.data());
    }
    st.counters["numpy_ms"] = numpy_ms(peer);
}

void BM_Read_Xysigma_70000(benchmark::State& st) {
    read_loop(st, "xys", 10, 70000, "numpy.loadtxt('" + Dir + "/xys.dat', skiprows=6)");
}

void BM_Read_Free_20000(benchmark::State& st) {
    read_loop(st, "free", 0, 20000, "numpy.loadtxt('" + Dir + "/free.dat', skiprows=1).ravel()");
}

BENCHMARK(BM_Read_Xysigma_70000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Free_20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Dir);
    return 0;
}
