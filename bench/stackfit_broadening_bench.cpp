// SPDX-License-Identifier: GPL-3.0-or-later
// Instrumental broadening of a 4251-point powder pattern (5 to 90 degrees in
// 0.02 degree steps): the pseudo-Voigt with angle-dependent widths, one and
// two wavelengths (O(N^2), no cut), and the constant Gaussian cut at 40 sigma
// for comparison. The peer is the same O(N^2) float32 pseudo-Voigt written
// with numpy broadcasting (widths per source point, the full source x target
// weight matrix, exp and division in float32, the sum in float64), timed by
// /usr/bin/python3 in the same run: its best of three in the counter
// "numpy_ms" and the ratio numpy / engine in "numpy_ratio" (both 0 when numpy
// cannot be run).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine.hpp"
#include "stack_model.hpp"

extern char** environ;

namespace ks = kestrel::stackfit;

namespace {

constexpr int Points = 4251;
constexpr double Step_Degrees = 0.02;
constexpr double Start_Degrees = 5.0;

std::vector<std::string> quiet;

// A pattern of 40 lines of decreasing height over a slowly falling
// background, the broadening of a Cu K-alpha diffractometer.
void set_model(bool two_lines) {
    ks::Reset_Stack_Model();
    ks::Stack_Model& m = ks::stack_model();
    m.console_capture = &quiet;
    m.spectrum_points = Points;
    m.d_theta = 0.5 * Step_Degrees * m.deg_to_rad;
    m.th2_min = Start_Degrees * m.deg_to_rad;
    m.th2_max = m.th2_min + 2.0 * (Points - 1) * m.d_theta;
    for (int p = 1; p <= Points; ++p) m.spectrum[p - 1] = 50.0 + 2000.0 / p;
    for (int line = 0; line < 40; ++line) m.spectrum[100 + line * 103] += 1e4 / (1 + line);
    m.lambda = 1.5406;
    m.lambda2 = two_lines ? 1.5444 : 0.0;
    m.ratio = two_lines ? 0.5 : 0.0;
    m.broadening_kind = 3;
    m.broad_u = 0.01;
    m.broad_v = -0.005;
    m.broad_w = 0.004;
    m.broad_x = 0.02f;
    m.broad_Dg = 300.0f;
    m.broad_Dl = 500.0f;
    m.broad_gamma = 0.5f;
    m.FWHM = 0.1;
}

// Runs /usr/bin/python3 with an argument vector and reads one number from
// its standard output; 0 when it cannot be run or prints nothing.
double python_number(const std::string& code) {
    int out[2];
    if (::pipe(out) != 0) return 0.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    std::string prog = "/usr/bin/python3", flag = "-c";
    char* argv[] = {prog.data(), flag.data(), const_cast<char*>(code.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    double value = 0.0;
    if (rc == 0) {
        std::FILE* f = ::fdopen(out[0], "r");
        if (f) {
            if (std::fscanf(f, "%lf", &value) != 1) value = 0.0;
            std::fclose(f);
        } else {
            ::close(out[0]);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) value = 0.0;
    } else {
        ::close(out[0]);
    }
    return value;
}

// The numpy peer's best of three, in milliseconds (computed once).
double numpy_pv_ms() {
    static const double ms = [] {
        const std::string code =
            "import math, timeit, numpy as np\n"
            "n, step, lam = " + std::to_string(Points) + ", " + std::to_string(Step_Degrees) + ", 1.5406\n"
            "rad = 57.29577951308232; f = np.float32\n"
            "dth = 0.5 * step / rad; th0 = 0.5 * " + std::to_string(Start_Degrees) + " / rad\n"
            "p = np.arange(1, n + 1)\n"
            "raw = 50.0 + 2000.0 / p\n"
            "for line in range(40): raw[100 + line * 103] += 1e4 / (1 + line)\n"
            "m = (p[None, :] - p[:, None]).astype(f); m2 = m * m\n"
            "def run():\n"
            "    th = p * dth + th0\n"
            "    t = np.tan(th).astype(f); c = np.cos(th).astype(f)\n"
            "    gl = t * f(0.02) + f(rad * 2 * lam / math.pi) / (c * f(500))\n"
            "    gg = np.sqrt(((0.01 * t - 0.005) * t + f(4 * math.log(2) * lam**2 * rad**2) / (f(math.pi * 300**2) * c * c) + 0.004).astype(f))\n"
            "    G = (gg**5 + f(2.69269) * gg**4 * gl + f(2.42843) * gg**3 * gl**2 + f(4.47163) * gg**2 * gl**3\n"
            "         + f(0.07842) * gg * gl**4 + gl**5) ** f(0.2)\n"
            "    q = gl / G; eta = np.maximum(f(1.36603) * q - f(0.47719) * q * q + f(0.11116) * q**3, f(1e-6))\n"
            "    r = f(1) / G; D = f(step); k = (D * r) ** 2\n"
            "    AL = f(2 / math.pi) * eta * D * r; AG = f(math.sqrt(4 * math.log(2) / math.pi)) * (f(1) - eta) * D * r\n"
            "    x = k[:, None] * m2\n"
            "    P = AG[:, None] * np.exp(f(-4 * math.log(2)) * x) + AL[:, None] / (f(1) + f(4) * x)\n"
            "    return (raw.astype(f)[:, None] * P).sum(axis=0, dtype=np.float64)\n"
            "run()\n"
            "print(min(timeit.repeat(run, number=1, repeat=3)) * 1000)\n";
        return python_number(code);
    }();
    return ms;
}

void BM_PV_4251(benchmark::State& st) {
    set_model(false);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : st) {
        double cut = 0;
        if (!ks::PV(cut)) {
            st.SkipWithError("PV failed");
            break;
        }
        ks::stack_model().broad_gamma = 0.5f;
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
    const double engine_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1));
    const double numpy_ms = numpy_pv_ms();
    st.counters["numpy_ms"] = numpy_ms;
    st.counters["numpy_ratio"] = numpy_ms > 0 && engine_ms > 0 ? numpy_ms / engine_ms : 0.0;
}

void BM_PV_Two_Lines_4251(benchmark::State& st) {
    set_model(true);
    for (auto _ : st) {
        double cut = 0;
        if (!ks::PV(cut)) {
            st.SkipWithError("PV failed");
            break;
        }
        ks::stack_model().broad_gamma = 0.5f;
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
}

void BM_GAUSSN_4251(benchmark::State& st) {
    set_model(false);
    for (auto _ : st) {
        double cut = 0;
        if (!ks::GAUSSN(cut)) {
            st.SkipWithError("GAUSSN failed");
            break;
        }
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
}

void BM_LORNZN_4251(benchmark::State& st) {
    set_model(false);
    for (auto _ : st) {
        double cut = 0;
        if (!ks::LORNZN(cut)) {
            st.SkipWithError("LORNZN failed");
            break;
        }
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
}

BENCHMARK(BM_PV_4251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PV_Two_Lines_4251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GAUSSN_4251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LORNZN_4251)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
