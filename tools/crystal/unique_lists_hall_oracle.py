#!/usr/bin/python3
# Writes lib/crystal/tests/data/unique_lists_cctbx_hall.txt: the 261 standard
# settings (each number, both origin choices, hexagonal and rhombohedral axes)
# under the Hall symbols of cctbx's own symbol table (space_group_symbols(...)
# .hall()), which spell some settings otherwise than the library's table (a
# centring representative, an origin shift "(0 0 4)"). Per setting: the
# number cctbx gives, the Hall symbol, a compatible cell (cctbx
# any_compatible_unit_cell, volume 60 A^3 per operator, at least 120 A^3,
# so that every list holds some dozens of sets), a limit s_max near 0.45 kept 2e-5
# away from every reflection's sin(theta)/lambda, and what cctbx makes of the
# unique list to that limit (miller.build_set(anomalous_flag=False)): the
# count and two checksums over the sets of equivalents (each set named by its
# largest member, Friedel mates included, x = ((h+64)*128+(k+64))*128+(l+64):
# sum of x^2 and sum of mult*x, both mod 1000000007).
# Then settings of no table (an origin shift the table does not list, an axis
# the standard orientations do not use), number 0: their lists must be
# complete too; cctbx confirms each is in no setting of its symbol table.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/unique_lists_hall_oracle.py > lib/crystal/tests/data/unique_lists_cctbx_hall.txt
import cctbx
from cctbx import crystal, miller, sgtbx, uctbx

MOD = 1000000007


def settings():
    seen = set()
    for n in range(1, 231):
        for key in (str(n), "%d:1" % n, "%d:2" % n, "%d:H" % n, "%d:R" % n):
            try:
                symbols = sgtbx.space_group_symbols(key)
            except RuntimeError:
                continue
            hall = symbols.hall().strip()
            if hall in seen:
                continue
            seen.add(hall)
            yield n, hall


# Settings of no table, in Hall's notation with shifts in twelfths.
OTHER = ["P 31 2 (0 0 1)", "P 32 2 (0 0 1)", "P 61 2 (0 0 1)", "P 4 2 (1 1 0)", "P 4x",
         "I 4x 2", "P 2y (1 0 0)", 'P 3 2" (0 0 1)', "P 6 (1 2 0)", "P 4x -2 (0 1 0)"]
def operator_set(sg):
    """The group's operators as a set of texts, translations modulo whole cells."""
    return frozenset(op.mod_positive().as_xyz() for op in sg.all_ops())


TABLE = {operator_set(sgtbx.space_group(symbols.hall())) for symbols in sgtbx.space_group_symbol_iterator()}


def key_of(sg, h):
    members = set()
    for e in miller.sym_equiv_indices(sg, h).indices():
        x = e.h()
        members.add(x)
        members.add((-x[0], -x[1], -x[2]))
    return max(members)


print("# cctbx %s; command: /usr/bin/python3 tools/crystal/unique_lists_hall_oracle.py"
      % getattr(cctbx, "__version__", "(Debian)"))
print("# number<TAB>hall<TAB>a b c alpha beta gamma s_max count sum_x2 sum_mult_x")
count = 0
rows = list(settings())
assert len(rows) == 261, len(rows)
for hall in OTHER:
    rows.append((0, hall))
for n, hall in rows:
    sgi = sgtbx.space_group_info(symbol="Hall: " + hall)
    if n:
        assert sgi.type().number() == n, (n, hall)
        assert operator_set(sgi.group()) in TABLE, hall
    else:
        assert operator_set(sgi.group()) not in TABLE, hall
    sg = sgi.group()
    uc = sgi.any_compatible_unit_cell(volume=60 * max(sg.order_z(), 2))
    p = [round(x, 4) for x in uc.parameters()]
    uc = uctbx.unit_cell(p)
    if not sg.is_compatible_unit_cell(uc):
        uc = sg.average_unit_cell(uc)
        p = [round(x, 4) for x in uc.parameters()]
        uc = uctbx.unit_cell(p)
    cs = crystal.symmetry(uc, space_group=sg)
    smax = 0.45
    while True:
        full = miller.build_set(cs, anomalous_flag=True, d_min=1 / (2 * (smax + 0.01)))
        if not [h for h in full.indices() if abs(uc.stol(h) - smax) < 2e-5]:
            break
        smax += 0.001
    ms = miller.build_set(cs, anomalous_flag=False, d_min=1 / (2 * smax))
    s1 = s2 = 0
    for h, m in zip(ms.indices(), ms.multiplicities().data()):
        k = key_of(sg, h)
        x = ((k[0] + 64) * 128 + (k[1] + 64)) * 128 + (k[2] + 64)
        s1 = (s1 + x * x) % MOD
        s2 = (s2 + m * x) % MOD
    print("%d\t%s\t%s %.4f %d %d %d" % (n, hall, " ".join("%.4f" % x for x in p), smax, ms.size(), s1, s2))
