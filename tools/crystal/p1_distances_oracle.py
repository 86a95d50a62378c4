#!/usr/bin/python3
# Writes lib/crystal/tests/data/p1_distances_cctbx.txt: for a few small
# structures, the cctbx expansion to P1 (xray.structure.expand_to_p1, every
# site of the conventional cell, centring copies included) and, for every P1
# site, its neighbours within a cut-off from cctbx crystal.pair_asu_table in
# P1 (whole-cell translations only), as the distances and the number of
# contacts with each other site, cross-checked against a brute-force numpy
# search over a box of whole-cell translations of the P1 sites.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/p1_distances_oracle.py > lib/crystal/tests/data/p1_distances_cctbx.txt
import itertools
import subprocess

import numpy as np
from cctbx import crystal, xray
from cctbx.array_family import flex
from libtbx import version as libtbx_version

# (kestrel symbol, cctbx symbol, cell, d_max, [(label, x, y, z)])
STRUCTURES = [
    # oblique cell, coordinates given outside the cell
    ("P -1", "P -1", (5.12, 6.34, 7.21, 84.3, 96.7, 104.9), 3.6,
     [("A", 1.12, -0.77, 0.34), ("B", 0.61, 0.18, 0.77), ("C", 0.5, 0.5, 0.5)]),
    ("P 21/c", "P 1 21/c 1", (5.43, 7.81, 8.92, 90, 104.6, 90), 3.8,
     [("A", 0.1, 0.2, 0.3), ("B", 0.4, 0.1, 0.7), ("C", 0.0, 0.0, 0.0)]),
    ("C 2/c", "C 1 2/c 1", (9.71, 8.89, 5.25, 90, 105.6, 90), 3.3,
     [("A", 0.0, 0.31, 0.25), ("B", 0.28, 0.09, 0.23), ("C", 0.35, 0.41, 0.13)]),
    # Bi2Te3, hexagonal axes: centring vectors (2/3,1/3,1/3), (1/3,2/3,2/3)
    ("R -3 m", "R -3 m :H", (4.386, 4.386, 30.497, 90, 90, 120), 3.9,
     [("Bi", 0.0, 0.0, 0.4001), ("Te1", 0.0, 0.0, 0.0), ("Te2", 0.0, 0.0, 0.2095)]),
    # origin choice 1 (inversion at 1/4,1/4,1/4)
    ("P n n n:1", "P n n n :1", (6.31, 7.02, 7.77, 90, 90, 90), 3.4,
     [("A", 0.13, 0.36, 0.08), ("B", 0.0, 0.0, 0.41)]),
]


def p1_sites(cctbx_symbol, cell, atoms):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=cctbx_symbol)
    sps = crystal.special_position_settings(cs, min_distance_sym_equiv=0.01)
    xs = xray.structure(special_position_settings=sps, scatterers=flex.xray_scatterer(
        [xray.scatterer(label=l, site=(x, y, z), scattering_type="O") for (l, x, y, z) in atoms]))
    p1 = xs.expand_to_p1(sites_mod_positive=True)
    return p1, [sc.label for sc in p1.scatterers()]


def pair_table(p1, d_max):
    cs = p1.crystal_symmetry()
    sites = p1.sites_frac()
    asu = cs.asu_mappings(buffer_thickness=d_max + 1)
    asu.process_sites_frac(sites, min_distance_sym_equiv=0.01)
    pat = crystal.pair_asu_table(asu_mappings=asu)
    pat.add_all_pairs(distance_cutoff=d_max)
    pst = pat.extract_pair_sym_table(skip_j_seq_less_than_i_seq=False,
                                     all_interactions_from_inside_asu=True)
    uc = cs.unit_cell()
    out = [[] for _ in sites]
    for i, pairs in enumerate(pst):
        for j, ops in pairs.items():
            for op in ops:
                d = uc.distance(sites[i], op * sites[j])
                if d >= 0.001:
                    out[i].append((j, d))
    return out


def brute_force(p1, d_max):
    uc = p1.unit_cell()
    orth = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
    sites = np.array(p1.sites_frac())
    reach = [int(np.ceil(d_max * r)) + 1 for r in uc.reciprocal_parameters()[:3]]
    shifts = np.array(list(itertools.product(*[range(-n, n + 1) for n in reach])), dtype=float)
    out = [[] for _ in sites]
    for i, xi in enumerate(sites):
        for j, xj in enumerate(sites):
            d = np.linalg.norm((xj + shifts - xi) @ orth.T, axis=1)
            out[i].extend((j, v) for v in d[(d >= 0.001) & (d <= d_max)])
    return out


def same_lists(a, b):
    key = lambda e: (e[0], round(e[1], 6))
    return sorted(map(key, a)) == sorted(map(key, b))


pkg = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                     capture_output=True, text=True).stdout
print("# cctbx (libtbx %s, Debian python3-cctbx %s), numpy %s; command:"
      % (libtbx_version.get_version(), pkg, np.__version__))
print("#   /usr/bin/python3 tools/crystal/p1_distances_oracle.py")
print("# per structure: 'structure' number; 'symbol' the space group; 'cell' 6 parameters;")
print("# 'cutoff' d_max; 'atom' x y z of the asymmetric unit (list order);")
print("# 'site' a x y z: the P1 sites of the conventional cell (cctbx expand_to_p1, in [0,1)),")
print("#   from atom a (1-based), numbered from 1 in order;")
print("# 'dist' s n d...: the n distances of all neighbours of site s within d_max, ascending")
print("#   (cctbx pair_asu_table in P1, equal to a brute-force search over translations);")
print("# 'pair' s t c: site s has c images of site t within d_max (pairs with c > 0)")
for n, (kestrel_symbol, cctbx_symbol, cell, d_max, atoms) in enumerate(STRUCTURES, 1):
    p1, labels = p1_sites(cctbx_symbol, cell, atoms)
    names = [l for (l, _, _, _) in atoms]
    table = pair_table(p1, d_max)
    brute = brute_force(p1, d_max)
    for i in range(len(table)):
        assert same_lists(table[i], brute[i]), (kestrel_symbol, i)
        # no distance so close to the cut-off that single precision could flip it
        assert all(abs(d - d_max) > 2e-3 for (_, d) in table[i])
    print("structure %d" % n)
    print("symbol %s" % kestrel_symbol)
    print("cell " + " ".join("%.6g" % v for v in cell))
    print("cutoff %.6g" % d_max)
    for (_, x, y, z) in atoms:
        print("atom %.6f %.6f %.6f" % (x, y, z))
    for s, (label, x) in enumerate(zip(labels, p1.sites_frac())):
        print("site %d %.6f %.6f %.6f" % ((names.index(label) + 1,) + tuple(x)))
    for s, nbs in enumerate(table):
        print("dist %d %d " % (s + 1, len(nbs)) + " ".join("%.6f" % d for d in sorted(d for (_, d) in nbs)))
        counts = {}
        for (t, _) in nbs:
            counts[t] = counts.get(t, 0) + 1
        for t in sorted(counts):
            print("pair %d %d %d" % (s + 1, t + 1, counts[t]))
