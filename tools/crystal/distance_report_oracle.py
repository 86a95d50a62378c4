#!/usr/bin/python3
# Writes lib/crystal/tests/data/distance_report_cctbx.txt: for a few small
# structures, every neighbour of every atom within a cut-off (the partner atom,
# the distance and the fractional position of the image next to the central
# atom as given) from cctbx crystal.pair_asu_table, cross-checked against a
# brute-force search over all operators of the cctbx space group and a box of
# lattice translations; and the angles between the neighbours within a second
# cut-off by uctbx.unit_cell.angle.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/distance_report_oracle.py > lib/crystal/tests/data/distance_report_cctbx.txt
import itertools
import subprocess

import numpy as np
from cctbx import crystal, sgtbx
from cctbx.array_family import flex
from libtbx import version as libtbx_version

# (kestrel symbol, cctbx symbol, cell, d_max, d_angle, [(label, x, y, z)])
SPINEL_2 = [("Mg", 0.125, 0.125, 0.125), ("Al", 0.5, 0.5, 0.5), ("O", 0.2624, 0.2624, 0.2624)]
STRUCTURES = [
    ("P -1", "P -1", (5.12, 6.34, 7.21, 84.3, 96.7, 104.9), 3.6, 3.0,
     [("A", 0.12, 0.23, 0.34), ("B", 0.61, 0.18, 0.77), ("C", 0.5, 0.5, 0.5)]),
    ("P 21/c", "P 1 21/c 1", (5.43, 7.81, 8.92, 90, 104.6, 90), 3.8, 3.2,
     [("A", 0.1, 0.2, 0.3), ("B", 0.4, 0.1, 0.7), ("C", 0.0, 0.0, 0.0)]),
    ("C 2/c", "C 1 2/c 1", (9.71, 8.89, 5.25, 90, 105.6, 90), 3.3, 3.0,
     [("A", 0.0, 0.31, 0.25), ("B", 0.28, 0.09, 0.23), ("C", 0.35, 0.41, 0.13)]),
    # Bi2Te3, hexagonal axes
    ("R -3 m", "R -3 m :H", (4.386, 4.386, 30.497, 90, 90, 120), 3.9, 3.3,
     [("Bi", 0.0, 0.0, 0.4001), ("Te1", 0.0, 0.0, 0.0), ("Te2", 0.0, 0.0, 0.2095)]),
    # spinel MgAl2O4, origin choice 2 (inversion at the origin)
    ("F d -3 m", "F d -3 m :2", (8.0806, 8.0806, 8.0806, 90, 90, 90), 3.2, 2.1, SPINEL_2),
    # the same spinel in origin choice 1 (inversion at 1/8,1/8,1/8): x1 = x2 + 1/8
    ("F d -3 m:1", "F d -3 m :1", (8.0806, 8.0806, 8.0806, 90, 90, 90), 3.2, 2.1,
     [(l, x + 0.125, y + 0.125, z + 0.125) for (l, x, y, z) in SPINEL_2]),
    # origin choice 1 (inversion at 1/4,1/4,1/4), an atom in a general position,
    # whose images by the operators combined with the inversion are distinct
    ("P n n n:1", "P n n n :1", (6.31, 7.02, 7.77, 90, 90, 90), 3.4, 3.0,
     [("A", 0.13, 0.36, 0.08), ("B", 0.0, 0.0, 0.41)]),
    # non-standard setting, coordinates given outside the cell
    ("P 1 21/n 1", "P 1 21/n 1", (6.02, 7.44, 8.13, 90, 97.3, 90), 3.5, 3.2,
     [("A", 1.15, -0.83, 0.42), ("B", -0.62, 0.31, 2.27), ("C", 0.5, 0.0, 0.5)]),
]


def pair_table(cs, sites, d_max):
    asu = cs.asu_mappings(buffer_thickness=d_max + 1)
    asu.process_sites_frac(flex.vec3_double(sites), min_distance_sym_equiv=0.01)
    pat = crystal.pair_asu_table(asu_mappings=asu)
    pat.add_all_pairs(distance_cutoff=d_max)
    pst = pat.extract_pair_sym_table(skip_j_seq_less_than_i_seq=False,
                                     all_interactions_from_inside_asu=True)
    uc = cs.unit_cell()
    out = [[] for _ in sites]
    for i, pairs in enumerate(pst):
        for j, ops in pairs.items():
            for op in ops:
                p = op * sites[j]
                d = uc.distance(sites[i], p)
                if d >= 0.001:
                    out[i].append((j, d, p))
    return out


def brute_force(cs, sites, d_max):
    uc = cs.unit_cell()
    ops = cs.space_group().all_ops()
    out = [[] for _ in sites]
    for i, xi in enumerate(sites):
        for j, xj in enumerate(sites):
            seen = []
            for op in ops:
                y = np.array(op * xj)
                base = np.round(y - np.array(xi))
                for t in itertools.product(range(-4, 5), repeat=3):
                    p = y - base + np.array(t)
                    if any(np.abs(p - q).sum() < 1e-6 for q in seen):
                        continue
                    d = uc.distance(xi, tuple(p))
                    if 0.001 <= d <= d_max:
                        seen.append(p)
                        out[i].append((j, d, tuple(p)))
    return out


def same_lists(a, b):
    key = lambda e: (e[0], round(e[1], 6)) + tuple(round(c, 6) for c in e[2])
    return sorted(map(key, a)) == sorted(map(key, b))


def closest_distance_to(values, x):
    return min(abs(v - x) for v in values) if values else 1e9


pkg = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                     capture_output=True, text=True).stdout
print("# cctbx (libtbx %s, Debian python3-cctbx %s); command:" % (libtbx_version.get_version(), pkg))
print("#   /usr/bin/python3 tools/crystal/distance_report_oracle.py")
print("# per structure: 'structure' number; 'symbol' the space group; 'cell' 6 parameters;")
print("# 'cutoff' d_max d_angle; 'atom' x y z (one line per atom, in list order);")
print("# 'nb' i j d x y z: atom j (1-based) has an image at fractional x y z, at d from atom i")
print("#   (cctbx pair_asu_table, equal to a brute-force search over all operators);")
print("# 'angle' i xa ya za xb yb zb at_i at_b at_a: two neighbours of atom i within d_angle and")
print("#   the angles (uctbx unit_cell.angle) at atom i, at neighbour b and at neighbour a")
by_symbol = {}
for n, (kestrel_symbol, cctbx_symbol, cell, d_max, d_angle, atoms) in enumerate(STRUCTURES, 1):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=cctbx_symbol)
    uc = cs.unit_cell()
    sites = [(x, y, z) for (_, x, y, z) in atoms]
    table = pair_table(cs, sites, d_max)
    brute = brute_force(cs, sites, d_max)
    for i in range(len(sites)):
        assert same_lists(table[i], brute[i]), (kestrel_symbol, i)
        # no distance so close to a cut-off that single precision could flip it
        assert closest_distance_to([d for (_, d, _) in brute[i]], d_max) > 2e-3
        assert closest_distance_to([d for (_, d, _) in brute[i]], d_angle) > 2e-3
    by_symbol[kestrel_symbol] = sorted(round(d, 6) for t in table for (_, d, _) in t)
    print("structure %d" % n)
    print("symbol %s" % kestrel_symbol)
    print("cell " + " ".join("%.6g" % v for v in cell))
    print("cutoff %.6g %.6g" % (d_max, d_angle))
    for s in sites:
        print("atom %.6f %.6f %.6f" % s)
    for i, nbs in enumerate(table):
        for (j, d, p) in nbs:
            print("nb %d %d %.6f %.6f %.6f %.6f" % ((i + 1, j + 1, d) + tuple(p)))
        close = [p for (_, d, p) in nbs if d <= d_angle]
        for a, b in itertools.combinations(close, 2):
            print("angle %d %.6f %.6f %.6f %.6f %.6f %.6f %.5f %.5f %.5f" % (
                (i + 1,) + tuple(a) + tuple(b) +
                (uc.angle(a, sites[i], b), uc.angle(sites[i], b, a), uc.angle(sites[i], a, b))))
# the two origin choices of the spinel describe one structure
assert by_symbol["F d -3 m"] == by_symbol["F d -3 m:1"]
