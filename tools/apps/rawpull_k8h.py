#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Synthetic K8H numors for the rawpull vertical-cell tests, and the detector
image and folded pattern they must give, re-derived in numpy.

Two numors of the full K8H bank (128 tubes of 128 cells, 16384 counts a
frame), two frames each: 300001 with frames 0.05 degrees apart (every frame
is added where it falls) and 300002 with frames 0.15 degrees apart (each
frame is interpolated at its grid point). The K8H calibration file is the
library fixture writer's layout (tube offsets 0.5 k degrees, a pair with an
empty odd tube, partial zones, one negative efficiency) with efficiencies of
0.5 to 2.5 of its own.

Two runs are derived:
  cal    the calibration, no normalisation, all heights: the whole image
         (expected_cal_k8h.bin) and the pattern (expected_cal_pattern.txt);
  nocal  no calibration (tubes 1.25 degrees apart below the bank angle),
         normalisation monitor 10000, 50 per cent of the heights, tubes 5, 6
         and 100 excluded: the pattern and two sums of the image
         (expected_nocal_pattern.txt).

The image follows the integration's definition step by step: tube angles in
single precision, counts normalised per frame and divided by the efficiency
of their own height (the even tube of each pair stored upside down), a grid
from 0.05 degrees with a step of a whole number of millidegrees, each frame
placed on the last grid point below its angle, the image scaled by the
number of active cells over the hits of each point (the variance from the
magnitude of the scaled value times the same factor), then every height folded
onto its cone, 2theta' = acos(cos 2theta cos nu), and averaged.

Run without arguments to write the files, with --check to compare them with a
fresh run (the ctest rawpull.k8h_check); "--bench NUMORS FRAMES OUT" is the
peer of bench/rawpull_k8h_bench.cpp.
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
OUT = os.path.join(ROOT, "apps", "rawpull", "tests", "data", "k8h")

T = H = 128
NUMORS = [300001, 300002]
# Bank angles in millidegrees as the file holds them (exact in single
# precision, and 0.375 millidegree away from every grid point).
ANGLES_MDEG = [[100012.375, 100062.375], [100037.375, 100187.375]]
MONITORS = [[5000, 5200], [4800, 5100]]
TITLE = "K8H vertical cells"
WAVELENGTH = 1.594
SETPOINT, SAMPLE = 10.0, 12.5

NOCAL_NORM = 10000.0
NOCAL_PERCENT = 50.0
NOCAL_EXCLUDED = [5, 6, 100]


def counts_of(k, f):
    rng = np.random.RandomState(1000 + 10 * k + f)
    return rng.randint(0, 400, size=T * H)


def numor_text(k):
    a1 = nf.a1_text("K8H")
    a2 = TITLE.ljust(72) + "omega"
    n_frames = len(ANGLES_MDEG[k])
    i1 = [0] * 31
    nf.put(i1, 4, 1)
    nf.put(i1, 5, 1)
    nf.put(i1, 7, n_frames)
    nf.put(i1, 9, 2)
    nf.put(i1, 24, T * H)
    f1 = [0.0] * 50
    nf.put(f1, 18, WAVELENGTH)
    nf.put(f1, 46, SETPOINT)
    nf.put(f1, 48, SAMPLE)
    lines = nf.block_r(NUMORS[k]) + nf.block_a(a1) + nf.block_a(a2) + nf.block_f(f1) + nf.block_i(i1)
    for j in range(n_frames):
        fv = [60000.0, float(MONITORS[k][j]), 0.0, ANGLES_MDEG[k][j]]
        lines += nf.block_s((j + 1, 0, 0, 0)) + nf.block_f(fv) + nf.block_i([int(c) for c in counts_of(k, j)])
    return "\n".join(lines) + "\n"


def efficiency_in_file(d, j):
    """Efficiency of file cell j of detector d (1-based). Halves only: the
    library reads decimals digit by digit in single precision, so only
    values whose digits add up exactly are read the same by every reader."""
    return (0.5, 1.0, 1.5, 2.0, 2.5)[(d + 3 * j) % 5]


def calibration():
    """The calibration file's lines and the record a reader makes of it:
    offsets per tube, efficiencies and active flags by physical height."""
    saved = nf.k8h_eff
    nf.k8h_eff = efficiency_in_file
    try:
        lines = nf.k8h_cal()
    finally:
        nf.k8h_eff = saved
    k = lines.index("angles") + 1
    pos = []
    while len(pos) < T:
        pos += [float(v) for v in lines[k].split()]
        k += 1
    k = lines.index("zones") + 1
    active = np.zeros((T, H), dtype=bool)      # [tube, height]
    for p in range(T // 2):
        a, b, c, d = (int(v) for v in lines[k + p].split())
        active[2 * p, a - 1:b] = True
        # The even tube counts its cells 129..256 from the far end.
        active[2 * p + 1, 257 - d - 1:257 - c] = True
    k = lines.index("efficiencies") + 1
    eff = np.ones((T, H), dtype=np.float32)
    for t in range(T):
        vals = []
        while len(vals) < H:
            vals += [float(v) for v in lines[k].split()]
            k += 1
        v = np.array(vals, dtype=np.float32)
        eff[t] = v if t % 2 == 0 else v[::-1]
    active &= eff >= 0
    return lines, np.array(pos, dtype=np.float32), eff, active


def nearest(x):
    """Nearest integer, halves away from zero, of float64 values."""
    x = np.asarray(x, dtype=np.float64)
    r = np.trunc(x)
    return r + np.sign(x) * (np.abs(x - r) >= 0.5)


def fixture_numors():
    """Bank angles (degrees, single precision as the reader makes them),
    frame monitors and counts (frames x 16384) of the fixture numors."""
    out = []
    for k in range(len(NUMORS)):
        angle = np.array(ANGLES_MDEG[k], dtype=np.float32) * np.float32(0.001)
        counts = np.array([counts_of(k, f) for f in range(len(ANGLES_MDEG[k]))], dtype=np.float64)
        out.append(dict(angle=angle.astype(np.float32), monitor=[float(m) for m in MONITORS[k]], counts=counts))
    return out


def integrate(numors, cal, norm=None, percent=None, excluded=()):
    frames = [len(r["angle"]) for r in numors]
    maxframes = max(frames)
    N = T * maxframes
    angle = [r["angle"] for r in numors]
    if cal is not None:
        pos, eff, active = cal
        E = [(ang[:, None] + pos[None, :]).astype(np.float32) for ang in angle]
    else:
        eff = np.ones((T, H), dtype=np.float32)
        active = np.ones((T, H), dtype=bool)
        below = np.float32(1.25) * (T - 1 - np.arange(T)).astype(np.float32)
        E = [(ang[:, None] - below[None, :]).astype(np.float32) for ang in angle]
    tthmax = max(e.max() for e in E)
    m_norm = numors[0]["monitor"][0] if norm is None else float(np.float32(norm))
    # D[numor][frame, tube, height]: stored value q of an even tube is
    # height 129 - q.
    eff64 = eff.astype(np.float64)
    D = []
    for r in numors:
        c = r["counts"].reshape(-1, T, H).copy()
        c[:, 1::2] = c[:, 1::2, ::-1]
        factor = m_norm / np.array(r["monitor"], dtype=np.float64)
        D.append(((c * factor[:, None, None]) / eff64[None]).astype(np.float32))
    istep = int(nearest(1000.0 * float(tthmax) / (N - 1)))
    step = np.float32(istep * 0.001)
    grid = (0.001 * (50 + np.arange(N, dtype=np.float64) * istep)).astype(np.float32)
    use = active & (eff != 0)
    tube_on = np.ones(T, dtype=bool)
    for t in excluded:
        tube_on[t - 1] = False
    npix = int(use.sum())
    image = np.zeros((N, H))
    hits = np.zeros(N, dtype=np.int64)
    g64 = grid.astype(np.float64)
    mask = use & tube_on[:, None]
    per_tube = mask.sum(axis=1)
    tt, hh = np.nonzero(mask)
    for k in range(len(numors)):
        for f in range(frames[k]):
            prev = max(f - 1, 0)
            ef, ep = E[k][f].astype(np.float64), E[k][prev].astype(np.float64)
            kk = np.searchsorted(grid, E[k][f], side="left") - 1
            kk = np.where(E[k][f] <= grid[0], 0, kk)
            kk = np.where(E[k][f] >= grid[-1], N - 1, kk)
            delta = ef - ep
            direct = np.abs(delta) <= 0.1
            df, dp = D[k][f].astype(np.float64), D[k][prev].astype(np.float64)
            with np.errstate(divide="ignore", invalid="ignore"):
                inter = dp + ((g64[kk] - ep)[:, None] * (df - dp)) / delta[:, None]
            value = np.where(direct[:, None], df, inter)
            np.add.at(image, (kk[tt], hh), value[tt, hh])
            np.add.at(hits, kk, per_tube)
    w = npix / np.maximum(hits, 1)
    image = image * w[:, None]
    # A negative (extrapolated) value keeps a positive variance.
    variance = np.abs(image) * w[:, None]
    ints = nearest(image).astype(np.int64)

    p = 100.0 if percent is None else float(np.float32(percent))
    nv = int(min(max(nearest(p * 0.64), 1), 64))
    heights = np.arange(65 - nv, 64 + nv + 1) - 1
    z = -150.0 + np.arange(H) * 300.0 / 127.0
    # The cone folding in single precision, as the program does it: the
    # cosine table and cos(2theta) rounded to float, arccos in float, the
    # point index formed in float.
    cosnu = np.cos(np.arctan2(z, 1500.0)).astype(np.float32)
    y = np.zeros(N - 1)
    s = np.zeros(N - 1)
    c = np.zeros(N - 1, dtype=np.int64)
    cg = np.cos(np.radians(g64[:N - 1])).astype(np.float32)
    prod = (cg[:, None] * cosnu[None, heights]).astype(np.float32)
    tth = (np.arccos(np.clip(prod, np.float32(-1), np.float32(1))).astype(np.float64) * (180.0 / np.pi)).astype(np.float32)
    kp = nearest(((tth - np.float32(0.05)) / np.float32(step)).astype(np.float32)) + 1
    ok = (kp >= 1) & (kp <= N - 1)
    j = kp.astype(np.int64) - 1
    np.add.at(c, j[ok], 1)
    np.add.at(y, j[ok], image[:N - 1][:, heights][ok])
    np.add.at(s, j[ok], variance[:N - 1][:, heights][ok])
    cc = np.maximum(c, 1).astype(np.float64)
    y = (y / cc).astype(np.float32)
    s = (s / (cc * cc)).astype(np.float32)
    return dict(N=N, step=step, tthmax=tthmax, grid=grid, ints=ints, image=image, hits=hits, npix=npix, y=y, s=s, c=c,
                heights=(65 - nv, 64 + nv))


def image_bytes(r):
    head = np.array([H, r["N"]], dtype="<i4")
    return head.tobytes() + r["ints"].astype("<i4").tobytes()


def pattern_text(r, label, extra=()):
    out = ["# made by tools/apps/rawpull_k8h.py (numpy %s)" % np.__version__,
           "# %s: points, step, last abscissa, first and last height; then x, y, variance, count" % label,
           "points %d" % (r["N"] - 1), "step %.9g" % r["step"], "xmax %.9g" % r["tthmax"],
           "heights %d %d" % r["heights"]]
    out += list(extra)
    for k in range(r["N"] - 1):
        out.append("%.9g %.9g %.9g %d" % (r["grid"][k], r["y"][k], r["s"][k], r["c"][k]))
    return "\n".join(out) + "\n"


def main():
    cal_lines, pos, eff, active = calibration()
    files = [(os.path.join(OUT, "%06d" % n), numor_text(k)) for k, n in enumerate(NUMORS)]
    files.append((os.path.join(OUT, "cal_k8h.txt"), "\n".join(cal_lines) + "\n"))
    rc = integrate(fixture_numors(), (pos, eff, active))
    files.append((os.path.join(OUT, "expected_cal_pattern.txt"), pattern_text(rc, "calibration")))
    rn = integrate(fixture_numors(), None, NOCAL_NORM, NOCAL_PERCENT, NOCAL_EXCLUDED)
    ints = rn["ints"]
    weights = np.arange(ints.size, dtype=np.int64) % 1009 + 1
    extra = ["image_points %d" % rn["N"], "image_sum %d" % int(ints.sum()),
             "image_weighted %d" % int((ints.reshape(-1) * weights).sum())]
    files.append((os.path.join(OUT, "expected_nocal_pattern.txt"),
                  pattern_text(rn, "no calibration, -nor 10000 -per 50 -dex 5 6 100", extra)))
    bad = write_or_check("rawpull_k8h", files)
    # The image of the calibrated run, compared byte for byte.
    path = os.path.join(OUT, "expected_cal_k8h.bin")
    data = image_bytes(rc)
    if "--check" in sys.argv[1:]:
        try:
            with open(path, "rb") as f:
                old = f.read()
        except OSError as e:
            print("rawpull_k8h: cannot read %s: %s" % (path, e))
            return 1
        if old != data:
            a = np.frombuffer(old, dtype="<i4")
            b = np.frombuffer(data, dtype="<i4")
            n_diff = int((a != b).sum()) if a.size == b.size else -1
            print("rawpull_k8h: %s differs from a fresh run (%d values)" % (path, n_diff))
            bad = 1
    else:
        with open(path, "wb") as f:
            f.write(data)
        print("wrote " + path)
    return bad


def bench(n_numors, n_frames, out):
    """The benchmark peer: the same synthetic full-bank numors as
    bench/rawpull_k8h_bench.cpp (counts (7 p + 131 f + 977 k) mod 200, bank
    angle 60 + 0.3 k + 0.05 f degrees, frame monitor 1000 + 10 f + k for cell
    p, frame f and numor k, all 0-based), integrated without calibration;
    prints the wall time and writes the pattern's intensities to out."""
    import time
    p = np.arange(T * H)
    numors = []
    for k in range(n_numors):
        f = np.arange(n_frames)
        counts = ((7 * p[None, :] + 131 * f[:, None] + 977 * k) % 200).astype(np.float64)
        angle = (60.0 + 0.3 * k + 0.05 * f).astype(np.float32)
        numors.append(dict(angle=angle, monitor=[1000.0 + 10 * j + k for j in range(n_frames)], counts=counts))
    t0 = time.perf_counter()
    r = integrate(numors, None)
    seconds = time.perf_counter() - t0
    np.savetxt(out, r["y"], fmt="%.9g")
    print("seconds %.6f" % seconds)
    print("points %d" % (r["N"] - 1))
    print("image_sum %d" % int(r["ints"].sum()))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--bench":
        bench(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
        sys.exit(0)
    sys.exit(main())
