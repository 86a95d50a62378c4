#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent checks of Coolsearch's annealing of one configuration and of
its local minimiser, by scipy.

    /usr/bin/python3 tools/apps/coolsearch_annealing_statistics.py [--check] [--binary PATH]

Runs the test binary's run writers (coolsearch_anneal_tests
--gtest_filter=*WritesThe*OfTheIndependentCheck* with
COOLSEARCH_STATISTICS_DIR set to a scratch directory), then checks:

- Boltzmann statistics: boltzmann_T<10T>.out anneal k (x - a)^2 (k = 2,
  a = 1.5) at a constant temperature T (anneal 1.0, constant steps, nalgor
  2, 40 temperatures of 2000 cycles). At equilibrium x is normal with mean a
  and sigma sqrt(T / 2k). From the second temperature on, the printed means
  are tested against a and the printed sigma^2 against T / 2k by
  scipy.stats.ttest_1samp (each temperature is a block of the chain, so the
  blocks' values are nearly independent whatever the autocorrelation
  within a block); the p values of all temperatures are combined by
  Fisher's chi-square (scipy.stats.combine_pvalues).
- 2-D Rastrigin: rastrigin_<seed>.out for 20 seeds (random starts,
  constant steps 1, T from 20 down by 0.9 over 100 temperatures); most (at least 15)
  must end with both best parameters |x| < 0.01, the global minimum that
  scipy.optimize.dual_annealing reaches (checked here too).
- Local minimiser: minimizer.txt holds, for four smooth functions, the
  start, the point found and its cost; scipy.optimize.minimize
  (Nelder-Mead) from the same start must reach the same point and cost.

The binary is $COOLSEARCH_ANNEAL_TESTS_BINARY, --binary, or
coolsearch_anneal_tests in the build tree around the working directory
(ctest runs this from build/<kind>) or in build/asan, build/release.
Exit 0 when all agree, 1 on a difference, 77 (skipped) without numpy and
scipy or without the binary.
"""
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy import optimize, stats
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASE_FILTER = "*WritesThe*OfTheIndependentCheck*"
NAME = "coolsearch_anneal_tests"


def find_binary():
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary(NAME, "apps/coolsearch", ROOT, "COOLSEARCH_ANNEAL_TESTS_BINARY")


def read_lines(path):
    with open(path) as f:
        return f.read().split("\n")


def temperature_tables(lines):
    """Per temperature, the (mean, sigma, step) of each parameter."""
    tables = []
    for k, line in enumerate(lines):
        if line.startswith(" => Average value of parameters, sigmas and steps:"):
            rows = []
            for row in lines[k + 1:]:
                items = row.split()
                if len(items) != 5 or not items[0].isdigit():
                    break
                rows.append(tuple(float(v) for v in items[2:]))
            tables.append(rows)
    return tables


def best_configuration(lines):
    for k, line in enumerate(lines):
        if line.startswith(" -> Configuration parameters :"):
            values = []
            for row in lines[k + 2:]:
                items = row.split()
                if len(items) != 4:
                    break
                values.append(float(items[2]))
            return values
    return None


def check_boltzmann(directory, problems, verbose):
    k, a = 2.0, 1.5
    pvalues = []
    for T in (0.5, 2.0, 8.0):
        name = f"boltzmann_T{int(round(T * 10))}.out"
        tables = temperature_tables(read_lines(os.path.join(directory, name)))
        if len(tables) != 40:
            problems.append(f"{name}: {len(tables)} temperatures, 40 expected")
            continue
        means = np.array([t[0][0] for t in tables[1:]])
        var = np.array([t[0][1] ** 2 for t in tables[1:]])
        want_var = T / (2 * k)
        p_mean = stats.ttest_1samp(means, a).pvalue
        p_var = stats.ttest_1samp(var, want_var).pvalue
        pvalues += [p_mean, p_var]
        if verbose:
            print(f"T = {T}: <mean> {means.mean():.5f} (a = {a}), <sigma> {math.sqrt(var.mean()):.5f} "
                  f"(sqrt(T/2k) = {math.sqrt(want_var):.5f}); p {p_mean:.3g}, {p_var:.3g}")
        if abs(math.sqrt(var.mean()) / math.sqrt(want_var) - 1) > 0.03:
            problems.append(f"{name}: sigma {math.sqrt(var.mean()):.5f}, sqrt(T/2k) = {math.sqrt(want_var):.5f}")
        for what, p in (("mean", p_mean), ("sigma^2", p_var)):
            if p < 1e-4:
                problems.append(f"{name}: the printed {what} fails its t test (p = {p:.3g})")
    if pvalues:
        combined = stats.combine_pvalues(pvalues, method="fisher")
        if verbose:
            print(f"Fisher chi-square over the temperatures: {combined.statistic:.2f}, "
                  f"{2 * len(pvalues)} degrees of freedom, p = {combined.pvalue:.3g}")
        if combined.pvalue < 1e-3:
            problems.append(f"Boltzmann statistics: combined chi-square p = {combined.pvalue:.3g}")


def rastrigin(x):
    x = np.asarray(x, dtype=float)
    return 10 * len(x) + np.sum(x * x - 10 * np.cos(2 * np.pi * x))


def check_rastrigin(directory, problems, verbose):
    reference = optimize.dual_annealing(rastrigin, bounds=[(-5.12, 5.12)] * 2, seed=1)
    if np.max(np.abs(reference.x)) > 0.01 or reference.fun > 1e-6:
        problems.append(f"scipy dual_annealing did not reach the minimum 0: {reference.x} {reference.fun}")
    found = 0
    for seed in range(1, 21):
        best = best_configuration(read_lines(os.path.join(directory, f"rastrigin_{seed}.out")))
        if best is None or len(best) != 2:
            problems.append(f"rastrigin_{seed}.out: no best configuration of 2 parameters")
            continue
        if max(abs(v) for v in best) < 0.01:
            found += 1
        elif verbose:
            print(f"seed {seed}: ended at {best}, cost {rastrigin(best):.4f}")
    if verbose:
        print(f"Rastrigin: {found} of 20 seeds end within 0.01 of 0 (dual_annealing: {reference.x}, "
              f"{reference.fun:.3g})")
    if found < 15:
        problems.append(f"Rastrigin: only {found} of 20 seeds end with |x| < 0.01")


FUNCTIONS = {
    "quadratic": lambda v: (v[0] - 1) ** 2 + 3 * (v[1] + 0.5) ** 2 + 0.5 * (v[0] - 1) * (v[1] + 0.5),
    "booth": lambda v: (v[0] + 2 * v[1] - 7) ** 2 + (2 * v[0] + v[1] - 5) ** 2,
    "gaussian_well": lambda v: 2 - math.exp(-((v[0] - 0.3) ** 2 + (v[1] - 0.7) ** 2)),
    "quartic": lambda v: (v[0] - 2) ** 4 + (v[1] + 1) ** 2 + 0.1,
}
# The flat quartic valley leaves x1 loosely determined by any cost tolerance:
# 0.1 in x1 changes the cost by 1e-4.
POSITION_TOLERANCE = {"quadratic": 0.01, "booth": 0.01, "gaussian_well": 0.01, "quartic": 0.12}


def check_minimizer(directory, problems, verbose):
    seen = set()
    for line in read_lines(os.path.join(directory, "minimizer.txt")):
        if not line.strip():
            continue
        name, *values = line.split()
        x0, x, f = [float(values[0]), float(values[1])], [float(values[2]), float(values[3])], float(values[4])
        seen.add(name)
        fn = FUNCTIONS[name]
        nm = optimize.minimize(fn, x0, method="Nelder-Mead", options={"xatol": 1e-9, "fatol": 1e-14,
                                                                       "maxiter": 20000})
        dx = max(abs(x[i] - nm.x[i]) for i in range(2))
        if verbose:
            print(f"{name}: minimiser {x} cost {f:.7g}; Nelder-Mead {list(nm.x)} cost {nm.fun:.7g}")
        if dx > POSITION_TOLERANCE[name]:
            problems.append(f"{name}: the minimiser ends at {x}, Nelder-Mead at {list(nm.x)}")
        if abs(f - nm.fun) > 1e-4 * max(1.0, abs(nm.fun)):
            problems.append(f"{name}: the minimiser's cost {f}, Nelder-Mead's {nm.fun}")
        if abs(fn(x) - f) > 1e-5 * max(1.0, abs(f)):
            problems.append(f"{name}: the returned cost {f} is not the cost {fn(x)} of the returned point")
    if seen != set(FUNCTIONS):
        problems.append(f"minimizer.txt holds {sorted(seen)}")


def main():
    if np is None:
        print("numpy or scipy is not available")
        return 77
    binary = find_binary()
    if binary is None:
        print(f"{NAME} not found (give --binary or COOLSEARCH_ANNEAL_TESTS_BINARY)")
        return 77
    verbose = "--check" not in sys.argv
    problems = []
    with tempfile.TemporaryDirectory(prefix="coolsearch_statistics_") as directory:
        env = dict(os.environ, COOLSEARCH_STATISTICS_DIR=directory)
        run = subprocess.run([binary, "--gtest_filter=" + CASE_FILTER], env=env, capture_output=True, text=True)
        if run.returncode != 0 or "[  PASSED  ] 2 tests" not in run.stdout:
            print(run.stdout[-4000:], run.stderr[-4000:])
            print("the run writers failed")
            return 1
        check_boltzmann(directory, problems, verbose)
        check_rastrigin(directory, problems, verbose)
        check_minimizer(directory, problems, verbose)
    for p in problems:
        print(p)
    if problems:
        return 1
    print("the annealing statistics, the Rastrigin minima and the local minima agree with scipy")
    return 0


if __name__ == "__main__":
    sys.exit(main())
