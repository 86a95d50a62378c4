#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads a tab-separated profile file with numpy and compares its columns with
# the arrays the engine held when it wrote the file.
#
#   KESTREL_PRF_KEEP=/tmp/prf ctest -R ProfileOfJob     (leaves the files)
#   tools/engine/prf_read.py /tmp/prf/silicon_3.prf /tmp/prf/silicon_3_arrays.txt
#
# The arrays file holds x, Yobs, Ycal (background included) and the
# background per point; its first line gives npts, nref, ymax and bmin.
# Prints the largest deviation of each column in units of the column's last
# decimal and exits non-zero when one exceeds half a unit (plus a few
# single-precision ulps).
import sys

import numpy as np


def main(prf, arrays):
    with open(arrays) as f:
        words = f.readline().split(";")[1].split()
    info = dict(zip(words[::2], words[1::2]))
    npts, nref = int(info["npts"]), int(info["nref"])
    ymax, bmin = float(info["ymax"]), float(info["bmin"])
    x, yo, yc, bk = np.loadtxt(arrays, unpack=True)

    with open(prf) as f:
        lines = f.read().split("\n")
    h = next(i for i, l in enumerate(lines) if l.startswith((" 2Theta\t", " T.O.F.\t", " Energy\t")))
    long_layout = len(lines[h]) == 52
    cols = np.genfromtxt(prf, delimiter="\t", skip_header=h + 1, max_rows=npts, usecols=range(5))

    k = 0
    while ymax * 10.0 ** -k >= 1e6:
        k += 1
    s = 10.0 ** -k
    v = ymax * s
    dec = 4 if v < 1e2 else 3 if v < 1e3 else 2 if v < 1e4 else 1 if v < 1e5 else 0
    unit = 10.0 ** -dec
    want = [x, yo * s, yc * s, (yo - yc) * s - v / 4, bk * s - s * bmin / 4]
    names = ["x", "Yobs", "Ycal", "Yobs-Ycal", "Backg"]
    worst = 0.0
    for c, (name, w) in enumerate(zip(names, want)):
        u = 1e-4 if c == 0 else unit
        # The engine works in single precision: a few float32 ulps of the
        # values involved may move a rounding across a half unit.
        slack = 4 * np.finfo(np.float32).eps * (np.abs(w) + (v if c else 0))
        dev = np.max(np.abs(cols[:, c] - w) / u)
        excess = np.max(np.abs(cols[:, c] - w) - 0.5 * u - slack) / u
        worst = max(worst, excess)
        print(f"{name:10s} max deviation {dev:.3f} units of {u:g} (beyond half a unit and float32 slack: {excess:.3f})")
    marks = nref if not long_layout else 0
    tail = [l for l in lines[h + 1 + npts:] if l]
    print(f"numpy {np.__version__}; layout {'-3' if long_layout else '3'}; {len(cols)} point rows; "
          f"{len(tail)} mark rows (want {marks})")
    ok = worst <= 0 and len(cols) == npts and len(tail) == marks
    print("agree" if ok else "DISAGREE")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
