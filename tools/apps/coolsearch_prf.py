#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Coolsearch's profile file xx.prf with numpy.

    /usr/bin/python3 tools/apps/coolsearch_prf.py [--check] [--binary PATH]

Random powder profiles (numpy, seeded), one per magnitude of the largest
intensity from 50 to 3.0E9 and a few of mixed sign, with random
reflections, are handed to the test binary's case writer (coolsearch_tests
--gtest_filter=ProfilePrf.WritesTheFilesOfTheIndependentCheck with
COOLSEARCH_PRF_IN / _OUT set), which writes one .prf file each through
Save_Profile_Prf. Each file is read back by numpy.genfromtxt(delimiter="\\t")
and checked against the profile given:

- f is the largest power of ten, at most 1, with f * max(yobs, ycal) below
  1.0E6, and S = f * max;
- the columns are x, f yobs, f ycal, f (yobs - ycal) - 0.25 S and -f min(yobs),
  each to half a unit of its last decimal (plus single-precision rounding);
- the number of decimals of the intensity fields is 4, 3, 2, 1 or 0 for S
  below 100, 1000, 10000, 100000 and above;
- line 2 holds 1, the number of points and the wavelength twice, line 3 the
  number of reflections, and each reflection line the 2-theta angle and
  "(h k l)".

The binary is $COOLSEARCH_TESTS_BINARY, --binary, or coolsearch_tests in the
build tree. Exit 0 when all agree, 1 on a difference, 77 (skipped) without
numpy or without the binary.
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
CASE_FILTER = "ProfilePrf.WritesTheFilesOfTheIndependentCheck"


def find_binary():
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary("coolsearch_tests", "apps/coolsearch", ROOT, "COOLSEARCH_TESTS_BINARY")


def f32(v):
    return np.float32(v)


def make_cases(rng):
    cases = []
    tops = [50.0, 99.0, 500.0, 5000.0, 5.0e4, 5.0e5, 2.5e7, 3.0e9]
    for k, top in enumerate(tops):
        n = int(rng.integers(50, 300))
        x = np.float32(5.0) + np.float32(0.02) * np.arange(n, dtype=np.float32)
        yobs = (rng.uniform(0.05, 1.0, n) * top).astype(np.float32)
        ycal = (yobs * rng.uniform(0.8, 1.2, n)).astype(np.float32)
        m = int(rng.integers(0, 40))
        hkl = rng.integers(-9, 10, (m, 3))
        tth = np.sort(rng.uniform(5.0, 5.0 + 0.02 * n, m)).astype(np.float32)
        cases.append((f"p{k}", f32(rng.uniform(0.5, 2.5)), x, yobs, ycal, hkl, tth))
    # Negative observed points (a background-subtracted profile).
    n = 120
    x = np.float32(20.0) + np.float32(0.05) * np.arange(n, dtype=np.float32)
    yobs = rng.uniform(-200.0, 3000.0, n).astype(np.float32)
    ycal = rng.uniform(0.0, 3000.0, n).astype(np.float32)
    cases.append(("neg", f32(1.5406), x, yobs, ycal, np.zeros((0, 3), dtype=int), np.zeros(0, dtype=np.float32)))
    return cases


def case_line(case):
    name, lam, x, yobs, ycal, hkl, tth = case
    words = [name, "%.9g" % lam, str(len(x))]
    for i in range(len(x)):
        words += ["%.9g" % x[i], "%.9g" % yobs[i], "%.9g" % ycal[i]]
    words.append(str(len(tth)))
    for j in range(len(tth)):
        words += [str(int(hkl[j][0])), str(int(hkl[j][1])), str(int(hkl[j][2])), "%.9g" % tth[j]]
    return " ".join(words)


def expected_scale(ymax):
    # The power of ten in single precision, as the program forms it.
    f = np.float32(1.0)
    s = np.float32(ymax)
    while s >= np.float32(1.0e6):
        f = np.float32(f * np.float32(0.1))
        s = np.float32(np.float32(ymax) * f)
    return f, s


def decimals_for(s):
    for d, limit in ((4, 100.0), (3, 1000.0), (2, 10000.0), (1, 100000.0)):
        if s < limit:
            return d
    return 0


def check_case(path, case):
    name, lam, x, yobs, ycal, hkl, tth = case
    failures = []
    with open(path) as fh:
        lines = fh.read().split("\n")
    n = len(x)
    head2 = lines[1].split()
    if int(head2[0]) != 1 or int(head2[1]) != n or abs(float(head2[2]) - lam) > 6e-6 or abs(float(head2[3]) - lam) > 6e-6:
        failures.append(f"{name}: line 2 {lines[1]!r}")
    if [int(v) for v in lines[2].split()] != [len(tth), 0, 0]:
        failures.append(f"{name}: line 3 {lines[2]!r}")
    if lines[3].split("\t") != [" 2Theta", "Yobs", "Ycal", "Yobs-Ycal", "Backg", "Posr", "(hkl)", "K"]:
        failures.append(f"{name}: headings {lines[3]!r}")
    data = np.genfromtxt(path, delimiter="\t", skip_header=4, max_rows=n)
    data = data.reshape(n, -1)
    ymax = max(float(yobs.max()), float(ycal.max()))
    ymin = float(yobs.min())
    f, s = expected_scale(ymax)
    f = float(f)
    s = float(s)
    d = decimals_for(s)
    half = 0.5 * 10.0 ** (-d)
    want = [x.astype(float), f * yobs, f * ycal, f * (yobs.astype(float) - ycal) - 0.25 * s, np.full(n, -f * ymin)]
    labels = ["2Theta", "Yobs", "Ycal", "Yobs-Ycal", "Backg"]
    for c in range(5):
        tol = (5e-5 if c == 0 else half) + 2e-7 * np.abs(want[c]) + (2e-7 * s if c == 3 else 0.0)
        bad = np.abs(data[:, c] - want[c]) > tol
        if bad.any():
            i = int(np.argmax(bad))
            failures.append(f"{name}: {labels[c]} of point {i + 1}: {data[i, c]} against {want[c][i]} (f {f}, S {s})")
    for i in range(n):
        fields = lines[4 + i].split("\t")
        for c in range(1, 5):
            got = fields[c].strip()
            places = len(got) - got.index(".") - 1
            if len(fields[c]) != 8 or places != d:
                failures.append(f"{name}: field {labels[c]} {fields[c]!r} of point {i + 1}, not f8.{d}")
                break
        else:
            continue
        break
    for j in range(len(tth)):
        fields = lines[4 + n + j].split("\t")
        # 2theta, four fields of eight blanks, 0, "(h k l)" in 3i3, "0 1".
        ok = (len(fields) == 8 and abs(float(fields[0]) - float(tth[j])) <= 5e-5 + 1e-7 * abs(float(tth[j]))
              and fields[1:5] == [" " * 8] * 4 and fields[5] == "%8d" % 0
              and fields[6] == "(%3d%3d%3d)" % tuple(int(v) for v in hkl[j])
              and fields[7] == "%3d%3d" % (0, 1))
        if not ok:
            failures.append(f"{name}: reflection line {j + 1} {lines[4 + n + j]!r} for {list(hkl[j])} at {tth[j]}")
    if len([l for l in lines if l]) != 4 + n + len(tth):
        failures.append(f"{name}: {len(lines)} lines for {n} points and {len(tth)} reflections")
    return failures


def main():
    if np is None:
        print("coolsearch_prf: numpy missing, skipped")
        return 77
    binary = find_binary()
    if binary is None:
        print("coolsearch_prf: coolsearch_tests not found, skipped")
        return 77
    cases = make_cases(np.random.default_rng(115))
    with tempfile.TemporaryDirectory() as scratch:
        in_name = os.path.join(scratch, "profiles.txt")
        with open(in_name, "w") as fh:
            for c in cases:
                fh.write(case_line(c) + "\n")
        env = dict(os.environ, COOLSEARCH_PRF_IN=in_name, COOLSEARCH_PRF_OUT=scratch)
        run = subprocess.run([binary, f"--gtest_filter={CASE_FILTER}"], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print("coolsearch_prf: the case writer failed")
            return 1
        failures = []
        for c in cases:
            path = os.path.join(scratch, c[0] + ".prf")
            if not os.path.exists(path):
                failures.append(f"{c[0]}: no file written")
                continue
            failures += check_case(path, c)
    for line in failures:
        print(line)
    print(f"coolsearch_prf: {len(cases)} profiles, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
