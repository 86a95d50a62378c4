#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Synthetic S5 numors for rawpull's reciprocal-space grid, and the grid file
they must give, re-derived in numpy; the cell line checked with cctbx.

Two S5 numors (32 x 32 pixels, omega scans of five frames of 0.5 degrees,
detector at gamma 40 degrees, wavelength 1.0 A) of a monoclinic crystal
(5.0, 6.0, 7.5 A, beta 100 degrees) under a rotation U are written into
apps/rawpull/tests/data/hkl/, with
- answers.txt: the answers of the dialogue (window min, window max,
  divisions);
- expected.txt: the cell line (direct cell of G = (UB^T UB)^-1 from cctbx's
  uctbx), the covered hkl range and the name of the grid file;
- expected_Z_hkl_004001_004002.bin: the grid file computed here, and
  expected_few_Z_hkl_004001_004002.bin the same window with 2 x 9 x 7
  divisions (no interior cell: nothing filled).

The numpy grid does not use rawpull's code: each pixel's scattering vector is
made from the detector geometry (a flat detector at 488 mm, 2 mm pixels, the
vertical pixels counted downwards, turned by gamma about the vertical axis),
z4 = (unit vector to the pixel - beam) / lambda, the crystal frame
z1 = Phi^T Chi^T Omega^T z4 and hkl = UB^-1 z1; the index of a pixel is
sign(x) floor(|x| + 0.5) of x = (hkl - hmin) / step, cells 1..n kept, the
cells averaged, the interior cells below 0.001 replaced by the mean of their
six neighbours in the averaged copy. The window is chosen so that no pixel
lies within 1e-3 of a cell border: single and double precision then bin
every pixel alike.

    /usr/bin/python3 tools/apps/rawpull_hkl_grid.py          writes the files
    /usr/bin/python3 tools/apps/rawpull_hkl_grid.py --check  compares them with
        a fresh run and, when a built rawpull is found (tools/apps/
        program_finder.py), runs it on the numors with the answers and
        compares its grid file with numpy's
    /usr/bin/python3 tools/apps/rawpull_hkl_grid.py --bench-s8n FRAMES OUT
        the benchmark peer: the S8N grid of the synthetic numor of
        bench/rawpull_hkl_grid_bench.cpp, written to OUT, with "seconds" and
        "peak_kb" on the screen
"""
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
    from cctbx import uctbx
except ImportError as e:  # pragma: no cover
    print("rawpull_hkl_grid: skipped (%s)" % e)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "instrument"))
from fixture_files import write_or_check  # noqa: E402
from program_finder import find_program  # noqa: E402
import numor_fixtures as nf  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "apps", "rawpull", "tests", "data", "hkl")

NUMORS = [4001, 4002]
N_FRAMES = 5
NH = NV = 32
WAVE = 1.0
CELL = (5.0, 6.0, 7.5, 90.0, 100.0, 90.0)
PHI, CHI, GAMMA0, PSI = 12.0, 25.0, 40.0, 0.0
OMEGA0 = 20.0  # first frame of the first numor; 0.5 degrees per frame
HEADER_MIN = (-1.0, -2.0, -6.0)   # l below every frame corner
HEADER_MAX = (1.0, 1.5, 2.0)
DIVISIONS = (10, 9, 7)
FEW_DIVISIONS = (2, 9, 7)
TITLE = "Z_HKL Binary File"


def rot(axis, deg):
    """Right-handed rotation about a unit axis (Rodrigues)."""
    a = np.asarray(axis, float) / np.linalg.norm(axis)
    t = math.radians(deg)
    k = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + math.sin(t) * k + (1 - math.cos(t)) * k @ k


def ub_matrix():
    # B: reciprocal basis vectors as columns, B = F^T with F cctbx's
    # fractionalization matrix (x_frac = F x_cart, so h . x_frac = (F^T h) . x).
    f = np.array(uctbx.unit_cell(CELL).fractionalization_matrix()).reshape(3, 3)
    ub = rot((1.0, 2.0, 3.0), 37.0) @ f.T
    # As the numor stores it (%16.8E): the values every program reads.
    return np.array([[float("%.8E" % v) for v in row] for row in ub])


def omegas(k):
    return [OMEGA0 + 0.5 * (N_FRAMES * k + j) for j in range(N_FRAMES)]


def counts_of(k, j):
    """Counts of frame j (0-based) of numor k, pixel p = c * NV + v (0-based),
    with a dead horizontal pixel (c = 5) giving holes."""
    v = np.tile(np.arange(NV), NH)
    c = np.repeat(np.arange(NH), NV)
    n = (7 * v + 3 * c + 11 * j + 13 * k) % 50 + 1
    n[c == 5] = 0
    return n


def numor_text(k, ub):
    f1 = [0.0] * 50
    for i in range(3):
        nf.put(f1, 1 + i, HEADER_MIN[i])
        nf.put(f1, 22 + i, HEADER_MAX[i])
    for i, v in enumerate([PHI, CHI, omegas(k)[0], GAMMA0, PSI]):
        nf.put(f1, 4 + i, v)
    for i, v in enumerate(ub.reshape(-1)):
        nf.put(f1, 9 + i, v)
    nf.put(f1, 18, WAVE)
    for i, v in enumerate([omegas(k)[0], 0.5, 2.5]):
        nf.put(f1, 36 + i, v)
    i1 = [0] * 31
    for pos, v in ((2, 2), (4, 3), (5, 2), (7, N_FRAMES), (9, 1), (24, NH * NV)):
        nf.put(i1, pos, v)
    a2 = "S5 grid fixture".ljust(72) + "omega".ljust(8)
    lines = nf.block_r(NUMORS[k]) + nf.block_a(nf.a1_text("S5")) + nf.block_a(a2) + nf.block_f(f1) + nf.block_i(i1)
    for j, om in enumerate(omegas(k)):
        counts = counts_of(k, j)
        fv = [1000.0, 500.0, float(counts.sum()), 1000.0 * om, 1000.0 * GAMMA0]
        lines += nf.block_s((j + 1, 0, 0, 0)) + nf.block_f(fv) + nf.block_i([int(x) for x in counts])
    return "\n".join(lines) + "\n"


# ---- The geometry, from the detector and diffractometer conventions --------

def pixel_directions(kind, nh, nv, distance, width, height, gamma0):
    """Unit vectors (3, nh*nv) from the sample to each pixel, p = c nv + v,
    in the laboratory frame (y along the beam, z up, gamma towards +x)."""
    v = np.tile(np.arange(nv), nh).astype(float)
    c = np.repeat(np.arange(nh), nv).astype(float)
    x = ((nh - 1) / 2.0 - c) * width
    g0 = math.radians(gamma0)
    if kind == 2:   # flat, vertical pixels counted downwards
        z = (v - (nv - 1) / 2.0) * height
        r = np.stack([x, np.full_like(x, distance), z])
        # Turned by gamma0 about the vertical: (0, 1, 0) goes to (sin, cos, 0).
        r = np.array([[math.cos(g0), math.sin(g0), 0], [-math.sin(g0), math.cos(g0), 0], [0, 0, 1]]) @ r
    else:           # cylinder of radius distance about the vertical axis
        z = ((nv - 1) / 2.0 - v) * height
        g = g0 + x / distance
        r = np.stack([distance * np.sin(g), distance * np.cos(g), z])
    return r / np.linalg.norm(r, axis=0)


def rot_phi(deg):   # Phi(a) = Omega(a) = [c s 0; -s c 0; 0 0 1]
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


def rot_chi(deg):   # Chi(a) = [c 0 s; 0 1 0; -s 0 c]
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def hkl_of_frame(ub_inv, directions, wave, omega, chi, phi):
    """hkl (3, pixels): z4 = (d - beam) / lambda, z4 = Omega Chi Phi UB h."""
    z4 = (directions - np.array([[0.0], [1.0], [0.0]])) / wave
    m = ub_inv @ rot_phi(phi).T @ rot_chi(chi).T @ rot_phi(omega).T
    return m @ z4


def s5_hkl(ub):
    """hkl of every pixel of every frame, with the counts, list order."""
    d = pixel_directions(2, NH, NV, 488.0, 2.0, 2.0, GAMMA0)
    ub_inv = np.linalg.inv(ub)
    hs, cs = [], []
    for k in range(len(NUMORS)):
        for j, om in enumerate(omegas(k)):
            hs.append(hkl_of_frame(ub_inv, d, WAVE, om, CHI, PHI))
            cs.append(counts_of(k, j).astype(float))
    return hs, cs


def corner_mask(nh, nv):
    v = np.tile(np.arange(nv), nh)
    c = np.repeat(np.arange(nh), nv)
    return ((v == 0) | (v == nv - 1)) & ((c == 0) | (c == nh - 1))


def covered_range(hs, frames_per_numor):
    lo, hi = np.array(HEADER_MIN, float), np.array(HEADER_MAX, float)
    corners = corner_mask(NH, NV)
    for k in range(len(hs) // frames_per_numor):
        for j in (0, frames_per_numor - 1):
            h = hs[k * frames_per_numor + j][:, corners]
            lo, hi = np.minimum(lo, h.min(axis=1)), np.maximum(hi, h.max(axis=1))
    return lo, hi


def nint(x):
    return np.sign(x) * np.floor(np.abs(x) + 0.5)


def grid_of(hs, cs, hmin, hmax, divs):
    """The averaged and hole-filled grid, array [l, k, h] (h fastest when
    flattened)."""
    n = np.array(divs)
    step = (np.asarray(hmax, np.float32) - np.asarray(hmin, np.float32)) / n.astype(np.float32)
    step = step.astype(float)
    sums = np.zeros(tuple(n[::-1]))
    hits = np.zeros(tuple(n[::-1]))
    for h, cnt in zip(hs, cs):
        idx = nint((h - np.asarray(hmin, float)[:, None]) / step[:, None]).astype(np.int64)
        keep = np.all((idx >= 1) & (idx <= n[:, None]), axis=0)
        i, j, k = idx[0, keep] - 1, idx[1, keep] - 1, idx[2, keep] - 1
        np.add.at(hits, (k, j, i), 1.0)
        np.add.at(sums, (k, j, i), np.trunc(cnt[keep]))
    avg = np.where(hits > 0, sums / np.where(hits > 0, hits, 1.0), 0.0)
    out = avg.copy()
    if min(divs) >= 3:
        core = avg[1:-1, 1:-1, 1:-1]
        mean = (avg[:-2, 1:-1, 1:-1] + avg[2:, 1:-1, 1:-1] + avg[1:-1, :-2, 1:-1] + avg[1:-1, 2:, 1:-1] +
                avg[1:-1, 1:-1, :-2] + avg[1:-1, 1:-1, 2:]) / 6.0
        out[1:-1, 1:-1, 1:-1] = np.where(core.astype(np.float32) < np.float32(0.001), mean, core)
    return out, step


def border_margin(hs, hmin, step):
    """The smallest distance of a pixel's x = (hkl - hmin) / step from a cell
    border (a half-integer)."""
    worst = 1.0
    for h in hs:
        x = (h - np.asarray(hmin, float)[:, None]) / step[:, None]
        worst = min(worst, float(np.min(np.abs(np.abs(x) - np.floor(np.abs(x)) - 0.5))))
    return worst


def reciprocal(ub):
    g_star = ub.T @ ub
    direct = uctbx.unit_cell(metrical_matrix=tuple(np.linalg.inv(g_star)[[0, 1, 2, 0, 0, 1], [0, 1, 2, 1, 2, 2]]))
    return direct.parameters(), direct.reciprocal_parameters()


def grid_file_bytes(recip, divs, grid):
    head = TITLE.ljust(80).encode("ascii")
    head += np.array([100 * recip[0], 100 * recip[1], 100 * recip[2], recip[3], recip[4]], "<f4").tobytes()
    head += np.array(divs, "<i4").tobytes()
    return head + np.asarray(grid, "<f4").reshape(-1).tobytes()


def compare_grid_files(a, b, tag):
    """Title and integers exact, the reals to a relative 1e-5 (of the
    largest grid value for the data)."""
    if len(a) != len(b) or len(a) < 112:
        return "%s: sizes %d and %d" % (tag, len(a), len(b))
    if a[:80] != b[:80] or a[100:112] != b[100:112]:
        return "%s: title or divisions differ" % tag
    ha, hb = np.frombuffer(a[80:100], "<f4"), np.frombuffer(b[80:100], "<f4")
    if not np.allclose(ha, hb, rtol=1e-5, atol=0):
        return "%s: cell values %s and %s" % (tag, ha, hb)
    da, db = np.frombuffer(a[112:], "<f4"), np.frombuffer(b[112:], "<f4")
    top = max(1.0, float(np.max(np.abs(db)))) if db.size else 1.0
    if da.size and float(np.max(np.abs(da - db))) > 1e-5 * top:
        k = int(np.argmax(np.abs(da - db)))
        return "%s: value %d is %r, expected %r" % (tag, k, float(da[k]), float(db[k]))
    return None


def fixture():
    ub = ub_matrix()
    hs, cs = s5_hkl(ub)
    lo, hi = covered_range(hs, N_FRAMES)
    # A window well inside the frames' reach, on multiples of 1/4096 (exact
    # in single precision), each component moved by 1/4096 until no pixel
    # lies within 1e-4 of a cell border in it (single-precision vectors are
    # good to about 1e-5 of a step here).
    reach_lo = np.min([h.min(axis=1) for h in hs], axis=0)
    reach_hi = np.max([h.max(axis=1) for h in hs], axis=0)
    span = reach_hi - reach_lo
    hmin = np.floor((reach_lo + 0.1 * span) * 64) / 64
    hmax = np.floor((reach_hi - 0.1 * span) * 64) / 64
    step = ((hmax.astype(np.float32) - hmin.astype(np.float32)) / np.array(DIVISIONS, np.float32)).astype(float)
    every = np.concatenate(hs, axis=1)
    for i in range(3):
        for shift in range(2000):
            x = np.abs((every[i] - (hmin[i] + shift / 4096.0)) / step[i])
            if np.min(np.abs(x - np.floor(x) - 0.5)) > 1e-4:
                hmin[i] += shift / 4096.0
                hmax[i] += shift / 4096.0
                break
        else:
            raise SystemExit("no window without border pixels")
    grid, step = grid_of(hs, cs, hmin, hmax, DIVISIONS)
    assert border_margin(hs, hmin, step) > 1e-4
    cell, recip = reciprocal(ub)
    cell_line = " => Cell parameters: " + "".join("%10.4f" % v for v in cell[:3]) + \
        "".join("%8.2f" % v for v in cell[3:])
    name = "Z_hkl_%06d_%06d.bin" % (NUMORS[0], NUMORS[-1])
    answers = "%s\n%s\n%s\n" % (" ".join("%.6f" % v for v in hmin), " ".join("%.6f" % v for v in hmax),
                                " ".join(str(d) for d in DIVISIONS))
    filled = int(np.sum(grid != 0))
    expected = ["# made by tools/apps/rawpull_hkl_grid.py (numpy %s, cctbx uctbx)" % np.__version__,
                "cell_line %s" % cell_line,
                "covered_min %.6f %.6f %.6f" % tuple(lo),
                "covered_max %.6f %.6f %.6f" % tuple(hi),
                "grid_file %s" % name,
                "nonzero_cells %d" % filled]
    texts = [(os.path.join(OUT, "%06d" % n), numor_text(k, ub)) for k, n in enumerate(NUMORS)]
    texts += [(os.path.join(OUT, "answers.txt"), answers),
              (os.path.join(OUT, "expected.txt"), "\n".join(expected) + "\n")]
    # Two divisions along h: no cell is interior, nothing is filled.
    few, _ = grid_of(hs, cs, hmin, hmax, FEW_DIVISIONS)
    grids = {"expected_" + name: grid_file_bytes(recip, DIVISIONS, grid),
             "expected_few_" + name: grid_file_bytes(recip, FEW_DIVISIONS, few)}
    return texts, grids, name, answers


def run_rawpull(program, name, answers):
    with tempfile.TemporaryDirectory(prefix="rawpull_hkl_check_") as tmp:
        data = os.path.join(tmp, "data")
        work = os.path.join(tmp, "work")
        os.makedirs(data)
        os.makedirs(work)
        for n in NUMORS:
            shutil.copy(os.path.join(OUT, "%06d" % n), data)
        args = [program, "-ins", "S5", "-num", str(NUMORS[0]), str(NUMORS[-1]), "-dir", data]
        run = subprocess.run(args, cwd=work, input=answers + "\n", capture_output=True, text=True, timeout=120)
        path = os.path.join(work, name)
        if run.returncode != 0 or not os.path.exists(path):
            return None, "rawpull ended with status %d:\n%s" % (run.returncode, run.stdout[-2000:])
        with open(path, "rb") as f:
            return f.read(), None


def bench_s8n(frames, out):
    """The peer of the benchmark: S8N (640 x 256, cylinder at 760 mm, pixels
    2.5 x 1.56 mm), one omega scan of frames frames from 10 degrees in steps
    of 0.1, gamma 60, chi 30, phi 15, lambda 1.2, the UB of the fixture; the
    counts (3 v + 5 c + 7 f) mod 97 (v, c, f from 0); window -4..4 in h, k, l
    with 200 divisions each."""
    t0 = time.perf_counter()
    ub = ub_matrix()
    ub_inv = np.linalg.inv(ub)
    nh, nv = 640, 256
    d = pixel_directions(3, nh, nv, 760.0, 2.5, 1.56, 60.0)
    v = np.tile(np.arange(nv), nh)
    c = np.repeat(np.arange(nh), nv)
    n = np.array([200, 200, 200])
    hmin = np.array([-4.0, -4.0, -4.0])
    step = (np.full(3, 4.0) - hmin) / n
    cells = int(np.prod(n))
    sums = np.zeros(cells)
    hits = np.zeros(cells)
    pixel_counts = 3 * v + 5 * c
    # The indices of 32 frames at a time go into one bincount: a bincount
    # per frame would clear the whole grid 600 times.
    for start in range(0, frames, 32):
        flats, weights = [], []
        for f in range(start, min(frames, start + 32)):
            h = hkl_of_frame(ub_inv, d, 1.2, 10.0 + 0.1 * f, 30.0, 15.0)
            idx = nint((h - hmin[:, None]) / step[:, None]).astype(np.int64)
            keep = np.all((idx >= 1) & (idx <= n[:, None]), axis=0)
            flats.append((idx[0, keep] - 1) + n[0] * ((idx[1, keep] - 1) + n[1] * (idx[2, keep] - 1)))
            weights.append(((pixel_counts + 7 * f) % 97)[keep].astype(float))
        flat = np.concatenate(flats)
        hits += np.bincount(flat, minlength=cells)
        sums += np.bincount(flat, weights=np.concatenate(weights), minlength=cells)
    avg = np.where(hits > 0, sums / np.where(hits > 0, hits, 1.0), 0.0).reshape(n[::-1])
    grid = avg.copy()
    core = avg[1:-1, 1:-1, 1:-1]
    mean = (avg[:-2, 1:-1, 1:-1] + avg[2:, 1:-1, 1:-1] + avg[1:-1, :-2, 1:-1] + avg[1:-1, 2:, 1:-1] +
            avg[1:-1, 1:-1, :-2] + avg[1:-1, 1:-1, 2:]) / 6.0
    grid[1:-1, 1:-1, 1:-1] = np.where(core.astype(np.float32) < np.float32(0.001), mean, core)
    np.asarray(grid, "<f4").tofile(out)
    seconds = time.perf_counter() - t0
    print("seconds %.6f" % seconds)
    print("peak_kb %d" % resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
    print("hits %d" % int(hits.sum()))
    return 0


def main():
    if "--bench-s8n" in sys.argv:
        k = sys.argv.index("--bench-s8n")
        return bench_s8n(int(sys.argv[k + 1]), sys.argv[k + 2])
    texts, grids, name, answers = fixture()
    bad = write_or_check("rawpull_hkl_grid", texts)
    if "--check" in sys.argv[1:]:
        for file_name, grid_bytes in grids.items():
            path = os.path.join(OUT, file_name)
            try:
                with open(path, "rb") as f:
                    why = compare_grid_files(f.read(), grid_bytes, path)
            except OSError as e:
                why = "cannot read %s: %s" % (path, e)
            if why:
                print("rawpull_hkl_grid: " + why)
                bad = 1
        program = find_program("rawpull", ROOT)
        if program is None:
            print("rawpull_hkl_grid: no built rawpull found, its grid file is not compared")
        else:
            made, why = run_rawpull(program, name, answers)
            why = why or compare_grid_files(made, grids["expected_" + name], "rawpull's " + name)
            if why:
                print("rawpull_hkl_grid: " + why)
                bad = 1
            else:
                print("rawpull_hkl_grid: rawpull's %s agrees with numpy" % name)
    else:
        for file_name, grid_bytes in grids.items():
            with open(os.path.join(OUT, file_name), "wb") as f:
                f.write(grid_bytes)
            print("wrote " + os.path.join(OUT, file_name))
    return bad


if __name__ == "__main__":
    sys.exit(main())
