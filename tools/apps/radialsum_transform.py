#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Radialsum's sine transform of a structure function
s(Q) into G(r) against a float64 numpy sum.

    /usr/bin/python3 tools/apps/radialsum_transform.py [--check] [--binary PATH]

Seeded cases (Q grids of constant step, damped oscillating s(Q), r grids,
with and without the MODIF window and with several A, W, r0) are written
to a scratch file. The test binary's case writer (radialsum_tests
--gtest_filter=SqTransformCheck.WritesTheCasesOfTheIndependentCheck with
RADIALSUM_TRANSFORM_IN / _OUT set) runs both transform entries and writes
G(r). numpy computes in float64

    G(r) = (2/pi) sum_i Q_i s(Q_i) sin(Q_i r) w_i(r) dQ,  dQ = Q_2 - Q_1,

with w = 1 without MODIF and w = 3 j1(x)/x (scipy.special.spherical_jn),
x = Q_i a(r), a(r) = (2 pi / Q_max)(1 - A exp(-4 ln2 (r - r0)^2 / W)), with
it. The program sums in single precision: agreement is asked within
2e-5 of the sum of |terms| at each r (float32 rounding of a few hundred
terms) and 1e-4 of max |G|.

The binary is $RADIALSUM_TESTS_BINARY, --binary, or radialsum_tests in the
build tree. Exit 0 when all agree, 1 on a difference, 77 (skipped) without
numpy/scipy or the binary.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy.special import spherical_jn
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASE_FILTER = "SqTransformCheck.WritesTheCasesOfTheIndependentCheck"


def find_binary():
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary("radialsum_tests", "apps/radialsum", ROOT, "RADIALSUM_TESTS_BINARY")


def make_cases(rng):
    cases = []
    for k in range(12):
        nq = int(rng.integers(50, 600))
        q0 = float(rng.uniform(0.02, 0.6))
        dq = float(rng.choice([0.01, 0.02, 0.05]))
        q = (q0 + dq * np.arange(nq)).astype(np.float32)
        d = float(rng.uniform(1.5, 4.0))
        s = (np.exp(-0.01 * q.astype(np.float64) ** 2) * np.sin(q * d) * rng.uniform(0.5, 3.0)).astype(np.float32)
        n = int(rng.integers(20, 200))
        r = (float(rng.uniform(0.2, 1.5)) + float(rng.choice([0.01, 0.05, 0.1])) * np.arange(n)).astype(np.float32)
        modif = k % 3 != 0
        a = float(rng.choice([0.0, 0.5, 0.95])) if modif else 0.95
        w = float(rng.uniform(2.0, 20.0)) if modif else 10.0
        r0 = float(rng.uniform(0.0, 5.0)) if modif else 0.0
        cases.append((q, s, r, modif, np.float32(a), np.float32(w), np.float32(r0)))
    return cases


def expected(case):
    q, s, r, modif, a, w, r0 = case
    q = q.astype(np.float64)
    s = s.astype(np.float64)
    r = r.astype(np.float64)
    dq = q[1] - q[0]
    arg = np.outer(q, r)
    if modif:
        radius = (2 * np.pi / q[-1]) * (1 - float(a) * np.exp(-4 * np.log(2) * (r - float(r0)) ** 2 / float(w)))
        x = np.outer(q, radius)
        window = 3 * spherical_jn(1, x) / x
    else:
        window = np.ones_like(arg)
    terms = (q * s * dq)[:, None] * np.sin(arg) * window
    return 2 / np.pi * terms.sum(axis=0), 2 / np.pi * np.abs(terms).sum(axis=0)


def main():
    if np is None:
        print("radialsum_transform: numpy or scipy missing, skipped")
        return 77
    binary = find_binary()
    if binary is None:
        print("radialsum_transform: radialsum_tests not found, skipped")
        return 77
    cases = make_cases(np.random.default_rng(122))
    with tempfile.TemporaryDirectory() as scratch:
        in_name = os.path.join(scratch, "cases.txt")
        out_name = os.path.join(scratch, "gr.txt")
        with open(in_name, "w") as f:
            for q, s, r, modif, a, w, r0 in cases:
                f.write(f"{len(q)} {len(r)} {1 if modif else 0} {a:.9g} {w:.9g} {r0:.9g}\n")
                for qi, si in zip(q, s):
                    f.write(f"{qi:.9g} {si:.9g}\n")
                f.write(" ".join(f"{x:.9g}" for x in r) + "\n")
        env = dict(os.environ, RADIALSUM_TRANSFORM_IN=in_name, RADIALSUM_TRANSFORM_OUT=out_name)
        run = subprocess.run([binary, f"--gtest_filter={CASE_FILTER}"], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print("radialsum_transform: the case writer failed")
            return 1
        with open(out_name) as f:
            rows = [line for line in f.read().split("\n") if line.strip()]
    failures = []
    if len(rows) != 2 * len(cases):
        print(f"radialsum_transform: {len(rows)} result lines for {len(cases)} cases")
        return 1
    for k, case in enumerate(cases):
        want, scale = expected(case)
        tol = 2e-5 * scale + 1e-4 * np.max(np.abs(want))
        for entry in range(2):
            got = np.array(rows[2 * k + entry].split(), dtype=np.float64)
            bad = np.abs(got - want) > tol
            if bad.any():
                i = int(np.argmax(np.abs(got - want) - tol))
                failures.append(f"case {k} entry {entry + 1}: r = {case[2][i]:.4f} G = {got[i]:.7g}, numpy {want[i]:.7g}")
    for line in failures:
        print(line)
    print(f"radialsum_transform: {len(cases)} cases, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
