#!/usr/bin/python3
# Group of k and star of k for the 230 space groups (cctbx's default setting of
# each number) and a fixed list of propagation vectors, in exact arithmetic:
# G_k = the distinct rotations R of the group with k.R - k in the reciprocal
# lattice of its centring translations (integral and integral products with
# every translation); the arms are the classes of k.R modulo that lattice.
# Writes lib/crystal/tests/data/kvector_stars.txt:
#   /usr/bin/python3 tools/crystal/kvector_oracle.py > lib/crystal/tests/data/kvector_stars.txt
from fractions import Fraction as F

import cctbx
from cctbx import sgtbx

KVECTORS = [
    (F(0), F(0), F(0)), (F(1, 2), F(0), F(0)), (F(0), F(1, 2), F(0)), (F(0), F(0), F(1, 2)),
    (F(1, 2), F(1, 2), F(0)), (F(1, 2), F(0), F(1, 2)), (F(0), F(1, 2), F(1, 2)),
    (F(1, 2), F(1, 2), F(1, 2)), (F(1), F(0), F(0)), (F(0), F(0), F(1)), (F(1, 3), F(1, 3), F(0)),
    (F(1, 3), F(1, 3), F(1, 2)), (F(0), F(0), F(3, 2)), (F(1, 10), F(0), F(0)),
    (F(0), F(0), F(1, 10)), (F(1, 10), F(1, 10), F(0)), (F(1, 10), F(1, 10), F(1, 10)),
    (F(1, 10), F(2, 10), F(3, 10)),
]


def in_lattice(d, centrings):
    if any(x.denominator != 1 for x in d):
        return False
    return all((d[0] * t[0] + d[1] * t[1] + d[2] * t[2]).denominator == 1 for t in centrings)


def main():
    print("# Group of k and star of k; cctbx %s (python3-cctbx), exact fractions." % cctbx.__version__)
    print("# Command: /usr/bin/python3 tools/crystal/kvector_oracle.py > lib/crystal/tests/data/kvector_stars.txt")
    print("# kvectors: the vectors k, three components each, in the order of the counts below")
    print("# group <number> <point operators (distinct rotations, inversion included)>")
    print("#   then for each vector: <order of G_k> <arms of the star>")
    print("kvectors " + " ".join("%.10g" % float(x) for k in KVECTORS for x in k))
    for number in range(1, 231):
        g = sgtbx.space_group_info(number).group()
        centrings = [tuple(F(n, t.den()) for n in t.num()) for t in g.ltr()]
        rotations = []
        for op in g.all_ops():
            r = op.r().num()
            if r not in rotations:
                rotations.append(r)
        assert len(rotations) == g.order_p()
        counts = []
        for k in KVECTORS:
            images = [tuple(sum(k[i] * r[3 * i + j] for i in range(3)) for j in range(3)) for r in rotations]
            gk = sum(1 for kr in images if in_lattice([kr[j] - k[j] for j in range(3)], centrings))
            arms = []
            for kr in images:
                if not any(in_lattice([kr[j] - a[j] for j in range(3)], centrings) for a in arms):
                    arms.append(kr)
            assert gk * len(arms) == len(rotations)
            counts += [gk, len(arms)]
        print("group %d %d %s" % (number, len(rotations), " ".join(str(c) for c in counts)))


main()
