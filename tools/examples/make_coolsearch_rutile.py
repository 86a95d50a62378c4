#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The observations of the coolsearch example: rutile, TiO2 in P 42/m n m
# (a 4.594, c 2.959 A; Ti at 0,0,0; O at x,x,0 with x 0.3048; B 0.5 A^2 for
# both), neutron structure factors from cctbx (neutron_news_1992_table: Ti
# -3.438, O 5.803 fm), the direct sum to d_min 1.0 A, one reflection per set
# of equivalents, written as a free "h k l F sigma" list with sigma = 1 % of
# F (at least 0.01).
#
#   /usr/bin/python3 tools/examples/make_coolsearch_rutile.py examples/coolsearch/rutile.hkl
import sys

from cctbx import crystal, xray
from cctbx.array_family import flex


def rutile():
    symmetry = crystal.symmetry(unit_cell=(4.594, 4.594, 2.959, 90, 90, 90), space_group_symbol="P 42/m n m")
    u = 0.5 / (8 * 3.141592653589793 ** 2)
    scatterers = flex.xray_scatterer([
        xray.scatterer("Ti1", site=(0.0, 0.0, 0.0), u=u, scattering_type="Ti"),
        xray.scatterer("O1", site=(0.3048, 0.3048, 0.0), u=u, scattering_type="O"),
    ])
    xs = xray.structure(crystal_symmetry=symmetry, scatterers=scatterers)
    xs.scattering_type_registry(table="neutron")
    return xs


def main(out_name):
    xs = rutile()
    ms = xs.build_miller_set(anomalous_flag=False, d_min=1.0)
    f = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().amplitudes()
    for t, g in sorted(xs.scattering_type_registry().as_type_gaussian_dict().items()):
        print("scattering length of %s: %.3f fm" % (t, g.c()))
    with open(out_name, "w") as out:
        for hkl, value in zip(f.indices(), f.data()):
            sigma = max(0.01 * value, 0.01)
            out.write("%4d%4d%4d%12.4f%10.4f\n" % (hkl[0], hkl[1], hkl[2], value, sigma))
    print("%d reflections written to %s" % (f.size(), out_name))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "rutile.hkl")
