#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Profile files in the refinement program's tab-separated layouts (Prf=+3
and Prf=-3), simulated with numpy, and what numpy reads back from them, for
the plotter's profile-file reader tests.

The patterns: pseudo-Voigt-free Gaussian peaks of each phase's reflections on
a sloping background, seeded Poisson noise for the observed column, the
calculated column the noise-free sum; the columns written as the refinement
program writes them (its formats: f12.4 abscissa, f8.D intensities with D
from the largest intensity, the difference shifted down by a quarter of the
maximum and zero inside excluded regions, the background by a quarter of its
minimum, the tick of phase p at -(p - 1) * int(max / 16)).

Each <name>.prf comes with <name>.expect, written from numpy.loadtxt of the
.prf itself (not from the simulated values):
  points N      then N lines: x_corrected Yobs Ycal Yobs-Ycal Backg
  reflections M then M lines: position_corrected phase h k l vector wavelength
  limits        xmin xmax ymin ymax
  kvectors K    then K lines: phase vector kx ky kz
  labels M      then M lines: the label text (between the bars)
x_corrected = x - (SyCos cos(x/2) + Zero + SySin sin(x/2)), x in degrees
(time of flight: x - Zero); the phase is the one the simulator wrote the
reflection for (independent of the tick arithmetic); ymax the largest Yobs or
Ycal outside the excluded regions (at least 0), ymin the smallest of both.

Run by hand (deterministic):
    /usr/bin/python3 tools/apps/tracewell_prf_fixtures.py apps/tracewell/tests/data/prf
    /usr/bin/python3 tools/apps/tracewell_prf_fixtures.py --bench /tmp/bench.prf
(the second writes the 100,000-point, three-phase file of the read benchmark).
"""
import os
import sys

import numpy as np

COMMAND = "/usr/bin/python3 tools/apps/tracewell_prf_fixtures.py"


def decimals(v):
    return 4 if v < 1e2 else 3 if v < 1e3 else 2 if v < 1e4 else 1 if v < 1e5 else 0


def write_prf(path, title, x, phases, zero, a6, a7, uni, combined, excluded, vectors, seed):
    """phases: list of lists of (h, k, l, position, vector, wavelength)."""
    rng = np.random.default_rng(seed)
    bg = 200.0 + 30.0 * (x - x[0]) / (x[-1] - x[0])
    calc = bg.copy()
    width = (x[-1] - x[0]) / 400.0
    for p, refl in enumerate(phases):
        for (h, k, l, pos, vec, wl) in refl:
            amp = 500.0 + 300.0 * ((h + 2 * k + 3 * l + p) % 7)
            calc += amp * np.exp(-0.5 * ((x - pos) / width) ** 2)
    obs = rng.poisson(calc).astype(float)
    ymax = max(obs.max(), calc.max())
    k = 0
    while ymax * 10.0 ** -k >= 1e6:
        k += 1
    s = 10.0 ** -k
    v = ymax * s
    d = decimals(v)
    unit = int(v / 16.0)
    bmin = bg.min()
    nph = len(phases)
    nref = sum(len(r) for r in phases)
    npts = len(x)
    tab = "\t"
    lines = [title]
    lines.append("%3d%7d%12.5f%12.5f%12.5f%12.5f%12.5f%5d" % (nph, npts, 1.54056, 1.54439, zero, a6, a7, uni))
    w = "%5d" if combined else "%6d"
    counts = [len(r) for r in phases]
    nvk = [len(vectors.get(p, [])) for p in range(nph)]
    if nph <= 8:
        lines.append("".join(w % c for c in counts + nvk + [len(excluded)]))
    else:
        lines.append("".join(w % c for c in counts[:8] + nvk[:8]))
        lines.append("".join(w % c for c in counts[8:] + nvk[8:] + [len(excluded)]))
    if sum(nvk):
        for p in range(nph):
            for vec in vectors.get(p, []):
                lines.append("%10.5f%10.5f%10.5f" % tuple(vec))
    for lo, hi in excluded:
        lines.append("%14.5f%14.5f" % (lo, hi))
    name = {0: " 2Theta", 1: " T.O.F.", 2: " Energy"}[uni]
    head = [name, "Yobs", "Ycal", "Yobs-Ycal", "Backg"] + (["Bragg"] if combined else []) + ["Posr", "(hkl)", "K"]
    lines.append(tab.join(head))
    f = "%8." + str(d) + "f"
    marks = []
    for p, refl in enumerate(phases):
        for (h, kk, l, pos, vec, wl) in refl:
            marks.append((pos, -p * unit, h, kk, l, vec, wl))

    def point(i):
        diff = (obs[i] - calc[i]) * s
        for lo, hi in excluded:
            if lo <= x[i] <= hi:
                diff = 0.0
                break
        return ("%12.4f" % x[i] + tab + f % (obs[i] * s) + tab + f % (calc[i] * s) + tab + f % (diff - v / 4) + tab +
                f % (bg[i] * s - s * bmin / 4))

    def mark_tail(m):
        return "%8d" % m[1] + tab + "(" + "%3d%3d%3d" % m[2:5] + ")" + tab + "%3d%3d" % m[5:7]

    if combined:
        assert nref <= npts
        for i in range(npts):
            if i < nref:
                m = marks[i]
                lines.append(point(i) + tab + "%12.4f" % m[0] + tab + mark_tail(m))
            else:
                lines.append(point(i))
    else:
        for i in range(npts):
            lines.append(point(i))
        for m in marks:
            lines.append("%12.4f" % m[0] + (tab + " " * 8) * 4 + tab + mark_tail(m))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return len(lines)


def shift(xv, zero, sycos, sysin, tof):
    if tof:
        return zero
    return sycos * np.cos(np.radians(xv / 2)) + zero + sysin * np.sin(np.radians(xv / 2))


def write_expect(prf, phases, zero, sycos, sysin, tof, excluded, vectors, combined):
    with open(prf) as f:
        text = f.read().split("\n")
    h = next(i for i, l in enumerate(text) if l.startswith((" 2Theta\t", " T.O.F.\t", " Energy\t")))
    npts = int(text[1][3:10])
    nref = sum(len(r) for r in phases)
    cols = np.loadtxt(prf, delimiter="\t", skiprows=h + 1, max_rows=npts, usecols=range(5))
    x = cols[:, 0] - shift(cols[:, 0], zero, sycos, sysin, tof)
    if combined:
        mk = np.loadtxt(prf, delimiter="\t", skiprows=h + 1, max_rows=nref, usecols=[5, 6], ndmin=2)
        pos = mk[:, 0]
        rest = [text[h + 1 + i].split("\t")[7:] for i in range(nref)]
    else:
        mk = np.loadtxt(prf, delimiter="\t", skiprows=h + 1 + npts, max_rows=nref, usecols=[0, 5], ndmin=2)
        pos = mk[:, 0]
        rest = [text[h + 1 + npts + i].split("\t")[6:] for i in range(nref)]
    pos_c = pos - shift(pos, zero, sycos, sysin, tof)
    lo_hi = [(lo - shift(lo, zero, sycos, sysin, tof), hi - shift(hi, zero, sycos, sysin, tof)) for lo, hi in excluded]
    inside = np.zeros(npts, bool)
    for lo, hi in lo_hi:
        inside |= (x >= lo) & (x <= hi)
    both = np.maximum(cols[:, 1], cols[:, 2])
    ymax = max(0.0, both[~inside].max()) if (~inside).any() else 0.0
    ymin = np.minimum(cols[:, 1], cols[:, 2]).min()
    out = [f"# numpy {np.__version__} loadtxt of {os.path.basename(prf)}; made by {COMMAND}",
           f"points {npts}"]
    for row, xc in zip(cols, x):
        out.append("%.9g %.9g %.9g %.9g %.9g" % (xc, row[1], row[2], row[3], row[4]))
    out.append(f"reflections {nref}")
    labels = []
    r = 0
    for p, refl in enumerate(phases):
        for (hh, kk, ll, _, vec, wl) in refl:
            hkl = [int(t) for t in rest[r][0].strip("()").split()]
            vw = rest[r][1].split()
            assert hkl == [hh, kk, ll] and int(vw[0]) == vec and int(vw[1]) == wl
            out.append("%.9g %d %d %d %d %d %d" % (pos_c[r], p + 1, hh, kk, ll, vec, wl))
            lab = " (" + "%3d%3d%3d" % (hh, kk, ll) + ") ph:" + "%2d" % (p + 1)
            if vec:
                lab += ", nvk[" + "%7.4f%7.4f%7.4f" % tuple(vectors[p][vec - 1]) + "]  Lambda: " + "%2d" % wl
            else:
                lab += "  Lambda: " + "%2d" % wl
            labels.append(lab)
            r += 1
    out.append("limits %.9g %.9g %.9g %.9g" % (x[0], x[-1], ymin, ymax))
    kv = [(p + 1, j + 1, vv) for p in sorted(vectors) for j, vv in enumerate(vectors[p])]
    out.append(f"kvectors {len(kv)}")
    for p, j, vv in kv:
        out.append("%d %d %.5f %.5f %.5f" % (p, j, *vv))
    out.append(f"labels {len(labels)}")
    out.extend("|" + lab + "|" for lab in labels)
    with open(prf[:-4] + ".expect", "w") as f:
        f.write("\n".join(out) + "\n")


def reflections(rng, nph, per_phase, lo, hi, vectors):
    phases = []
    for p in range(nph):
        refl = []
        for j in range(per_phase):
            h, k, l = (int(t) for t in rng.integers(-6, 10, 3))
            vec = 0
            if p in vectors and j % 3 == 2:
                vec = 1 + j % len(vectors[p])
            refl.append((h, k, l, float(rng.uniform(lo, hi)), vec, 1 + (j % 5 == 4)))
        refl.sort(key=lambda t: t[3])
        phases.append(refl)
    return phases


def main(argv):
    if argv[0] == "--bench":
        rng = np.random.default_rng(31)
        x = np.linspace(5.0, 155.0, 100000)
        phases = reflections(rng, 3, 400, 6.0, 154.0, {})
        write_prf(argv[1], "Benchmark: 100000 points, three phases; made by " + COMMAND + " --bench",
                  x, phases, 0.0312, 0.0, 0.0, 0, False, [], {}, 32)
        return 0
    out = argv[0]
    rng = np.random.default_rng(2027)
    # Constant wavelength, three phases, separate lists, shifted zero and
    # systematic shifts, one excluded region, satellites of phase 2.
    x = np.round(np.arange(10.0, 70.0 + 1e-9, 0.25), 4)
    vec = {1: [(0.5, 0.0, 0.0), (0.0, 0.3333, 0.125)]}
    ph = reflections(rng, 3, 9, 11.0, 69.0, vec)
    exc = [(40.0, 44.5)]
    path = os.path.join(out, "cw3_separate.prf")
    write_prf(path, "Title: three phases, 2theta, Prf=+3; made by " + COMMAND +
              "  CELL:    5.43090   5.43090   5.43090   90.0000   90.0000   90.0000   SPGR: F d -3 m   TEMP:    295.50",
              x, ph, 0.05, 0.02, -0.01, 0, False, exc, vec, 11)
    write_expect(path, ph, 0.05, 0.02, -0.01, False, exc, vec, False)
    # Time of flight, two phases, combined lines (Prf=-3).
    x = np.round(np.linspace(8000.0, 20000.0, 301), 4)
    ph = reflections(rng, 2, 12, 8100.0, 19900.0, {})
    path = os.path.join(out, "tof2_combined.prf")
    write_prf(path, "two phases, time of flight, Prf=-3; made by " + COMMAND, x, ph, -3.5, 6000.5, -1.25, 1,
              True, [], {}, 12)
    write_expect(path, ph, -3.5, 0.0, 0.0, True, [], {}, True)
    # Sixteen phases, two reflections each, separate lists: the packed codes
    # of phases 9..16 and the two count lines.
    x = np.round(np.arange(20.0, 60.0 + 1e-9, 0.5), 4)
    ph = reflections(rng, 16, 2, 21.0, 59.0, {})
    path = os.path.join(out, "p16_separate.prf")
    write_prf(path, "sixteen phases; made by " + COMMAND, x, ph, 0.0, 0.0, 0.0, 0, False, [], {}, 13)
    write_expect(path, ph, 0.0, 0.0, 0.0, False, [], {}, False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
