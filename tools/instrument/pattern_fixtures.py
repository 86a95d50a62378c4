#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the pattern-reader fixtures of lib/instrument/tests/data/pattern and
# the values an independent reader takes from them:
#   /usr/bin/python3 tools/instrument/pattern_fixtures.py
# Free XY files are read back by xylib's xyconv (Debian libxy-bin) in its
# "text" mode, the header-and-intensities file by its "riet7" mode; resampled
# XYDATA points come from scipy's natural CubicSpline; ISIS banks from numpy
# arithmetic on the values written. Each *.expected file holds x y sigma per
# point (sigma a variance), its first lines the command and versions.
import os
import subprocess
import sys

import numpy as np
import scipy
from scipy.interpolate import CubicSpline

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "..", "lib", "instrument", "tests", "data", "pattern")
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(20261227)
xyconv_version = subprocess.run(["xyconv", "-v"], capture_output=True, text=True).stdout.strip()
versions = f"numpy {np.__version__}, scipy {scipy.__version__}, xyconv {xyconv_version}"


def write(name, text):
    with open(os.path.join(out, name), "w") as f:
        f.write(text)


def write_expected(name, how, x, y, s):
    lines = [f"# {how}", f"# {versions}"]
    lines += [f"{a:.9g} {b:.9g} {c:.9g}" for a, b, c in zip(x, y, s)]
    write(name + ".expected", "\n".join(lines) + "\n")


def xyconv(mode, name):
    r = subprocess.run(["xyconv", "-s", "-t", mode, os.path.join(out, name), "-"],
                       capture_output=True, text=True, check=True)
    rows = [l.split() for l in r.stdout.splitlines() if l.strip() and not l.startswith("#")]
    return np.array(rows, dtype=float)


def f32(a):
    return np.asarray(a, dtype=np.float32).astype(float)


# Free layout, three columns, a title line, keywords and comments before the
# data; intensities include a negative one.
n = 60
x = np.round(10.0 + 0.05 * np.arange(n), 4)
y = np.round(1000 * np.exp(-((x - 11.5) / 0.2) ** 2) + rng.uniform(20, 40, n), 2)
y[7] = -3.5
s = np.round(np.sqrt(np.abs(y)) + 1, 3)
text = "Free three-column pattern\n! a comment\nLegend_X 2theta(degrees)\nLegend_Y Counts\n"
text += "".join(f"{a:10.4f}{b:12.2f}{c:10.3f}\n" for a, b, c in zip(x, y, s))
write("free_xys.xy", text)
v = xyconv("text", "free_xys.xy")
write_expected("free_xys.xy", "xyconv -s -t text free_xys.xy -  (sigma = column 3 squared)",
               v[:, 0], v[:, 1], f32(v[:, 2]) ** 2)

# Free layout, two columns (tab separated, some blank lines): sigma = |y|.
n = 40
x = np.round(5.0 + 0.1 * np.arange(n), 3)
y = np.round(rng.uniform(-5, 500, n), 1)
text = "# two columns\n" + "".join(f"{a}\t{b}\n" + ("\n" if k % 9 == 4 else "") for k, (a, b) in enumerate(zip(x, y)))
write("free_xy.xy", text)
v = xyconv("text", "free_xy.xy")
write_expected("free_xy.xy", "xyconv -s -t text free_xy.xy -  (sigma = |y|)", v[:, 0], v[:, 1], np.abs(v[:, 1]))

# Free layout with an end marker (three zeros after point 10) and more lines
# after it; a line of zeros among the first ten points stays a point.
n = 15
x = 20.0 + 0.5 * np.arange(n)
y = 100.0 + np.arange(n)
rows = [f"{a:.2f} {b:.1f} {np.sqrt(b):.4f}" for a, b in zip(x, y)]
rows[3] = "0 0 0"
text = "end marker\n" + "\n".join(rows[:12]) + "\n0.0 0.0 0.0\n" + "\n".join(rows[12:]) + "\n"
write("free_marker.xy", text)

# XYDATA with TEMP and INTER 2.0 0.5 0: x doubled, y halved, sigma (0.5 s)^2.
n = 30
x = np.round(2.0 + 0.25 * np.arange(n), 3)
y = np.round(rng.uniform(50, 900, n), 2)
s = np.round(np.sqrt(y), 3)
hdr = ("XYDATA\nTITLE Sample A\nScattering variable: 2theta\nINTER  2.0  0.5  0  0.0\n"
       "TEMP  295.5\n! x y sigma\n")
write("xydata_scaled.xys", hdr + "".join(f"{a:8.3f} {b:10.2f} {c:8.3f}\n" for a, b, c in zip(x, y, s)))
write_expected("xydata_scaled.xys", "x*2, y*0.5, (0.5*sigma)^2 in float32 (numpy)",
               f32(f32(x) * 2), f32(f32(y) * np.float32(0.5)), f32((f32(s) * 0.5) ** 2))

# XYDATA with INTER 1.0 1.0 1 0.1: resampled by a natural cubic spline from
# irregular abscissae to step 0.1 over the read range.
n = 25
x = np.round(np.cumsum(rng.uniform(0.07, 0.13, n)) + 30.0, 3)
y = np.round(200 + 150 * np.sin(x * 3.0), 2)
s = np.round(np.sqrt(np.abs(y)), 3)
hdr = "XYDATA\nTITLE resampled\nLegend_X 2theta\nINTER  1.0  1.0  1  0.1\nTEMP  10.0\n! data\n"
write("xydata_resampled.xys", hdr + "".join(f"{a:8.3f} {b:10.2f} {c:8.3f}\n" for a, b, c in zip(x, y, s)))
xf, yf, vf = f32(x), f32(y), f32(f32(s) ** 2)
m = int(np.float32(xf[-1] - xf[0]) / np.float32(0.1) + np.float32(1.05))
xs = xf[0] + np.arange(m) * f32(0.1)
write_expected("xydata_resampled.xys", "scipy CubicSpline(x, y, bc_type='natural') at x1 + (j-1)*0.1",
               xs, CubicSpline(xf, yf, bc_type="natural")(xs), CubicSpline(xf, vf, bc_type="natural")(xs))

# Pair-distribution layout: header closed by "#L r(A)", columns r G dr dG.
n = 20
r = np.round(0.5 + 0.01 * np.arange(n), 3)
g = np.round(rng.uniform(-2, 5, n), 4)
dg = np.round(rng.uniform(0.01, 0.05, n), 4)
text = "# PDF\n# title= nickel\n#L r(A)  G(A-2)  dr  dG\n"
text += "".join(f"{a:.3f} {b:.4f} 0.0 {c:.4f}\n" for a, b, c in zip(r, g, dg))
write("nickel.gr", text)
write_expected("nickel.gr", "r, G, dG^2 as written (numpy float32)", f32(r), f32(g), f32(f32(dg) ** 2))

# Header-and-intensities: comment keywords, a title, the range line with a
# title after it, intensities 10 per line with a negative one.
y = np.round(rng.uniform(10, 999, 31), 1)
y[4] = -12.0
text = "! Legend_X 2theta(deg)\n! TSAMP 77.5\nFirst title line\n 10.0 0.5 25.0 my sample\n"
text += "".join(" ".join(f"{v:.1f}" for v in y[k:k + 10]) + "\n" for k in range(0, 31, 10))
write("header.dat", text)
v = xyconv("riet7", "header.dat")
write_expected("header.dat", "xyconv -s -t riet7 header.dat -  (sigma = |y|)", v[:, 0], v[:, 1], np.abs(v[:, 1]))

# The same with a BANK line: 12 points from 1000 with step 250 (time of flight).
y = np.round(rng.uniform(1, 50, 12), 2)
text = "# TITLE bank file\n" + "BANK 1 12".ljust(46) + "1000.0 250.0\n"
text += "\n".join(f"{v:.2f}" for v in y) + "\n"
write("bank.dat", text)
write_expected("bank.dat", "x = 1000 + 250 (i-1), y as written, sigma = |y|", 1000 + 250 * np.arange(12), f32(y), f32(y))

# ISIS: two banks, fac_y 1.0 in the header; bank 2 has a zero sigma column and
# an end marker followed by a stray line.
b1 = [(1000.0 + 10 * k, 5.0 + k, 0.5 + 0.01 * k) for k in range(8)]
b2 = [(2000.0 + 20 * k, 7.5 + k, 0.0) for k in range(6)]
text = "ISIS test file\nfac_y 1.0\nBANK 1 8 8\n"
text += "".join(f"{a:.1f} {b:.3f} {c:.3f}\n" for a, b, c in b1) + "BANK 2 6 6\n# comment\n"
text += "".join(f"{a:.1f} {b:.3f} {c:.3f}\n" for a, b, c in b2) + "0.0 0.0 0.0\n2500.0 1.0 1.0\n"
write("isis_two_banks.dat", text)
a1 = np.array(b1)
write_expected("isis_two_banks.dat.bank1", "x, y*1, (sigma*1)^2 (numpy float32)",
               f32(a1[:, 0]), f32(a1[:, 1]), f32(f32(a1[:, 2]) ** 2))
a2 = np.array(b2)
write_expected("isis_two_banks.dat.bank2", "x, y*1, sigma = |y| (zero sigma column)", f32(a2[:, 0]), f32(a2[:, 1]), f32(a2[:, 1]))

# ISIS RALF: one bank, intensities scaled by 1000 and divided by the bin width.
b = [(100.0 * 1.01 ** k, 2.0 + 0.1 * k, 0.1 + 0.001 * k) for k in range(10)]
text = "RALF test\n" + "BANK 1 10 10 RALF\n" + "".join(f"{a:.4f} {c1:.3f} {c2:.4f}\n" for a, c1, c2 in b)
write("isis_ralf.dat", text)
a = f32(np.array([[float(f"{a:.4f}"), float(f"{c1:.3f}"), float(f"{c2:.4f}")] for a, c1, c2 in b]))
d = f32(a[1:, 0] - a[:-1, 0])
write_expected("isis_ralf.dat", "RALF: y*1000/d, (sigma*1000)^2/d/d with d the bin width (numpy float32)",
               a[:-1, 0], f32(f32(a[:-1, 1] * 1000) / d), f32(f32((a[:-1, 2] * 1000) ** 2) / d / d))
print("fixtures written to", os.path.normpath(out))
