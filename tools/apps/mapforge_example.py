#!/usr/bin/python3
"""The example of mapforge: rutile TiO2 as a density map.

Writes, under examples/mapforge:
  rutile.map  a MAP text map (structure part, GRID, DENSITY_MAP) of rutile on a
              32 x 32 x 20 grid: the density is a sum of Gaussian atoms,
              rho(r) = sum_j Z_j (4 pi / B_j)^(3/2) exp(-4 pi^2 |r - r_j|^2 / B_j),
              over every atom of the cell (sites expanded by cctbx) and its
              images in the neighbouring cells; B_j is the atom's B plus 6 A^2
              so that the peaks span a few grid steps. Each Gaussian holds Z_j
              electrons, so the map integrates to F000 = 2 x 22 + 4 x 8 = 76
              (checked to 0.1 %);
  rutile.fou  the structure factors of the same model from cctbx (h k l, Fo,
              sigma, Fc, phase in degrees) to sin(theta)/lambda 0.6, the
              asymmetric unit of 4/mmm;
  rutile.inp  the map program's input for them (the layout mapforge writes).

The structure is the published room-temperature one of rutile: P 42/m n m,
a = 4.5937, c = 2.9587 A, Ti on 2a (0, 0, 0), O on 4f (x, x, 0) with
x = 0.3048.

  /usr/bin/python3 tools/apps/mapforge_example.py
writes them; --check derives them again in memory and compares them with the
committed ones (exit 77 without numpy or cctbx)."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import numpy as np
    from cctbx import crystal, xray
except ImportError:
    print("numpy or cctbx not available")
    sys.exit(77)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "mapforge")
A, C = 4.5937, 2.9587
X_O = 0.3048
ATOMS = [("Ti1", "Ti", (0.0, 0.0, 0.0), 1.0, 0.45, 22), ("O1", "O", (X_O, X_O, 0.0), 1.0, 0.60, 8)]
GRID = (32, 32, 20)
SMOOTH = 6.0
S_MAX = 0.6


def structure():
    sym = crystal.symmetry(unit_cell=(A, A, C, 90, 90, 90), space_group_symbol="P 42/m n m")
    scatterers = [xray.scatterer(label=l, site=xyz, u=b / (8 * np.pi ** 2), occupancy=1.0, scattering_type=t)
                  for l, t, xyz, _, b, _ in ATOMS]
    return xray.structure(crystal_symmetry=sym, scatterers=xray.flex.xray_scatterer(scatterers))


def cell_sites(xs):
    """Every atom of the cell: (fractional site, Z, B)."""
    sites = []
    for sc, (_, _, _, _, b, z) in zip(xs.scatterers(), ATOMS):
        orbit = xs.space_group().all_ops()
        seen = []
        for op in orbit:
            s = np.mod(np.array(op * sc.site, float), 1.0)
            s[np.isclose(s, 1.0)] = 0.0
            if not any(np.allclose(s, t, atol=1e-6) for t in seen):
                seen.append(s)
        sites += [(s, z, b) for s in seen]
    return sites


def density(xs):
    nx, ny, nz = GRID
    i, j, k = np.meshgrid(np.arange(nx) / nx, np.arange(ny) / ny, np.arange(nz) / nz, indexing="ij")
    rho = np.zeros(GRID)
    for s, z, b in cell_sites(xs):
        bb = b + SMOOTH
        norm = z * (4 * np.pi / bb) ** 1.5
        for t in np.ndindex(3, 3, 3):
            shift = np.array(t) - 1
            dx = (i - s[0] - shift[0]) * A
            dy = (j - s[1] - shift[1]) * A
            dz = (k - s[2] - shift[2]) * C
            rho += norm * np.exp(-4 * np.pi ** 2 * (dx * dx + dy * dy + dz * dz) / bb)
    electrons = rho.sum() * A * A * C / rho.size
    assert abs(electrons - 76.0) < 0.076, electrons
    return rho


def map_text(rho):
    nx, ny, nz = GRID
    lines = ["Rutile TiO2 density for mapforge", "Rutile TiO2: a sum of Gaussian atoms",
             "CELL %.4f %.4f %.4f 90.0000 90.0000 90.0000" % (A, A, C), "SPGR  P 42/m n m", "! atoms"]
    for l, t, xyz, occ, b, _ in ATOMS:
        lines.append("Atom %-4s %-3s %8.5f %8.5f %8.5f %6.3f %8.5f" % (l, t, xyz[0], xyz[1], xyz[2], b, occ))
    lines += ["", "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]",
              "  GRID %6d%6d%6d%6d%6d%6d%6d%6d%6d" % (nx, ny, nz, 0, nx - 1, 0, ny - 1, 0, nz - 1), "DENSITY_MAP"]
    vals = rho.flatten(order="F")
    for n in range(0, len(vals), 10):
        lines.append(" ".join("%.3f" % v for v in vals[n:n + 10]))
    return "\n".join(lines) + "\n"


def fou_text(xs):
    fc = xs.structure_factors(d_min=1 / (2 * S_MAX), algorithm="direct").f_calc()
    rows = []
    for (h, k, l), f in zip(fc.indices(), fc.data()):
        amp = abs(f)
        if amp < 1e-3:
            continue
        phase = np.degrees(np.arctan2(f.imag, f.real))
        rows.append("%4d%4d%4d%10.3f%8.3f%10.3f%8.1f" % (h, k, l, amp, 0.01 * amp + 0.1, amp, phase))
    return "\n".join(sorted(rows)) + "\n"


def inp_text():
    lines = [" !---- Title ----!", " Title  " + "Rutile TiO2".ljust(80), " ", " !---- Cell Parameters ----!",
             " Cell %8.4f%8.4f%8.4f%8.2f%8.2f%8.2f" % (A, A, C, 90, 90, 90), " ", " !---- Space Group ----!",
             " Spgr " + "P 42/m n m".ljust(20), " ", " !---- Atoms list ----!"]
    for l, _, xyz, occ, _, _ in ATOMS:
        lines.append(" Atom  %-4s%8.4f%8.4f%8.4f%8.3f" % (l, xyz[0], xyz[1], xyz[2], occ))
    lines += [" ", " !---- Revavuz Calculations ----!", " Revavuz fobs", " Grid %4d%4d%4d" % GRID,
              " F000 %10.4f%10.4f" % (76.0, 1.0), " Reflec Srange %10.4f%10.4f" % (0.0, S_MAX), " ",
              " !---- Files Information ----!", " File fou rutile.fou", " File bin ", " Form h k l fo si fc ph", " ",
              " !---- End of Directives ----!", " End "]
    return "\n".join(lines) + "\n"


def outputs():
    xs = structure()
    return {"rutile.map": map_text(density(xs)), "rutile.fou": fou_text(xs), "rutile.inp": inp_text()}


def main():
    files = outputs()
    if "--check" not in sys.argv:
        os.makedirs(OUT, exist_ok=True)
        for name, text in files.items():
            with open(os.path.join(OUT, name), "w") as f:
                f.write(text)
        return 0
    bad = 0
    for name, text in files.items():
        path = os.path.join(OUT, name)
        # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
        if not os.path.exists(path) or text_difference(open(path).read(), text, rel=1e-12):
            print("differs from the derivation:", name)
            bad += 1
    return 1 if bad else 0


sys.exit(main())
