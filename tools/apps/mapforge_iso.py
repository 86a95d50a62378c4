#!/usr/bin/python3
"""Fixtures and truth table of mapforge's iso-surface view.

Writes, under apps/mapforge/tests/data:
  iso_map.txt     a small periodic density (seeded, smoothed random numbers
                  on a 9 x 8 x 7 grid, x fastest) with its cell: the first
                  line "a b c nx ny nz", then one float32 value per line
                  (nine significant digits, read back exactly);
  iso_oracle.txt  the numpy (float64) mean and standard deviation of the
                  density, the level mean + 1.5 sigma formed in single
                  precision as the program forms it, and every grid edge of
                  the periodic grid whose two ends straddle the level (one
                  value >= level, the other below): one line "edge X Y Z"
                  per edge, its midpoint in half-steps (2 i + 1 along the
                  edge's axis, 2 j, 2 k on the others, each modulo 2 n),
                  found by brute force over all 3 nx ny nz edges.

  /usr/bin/python3 tools/apps/mapforge_iso.py
writes them; --check derives them again (fixed seed) in memory, compares
them with the committed ones, and checks the brute-force edge set against
skimage.measure.marching_cubes on the periodically padded grid: every
vertex skimage puts lies on one of the straddling edges, and every
straddling edge holds one of its vertices (exit 77 without numpy, scipy or
skimage)."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import numpy as np
    from scipy import ndimage
    from skimage import measure
except ImportError:
    print("numpy, scipy or skimage not available")
    sys.exit(77)

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "mapforge", "tests", "data")

CELL = (7.0, 6.5, 5.5)
GRID = (9, 8, 7)  # nx, ny, nz
SIGMA_LEVEL = np.float32(1.5)


def density():
    """rho[k, j, i] (z slowest), float32, smooth enough to make closed
    surfaces and rough enough to cross every kind of cube."""
    rng = np.random.default_rng(20261230)
    nx, ny, nz = GRID
    raw = rng.normal(size=(nz, ny, nx))
    rho = ndimage.gaussian_filter(raw, sigma=0.7, mode="wrap")
    return (rho * 10.0).astype(np.float32)


def level_of(rho):
    r = rho.astype(np.float64)
    mean = r.mean()
    var = (r * r).mean() - mean * mean
    sigma = np.sqrt(var) if var > 1e-4 else 0.0
    level = np.float32(SIGMA_LEVEL * np.float32(sigma) + np.float32(mean))
    return mean, sigma, level


def straddling_edges(rho, level):
    """Brute force over every edge of the periodic grid."""
    nz, ny, nx = rho.shape
    n = (nx, ny, nz)
    edges = set()
    for k in range(nz):
        for j in range(ny):
            for i in range(nx):
                here = rho[k, j, i] >= level
                for axis in range(3):
                    step = [0, 0, 0]
                    step[axis] = 1
                    i2, j2, k2 = (i + step[0]) % nx, (j + step[1]) % ny, (k + step[2]) % nz
                    if here != (rho[k2, j2, i2] >= level):
                        mid = [2 * i, 2 * j, 2 * k]
                        mid[axis] += 1
                        edges.add(tuple(m % (2 * n[a]) for a, m in enumerate(mid)))
    return edges


def skimage_edges(rho, level):
    """The edges of marching_cubes' vertices on the grid padded by one
    periodic plane on each axis (its vertices lie on grid edges)."""
    nz, ny, nx = rho.shape
    padded = np.pad(rho.astype(np.float64), ((0, 1), (0, 1), (0, 1)), mode="wrap")
    verts, _, _, _ = measure.marching_cubes(padded, level=float(level), method="lorensen")
    n = (nx, ny, nz)
    edges = set()
    for z, y, x in verts:
        p = (x, y, z)
        off = [a for a in range(3) if abs(p[a] - round(p[a])) > 1e-6]
        if len(off) != 1:
            continue  # a vertex on a grid point: the level met exactly
        mid = []
        for a in range(3):
            mid.append((2 * int(np.floor(p[a])) + 1) if a == off[0] else 2 * int(round(p[a])))
        edges.add(tuple(m % (2 * n[a]) for a, m in enumerate(mid)))
    return edges


def texts():
    rho = density()
    nx, ny, nz = GRID
    mean, sigma, level = level_of(rho)
    # No value within 1e-3 of the level: single and double precision agree
    # on which side of it each point lies.
    assert np.min(np.abs(rho.astype(np.float64) - float(level))) > 1e-3
    m = ["%g %g %g %d %d %d" % (CELL + GRID)]
    m += ["%.9g" % v for v in rho.flatten(order="C")]  # x fastest: rho[k, j, i]
    o = ["mean %.12g" % mean, "sigma %.12g" % sigma, "level %.9g" % level]
    edges = straddling_edges(rho, level)
    o += ["edge %d %d %d" % e for e in sorted(edges)]
    return "\n".join(m) + "\n", "\n".join(o) + "\n", rho, level, edges


def main():
    map_text, oracle_text, rho, level, edges = texts()
    files = {"iso_map.txt": map_text, "iso_oracle.txt": oracle_text}
    if "--check" in sys.argv:
        bad = 0
        for name, text in files.items():
            path = os.path.join(DATA, name)
            with open(path) as f:
                # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
                if text_difference(f.read(), text, rel=1e-12):
                    print("differs from the derivation:", path)
                    bad += 1
        mc = skimage_edges(rho, level)
        if mc != edges:
            print("skimage marching_cubes edges differ from the brute force:",
                  len(mc - edges), "extra,", len(edges - mc), "missing")
            bad += 1
        print("%d straddling edges; skimage agrees: %s" % (len(edges), mc == edges))
        sys.exit(1 if bad else 0)
    for name, text in files.items():
        with open(os.path.join(DATA, name), "w") as f:
            f.write(text)
    print("written", ", ".join(files), "with", len(edges), "edges")


if __name__ == "__main__":
    main()
