#!/usr/bin/python3
"""Truth table of mapforge's section geometry and contour drawing.

Writes apps/mapforge/tests/data/contours_oracle.txt, "key values..." lines
read by tests/section_geometry_tests.cpp and tests/contour_tests.cpp:
  metric    a triclinic cell and its cctbx metrical_matrix();
  orth      the same cell's cctbx orthogonalization_matrix() (x along a);
  oblique   a hexagonal cell on a 12 x 10 x 6 grid of seeded density, one
            xy layer resampled on the Cartesian box of its section (box
            derived from the fractional corners with cctbx), the values by
            scipy.ndimage.map_coordinates(layer, frac * n, order=1,
            mode='grid-wrap');
  plane     the same map on a defined plane (tilt, turn, ranges, offset),
            plain and thick (11 slices summed), by map_coordinates on the
            whole density; upper weights of at most 1e-4 are taken as 0 as
            the program does before interpolating;
  p1        the atoms of a P 21/c structure expanded by cctbx
            expand_to_p1(sites_mod_positive=True);
  markers   the atoms of that structure drawn near a section: the P1 sites
            with the lattice translations of the drawn box, and the side
            (0 in the layer, -1 below, 1 above);
  contour   a 17 x 13 section (a periodic map's layer), its 5 levels
            np.linspace(mn, mx, N+2)[1:-1] of the whole map, and the lines of
            skimage.measure.find_contours at each level in plot units.

  /usr/bin/python3 tools/apps/mapforge_contours.py
writes it; --check derives it again (fixed seed) and compares it with the
committed one (exit 77 without numpy, scipy, cctbx or skimage)."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import numpy as np
    from scipy import ndimage
    from cctbx import uctbx, crystal, xray
    from skimage import measure
except ImportError:
    print("numpy, scipy, cctbx or skimage not available")
    sys.exit(77)

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "mapforge", "tests", "data")
NAME = "contours_oracle.txt"


def g(v):
    return " ".join("%.9g" % float(x) for x in np.ravel(v))


def rotate_from_plane(u, v, w, tilt, turn):
    c1, s1 = np.cos(np.radians(tilt)), np.sin(np.radians(tilt))
    c2, s2 = np.cos(np.radians(turn)), np.sin(np.radians(turn))
    x = c2 * (c1 * u + s1 * w) - s2 * v
    y = s2 * (c1 * u + s1 * w) + c2 * v
    z = -s1 * u + c1 * w
    return np.array([x, y, z])


def zeroed(v):
    """Components of magnitude at most 1e-4 made exactly 0, as the program's transforms do."""
    v = np.asarray(v, float)
    return np.where(np.abs(v) <= 1e-4, 0.0, v)


def snapped(t, n):
    """Grid index coordinates t * n with an upper weight of at most 1e-4 dropped."""
    idx = np.asarray(t, float) * n
    frac = idx - np.floor(idx)
    return np.where(frac <= 1e-4, np.floor(idx), idx)


def lines():
    out = []
    tri = (5.1, 6.2, 7.3, 81.0, 97.0, 112.0)
    uc = uctbx.unit_cell(tri)
    out.append("metric " + g(tri) + " " + g(uc.metrical_matrix()))
    out.append("orth " + g(tri) + " " + g(uc.orthogonalization_matrix()))

    # The oblique section: hexagonal, xy layer 3 of the whole cell.
    rng = np.random.default_rng(100)
    hexa = (7.0, 7.0, 5.0, 90.0, 90.0, 120.0)
    n = (12, 10, 6)
    rho = rng.standard_normal((n[0], n[1], n[2])).astype(np.float32)  # rho[i, j, k]
    out.append("map " + g(hexa) + " " + g(n))
    out.append("density " + g(rho.transpose(2, 1, 0)))  # x fastest
    ucx = uctbx.unit_cell(hexa)
    orth = np.array(ucx.orthogonalization_matrix()).reshape(3, 3)
    frac = np.array(ucx.fractionalization_matrix()).reshape(3, 3)
    layer = 3
    nc, nr = n[0] + 1, n[1] + 1
    w = (layer - 1) / n[2]
    corners = [orth @ np.array(p) for p in ((0, 0, w), (0, 1, w), (1, 1, w), (1, 0, w))]
    hs = [c[0] for c in corners]
    vs = [c[1] for c in corners]
    hmin, hmax, vmin, vmax = min(hs), max(hs), min(vs), max(vs)
    hstep, vstep = (hmax - hmin) / (2 * nc - 2), (vmax - vmin) / (2 * nr - 2)
    c0 = (orth @ np.array((0, 0, w)))[2]
    nh, nv = 2 * nc - 1, 2 * nr - 1
    vals = np.zeros((nv, nh))
    plane2d = rho[:, :, layer - 1]
    for j in range(nv):
        for i in range(nh):
            p = np.array((hmin + i * hstep, vmin + j * vstep, c0))
            f = zeroed(frac @ p)
            vals[j, i] = ndimage.map_coordinates(plane2d, [[f[0] * n[0]], [f[1] * n[1]]], order=1,
                                                 mode="grid-wrap")[0]
    out.append("oblique %d %s %s %d %d" % (layer, g((hmin, hstep, hmax, vmin, vstep, vmax)), g(c0), nh, nv))
    out.append("oblique_values " + g(vals))

    # The defined plane, plain and thick.
    tilt, turn, ur, vr, offset = 35.0, 60.0, (-3.0, 4.0), (-2.5, 3.5), 1.25
    for name, halves in (("plane", None), ("thick", (0.5, 0.5))):
        vals = np.zeros((50, 50))
        wl, wh = (offset, offset) if halves is None else (offset - halves[0], offset + halves[1])
        depths = [wl] if halves is None else [wl + k * (wh - wl) / 10 for k in range(11)]
        du, dv = abs(ur[1] - ur[0]) / 49, abs(vr[1] - vr[0]) / 49
        for wv in depths:
            for j in range(50):
                for i in range(50):
                    f = zeroed(frac @ rotate_from_plane(ur[0] + i * du, vr[0] + j * dv, wv, tilt, turn))
                    f = f - np.floor(f)
                    coords = [[snapped(f[a], n[a])] for a in range(3)]
                    vals[j, i] += ndimage.map_coordinates(rho, coords, order=1, mode="grid-wrap")[0]
        out.append("%s %s %s" % (name, g((tilt, turn, ur[0], ur[1], vr[0], vr[1], offset)),
                                 g(halves if halves else (0, 0))))
        out.append(name + "_values " + g(vals))

    # The atoms of the cell.
    mono = (5.5, 7.5, 9.0, 90.0, 104.0, 90.0)
    atoms = (("Fe1", (0.0, 0.0, 0.0)), ("O1", (0.21, 0.13, 0.375)), ("C1", (0.33, 0.6, 0.3)), ("pk1", (0.5, 0.25, 0.5)))
    cs = crystal.symmetry(mono, "P 1 21/c 1")
    scat = [xray.scatterer(label, site) for label, site in atoms]
    xs = xray.structure(crystal_symmetry=cs, scatterers=__import__("cctbx").array_family.flex.xray_scatterer(scat))
    p1 = xs.expand_to_p1(sites_mod_positive=True)
    sites = sorted((round(s[0], 6) % 1.0, round(s[1], 6) % 1.0, round(s[2], 6) % 1.0) for s in p1.sites_frac())
    out.append("p1 " + g(mono) + " " + str(len(sites)))
    out.append("p1_sites " + g(sites))
    out.append("p1_atoms " + " ".join("%s %s" % (label, g(site)) for label, site in atoms))
    # Drawn near the xy layer 4 of 8 (z = 0.375) of the whole cell: z within one
    # layer step either side, translations -1..1, the upper bounds widened by
    # 1e-4; peaks ("PK") left out.
    nz, lay = 8, 4
    z0, dz = (lay - 1) / nz, 1.0 / nz
    marks = []
    p1_labels = [sc.label for sc in p1.scatterers()]
    for label, s in zip(p1_labels, p1.sites_frac()):
        if label[:2].upper() == "PK":
            continue
        for i in (-1, 0, 1):
            for j in (-1, 0, 1):
                for k in (-1, 0, 1):
                    x, y, z = s[0] % 1.0 + i, s[1] % 1.0 + j, s[2] % 1.0 + k
                    if 0 <= x <= 1 + 1e-4 and 0 <= y <= 1 + 1e-4 and z0 - dz <= z <= z0 + dz + 1e-4:
                        m = z - z0
                        side = 0 if abs(m) <= 1e-4 else (-1 if m < 0 else 1)
                        marks.append((x, y, side))
    marks.sort()
    out.append("markers %d %d %d" % (nz, lay, len(marks)))
    out.append("marker_values " + g(marks))

    # Contour lines of a section against skimage.
    ng = (16, 12, 4)
    xg, yg, zg = np.meshgrid(np.arange(ng[0]) / ng[0], np.arange(ng[1]) / ng[1], np.arange(ng[2]) / ng[2],
                             indexing="ij")
    cm = (np.cos(2 * np.pi * xg) + 0.7 * np.sin(2 * np.pi * (yg + zg)) + 0.3 * np.cos(4 * np.pi * xg) *
          np.sin(2 * np.pi * yg)).astype(np.float32)
    out.append("cmap 10 10 10 90 90 90 " + g(ng))
    out.append("cdensity " + g(cm.transpose(2, 1, 0)))
    lay = 2
    sec = np.empty((ng[1] + 1, ng[0] + 1), np.float32)  # [v, u]
    for j in range(ng[1] + 1):
        for i in range(ng[0] + 1):
            sec[j, i] = cm[i % ng[0], j % ng[1], lay - 1]
    N = 5
    levels = np.linspace(float(cm.min()), float(cm.max()), N + 2)[1:-1]
    out.append("clevels %d %d %s" % (lay, N, g(levels)))
    for k, lev in enumerate(levels):
        pts = []
        for c in measure.find_contours(sec.astype(float), lev):
            # (row, col) = (v index, u index); plot units are fractions.
            for a in range(len(c) - 1):
                pts.append((c[a][1] / ng[0], c[a][0] / ng[1], c[a + 1][1] / ng[0], c[a + 1][0] / ng[1]))
        out.append("cline %d %d %s" % (k, len(pts), g(pts)))
    return "\n".join(out) + "\n"


def main():
    text = lines()
    path = os.path.join(DATA, NAME)
    if "--check" not in sys.argv:
        with open(path, "w") as f:
            f.write(text)
        return 0
    # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
    if not os.path.exists(path) or text_difference(open(path).read(), text, rel=1e-12):
        print("differs from the derivation:", NAME)
        return 1
    return 0


sys.exit(main())
