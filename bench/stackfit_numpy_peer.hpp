// SPDX-License-Identifier: GPL-3.0-or-later
// The numpy peer of the stacking-fault benchmarks: the O(N^2) float32
// pseudo-Voigt broadening of a powder pattern written with numpy
// broadcasting (widths per source point from u, v, w, x and the two size
// terms, the full source x target weight matrix, exp and division in
// float32, the sum in float64), timed by /usr/bin/python3 run with an
// argument vector. Header-only; the benchmarks that compare with it include
// it.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace kestrel::bench {

// Runs /usr/bin/python3 -c code and reads one number from its standard
// output; 0 when it cannot be run or prints nothing.
inline double python_number(const std::string& code) {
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

struct Pseudo_Voigt_Case {
    int points;
    double step_degrees, start_degrees, lambda;
    double u, v, w, x, Dg, Dl;
};

// numpy's best of three for one broadening, in milliseconds (0 when numpy
// cannot be run).
inline double numpy_pseudo_voigt_ms(const Pseudo_Voigt_Case& c) {
    auto num = [](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.9g", v);
        return std::string(text);
    };
    const std::string code =
        "import math, timeit, numpy as np\n"
        "n, step, lam = " + std::to_string(c.points) + ", " + num(c.step_degrees) + ", " + num(c.lambda) + "\n"
        "u, v, w, x0, Dg, Dl = " + num(c.u) + ", " + num(c.v) + ", " + num(c.w) + ", " + num(c.x) + ", " +
        num(c.Dg) + ", " + num(c.Dl) + "\n"
        "rad = 57.29577951308232; f = np.float32\n"
        "dth = 0.5 * step / rad; th0 = 0.5 * " + num(c.start_degrees) + " / rad\n"
        "p = np.arange(1, n + 1)\n"
        "raw = 50.0 + 2000.0 / p\n"
        "for line in range(40): raw[(100 + line * 103) % n] += 1e4 / (1 + line)\n"
        "m = (p[None, :] - p[:, None]).astype(f); m2 = m * m\n"
        "def run():\n"
        "    th = p * dth + th0\n"
        "    t = np.tan(th).astype(f); c = np.cos(th).astype(f)\n"
        "    gl = t * f(x0) + f(rad * 2 * lam / math.pi) / (c * f(Dl))\n"
        "    gg = np.sqrt(np.abs(((u * t + v) * t + f(4 * math.log(2) * lam**2 * rad**2) / (f(math.pi * Dg**2) * c * c) + w)).astype(f))\n"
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
}

}  // namespace kestrel::bench
