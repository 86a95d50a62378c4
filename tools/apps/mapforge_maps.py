#!/usr/bin/python3
"""Fixtures and truth table of mapforge's map files.

Writes, under apps/mapforge/tests/data:
  numpy_map.bin    a binary map built item by item with numpy ('<f4', '<i4'
                   blocks, fixed-length texts): a triclinic cell (its metric,
                   orthogonalisation and reciprocal quantities from cctbx and
                   gemmi), a P 1 group block, two atoms, the settings, a 6 x 5 x 4
                   grid of seeded random density; its size is
                   80 + 5 + 297 + SG + 4 + 599 n + 744 + 4 nx ny nz;
  numpy_peaks.bin  the same with three peaks after the density;
  small.map        a MAP text map (gni structure part, GRID, DENSITY_MAP) of a
                   monoclinic cell on a 5 x 4 x 3 grid;
  flat.map         the same with a density whose variance is below 1e-4;
  maps_oracle.txt  the cctbx metric of both cells, the numpy (float64)
                   statistics of each density, and the boxes resampled by
                   scipy.ndimage.map_coordinates(rho, frac * n, order=1,
                   mode='grid-wrap') with the box coordinates formed in single
                   precision as the program forms them.

  /usr/bin/python3 tools/apps/mapforge_maps.py
writes them; --check derives them again (fixed seed) in memory and compares
them with the committed ones (exit 77 without numpy, scipy, cctbx or gemmi)."""
import os
import sys

try:
    import numpy as np
    from scipy import ndimage
    from cctbx import uctbx
    import gemmi
except ImportError:
    print("numpy, scipy, cctbx or gemmi not available")
    sys.exit(77)

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "mapforge", "tests", "data")

MAP_CELL = (4.1, 5.2, 6.3, 78.0, 95.0, 106.0)
MAP_GRID = (6, 5, 4)
TEXT_CELL = (7.25, 5.5, 9.125, 90.0, 104.5, 90.0)
TEXT_GRID = (5, 4, 3)


def text(s, n):
    return s.ljust(n)[:n].encode("ascii")


def f4(*v):
    return np.array(v, "<f4").tobytes()


def i4(*v):
    return np.array(v, "<i4").tobytes()


def cell_block(p):
    """297 bytes: six triples, six 3x3 matrices by columns, two volumes, the frame letter."""
    uc = uctbx.unit_cell(p)
    g = np.array(uc.metrical_matrix())  # a2 b2 c2 ab ac bc
    gd = np.array([[g[0], g[3], g[4]], [g[3], g[1], g[5]], [g[4], g[5], g[2]]])
    gr = np.linalg.inv(gd)
    orth = np.array(gemmi.UnitCell(*p).orth.mat)  # x along a
    frac = np.linalg.inv(orth)
    bl = frac.T  # h_cartesian = B h with B^T B = G*
    rp = uc.reciprocal_parameters()
    out = f4(*p[:3]) + f4(*p[3:]) + f4(0, 0, 0) + f4(0, 0, 0) + f4(*rp[:3]) + f4(*rp[3:])
    for m in (gd, gr, orth, frac, bl, np.linalg.inv(bl)):
        out += np.asarray(m, "<f4").flatten(order="F").tobytes()
    out += f4(uc.volume(), 1.0 / uc.volume()) + b"A"
    assert len(out) == 297
    return out


def group_block_p1():
    out = i4(1) + text("P 1", 20) + text("P 1", 16) + text("Triclinic", 12) + text("-1", 5) + text("1", 5)
    out += text("", 5) + text("", 90) + i4(0) + text("P", 1) + text("P", 2)
    out += i4(0)  # no centring vectors
    out += text("Primitive", 51) + text("Acentric", 80) + i4(1) + f4(0, 0, 0)
    out += i4(1, 1, 0)  # reduced operators, multiplicity, generators
    out += i4(1, 0, 0, 0, 1, 0, 0, 0, 1) + f4(0, 0, 0) + text("x,y,z", 50)
    out += f4(0, 1, 0, 1, 0, 1) + i4(0)
    return out


def atom_record(label, symbol, xyz, occ, biso):
    out = text(label, 20) + text(symbol, 2) + text(symbol, 4) + i4(-1) + i4(0, 1)
    out += f4(*xyz) + f4(0, 0, 0) + f4(0, 0, 0) + i4(0, 0, 0)
    out += f4(occ, 0, 0) + i4(0) + f4(biso, 0, 0) + i4(0) + text("none", 4) + text("isotr", 5)
    out += f4(*[0] * 6) * 2 + f4(0) + f4(*[0] * 6) + i4(*[0] * 6) + f4(0, 0) + i4(*[0] * 5) + i4(0)
    out += f4(*[0] * 25) * 2 + i4(*[0] * 25) + text("None", 40)
    assert len(out) == 599
    return out


ATOMS = [("Fe1", "Fe", (0.125, 0.25, 0.375), 1.0, 0.5), ("O1", "O", (0.5, 0.75, 0.0625), 0.5, 1.25)]
PEAKS = [("Q1", "Q", (0.1, 0.2, 0.3), 3.5, 0.0), ("Q2", "Q", (0.4, 0.5, 0.6), 2.25, 0.0),
         ("Q3", "Q", (0.7, 0.8, 0.9), 1.0, 0.0)]


def atom_block(atoms):
    return i4(len(atoms)) + b"".join(atom_record(*a) for a in atoms)


def statistics(rho):
    r = rho.astype(np.float64)
    mean = r.mean()
    var = (r * r).mean() - mean * mean
    return r.max(), r.min(), mean, (np.sqrt(var) if var > 1e-4 else 0.0)


def map_density():
    rng = np.random.default_rng(20261230)
    nx, ny, nz = MAP_GRID
    # rho[i, j, k] at (i/nx, j/ny, k/nz); written with i fastest.
    return rng.uniform(-1.0, 3.0, size=(nx, ny, nz)).astype(np.float32)


def binary_map(peaks):
    rho = map_density()
    mx, mn, mean, sigma = statistics(rho)
    nx, ny, nz = MAP_GRID
    out = text("Numpy map fixture", 80) + text("00.07", 5) + cell_block(MAP_CELL) + group_block_p1()
    out += atom_block(ATOMS)
    out += text("fix.inp", 150) + text("fix.bin", 150) + text("Fix_Refl.fou", 150) + text("Atoms.atm", 150)
    out += i4(1, 2, 3, 4, 0, 5, 6, 0, 0) + i4(3) + f4(0.5, 2.75, 3.25)
    out += f4(123.5, 0.875) + i4(3) + f4(0.05, 0.55, 2.5) + i4(len(PEAKS) if peaks else 0)
    out += i4(nx, ny, nz) + f4(mn, mx) + f4(0, 1) + f4(0, 1) + f4(0, 1) + f4(1 / nx, 1 / ny, 1 / nz)
    out += f4(mean, sigma)
    tail = len(out)
    out += rho.astype("<f4").flatten(order="F").tobytes()
    if peaks:
        out += atom_block(PEAKS)
    head = 80 + 5 + 297 + len(group_block_p1()) + 4 + 599 * len(ATOMS) + 744
    assert tail == head, (tail, head)
    return out


def box_values(rho, box, step):
    """The box points as the program forms them (float32) resampled by scipy."""
    n = rho.shape
    axes = []
    for a in range(3):
        t = np.float32(box[2 * a]) + np.arange(n[a] + 1, dtype=np.float32) * np.float32(step[a])
        t = t.astype(np.float64)
        frac = t * n[a] - np.floor(t * n[a])
        red = t - np.floor(t)
        # No coordinate may lie where the program snaps (within 1e-4 of a
        # cell edge, or a fraction of at most 1e-4) unless it is exact.
        bad = ((frac > 1e-6) & (frac <= 2e-4)) | ((red > 1e-6) & (red < 2e-4)) | ((red < 1 - 1e-6) & (red > 1 - 2e-4))
        assert not bad.any(), (a, t[bad])
        axes.append(t * n[a])
    X, Y, Z = np.meshgrid(*axes, indexing="ij")
    v = ndimage.map_coordinates(rho.astype(np.float64), [X, Y, Z], order=1, mode="grid-wrap")
    return v.flatten(order="F")


BOXES = [((-0.5, 0.5, 0.1, 0.9, 0.0, 3.0), None),
         ((0.13, 0.87, -0.21, 1.37, 0.05, 0.95), None),
         ((0.3, 1.3, 0.6, 1.6, -0.7, 0.3), None)]


def map_text(rho, title):
    nx, ny, nz = rho.shape
    lines = ["MAP text fixture for mapforge", title, "CELL " + " ".join("%.4f" % v for v in TEXT_CELL),
             "SPGR  P 1 2/m 1", "! atoms", "Atom Cu1  Cu  0.12500 0.25000 0.37500 0.50000 1.00000",
             "Atom O1   O   0.50000 0.10000 0.20000 0.80000 0.50000", "",
             "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ",
             "  GRID %6d%6d%6d%6d%6d%6d%6d%6d%6d" % (nx, ny, nz, 0, nx - 1, 0, ny - 1, 0, nz - 1), "DENSITY_MAP"]
    vals = rho.flatten(order="F")
    # Lines of varying length: the reader takes the values in free format.
    k, width = 0, 1
    while k < len(vals):
        lines.append(" ".join("%.6g" % v for v in vals[k:k + width]))
        k += width
        width = width % 7 + 1
    return "\n".join(lines) + "\n"


def text_densities():
    rng = np.random.default_rng(7)
    shape = TEXT_GRID
    small = np.round(rng.normal(1.0, 2.0, size=shape), 4).astype(np.float32)
    flat = np.round(2.0 + 0.004 * rng.uniform(-1, 1, size=shape), 6).astype(np.float32)
    return small, flat


def fmt(v):
    return "%.9g" % v


def outputs():
    files = {"numpy_map.bin": binary_map(False), "numpy_peaks.bin": binary_map(True)}
    small, flat = text_densities()
    files["small.map"] = map_text(small, "Small monoclinic map").encode()
    files["flat.map"] = map_text(flat, "Flat map").encode()
    # Values as read back from the text: what the program's reader sees.
    small = np.array([float("%.6g" % v) for v in small.flatten()], np.float32).reshape(small.shape)
    flat = np.array([float("%.6g" % v) for v in flat.flatten()], np.float32).reshape(flat.shape)
    o = ["# mapforge map oracle: tools/apps/mapforge_maps.py (cctbx, numpy, scipy)"]
    for name, p in (("MAP_CELL", MAP_CELL), ("TEXT_CELL", TEXT_CELL)):
        g = uctbx.unit_cell(p).metrical_matrix()
        gm = [g[0], g[3], g[4], g[3], g[1], g[5], g[4], g[5], g[2]]
        o.append(name + " " + " ".join(fmt(v) for v in p) + " | " + " ".join(fmt(v) for v in gm))
    rho = map_density()
    o.append("STATS numpy_map.bin " + " ".join(fmt(v) for v in statistics(rho)))
    o.append("STATS small.map " + " ".join(fmt(v) for v in statistics(small)))
    st = statistics(flat)
    assert st[3] == 0.0
    o.append("STATS flat.map " + " ".join(fmt(v) for v in st))
    for box, _ in BOXES:
        n = MAP_GRID
        step = [(box[2 * a + 1] - box[2 * a]) / n[a] for a in range(3)]
        o.append("BOX " + " ".join(fmt(v) for v in box) + " | " + " ".join(fmt(np.float32(s)) for s in step) +
                 " | " + " ".join(fmt(v) for v in box_values(rho, box, [np.float32(s) for s in step])))
    files["maps_oracle.txt"] = ("\n".join(o) + "\n").encode()
    return files


def main():
    files = outputs()
    if "--check" not in sys.argv:
        for name, data in files.items():
            with open(os.path.join(DATA, name), "wb") as f:
                f.write(data)
        return 0
    bad = 0
    for name, data in files.items():
        path = os.path.join(DATA, name)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            print("differs from the derivation:", name)
            bad += 1
    return 1 if bad else 0


sys.exit(main())
