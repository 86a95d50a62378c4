#!/usr/bin/python3
# Writes lib/crystal/tests/data/restraints_cctbx.txt: for three small structures
# with standard deviations on the cell and the coordinates (alpha-quartz in
# P 32 2 1 on hexagonal axes; a monoclinic P 21/c test structure with the
# labels "Si10" and "Si1"), every neighbour of every atom within a cut-off, by
# a brute-force search over all cctbx operators and a box of lattice
# translations, with the distance from uctbx unit_cell.distance and its
# standard deviation by first-order propagation through a numpy Jacobian
# (central differences) of d = |M(a,b,c,alpha,beta,gamma) (x1 - x0)| with
# respect to the six cell parameters and the six coordinates (the sigmas of
# both atoms as stored, no operator applied to them); and for every pair of
# neighbours within the angle cut-off the three angles from
# unit_cell.angle with the propagation
#   s(at centre) = deg sqrt((s1/r1)^2 + (s2/r2)^2 + (r3 s3/(r1 r2))^2)
#   s(at b)      = deg sqrt((s2/r2)^2 + (s3/r3)^2 + (r1 s1/(r2 r3))^2)
#   s(at a)      = deg sqrt((s3/r3)^2 + (s1/r1)^2 + (r2 s2/(r1 r3))^2)
# (r1 = |centre-a|, r2 = |centre-b|, r3 = |a-b|, s the distance sigmas above).
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/restraints_oracle.py > lib/crystal/tests/data/restraints_cctbx.txt
# The written restraint and CIF fixtures are read back with gemmi's CIF parser:
#   /usr/bin/python3 tools/crystal/restraints_oracle.py check lib/crystal/tests/data/restraints_quartz.cif ...
# which prints, per CIF, the bonds and angles as gemmi reads them (labels,
# values, sigmas, site codes) and checks each against the oracle above.
import itertools
import subprocess
import sys

import numpy as np
from cctbx import crystal
from libtbx import version as libtbx_version

# name, cctbx symbol, cell, cell sigmas, d_max, d_angle, [(label, x, y, z, sx, sy, sz)]
STRUCTURES = [
    ("quartz", "P 32 2 1", (4.9134, 4.9134, 5.4052, 90, 90, 120), (0.0002, 0.0002, 0.0003, 0, 0, 0),
     1.7, 1.7,
     [("Si", 0.4697, 0.0, 2.0 / 3.0, 0.0002, 0.0, 0.0),
      ("O", 0.4135, 0.2669, 0.7857, 0.0003, 0.0003, 0.0002)]),
    ("monoclinic", "P 1 21/c 1", (7.12, 5.46, 8.33, 90, 104.2, 90), (0.0011, 0.0008, 0.0013, 0, 0.012, 0),
     2.0, 2.0,
     [("Si10", 0.2135, 0.1162, 0.3048, 0.0004, 0.0005, 0.0003),
      ("O1", 0.4251, 0.1876, 0.2875, 0.0008, 0.0009, 0.0007),
      ("O2", 0.1398, 0.3655, 0.3712, 0.0007, 0.0010, 0.0006),
      ("O3", 0.1820, -0.0942, 0.4380, 0.0009, 0.0008, 0.0008),
      ("Si1", 0.0, 0.5, 0.5, 0.0, 0.0, 0.0),
      ("O4", 0.75, 0.55, 0.38, 0.0006, 0.0007, 0.0005)]),
    # exact coordinates, large cell sigmas: the cell's part of the sigmas alone
    ("triclinic", "P -1", (5.0, 6.0, 7.0, 80, 95, 105), (0.01, 0.01, 0.01, 0.3, 0.3, 0.3), 3.0, 3.0,
     [("A", 0.1, 0.2, 0.3, 0.0, 0.0, 0.0), ("B", 0.35, 0.05, 0.42, 0.0, 0.0, 0.0)]),
]

DEG = 57.29577951308232


def cart_matrix(p):
    a, b, c, al, be, ga = p[0], p[1], p[2], np.radians(p[3]), np.radians(p[4]), np.radians(p[5])
    ca, cb, cg, sg = np.cos(al), np.cos(be), np.cos(ga), np.sin(ga)
    v = np.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
    return np.array([[a, b * cg, c * cb], [0, b * sg, c * (ca - cb * cg) / sg], [0, 0, c * v / sg]])


def distance_sigma(cell, cell_sigma, x0, x1, s0, s1):
    q = np.concatenate([np.array(cell, float), np.array(x0, float), np.array(x1, float)])
    sig = np.concatenate([np.array(cell_sigma, float), np.array(s0, float), np.array(s1, float)])

    def f(q):
        return np.linalg.norm(cart_matrix(q[:6]) @ (q[9:12] - q[6:9]))

    jac = np.zeros(12)
    for k in range(12):
        h = 1e-6 * max(1.0, abs(q[k]))
        qp, qm = q.copy(), q.copy()
        qp[k] += h
        qm[k] -= h
        jac[k] = (f(qp) - f(qm)) / (2 * h)
    return float(np.sqrt(np.sum((jac * sig) ** 2)))


def neighbours(cs, sites, d_max):
    uc, sg = cs.unit_cell(), cs.space_group()
    out = []
    for i, si in enumerate(sites):
        x0 = si[1:4]
        for j, sj in enumerate(sites):
            found = []
            for op in sg.all_ops():
                y = op * sj[1:4]
                for t in itertools.product(range(-3, 4), repeat=3):
                    p = tuple(y[m] + t[m] for m in range(3))
                    d = uc.distance(x0, p)
                    if not (0.001 <= d <= d_max):
                        continue
                    if any(sum(abs(p[m] - f[m]) for m in range(3)) <= 0.001 for f in found):
                        continue
                    found.append(p)
                    s = distance_sigma(uc.parameters(), CELL_SIGMA, x0, p, si[4:7], sj[4:7])
                    out.append((i, j, p, d, s))
    return out


def write_fixture():
    global CELL_SIGMA
    cctbx_deb = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                               capture_output=True, text=True).stdout
    print("# cctbx (libtbx %s, Debian python3-cctbx %s), numpy %s; command:"
          % (libtbx_version.get_version(), cctbx_deb, np.__version__))
    print("#   /usr/bin/python3 tools/crystal/restraints_oracle.py")
    print("# per structure: 'structure' name; 'symbol'; 'cell' 6 parameters; 'cell_sigma' 6 sigmas;")
    print("# 'cutoff' d_max d_angle; 'atom' label x y z sx sy sz (list order);")
    print("# 'nb' i j x y z d s: atom j (1-based) has an image at fractional x y z at distance d")
    print("#   (unit_cell.distance) with sigma s (numpy Jacobian) from atom i;")
    print("# 'angle' i xa ya za xb yb zb at_i s_i at_b s_b at_a s_a: two neighbours a, b of atom i")
    print("#   within d_angle, the angles (unit_cell.angle) at i, at b and at a with their sigmas")
    for name, symbol, cell, cell_sigma, d_max, d_angle, sites in STRUCTURES:
        CELL_SIGMA = cell_sigma
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
        uc = cs.unit_cell()
        print("structure", name)
        print("symbol", symbol)
        print("cell", *cell)
        print("cell_sigma", *cell_sigma)
        print("cutoff", d_max, d_angle)
        for s in sites:
            print("atom", s[0], *("%.6f" % v for v in s[1:]))
        nbs = neighbours(cs, sites, d_max)
        for i, j, p, d, s in nbs:
            print("nb %d %d %.6f %.6f %.6f %.6f %.6f" % (i + 1, j + 1, *p, d, s))
        for i in range(len(sites)):
            mine = [(j, p, d, s) for (ii, j, p, d, s) in nbs if ii == i and d <= d_angle]
            x0 = sites[i][1:4]
            for (ja, pa, r1, s1), (jb, pb, r2, s2) in itertools.combinations(mine, 2):
                r3 = uc.distance(pa, pb)
                if r3 < 0.0001:
                    continue
                s3 = distance_sigma(cell, cell_sigma, pb, pa, sites[jb][4:7], sites[ja][4:7])
                ac, ab, aa = uc.angle(pa, x0, pb), uc.angle(x0, pb, pa), uc.angle(x0, pa, pb)
                sac = DEG * np.sqrt((s1 / r1) ** 2 + (s2 / r2) ** 2 + (r3 * s3 / (r1 * r2)) ** 2)
                sab = DEG * np.sqrt((s2 / r2) ** 2 + (s3 / r3) ** 2 + (r1 * s1 / (r2 * r3)) ** 2)
                saa = DEG * np.sqrt((s3 / r3) ** 2 + (s1 / r1) ** 2 + (r2 * s2 / (r1 * r3)) ** 2)
                print("angle %d %.6f %.6f %.6f %.6f %.6f %.6f %.5f %.5f %.5f %.5f %.5f %.5f"
                      % (i + 1, *pa, *pb, ac, sac, ab, sab, aa, saa))


def value_sigma(text):
    """'1.6038(3)' -> (1.6038, 0.0003); a value alone has sigma 0."""
    if "(" not in text:
        return float(text), 0.0
    v, s = text.rstrip(")").split("(")
    decimals = len(v.split(".")[1]) if "." in v else 0
    return float(v), int(s) * 10.0 ** (-decimals)


def site_position(ops, sites, label, code):
    """Position of the atom with that label under a site code 'n_klm' (or the
    extended 'n_k_l_m' written for translations beyond +-4)."""
    x = next(s[1:4] for s in sites if s[0] == label)
    if code == ".":
        return x
    parts = code.split("_")
    n = int(parts[0])
    t = [int(c) - 5 for c in parts[1]] if len(parts) == 2 else [int(c) - 5 for c in parts[1:]]
    y = ops[n - 1].apply_to_xyz(list(x))
    return [y[m] + t[m] for m in range(3)]


def check(paths):
    import gemmi
    print("gemmi", gemmi.__version__)
    worst = 0.0
    for path in paths:
        doc = gemmi.cif.read(path)
        block = doc.sole_block()
        name, symbol, cell, cell_sigma, d_max, d_angle, sites = next(s for s in STRUCTURES if s[0] == block.name)
        uc = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol).unit_cell()
        sigma_of = {s[0]: s[4:7] for s in sites}
        print(path, "block", block.name)
        print("  setting", block.find_value("_symmetry_cell_setting"),
              "H-M", block.find_value("_symmetry_space_group_name_H-M"),
              "Hall", block.find_value("_symmetry_space_group_name_Hall"))
        ops = [gemmi.Op(gemmi.cif.as_string(v)) for v in block.find_loop("_symmetry_equiv_pos_as_xyz")]
        print("  operators", len(ops))
        bonds = block.find("_geom_bond_", ["atom_site_label_1", "atom_site_label_2", "distance",
                                           "site_symmetry_2", "publ_flag"])
        for row in bonds:
            d, s = value_sigma(row[2])
            x0 = site_position(ops, sites, row[0], ".")
            x1 = site_position(ops, sites, row[1], row[3])
            d0 = uc.distance(x0, x1)
            s0 = distance_sigma(cell, cell_sigma, x0, x1, sigma_of[row[0]], sigma_of[row[1]])
            print("  bond %-5s %-5s %s %s %s  cctbx %.5f numpy sigma %.5f" % (row[0], row[1], row[2], row[3],
                                                                        row[4], d0, s0))
            unit = 10.0 ** -(len(row[2].split("(")[0].split(".")[1]))
            assert abs(d - d0) <= 0.5 * unit + 1e-5 and abs(s - s0) <= 0.5 * unit + 1e-5, row
            worst = max(worst, abs(d - d0))
        angles = block.find("_geom_angle", ["_atom_site_label_1", "_atom_site_label_2", "_atom_site_label_3",
                                            "", "_site_symmetry_1", "_site_symmetry_3", "_publ_flag"])
        for row in angles:
            a, s = value_sigma(row[3])
            xa = site_position(ops, sites, row[0], row[4])
            x0 = site_position(ops, sites, row[1], ".")
            xb = site_position(ops, sites, row[2], row[5])
            a0 = uc.angle(xa, x0, xb)
            r1, r2, r3 = uc.distance(x0, xa), uc.distance(x0, xb), uc.distance(xa, xb)
            s1 = distance_sigma(cell, cell_sigma, x0, xa, sigma_of[row[1]], sigma_of[row[0]])
            s2 = distance_sigma(cell, cell_sigma, x0, xb, sigma_of[row[1]], sigma_of[row[2]])
            s3 = distance_sigma(cell, cell_sigma, xb, xa, sigma_of[row[2]], sigma_of[row[0]])
            sa0 = DEG * np.sqrt((s1 / r1) ** 2 + (s2 / r2) ** 2 + (r3 * s3 / (r1 * r2)) ** 2)
            print("  angle %-5s %-5s %-5s %s %s %s %s  cctbx %.3f sigma %.3f" % (row[0], row[1], row[2], row[3], row[4], row[5],
                                                                              row[6], a0, sa0))
            unit = 10.0 ** -(len(row[3].split("(")[0].split(".")[1]) if "." in row[3] else 0)
            assert abs(a - a0) <= 0.5 * unit + 1e-4 and abs(s - sa0) <= 0.5 * unit + 1e-4, row
        print("  bonds", len(bonds), "angles", len(angles), "all agree")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "check":
        check(sys.argv[2:])
    else:
        write_fixture()
