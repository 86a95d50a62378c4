#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Profile files in the plotter's other profile layouts, simulated with numpy,
and what they must read as, for the profile-file reader tests:

  fixed2.prf   the refinement program's fixed-column layout (line 2 "3111"):
               two phases, a propagation vector of phase 2 with satellites,
               an excluded region, zero and both systematic shifts;
  fixtof.prf   the same layout past 180 (read as time of flight), no shifts;
  ilist.prf    the list of integrated intensities (line 2 " Sin...");
  pdf.prf      a pair-distribution profile ("# R ") naming the pairs files
               pdf_a.pairs and pdf_b.pairs (the second with two kinds);
  fit.kvt      Kurvant's profile file: 100 points, 3 peaks, variable
               "Distance".

The columns are written with the writers' formats (Fortran edit descriptors
spelled out in Python %-formats). Each <name> comes with <name>.expect:
  scat_var W / kind K / phases N / wavelengths l1 l2
  points N        then N lines: x y ycalc third (background or sigma)
  reflections M   then M lines: position phase code vector
  labels M        then M lines: |label|
  excluded K      then K lines: low high
  limits          xmin xmax ymin ymax
The intensities are numpy's reading of the written text (numpy.genfromtxt
over the fixed fields, numpy.loadtxt over the free-format lines), the
abscissae of the fixed layout t - (SyCos cos(t/2) + Zero + SySin sin(t/2)),
t = thmin + (i - 1) step, in degrees, the labels written here from the
indices the simulator chose.

Run by hand (deterministic):
    /usr/bin/python3 tools/apps/tracewell_layout_fixtures.py apps/tracewell/tests/data/prf_layouts
"""
import io
import os
import sys

import numpy as np

COMMAND = "/usr/bin/python3 tools/apps/tracewell_layout_fixtures.py"


def gauss_profile(x, peaks, width, bg):
    y = np.full_like(x, bg)
    for pos, amp in peaks:
        y += amp * np.exp(-0.5 * ((x - pos) / width) ** 2)
    return y


def code(h, k, l, wl, phase):
    p = phase if phase <= 8 else phase - 8
    s = (l + 128) + 256 * (k + 128) + 65536 * (h + 128) + (wl << 24) + (p << 27)
    return s if phase <= 8 else -s


def blocks(values, fmt, per_line):
    out = []
    for i in range(0, len(values), per_line):
        out.append("".join(fmt % v for v in values[i:i + per_line]))
    return out


def write_expect(path, scat, kind, phases, wl, points, refl, labels, excluded, limits):
    with open(path, "w") as f:
        f.write("# made by %s <directory>\n" % COMMAND)
        f.write("scat_var %s\nkind %s\nphases %d\nwavelengths %.6f %.6f\n" % (scat, kind, phases, wl[0], wl[1]))
        f.write("points %d\n" % len(points))
        for p in points:
            f.write("%.9g %.9g %.9g %.9g\n" % tuple(p))
        f.write("reflections %d\n" % len(refl))
        for r in refl:
            f.write("%.9g %d %d %d\n" % tuple(r))
        f.write("labels %d\n" % len(labels))
        for s in labels:
            f.write("|%s|\n" % s)
        f.write("excluded %d\n" % len(excluded))
        for e in excluded:
            f.write("%.9g %.9g\n" % tuple(e))
        f.write("limits %.9g %.9g %.9g %.9g\n" % tuple(limits))


def shift(t, zero, sycos, sysin):
    r = np.radians(t / 2.0)
    return sycos * np.cos(r) + zero + sysin * np.sin(r)


def fixed_column(out, name, title, thmin, step, npts, zero, sycos, sysin, phases, vectors, excluded, seed):
    """phases: list (per phase) of (h, k, l, position, vector index)."""
    rng = np.random.default_rng(seed)
    thmax = thmin + (npts - 1) * step
    t = thmin + step * np.arange(npts)
    peaks = [(r[3], 400.0 + 150.0 * ((r[0] + r[1] + r[2]) % 5)) for ph in phases for r in ph]
    calc = gauss_profile(t, peaks, step * 3.0, 120.0)
    obs = rng.poisson(calc).astype(float)
    ymax = max(obs.max(), calc.max())
    dec = 4 if ymax < 1e2 else 3 if ymax < 1e3 else 2 if ymax < 1e4 else 1 if ymax < 1e5 else 0
    nph = len(phases)
    lines = [title, "3111   1.0000%9.4f" % zero,
             "%8.3f%8.3f%8.5f%8d%8d" % (thmax, thmin, step, 8, 0),
             "%3d%7d%10.5f%10.5f%10.5f%10.5f%10.5f" % (nph, npts, 1.54056, 1.54439, zero, sycos, sysin)]
    nvk = [len(vectors.get(p, [])) for p in range(nph)]
    lines.append("".join("%5d" % c for c in [len(p) for p in phases] + nvk))
    f = "%7." + str(dec) + "f "
    yobs_lines = blocks(list(obs), f, 8)
    ycal_lines = blocks(list(calc), f, 8)
    lines += yobs_lines + ycal_lines
    refl = [(p + 1, r) for p in range(nph) for r in phases[p]]
    lines += blocks([code(r[0], r[1], r[2], 1, p) for p, r in refl], "%10d", 8)
    lines += blocks([r[3] for p, r in refl], "%8.3f", 10)
    lines.append("%8d" % len(excluded))
    for lo, hi in excluded:
        lines.append("%8.2f%8.2f" % (lo, hi))
    if sum(nvk):
        for p in range(nph):
            for v in vectors.get(p, []):
                lines.append("%10.5f%10.5f%10.5f" % tuple(v))
        lines += blocks([r[4] for p, r in refl], "%3d", 24)
    with open(os.path.join(out, name), "w") as fh:
        fh.write("\n".join(lines) + "\n")

    # numpy's reading of the written intensity blocks.
    def read_blocks(text_lines):
        a = np.genfromtxt(io.StringIO("\n".join(text_lines)), delimiter=[7, 1] * 8,
                          usecols=range(0, 16, 2))
        return np.atleast_2d(a).ravel()[:npts]
    y_read = read_blocks(yobs_lines)
    c_read = read_blocks(ycal_lines)
    x = t - shift(t, zero, sycos, sysin)
    exc = [(lo - shift(lo, zero, sycos, sysin), hi - shift(hi, zero, sycos, sysin)) for lo, hi in excluded]
    inside = np.zeros(npts, bool)
    for lo, hi in exc:
        inside |= (x >= lo) & (x <= hi)
    up = max(0.0, max(y_read[~inside].max(), c_read[~inside].max()))
    labels = []
    for p, (h, k, l, pos, v) in refl:
        if v:
            kv = vectors[p - 1][v - 1]
            labels.append(" (%3d%3d%3d) ph:%2d, nvk[%7.4f%7.4f%7.4f]    Lambda: %2d" % (h, k, l, p, kv[0], kv[1], kv[2], 1))
        else:
            labels.append(" (%3d%3d%3d) ph:%2d  Lambda: %2d" % (h, k, l, p, 1))
    write_expect(os.path.join(out, name.replace(".prf", ".expect")),
                 "TOF" if x[0] > 180.0 else "2theta", "PRF", nph, (1.54056, 1.54439),
                 [(x[i], y_read[i], c_read[i], 0.0) for i in range(npts)],
                 [(round(r[3], 3), p, code(r[0], r[1], r[2], 1, p), r[4]) for p, r in refl],
                 labels, exc, (thmin, thmax, y_read.min(), up))


def integrated_list(out, seed):
    rng = np.random.default_rng(seed)
    hkl = [(h, k, l) for h in range(0, 3) for k in range(0, 3) for l in range(1, 3)]
    a = 5.43
    s = np.array([np.sqrt(h * h + k * k + l * l) / (2 * a) for h, k, l in hkl])
    gcal = 1000.0 * np.exp(-2.0 * s ** 2) * (1 + np.arange(len(hkl)) % 3)
    sig = np.sqrt(gcal)
    gobs = gcal + rng.normal(0, 1, len(hkl)) * sig
    lines = ["Title: integrated intensities, made by " + COMMAND,
             " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv"]
    for i, (h, k, l) in enumerate(hkl):
        lines.append("%12.6f%12.3f%12.3f%10.3f%12.3f%4d%4d%4d%4d" %
                     (s[i], gobs[i], gcal[i], sig[i], (gobs[i] - gcal[i]) / sig[i], h, k, l, 1))
    with open(os.path.join(out, "ilist.prf"), "w") as fh:
        fh.write("\n".join(lines) + "\n")
    d = np.loadtxt(os.path.join(out, "ilist.prf"), skiprows=2)
    labels = [" (%3d%3d%3d) ph:%2d" % (int(r[5]), int(r[6]), int(r[7]), 1) for r in d]
    write_expect(os.path.join(out, "ilist.expect"), "mono", "MONO", 1, (0, 0),
                 [(r[0], r[1], r[2], r[3]) for r in d],
                 [(r[0], 1, code(int(r[5]), int(r[6]), int(r[7]), 1, 1), 0) for r in d],
                 labels, [], (d[:, 0].min(), d[:, 0].max(), d[:, 1].min(), max(d[:, 1].max(), d[:, 2].max())))


def pair_distribution(out, seed):
    rng = np.random.default_rng(seed)
    r = 0.5 + 0.02 * np.arange(150)
    calc = np.sin(3.0 * r) * np.exp(-0.1 * r) * 0.8
    sig = np.full_like(r, 0.01)
    obs = calc + rng.normal(0, 0.01, len(r))
    pairs = {"pdf_a.pairs": [("Si-O", [(1.61, 4), (2.63, 6)])],
             "pdf_b.pairs": [("Na-Cl", [(2.82, 6)]), ("Cl-Cl", [(3.99, 12), (4.88, 8), (5.64, 6)])]}
    lines = ["Title: Observed-Calculated PDF(r) for two phases, made by " + COMMAND,
             "# R      G(R)obs     sigma      G(R)calc"]
    for ph, name in (("quartz", "pdf_a.pairs"), ("halite", "pdf_b.pairs")):
        lines.append("Pairs file for phase '%s': %s" % (ph, name))
    lines.append("NPOINTS: %d" % len(r))
    lines.append("  r (Angstrom)   G(r)obs    sigma    G(r)calc")
    lines.append("  ----------------------------------------------")
    for i in range(len(r)):
        lines.append("%10.4f %12.6f %10.6f %12.6f" % (r[i], obs[i], sig[i], calc[i]))
    with open(os.path.join(out, "pdf.prf"), "w") as fh:
        fh.write("\n".join(lines) + "\n")
    for name, kinds in pairs.items():
        pl = ["Pairs of " + name + ", made by " + COMMAND, "Number of pair kinds: %d" % len(kinds), "Distances per kind"]
        for kind, ds in kinds:
            pl.append("%8d" % len(ds))
        for kind, ds in kinds:
            pl += ["------", "  %s   pairs" % kind, "  n   d   x   mult"]
            for j, (dd, m) in enumerate(ds):
                pl.append("%4d %9.4f %8.3f %5d" % (j + 1, dd, 0.5, m))
        with open(os.path.join(out, name), "w") as fh:
            fh.write("\n".join(pl) + "\n")
    d = np.loadtxt(os.path.join(out, "pdf.prf"), skiprows=7)
    refl, labels = [], []
    for f, name in enumerate(("pdf_a.pairs", "pdf_b.pairs")):
        for kk, (kind, ds) in enumerate(pairs[name]):
            for dd, m in ds:
                refl.append((dd, f + 1, kk + 1, 0))
                labels.append(" d=%8.4f %s mult=%4d" % (dd, kind, m))
    pts = [(q[0], 1000 * q[1], 1000 * q[3], 1000 * q[2]) for q in d]
    write_expect(os.path.join(out, "pdf.expect"), "Distance", "PRF", 2, (0, 0), pts, refl, labels, [],
                 (d[:, 0].min(), d[:, 0].max(), 1000 * d[:, 1].min(), 1000 * max(d[:, 1].max(), d[:, 3].max())))


def kurvant(out, seed):
    rng = np.random.default_rng(seed)
    x = 100.0 + 0.5 * np.arange(100)
    peaks = [(112.3, 900.0, 1.8, 0.3), (125.0, 400.0, 2.2, 0.5), (141.7, 650.0, 1.5, 0.1)]
    calc = gauss_profile(x, [(p, a) for p, a, w, e in peaks], 1.0, 50.0)
    obs = rng.poisson(calc).astype(float)
    bg = np.full_like(x, 50.0)
    lines = ["Title: Kurvant fit of three peaks, made by " + COMMAND + " TEMP: 10.5", "kvtt",
             "  Scattering Variable: Distance", "  Number of points: 100", "  Number of peaks: 3",
             "   X  Yobs  Ycalc  Yobs-Ycalc  Backg  Posr  Icalc  Iobs  Fwhm  Eta"]
    for i in range(100):
        s = "%10.4f %10.2f %10.2f %10.2f %10.2f" % (x[i], obs[i], calc[i], obs[i] - calc[i], bg[i])
        if i < 3:
            p, a, w, e = peaks[i]
            s += " %10.4f %10.2f %10.2f %8.4f %8.4f" % (p, a * 1.1, a, w, e)
        lines.append(s)
    with open(os.path.join(out, "fit.kvt"), "w") as fh:
        fh.write("\n".join(lines) + "\n")
    d = np.loadtxt(os.path.join(out, "fit.kvt"), skiprows=6, usecols=range(5))
    pk = [[float(v) for v in l.split()[5:]] for l in lines[6:9]]
    labels = [" Intensity: %12.4f  Fwhm: %12.4f  Eta:%12.4f" % (p[2], p[3], p[4]) for p in pk]
    write_expect(os.path.join(out, "fit.expect"), "Distance", "PRF", 1, (1, 1),
                 [(q[0], q[1], q[2], q[4]) for q in d], [(p[0], 1, 0, 0) for p in pk], labels, [],
                 (d[0, 0], d[-1, 0], min(d[:, 1].min(), d[:, 2].min()), max(d[:, 1].max(), d[:, 2].max())))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    fixed_column(out, "fixed2.prf", "Title: two phases, fixed columns, made by " + COMMAND + "  TEMP: 300.0",
                 10.0, 0.05, 301, 0.04, 0.02, -0.01,
                 [[(1, 0, 0, 12.0, 0), (1, 1, 0, 17.5, 0), (2, 0, 0, 21.25, 0)],
                  [(1, 1, 1, 14.4, 0), (1, 1, 1, 15.1, 1), (2, 2, 0, 19.0, 1), (0, 0, 2, 23.3, 0)]],
                 {1: [(0.5, 0.0, 0.25)]}, [(18.0, 18.8)], 1)
    fixed_column(out, "fixtof.prf", "tof-like range past 180, made by " + COMMAND,
                 180.5, 0.5, 41, 0.0, 0.0, 0.0, [[(1, 2, 3, 185.0, 0), (-1, 0, 4, 190.0, 0)]], {}, [], 2)
    integrated_list(out, 3)
    pair_distribution(out, 4)
    kurvant(out, 5)


if __name__ == "__main__":
    main()
