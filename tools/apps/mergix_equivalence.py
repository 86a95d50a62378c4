#!/usr/bin/python3
# Equivalence classes, systematic absences and multiplicities of reflection
# lists, from cctbx, as fixtures of mergix's averaging walk. Each list holds
# whole orbits of a few reflections (every symmetry equivalent, with -h too
# when Friedel pairs count), some absent ones, and reflections of equal d
# that are not equivalent; its key is two-theta = 2 asin(lambda / (2 d)) in
# degrees plus a seeded jitter below 0.1, so every class lies within the
# walk's 0.2 window and different classes overlap in key. Rows are written in
# ascending key with cctbx's answers:
#   asu index of miller.set(cs, idx, anomalous_flag=not friedel).map_to_asu(),
#   space_group.is_sys_absent(h), multiplicities().
# Run by hand from the top of the tree:
#   /usr/bin/python3 tools/apps/mergix_equivalence.py          (rewrite)
#   /usr/bin/python3 tools/apps/mergix_equivalence.py --check  (regenerate and diff)
# Exit status 77 when cctbx or numpy is missing.
import math
import os
import sys

from fixture_files import write_or_check

try:
    import numpy as np
    import cctbx
    from cctbx import crystal, miller, sgtbx
    from cctbx.array_family import flex
except ImportError:
    print("mergix_equivalence: cctbx or numpy missing, skipped")
    sys.exit(77)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "apps", "mergix", "tests", "data", "averaging")
COMMAND = "/usr/bin/python3 tools/apps/mergix_equivalence.py"

# name, symbol, cell, wavelength, Friedel, seed, number of classes, absent
# reflections, index range
CASES = [
    ("p21c", "P 1 21/c 1", (5.1, 7.3, 9.2, 90, 104.5, 90), 0.9, True, 11, 40,
     [(0, 1, 0), (0, 3, 0), (1, 0, 1), (-2, 0, 3), (3, 0, -1)], 4),
    ("fm3m", "F m -3 m", (5.43, 5.43, 5.43, 90, 90, 90), 0.7, True, 12, 14,
     [(1, 0, 0), (2, 1, 0), (3, 2, 1), (1, 1, 0)], 6),
    # Acentric without Friedel pairs: h and -h are different classes.
    ("p3121_nofriedel", "P 31 2 1", (4.9, 4.9, 5.4, 90, 90, 120), 1.0, False, 13, 30,
     [(0, 0, 1), (0, 0, 2), (0, 0, 4)], 3),
]

# Pairs of equal d in the cubic lattice that are not equivalent (their keys
# fall into one window): 333 / 511 and 660 / 822.
EXTRA = {"fm3m": [(3, 3, 3), (5, 1, 1), (6, 6, 0), (8, 2, 2)]}


def orbit(sg, h, friedel):
    out = []
    for e in miller.sym_equiv_indices(sg, h).indices():
        for v in ([e.h(), tuple(-x for x in e.h())] if friedel else [e.h()]):
            if v not in out:
                out.append(v)
    return out


def build(case):
    name, symbol, cell, lam, friedel, seed, nclass, absent, hmax = case
    rng = np.random.default_rng(seed)
    cs = crystal.symmetry(cell, symbol)
    sg = cs.space_group()
    uc = cs.unit_cell()
    # Classes: distinct asymmetric-unit indices, not absent, not 0 0 0.
    full = miller.build_set(cs, anomalous_flag=not friedel, d_min=uc.d((hmax, hmax, hmax)) * 0.99)
    pool = [h for h in full.indices() if max(abs(x) for x in h) <= hmax and not sg.is_sys_absent(h)]
    picks = [pool[i] for i in sorted(rng.choice(len(pool), size=min(nclass, len(pool)), replace=False))]
    picks += [h for h in EXTRA.get(name, []) if h not in picks]
    indices = []
    for h in picks:
        indices += [v for v in orbit(sg, h, friedel) if v not in indices]
    for h in absent:
        assert sg.is_sys_absent(h), (symbol, h)
        indices += [v for v in orbit(sg, h, friedel) if v not in indices]
    ms = miller.set(cs, flex.miller_index(indices), anomalous_flag=not friedel)
    asu = ms.map_to_asu().indices()
    mult = ms.multiplicities().data()
    rows = []
    used = set()
    for i, h in enumerate(indices):
        d = uc.d(h)
        key = 2.0 * math.degrees(math.asin(lam / (2.0 * d))) + float(rng.uniform(0.0, 0.1))
        # Keys distinct in their four decimals, so the store's order is fixed.
        k4 = int(round(key * 10000))
        while k4 in used:
            k4 += 1
        used.add(k4)
        rows.append((k4 / 10000.0, h, asu[i], int(sg.is_sys_absent(h)), int(mult[i])))
    rows.sort(key=lambda r: r[0])
    keys = [r[0] for r in rows]
    assert len(set(keys)) == len(keys), "equal keys: change the seed"
    # Every class within 0.2 of its first member.
    spans = {}
    for r in rows:
        spans.setdefault(r[2], []).append(r[0])
    assert all(max(v) - min(v) < 0.2 for v in spans.values())
    lines = [
        "# mergix averaging fixture: reflections with cctbx's equivalence classes, absences, multiplicities",
        "# made by: " + COMMAND,
        "# cctbx " + str(cctbx.__version__) + ", numpy " + np.__version__ + ", python " + sys.version.split()[0],
        "# key = 2 asin(lambda/(2d)) in degrees + jitter in [0, 0.1); asu = miller.set(cs, idx, anomalous_flag=not"
        " friedel).map_to_asu()",
        "symbol " + symbol,
        "friedel " + ("1" if friedel else "0"),
        "# h k l key asu_h asu_k asu_l absent multiplicity",
    ]
    for key, h, a, ab, m in rows:
        lines.append("%4d%4d%4d%10.4f%4d%4d%4d%2d%4d" % (h + (key,) + tuple(a) + (ab, m)))
    return name, "\n".join(lines) + "\n"


def main():
    files = []
    for case in CASES:
        name, text = build(case)
        files.append((os.path.join(OUT, "equivalence_" + name + ".txt"), text))
    return write_or_check("mergix_equivalence", files)


if __name__ == "__main__":
    sys.exit(main())
