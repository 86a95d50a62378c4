#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Coolsearch's write-back of parameter vectors into an
atom list against numpy.

    /usr/bin/python3 tools/apps/coolsearch_state_to_structure.py [--check] [--binary PATH]

Random atom lists (codes 0 to P, some shared, multipliers of both signs,
single-precision values, shifts and sigmas) are written to a scratch file
with a mode: "V" (values), "S" and no mode (shifts), "X" and an empty text
(nothing). The test binary's case writer (coolsearch_codes_tests
--gtest_filter=StateToStructureCheck.WritesTheCasesOfTheIndependentCheck
with COOLSEARCH_WRITE_BACK_IN / _OUT set) applies State_To_Atom_List and
writes the atoms' values and sigmas. numpy computes in float32 what every
slot must hold: f = v[c] m in value mode, f + d[c] m in shift mode, f
otherwise; the sigma s[c] |m| in every mode; slots of code 0 unchanged.

The binary is $COOLSEARCH_CODES_TESTS_BINARY, --binary, or
coolsearch_codes_tests in the build tree. Exit 0 when all agree, 1 on a
difference, 77 (skipped) without numpy or the binary.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASE_FILTER = "StateToStructureCheck.WritesTheCasesOfTheIndependentCheck"
MODES = ["V", "S", "-", "X", "empty", "v", "s"]


def find_binary():
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary("coolsearch_codes_tests", "apps/coolsearch", ROOT, "COOLSEARCH_CODES_TESTS_BINARY")


def make_cases(rng, count=40):
    cases = []
    for k in range(count):
        mode = MODES[k % len(MODES)]
        np_ = int(rng.integers(1, 12))
        na = int(rng.integers(1, 6))
        par = rng.uniform(-2, 2, size=(np_, 3)).astype(np.float32)
        par[:, 2] = np.abs(par[:, 2])
        val = rng.uniform(-1, 1, size=(na, 11)).astype(np.float32)
        code = rng.integers(0, np_ + 1, size=(na, 11))
        mult = rng.choice(np.array([1.0, -1.0, 0.5, 2.0, -0.5, 1.5], dtype=np.float32), size=(na, 11))
        sig = rng.uniform(0, 0.1, size=(na, 11)).astype(np.float32)
        cases.append((mode, par, val, code, mult, sig))
    return cases


def expected(case):
    mode, par, val, code, mult, sig = case
    v, d, s = par[:, 0], par[:, 1], par[:, 2]
    out_v = val.copy()
    out_s = sig.copy()
    coded = code > 0
    c = np.where(coded, code - 1, 0)
    if mode in ("V", "v"):
        out_v = np.where(coded, (v[c] * mult).astype(np.float32), val)
    elif mode in ("S", "s", "-"):
        out_v = np.where(coded, (val + (d[c] * mult).astype(np.float32)).astype(np.float32), val)
    out_s = np.where(coded, (s[c] * np.abs(mult)).astype(np.float32), sig)
    return out_v, out_s


def main():
    if np is None:
        print("coolsearch_state_to_structure: numpy missing, skipped")
        return 77
    binary = find_binary()
    if binary is None:
        print("coolsearch_state_to_structure: coolsearch_codes_tests not found, skipped")
        return 77
    cases = make_cases(np.random.default_rng(222))
    with tempfile.TemporaryDirectory() as scratch:
        in_name = os.path.join(scratch, "cases.txt")
        out_name = os.path.join(scratch, "atoms.txt")
        with open(in_name, "w") as f:
            for mode, par, val, code, mult, sig in cases:
                f.write(f"{mode} {len(par)} {len(val)}\n")
                for row in par:
                    f.write(" ".join(f"{x:.9g}" for x in row) + "\n")
                for a in range(len(val)):
                    f.write(" ".join(f"{val[a, i]:.9g} {code[a, i]} {mult[a, i]:.9g} {sig[a, i]:.9g}"
                                     for i in range(11)) + "\n")
        env = dict(os.environ, COOLSEARCH_WRITE_BACK_IN=in_name, COOLSEARCH_WRITE_BACK_OUT=out_name)
        run = subprocess.run([binary, f"--gtest_filter={CASE_FILTER}"], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print("coolsearch_state_to_structure: the case writer failed")
            return 1
        with open(out_name) as f:
            rows = f.read().split("\n")
    failures = []
    pos = 0
    for k, case in enumerate(cases):
        error = int(rows[pos])
        pos += 1
        if error:
            failures.append(f"case {k}: the write-back reported an error")
        want_v, want_s = expected(case)
        for a in range(len(case[2])):
            got_v = np.array(rows[pos].split(), dtype=np.float32)
            got_s = np.array(rows[pos + 1].split(), dtype=np.float32)
            pos += 2
            if not np.allclose(got_v, want_v[a], rtol=1e-6, atol=1e-7):
                failures.append(f"case {k} ({case[0]}) atom {a + 1}: values {got_v} against {want_v[a]}")
            if not np.allclose(got_s, want_s[a], rtol=1e-6, atol=1e-8):
                failures.append(f"case {k} ({case[0]}) atom {a + 1}: sigmas {got_s} against {want_s[a]}")
    for line in failures:
        print(line)
    print(f"coolsearch_state_to_structure: {len(cases)} cases, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
