// SPDX-License-Identifier: GPL-3.0-or-later
// Reading whole control files: a typical one-phase, one-pattern file and a
// file of 16 phases (the engine's limit) in 80 patterns, both made by the
// seeded generator of tools/engine. Each iteration opens the file on unit 1
// and reads it into a new job with a small dimension file (the job's arrays
// are not what is timed). The peer is the floor of the same input: reading
// the file's lines into memory with std::getline.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"

namespace fs = std::filesystem;
using namespace kestrel::engine;
namespace core = kestrel::core;

namespace {

const fs::path Data = fs::path(KESTREL_SOURCE_DIR) / "engine/tests/data/pcr_generated/bench";

// A working directory with the control file, the data files it names and a
// small dimension file.
struct Bench_Dir {
    fs::path dir;
    explicit Bench_Dir(const std::string& name) {
        dir = fs::temp_directory_path() / ("kestrel_pcr_bench_" + std::to_string(::getpid()) + "_" + name);
        fs::create_directories(dir);
        fs::copy_file(Data / (name + ".pcr"), dir / "job.pcr", fs::copy_options::overwrite_existing);
        std::ifstream expected(Data / (name + ".expected"));
        for (std::string k, v; expected >> k >> v;)
            if (k == "file") std::ofstream(dir / v) << "x\n";
        std::ofstream(dir / "kestrel.dim") << "MaxPOINT = 50 !\nMaxREFLX = 20 !\nMaxPARAM = 500 !\nMaxOVERL = 10 !\n";
        ::setenv("KESTREL", dir.c_str(), 1);
        fs::current_path(dir);
    }
    ~Bench_Dir() {
        fs::current_path(fs::temp_directory_path());
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void read_into(Engine_Job& job, const std::string& name) {
    Engine_Session& s = engine_session();
    s.Message_Unit = 0;
    s.hooks.message_sink = [](std::string_view) {};
    s.files.Control_Code = "job";
    s.files.Data_Codes[0] = "data";
    s.error = Engine_Error{};
    if (core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read) != 0) std::abort();
    Read_Pcr_File(job);
    if (core::line_reader_state().Status != 0 || s.error.Engine_Error_Flag) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), core::line_reader_state().Message_Lines[0].c_str());
        std::abort();
    }
    core::unit_close(Pcr_Unit);
    benchmark::DoNotOptimize(job.state.r.run.Nph);
}

// A new job for every read, as a program's first job: the job's records and
// arrays are made (and their pages touched) before the file is read.
void BM_Read_Pcr_File(benchmark::State& st, const std::string& name) {
    Bench_Dir dir(name);
    for (auto _ : st) {
        auto job = std::make_unique<Engine_Job>();
        read_into(*job, name);
    }
}

// The next job of a sequential run or of the windowed program: one job read
// again and again (the reader resets its records).
void BM_Read_Pcr_File_Again(benchmark::State& st, const std::string& name) {
    Bench_Dir dir(name);
    auto job = std::make_unique<Engine_Job>();
    for (auto _ : st) read_into(*job, name);
}

// What a new job costs before any line is read.
void BM_New_Job(benchmark::State& st) {
    for (auto _ : st) {
        auto job = std::make_unique<Engine_Job>();
        Reset_Global_State(*job);
        benchmark::DoNotOptimize(job.get());
    }
}

void BM_Read_Lines_Floor(benchmark::State& st, const std::string& name) {
    Bench_Dir dir(name);
    for (auto _ : st) {
        std::ifstream in("job.pcr");
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.size();
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

BENCHMARK(BM_New_Job)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Read_Pcr_File, typical, std::string("typical"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Read_Pcr_File_Again, typical, std::string("typical"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Read_Lines_Floor, typical, std::string("typical"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Read_Pcr_File, large, std::string("large"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read_Pcr_File_Again, large, std::string("large"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read_Lines_Floor, large, std::string("large"))->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
