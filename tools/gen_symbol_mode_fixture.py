#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes engine/tests/data/symbol_mode_cctbx.txt: for every setting of
# cctbx's space_group_symbol_iterator, what the phase reader's symbol mode
# must settle: lattice translations L, Cen (2 when the group is centric with
# the centre at the origin, else 1), the reduced operator count order_p/Cen,
# the lattice translations and the order_p operators of the primitive part
# (rotation by rows, translation in 24ths), so that any operator of the group
# is one of them plus a lattice translation plus an integer vector.
# Run: /usr/bin/python3 tools/gen_symbol_mode_fixture.py > engine/tests/data/symbol_mode_cctbx.txt
from cctbx import sgtbx

def version():
    try:
        import libtbx.version as v
        return v.get_version()
    except Exception:
        return "unknown"

print("# symbol-mode truth from cctbx sgtbx", version())
print("# command: /usr/bin/python3 tools/gen_symbol_mode_fixture.py > engine/tests/data/symbol_mode_cctbx.txt")
print("# line: hm|hall|L|Cen|Nsym|ltr (3 ints in 24ths each)|ops (9 rotation ints, 3 translation ints in 24ths)")
count = 0
for s in sgtbx.space_group_symbol_iterator():
    g = sgtbx.space_group(s.hall())
    cen = 2 if g.is_origin_centric() else 1
    nsym = g.order_p() // cen
    ltr = []
    for i in range(g.n_ltr()):
        t = g(i, 0, 0).t()
        ltr.append(" ".join(str((x * 24 // t.den()) % 24) for x in t.num()))
    ops = []
    for i_inv in range(g.f_inv()):
        for i_smx in range(g.n_smx()):
            op = g(0, i_inv, i_smx)
            r = op.r().num()
            t = op.t()
            tt = [(x * 24 // t.den()) % 24 for x in t.num()]
            ops.append(" ".join(str(v) for v in r) + " " + " ".join(str(v) for v in tt))
    assert len(ops) == g.order_p()
    print("%s|%s|%d|%d|%d|%s|%s" % (s.universal_hermann_mauguin(), s.hall().strip(), g.n_ltr(), cen, nsym,
                                    ",".join(ltr), ",".join(ops)))
    count += 1
print("# settings:", count)
