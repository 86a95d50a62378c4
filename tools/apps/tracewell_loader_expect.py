#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Expected points of the bundled example pattern as numpy reads it, for the
plotter's pattern-loader tests.

    /usr/bin/python3 tools/apps/tracewell_loader_expect.py

Reads examples/kesref/pbso4.dat (six header lines, then x y sigma columns)
with numpy.loadtxt and writes apps/tracewell/tests/data/loaders/pbso4.dat.expected:
one row "x y variance" per point (variance = sigma**2, as the library's
readers keep it), nine significant digits.
"""
import os

import numpy as np


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    src = os.path.join(top, "examples", "kesref", "pbso4.dat")
    out = os.path.join(top, "apps", "tracewell", "tests", "data", "loaders", "pbso4.dat.expected")
    x, y, s = np.loadtxt(src, skiprows=6, unpack=True)
    with open(out, "w") as f:
        f.write("# /usr/bin/python3 tools/apps/tracewell_loader_expect.py: numpy.loadtxt(pbso4.dat, skiprows=6)\n")
        f.write(f"# numpy {np.__version__}; columns x y sigma**2\n")
        for a, b, c in zip(x, y, s):
            f.write(f"{a:.9g} {b:.9g} {c * c:.9g}\n")


if __name__ == "__main__":
    main()
