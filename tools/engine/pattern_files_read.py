#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the pattern files of engine/tests/pattern_files_job_test.cpp with
numpy and compares them with the arrays the test left beside them.

    KESTREL_PATTERN_FILES_KEEP=/tmp/pf build/asan/engine/engine_tests \
        --gtest_filter='PatternFilesOfJob.*'
    /usr/bin/python3 tools/engine/pattern_files_read.py /tmp/pf

Prints the largest deviation of every column from the arrays and exits 1
when one exceeds the rounding of its field.
"""
import os
import sys

import numpy as np

d = sys.argv[1]
arr = np.loadtxt(os.path.join(d, "arrays.txt"))
x, yobs, ycal, back, var = arr.T
n = len(x)
ymax = float(open(os.path.join(d, "arrays.txt")).readline().split("ymax")[1])
bad = []


def check(name, got, want, tol):
    dev = float(np.max(np.abs(np.asarray(got, float) - np.asarray(want, float))))
    print("%-28s max |dev| %.3g (tolerance %.3g)" % (name, dev, tol))
    if not dev <= tol:
        bad.append(name)


def lines(f):
    return open(os.path.join(d, f)).read().splitlines()


# Fixed-layout profile file: blocks of f7.D,1x after five header lines.
dec = 4 if ymax < 1e2 else 3 if ymax < 1e3 else 2 if ymax < 1e4 else 1 if ymax < 1e5 else 0
p = lines("fixed.prf")
assert p[1].startswith("3111")
vals = np.array(" ".join(p[5:5 + 2 * ((n + 7) // 8)]).split(), float)
check("prf Y", vals[:n], yobs, 0.5 * 10 ** -dec + 1e-7 * ymax)
check("prf YC", vals[n:2 * n], ycal, 0.5 * 10 ** -dec + 1e-7 * ymax)

# IGOR: the data wave between BEGIN and END.
g = lines("job.prf")
w = np.loadtxt(g[3:3 + n])
check("igor x", w[:, 0], x, 5e-4)
check("igor Iobs", w[:, 1], yobs, 5e-3)
check("igor Icalc", w[:, 2], ycal, 5e-3)
check("igor Diff", w[:, 3], yobs - ycal, 5e-3)

# Plot files (the test writes layout 6 last: 5 f14.4 columns).
p1 = np.loadtxt(os.path.join(d, "job.pl1"))
check("pl1 x", p1[:, 0], x, 5e-5)
check("pl1 Yobs", p1[:, 1], yobs, 5e-5 + 1e-7 * ymax)
check("pl1 Ycalc", p1[:, 2], ycal, 5e-5 + 1e-7 * ymax)
check("pl1 diff - Ymax/4", p1[:, 3], yobs - ycal - 0.25 * ymax, 1e-4 + 1e-7 * ymax)
check("pl1 back - Bmin/4", p1[:, 4] - p1[0, 4], back - back[0], 1e-4 + 1e-7 * ymax)

# Grace: the sets s0, s1 and s2.
a = lines("job.agr")
def block(tag, count):
    i = a.index(tag)
    return np.loadtxt(a[i + 2:i + 2 + count])
s0, s1, s2 = block("@target G0.S0", n), block("@target G0.S1", n), block("@target G0.S2", n)
gd = 4 if ymax < 1e3 else 3 if ymax < 1e4 else 2 if ymax < 1e5 else 1
check("agr s0", s0[:, 1], yobs, 0.5 * 10 ** -gd + 1e-7 * ymax)
check("agr s1", s1[:, 1], ycal, 0.5 * 10 ** -gd + 1e-7 * ymax)
check("agr s2", s2[:, 1], yobs - ycal - 0.25 * ymax, 10 ** -gd + 1e-7 * ymax)

# ".bac" of a pattern without a constant step: (2F14.4) pairs.
b = np.loadtxt(os.path.join(d, "job.bac"), comments="!")
check("bac x", b[:, 0], x, 5e-5)
check("bac background", b[:, 1], back, 5e-5 + 1e-7 * np.max(back))

# ".hkl": fixed columns (I3,3I4,I6,F10.6,F10.3,F10.6,3F9.1).
h = lines("job.hkl")[3:-1]
cols = np.genfromtxt(h, delimiter=[3, 4, 4, 4, 6, 10, 10, 10, 9, 9, 9])
check("hkl Iobs - Icalc", cols[:, 8] - cols[:, 9], cols[:, 10], 0.11)
print("numpy", np.__version__, "rows .hkl", len(h), "points", n)
sys.exit(1 if bad else 0)
