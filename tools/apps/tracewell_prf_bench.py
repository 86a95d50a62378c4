#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The profile-file read benchmark: the plotter's reader against
numpy.loadtxt of the same file, timed in the same run.

    /work/wtbuild.sh release tracewell_prf_bench     (or any Release tree)
    /usr/bin/python3 tools/apps/tracewell_prf_bench.py build/release/apps/tracewell/tests/tracewell_prf_bench

Writes the 100,000-point, three-phase file of tools/apps/tracewell_prf_fixtures.py
--bench into a temporary directory, reads its point columns with
numpy.loadtxt (tab-delimited, the five point columns) and the whole file with
the reader, best and median of 9 reads each, and prints the ratio reader / numpy.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np


def main(bench):
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        prf = os.path.join(tmp, "bench.prf")
        subprocess.run([sys.executable, os.path.join(here, "tracewell_prf_fixtures.py"), "--bench", prf], check=True)
        with open(prf) as f:
            lines = f.read().split("\n")
        h = next(i for i, l in enumerate(lines) if l.startswith(" 2Theta\t"))
        npts = int(lines[1][3:10])
        times = []
        for _ in range(9):
            t0 = time.perf_counter()
            cols = np.loadtxt(prf, delimiter="\t", skiprows=h + 1, max_rows=npts, usecols=range(5))
            times.append(time.perf_counter() - t0)
        times.sort()
        assert cols.shape == (npts, 5)
        out = subprocess.run([bench, prf, "9"], check=True, capture_output=True, text=True).stdout.split()
        best, median = float(out[5]), float(out[7])
        print(f"numpy {np.__version__} loadtxt: best {times[0]:.4f} s, median {times[4]:.4f} s ({npts} points)")
        print(f"Read_Prf_File: best {best:.4f} s, median {median:.4f} s ({out[1]} points, {out[3]} reflections)")
        print(f"ratio reader / numpy: best {best / times[0]:.3f}, median {median / times[4]:.3f}")


if __name__ == "__main__":
    main(sys.argv[1])
