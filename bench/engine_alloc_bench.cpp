// SPDX-License-Identifier: GPL-3.0-or-later
// A job's start: release, allocation of the dynamic arrays and the reset of
// the state records, for the standard limits with one pattern and with eight
// patterns. The peer is the floor of the same work: value-initialised
// storage of the same number of bytes as the arrays. The counters give the
// arrays' bytes and the growth of the resident memory over the process's
// start (large blocks go back to the system when a job ends).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

using namespace kestrel::engine;

namespace {

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The process before any job: the growth over it is what the job holds.
const double Resident_At_Start = resident_mb();

std::int64_t array_bytes(int patterns) {
    Engine_Job job;
    job.state.kept.header.NPATT = patterns;
    Allocate_Dynamic_Arrays(job);
    std::int64_t bytes = 0;
    auto add = [&](const auto& a) { bytes += static_cast<std::int64_t>(a.data.size() * sizeof(a.data[0])); };
    const Dynamic_Arrays& d = job.arrays;
    add(d.NAMPAR); add(d.ILI); add(d.NUMPAR); add(d.JPOUT); add(d.IANA); add(d.SHF); add(d.VLIM1);
    add(d.VLIM2); add(d.VL_Ch); add(d.DERIV); add(d.VX); add(d.DVX); add(d.VALX); add(d.SVALX);
    add(d.RJAC); add(d.TANN); add(d.TANN2); add(d.HSS); add(d.DERSTO); add(d.SOLUC); add(d.SPEC_REF);
    add(d.IREFS); add(d.extraSXinfo); add(d.WGHT); add(d.MLT); add(d.ICOD); add(d.IHKL); add(d.Code_ph);
    add(d.FF); add(d.FHASEN); add(d.HALFL); add(d.HALFG); add(d.GAM); add(d.GGI); add(d.CCI); add(d.ALFI);
    add(d.BETI); add(d.SL_I); add(d.DL_I); add(d.ASFA); add(d.BSFA); add(d.FOBS); add(d.SIGM); add(d.CORR);
    add(d.REFS); add(d.Mhv); add(d.TXV); add(d.Y); add(d.VAR); add(d.YC); add(d.BK); add(d.KR); add(d.IWW);
    return bytes;
}

void BM_Job_Start(benchmark::State& st) {
    const int patterns = static_cast<int>(st.range(0));
    engine_session().Message_Unit = 0;
    auto job = std::make_unique<Engine_Job>();
    job->state.kept.header.NPATT = patterns;
    for (auto _ : st) {
        Deallocate_Dynamic_Arrays(*job);
        Allocate_Dynamic_Arrays(*job);
        Reset_Global_State(*job);
        benchmark::DoNotOptimize(job->arrays.TXV.data.data());
    }
    // The growth of the resident memory over the job's start, against the
    // bytes the arrays hold.
    st.counters["resident_MB"] = resident_mb() - Resident_At_Start;
    job.reset();
    st.counters["array_MB"] = static_cast<double>(array_bytes(patterns)) / 1048576.0;
}

void BM_Value_Initialised_Floor(benchmark::State& st) {
    const std::int64_t bytes = array_bytes(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        std::vector<char> v(static_cast<std::size_t>(bytes));
        benchmark::DoNotOptimize(v.data());
    }
}

}  // namespace

BENCHMARK(BM_Job_Start)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Value_Initialised_Floor)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
