#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the fixtures of the GSAS, fixed-column and instrument intensity
# layouts under lib/instrument/tests/data/pattern/layouts2 and the values an
# independent reader takes from them:
#   /usr/bin/python3 tools/instrument/pattern_fixtures_layouts2.py
# Expected x, y and variance come from numpy float32 arithmetic on the values
# written (the layouts' rules: x = xmin + i*step, variance |y|/cells and the
# like); the DMC file is also read back by xylib's xyconv in its "riet7"
# (PSI_DMC) mode, whose x and y must agree. Each *.expected file holds
# x y variance per point, its first lines the command and versions.
import os
import subprocess

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "..", "lib", "instrument", "tests", "data", "pattern", "layouts2")
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(20261228)
xyconv_version = subprocess.run(["xyconv", "-v"], capture_output=True, text=True).stdout.strip()
versions = f"numpy {np.__version__}, xyconv {xyconv_version}"
F = np.float32


def write(name, text):
    with open(os.path.join(out, name), "w") as f:
        f.write(text)


def write_expected(name, how, x, y, s):
    lines = [f"# {how}", f"# {versions}"]
    lines += [f"{a:.9g} {b:.9g} {c:.9g}" for a, b, c in zip(x, y, s)]
    write(name + ".expected", "\n".join(lines) + "\n")


def grid(xmin, step, n):
    return F(xmin) + np.arange(n).astype(F) * F(step)


def records(items, per):
    return "".join("".join(items[i:i + per]) + "\n" for i in range(0, len(items), per))


counts = lambda n, lo, hi: np.round(rng.uniform(lo, hi, n)).astype(int)

# GSAS STD, constant wavelength: BANK 1, 25 channels, start 1000 and step 2
# centidegrees; counter counts 0..3, one negative intensity.
n = 25
y = counts(n, 50, 900).astype(float)
y[4] = -12
cells = rng.integers(0, 4, n)
text = "GSAS STD test pattern\nInstrument parameter file:inst.prm\n"
text += "BANK 1 25 3 CONST 1000 2 0 0 STD\n"
text += records([f"{c:2d}{v:6.0f}" for c, v in zip(cells, y)], 10)
write("gsas_std.gsa", text)
write_expected("gsas_std.gsa", "numpy: x = 10 + 0.02 i, variance = |y| / max(cells, 1)",
               grid(10.0, 0.02, n), y, F(np.abs(y)) / F(np.maximum(cells, 1)))

# Two banks; read as time of flight, bank 2 (STD, ten F8.0 counts a record)
# sits behind an ESD bank 1. Bank 1 read as time of flight: ESD pairs.
n1, n2 = 12, 23
y1 = counts(n1, 10, 500).astype(float)
e1 = np.round(np.sqrt(y1) + 0.5, 1)
y2 = counts(n2, 10, 500).astype(float)
text = "GSAS two banks\n"
text += "BANK 1 12 3 CONST 5000.0 4.5 0 0 ESD\n"
text += records([f"{a:8.0f}{b:8.1f}" for a, b in zip(y1, e1)], 5)
text += "BANK 2 23 3 CONST 8000.0 3.0 0 0 STD\n"
text += records([f"{a:8.0f}" for a in y2], 10)
write("gsas_tof.gsa", text)
write_expected("gsas_tof.gsa.bank2", "numpy: x = 8000 + 3 i, variance = |y|", grid(8000.0, 3.0, n2), y2, np.abs(y2))
write_expected("gsas_tof.gsa.bank1", "numpy: x = 5000 + 4.5 i, variance = esd^2",
               grid(5000.0, 4.5, n1), y1, F(e1) * F(e1))

# ALT RALF: 9 triplets (x in 1/32 units, y, esd), 8 points after the bin
# division.
n = 9
xa = np.cumsum(np.r_[32000, counts(n - 1, 60, 70)]).astype(float)
ya = counts(n, 100, 400).astype(float)
ea = np.round(np.sqrt(ya), 0)
text = "GSAS ALT RALF\nBANK 1 9 3 RALF 32000 64 0 0 ALT\n"
text += records([f"{a:8.0f}{b:7.0f}{c:5.0f}" for a, b, c in zip(xa, ya, ea)], 4)
write("gsas_alt.gsa", text)
xs = F(xa) / F(32)
d = xs[1:] - xs[:-1]
write_expected("gsas_alt.gsa", "numpy: x = x/32, y = 1000 y / dx, variance = (1000 esd / dx)^2",
               xs[:-1], F(ya[:-1]) * F(1000) / d, (F(ea[:-1]) * F(1000) / d) ** 2)

# K7R: step 0.5 (capacity 360 points), monitor 2000 over reference 1000,
# 6 data records and the end record: 50 points.
n = 60
y = counts(n, 100, 9000).astype(float)
cells = rng.integers(0, 3, n)
text = "K7R test title\n" + " " * 16 + f"{0.5:8.3f}\n" + f"{5.0:8.3f}\n" + f"{2000.0:8.0f}{1000.0:8.0f}\n"
text += records([f"{c:2d}{v:6.0f}" for c, v in zip(cells, y)], 10)
text += f"{1:2d}{-1000.0:6.0f}" + "".join(f"{0:2d}{0:6.0f}" for _ in range(9)) + "\n"
write("k7r.dat", text)
m = n - 10
write_expected("k7r.dat", "numpy: 60 points written, last record before -1000 dropped; variance = |y| 2 / cells",
               grid(5.0, 0.5, m), y[:m], F(np.abs(y[:m])) * F(2) / F(np.maximum(cells[:m], 1)))

# Old K7R: start 10, step 0.25, end 15 -> 21 points.
n = 21
y = counts(n, 100, 900).astype(float)
cells = rng.integers(0, 3, n)
text = "10.0 0.25 15.0\n" + records([f"{c:2d}{v:6.0f}" for c, v in zip(cells, y)], 10)
write("old_k7r.dat", text)
write_expected("old_k7r.dat", "numpy: int((15-10)/0.25+1.5) = 21 points; variance = |y| / cells",
               grid(10.0, 0.25, n), y, F(np.abs(y)) / F(np.maximum(cells, 1)))

# NLS: the title is a comment line; 35 points -> 2 record pairs (20 points read, the last 15 stay 0);
# sigma below 1e-5 becomes 1 except at the first point.
n = 35
y = counts(20, 10, 900).astype(float)
e = np.round(np.sqrt(y), 2)
e[0] = 0.0
e[5] = 0.0
text = "! NLS test title\n! comment one\n! comment two\n1.0 0.1 4.4\n"
for k in range(2):
    text += "".join(f"{v:8.0f}" for v in y[10 * k:10 * k + 10]) + "\n"
    text += "".join(f"{v:8.2f}" for v in e[10 * k:10 * k + 10]) + "\n"
write("nls.dat", text)
es = F(e)
es[5] = 1
write_expected("nls.dat", "numpy: int((4.4-1)/0.1+1.5) = 35 points, 20 read; variance = esd^2 (esd < 1e-5 -> 1 but point 1)",
               grid(1.0, 0.1, n), np.r_[y, np.zeros(15)], np.r_[es * es, np.zeros(15)])

# K5M: header line with implied decimals (10000 in F8.3 -> 10.000), 23
# pairs, trailing token.
n = 23
y = counts(n, 100, 900).astype(float)
y[3] = -40
cells = rng.integers(0, 3, n)
hdr = f"{123456.0:13.0f}" + " " * 10 + f"{10000:8d}" + " " * 45 + f"{0.1:9.3f}{295.0:9.3f}{0.0:9.3f}{290.5:9.3f}"
text = "line one\nK5M title part A\npart B\n" + hdr + "\n" + f"{n:4d}\n"
text += records([f"{c:2d}{v:8.0f}" for c, v in zip(cells, y)], 10) + "END\n"
write("k5m.dat", text)
write_expected("k5m.dat", "numpy: x = 10 + 0.1 i, variance = |y| / max(cells, 1)",
               grid(10.0, 0.1, n), y, F(np.abs(y)) / F(np.maximum(cells, 1)))

# M3X plain: indented comments, sigma flag 0, monitors 2000 and 1000 -> f 2.
n = 15
y = counts(n, 10, 500).astype(float)
y[2] = -8
text = "M3X title\nsecond\nthird\n  ! comment\n! another\n"
text += f"{n} 290.0 295.0 0 2000.0 1000.0\n20.0 0.2 22.8\n"
text += "\n".join(" ".join(f"{v:.0f}" for v in y[i:i + 6]) for i in range(0, n, 6)) + "\n"
write("m3x.dat", text)
write_expected("m3x.dat", "numpy: x = 20 + 0.2 i, variance = 2 |y|", grid(20.0, 0.2, n), y, F(2) * F(np.abs(y)))

# DMC without sigmas: range 10, 0.1, 12.9 -> 30 points, one negative.
n = 30
y = counts(n, 100, 999).astype(float)
y[11] = -25
text = "DMC test title\nsecond line\n  10.000  0.100  12.900\n"
text += records([f"{v:8.0f}" for v in y], 10)
write("dmc.dat", text)
r = subprocess.run(["xyconv", "-s", "-t", "riet7", os.path.join(out, "dmc.dat"), "-"],
                   capture_output=True, text=True)
rows = np.array([l.split() for l in r.stdout.splitlines() if l.strip() and not l.startswith("#")], dtype=float)
assert rows.shape[0] == n and np.allclose(rows[:, 0], grid(10.0, 0.1, n), atol=1e-5) and np.allclose(rows[:, 1], y)
write_expected("dmc.dat", "xyconv -s -t riet7 dmc.dat - (x, y); variance |y|", rows[:, 0], rows[:, 1], np.abs(y))

# DMC with a sigma block.
e = np.round(np.sqrt(np.abs(y)), 1)
text += records([f"{v:8.1f}" for v in e], 10)
write("dmc_sigma.dat", text)
write_expected("dmc_sigma.dat", "numpy: variance = sigma^2", grid(10.0, 0.1, n), y, F(e) * F(e))

# Time-variable: times 1, 1, 2 ... with counts; mean time normalisation.
n = 12
t = np.array([1, 1, 2, 1, 2, 2, 1, 1, 3, 1, 2, 1], dtype=float)
c = counts(n, 10, 900).astype(float)
text = "TIMEVAR title\nl2\nl3\nl4\n5.0 0.5 10.5\n"
text += records([f"{a:6.0f}{b:10.0f}" for a, b in zip(t, c)], 5)
write("timevar.dat", text)
T = F(t.sum() / n)
yt = F(c) * T / F(t)
write_expected("timevar.dat", "numpy: y = counts * mean(t) / t, variance = y", grid(5.0, 0.5, n), yt, np.abs(yt))
print("written to", out)
