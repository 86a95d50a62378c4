#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes engine/tests/data/wyckoff_site_constraints.txt: for every Wyckoff
# position of every setting of cctbx's space_group_symbol_iterator (the 230
# standard settings and the other monoclinic, orthorhombic and rhombohedral
# settings), one random point of the position (and, for special positions,
# one image of it elsewhere in the orbit, marked ' after the letter) with what cctbx's site
# symmetry says of it: the number of free coordinates and of free
# anisotropic displacement parameters, the special operator (the projection
# onto the position) and the rotations of the site's point group, so that a
# test can check that shifts made through the refinement codes keep the atom
# on its position and keep R beta R^T = beta.
# Run: /usr/bin/python3 tools/engine/wyckoff_site_constraints.py > engine/tests/data/wyckoff_site_constraints.txt
import random

from cctbx import sgtbx


def version():
    try:
        import libtbx.version as v
        return v.get_version()
    except Exception:
        return "unknown"


def rot_code(r):
    # The nine entries (by rows, each -1, 0 or 1) as one base-3 number.
    code = 0
    for v in r:
        assert v in (-1, 0, 1)
        code = code * 3 + (v + 1)
    return code


def fmt(v):
    s = "%.7f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


rng = random.Random(20261228)
print("# Wyckoff positions and their site constraints from cctbx sgtbx", version())
print("# command: /usr/bin/python3 tools/engine/wyckoff_site_constraints.py > engine/tests/data/wyckoff_site_constraints.txt")
print("# line: hall|multiplicity letter|x y z|free coordinates|free betas|"
      "special op (9 rotation by rows, 3 translation)|site rotations other than the identity, "
      "each the base-3 number of its nine entries (by rows, entry + 1)")
rows = 0
settings = 0
for s in sgtbx.space_group_symbol_iterator():
    g = sgtbx.space_group(s.hall())
    gi = sgtbx.space_group_info(group=g)
    uc = gi.any_compatible_unit_cell(volume=1000)
    table = gi.wyckoff_table()
    settings += 1
    for i in range(table.size()):
        pos = table.position(i)
        sop = pos.special_op()
        for attempt in range(100):
            x0 = [rng.uniform(0.05, 0.95) for _ in range(3)]
            x = sop * x0
            ss = sgtbx.site_symmetry(uc, g, x, min_distance_sym_equiv=0.01)
            if ss.multiplicity() == pos.multiplicity() and ss.special_op() == sop:
                break
        else:
            raise SystemExit("no point found for %s %s" % (s.hall(), pos.letter()))
        # The representative of the position, and one image of it under a
        # random operator of the group whose site operators differ (a user
        # may give any point of the orbit).
        points = [(x, ss)]
        if pos.multiplicity() < g.order_z():
            ops = list(g.all_ops())
            rng.shuffle(ops)
            for op in ops:
                y = [v - int(v // 1) for v in op * x]
                sy = sgtbx.site_symmetry(uc, g, y, min_distance_sym_equiv=0.01)
                if sy.special_op() != sop:
                    points.append((y, sy))
                    break
        for k, (p, sp) in enumerate(points):
            rots = set()
            for m in sp.matrices():
                r = tuple(int(round(v)) for v in m.r().as_double())
                if r != (1, 0, 0, 0, 1, 0, 0, 0, 1):
                    rots.add(rot_code(r))
            o = sp.special_op()
            special = " ".join(fmt(v) for v in o.r().as_double()) + " " + " ".join(fmt(v) for v in o.t().as_double())
            print("%s|%d %s%s|%s|%d|%d|%s|%s" % (
                s.hall().strip(), pos.multiplicity(), pos.letter(), "'" if k else "", " ".join(fmt(v) for v in p),
                sp.site_constraints().n_independent_params(), sp.adp_constraints().n_independent_params(),
                special, " ".join(str(c) for c in sorted(rots))))
            rows += 1
print("# settings: %d positions: %d" % (settings, rows))
