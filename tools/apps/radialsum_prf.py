#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The profile file of a radialsum run, parsed by numpy.

    /usr/bin/python3 tools/apps/radialsum_prf.py [--check] [--program PATH]

Runs radialsum on examples/radialsum/nacl.gni in a scratch directory
(standard input from /dev/null) and reads nacl.prf and nacl.xys with
numpy.loadtxt: every data line must hold its numbers apart (4 in the
profile file, 2 in the XYDATA file), the count must be the NPOINTS of the
header, the r column the grid 0.5 + 0.01 (i - 1) of the job (cut to four
decimals), Gobs must repeat Gcalc, sigma be 0, and Gcalc equal the XYDATA
file's G (seven decimals there, six here). The pairs file the profile file
names must exist beside it. Exit 0 when all hold, 1 otherwise, 77 (skipped)
without numpy or the program.
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def main():
    try:
        import numpy as np
    except ImportError:
        print("numpy is missing")
        return 77
    from program_finder import find_program

    program = find_program("radialsum", ROOT)
    if program is None:
        print("the radialsum program is not built")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(ROOT, "examples", "radialsum", "nacl.gni")) as f:
            job = f.read()
        with open(os.path.join(d, "nacl.gni"), "w") as f:
            f.write(job)
        with open(os.devnull) as null:
            run = subprocess.run([program, "nacl"], cwd=d, stdin=null, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            print("radialsum ended with status", run.returncode)
            return 1
        prf_lines = open(os.path.join(d, "nacl.prf")).read().splitlines()
        head = next(i for i, l in enumerate(prf_lines) if l.startswith("NPOINTS:"))
        npts = int(prf_lines[head].split(":")[1])
        pairs = [l.rsplit(":", 1)[1].strip() for l in prf_lines[2:head] if l.startswith("Pairs file")]
        prf = np.loadtxt(os.path.join(d, "nacl.prf"), skiprows=head + 3, ndmin=2)
        xys = np.loadtxt(os.path.join(d, "nacl.xys"), skiprows=6, ndmin=2)
        if prf.shape != (npts, 4):
            failures.append("profile file: %s values, NPOINTS %d" % (prf.shape, npts))
        if xys.shape != (npts, 2):
            failures.append("XYDATA file: %s values, NPOINTS %d" % (xys.shape, npts))
        if not failures:
            grid = 0.5 + 0.01 * np.arange(npts)
            if npts != 1951:
                failures.append("%d points, not the 1951 of 0.5 to 20 A in steps of 0.01" % npts)
            if np.max(np.abs(prf[:, 0] - grid)) > 1.0e-4 + 1e-9:
                failures.append("the r column is not the grid")
            if np.max(np.abs(xys[:, 0] - grid)) > 1.0e-3 + 1e-9:
                failures.append("the XYDATA r column is not the grid")
            if not np.array_equal(prf[:, 1], prf[:, 3]):
                failures.append("Gobs does not repeat Gcalc")
            if np.any(prf[:, 2] != 0.0):
                failures.append("sigma is not 0")
            if np.max(np.abs(prf[:, 3] - xys[:, 1])) > 6.0e-7:
                failures.append("Gcalc differs from the XYDATA file's G")
            if not np.all(np.isfinite(prf)):
                failures.append("a value is not finite")
        if pairs != ["nacl_pairs.lst"] or not os.path.exists(os.path.join(d, "nacl_pairs.lst")):
            failures.append("pairs file named %s" % pairs)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("the profile file parses into the grid and the curves (%d points)" % npts)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
