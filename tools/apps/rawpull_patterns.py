#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Synthetic K5M numors for the rawpull pattern tests, and the summed
patterns they must give, re-derived in numpy.

Three numors of the K5M "B" layout (20 cells, start 2.75 degrees, step 0.1,
as the numor generator of tools/instrument makes them), with counts, monitors
and counting times of their own, are written into
apps/rawpull/tests/data/patterns/. The expected patterns of the whole sum
normalised to a monitor of 1000 (-nor 1000) and to a counting time of 60 s
(-tor 60) go into expected_sum.txt: x = start + i * step, y = sum of counts
times the factor (1000 / sum of monitors, or 60 / sum of times), and the
standard deviation sqrt(sum of counts) times the factor.

Run without arguments to write the files, with --check to compare them with a
fresh run (the ctest rawpull.patterns_check).
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "instrument"))
from fixture_files import write_or_check  # noqa: E402
import numor_fixtures as nf  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "apps", "rawpull", "tests", "data", "patterns")

NUMORS = [200001, 200002, 200003]
MONITORS = [4000, 5000, 3000]
TIMES_MS = [30000, 40000, 20000]
START_MDEG = 2750
N_CELLS = 20


def counts_of(k):
    c = np.arange(1, N_CELLS + 1)
    return (3 * c + 11 * k + (c % 4) * (k + 2)).astype(int)


def numor_text(k):
    f1 = [0.25 * j for j in range(1, 51)]
    nf.put(f1, 18, 1.25)
    i1 = [0] * 31
    nf.put(i1, 8, 5)
    i2 = [MONITORS[k], TIMES_MS[k], START_MDEG] + [int(v) for v in counts_of(k)]
    lines = (nf.block_r(NUMORS[k]) + nf.block_a(nf.a1_text("K5M")) + nf.block_a("K5M layout B") +
             nf.block_s() + nf.block_f(f1) + nf.block_i(i1) + nf.block_i(i2))
    return "\n".join(lines) + "\n"


def main():
    files = [(os.path.join(OUT, "%06d" % n), numor_text(k)) for k, n in enumerate(NUMORS)]
    total = np.sum([counts_of(k) for k in range(len(NUMORS))], axis=0).astype(np.float64)
    x = START_MDEG / 1000.0 + 0.1 * np.arange(N_CELLS)
    head = ["# made by tools/apps/rawpull_patterns.py (numpy %s)" % np.__version__,
            "# the sum of numors %s; columns: x, y, standard deviation" % " ".join(map(str, NUMORS))]
    body = []
    for label, factor in (("nor 1000", 1000.0 / sum(MONITORS)), ("tor 60", 60.0 / (sum(TIMES_MS) / 1000.0))):
        body.append("%s %d" % (label, N_CELLS))
        for xi, yi, si in zip(x, total * factor, np.sqrt(total) * factor):
            body.append("%.5f %.5f %.5f" % (xi, yi, si))
    files.append((os.path.join(OUT, "expected_sum.txt"), "\n".join(head + body) + "\n"))
    return write_or_check("rawpull_patterns", files)


if __name__ == "__main__":
    sys.exit(main())
