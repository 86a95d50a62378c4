#!/usr/bin/python3
# Writes lib/crystal/tests/data/reflection_lists.txt: for every row of the
# setting table, a compatible cell (cctbx any_compatible_unit_cell, volume
# 120 A^3), a limit s_max near 0.45 kept 2e-5 away from every reflection's
# sin(theta)/lambda, and what cctbx makes of the unique list to that limit
# (miller.build_set(anomalous_flag=False), absent reflections left out):
# the count, two checksums over the sets of equivalents (each set named by
# its largest member, Friedel mates included, x = ((h+64)*128+(k+64))*128+(l+64):
# sum of x^2 and sum of mult*x, both mod 1000000007), and the number of
# systematically absent reflections with |h|,|k|,|l| <= 3 (is_sys_absent).
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/reflection_list_oracle.py > lib/crystal/tests/data/reflection_lists.txt
import cctbx
from cctbx import crystal, miller, sgtbx

MOD = 1000000007

def rows():
    with open("lib/symmetry/tests/data/setting_groups.txt") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            row, head, _ = line.rstrip("\n").split("\t")
            yield int(row), head.split("|")[1].strip()

def key_of(sg, h):
    eq = miller.sym_equiv_indices(sg, h)
    members = set()
    for e in eq.indices():
        x = e.h()
        members.add(x)
        members.add((-x[0], -x[1], -x[2]))
    return max(members)

print("# cctbx %s; command: /usr/bin/python3 tools/crystal/reflection_list_oracle.py"
      % getattr(cctbx, "__version__", "(Debian)"))
print("# row a b c alpha beta gamma s_max count sum_x2 sum_mult_x absent_in_box3")
for row, hall in rows():
    sgi = sgtbx.space_group_info(symbol="Hall: " + hall)
    sg = sgi.group()
    uc = sgi.any_compatible_unit_cell(volume=120)
    p = [round(x, 4) for x in uc.parameters()]
    from cctbx import uctbx
    uc = uctbx.unit_cell(p)
    if not sg.is_compatible_unit_cell(uc):
        uc = sg.average_unit_cell(uc)
        p = [round(x, 4) for x in uc.parameters()]
        uc = uctbx.unit_cell(p)
    cs = crystal.symmetry(uc, space_group=sg)
    smax = 0.45
    while True:
        full = miller.build_set(cs, anomalous_flag=True, d_min=1 / (2 * (smax + 0.01)))
        near = [h for h in full.indices() if abs(uc.stol(h) - smax) < 2e-5]
        if not near:
            break
        smax += 0.001
    ms = miller.build_set(cs, anomalous_flag=False, d_min=1 / (2 * smax))
    mult = ms.multiplicities().data()
    s1 = s2 = 0
    for h, m in zip(ms.indices(), mult):
        k = key_of(sg, h)
        x = ((k[0] + 64) * 128 + (k[1] + 64)) * 128 + (k[2] + 64)
        s1 = (s1 + x * x) % MOD
        s2 = (s2 + m * x) % MOD
    absent = 0
    for h in range(-3, 4):
        for k in range(-3, 4):
            for l in range(-3, 4):
                if (h, k, l) != (0, 0, 0) and sg.is_sys_absent((h, k, l)):
                    absent += 1
    print(row, " ".join("%.4f" % x for x in p), "%.4f" % smax, ms.size(), s1, s2, absent)
