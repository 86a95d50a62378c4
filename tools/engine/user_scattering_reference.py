#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference F^2 of the user-scattering job test (engine/tests/
# user_scattering_job_test.cpp): NiO in F m -3 m (a 4.177 A; Ni at 0,0,0
# with B 0.3, O at 1/2,1/2,1/2 with B 0.5; both sites occupied 0.99984, the
# control file's 0.02083 times the 48 of 192 / 4) by cctbx's direct
# summation, with
# the scattering factors the control file of each case supplies:
#   - neutrons: Ni with the length of 62Ni, -8.7 fm (Sears, Neutron News 3
#     (1992) 26), O 5.803 fm; F^2 printed in (1e-12 cm)^2 (fm^2 / 100);
#   - X-rays, Ni alone: a user coefficient set a = (10, 8, 3, 1), b = (4,
#     0.5, 20, 60), c = 2 with f' -2.5, f'' 0.6;
#   - X-rays, Ni alone: the it1992 Gaussians of Ni with f' -2.5, f'' 0.6.
#
#   /usr/bin/python3 tools/engine/user_scattering_reference.py
import math

from cctbx import crystal, miller, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering

OCCUPANCY = 0.02083 * 48
INDICES = [(1, 1, 1), (2, 0, 0), (2, 2, 0), (3, 1, 1), (2, 2, 2)]


def structure(sites, custom):
    cs = crystal.symmetry(unit_cell=(4.177, 4.177, 4.177, 90, 90, 90), space_group_symbol="F m -3 m")
    xs = xray.structure(crystal_symmetry=cs)
    for label, site, b_iso, fp, fdp in sites:
        xs.add_scatterer(xray.scatterer(label=label, site=site, u=b_iso / (8 * math.pi ** 2), occupancy=OCCUPANCY,
                                        scattering_type=label, fp=fp, fdp=fdp))
    xs.scattering_type_registry(custom_dict=custom)
    return xs


def f2(xs):
    ms = miller.set(xs.crystal_symmetry(), flex.miller_index(INDICES), anomalous_flag=False)
    f = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    return [abs(v) ** 2 for v in f.data()]


def show(what, values):
    print(what, " ".join("%.6f" % v for v in values))


nio = [("Ni", (0, 0, 0), 0.3, 0.0, 0.0), ("O", (0.5, 0.5, 0.5), 0.5, 0.0, 0.0)]
show("neutron 62Ni", [v / 100 for v in f2(structure(nio, {"Ni": xray_scattering.gaussian(-8.7),
                                                          "O": xray_scattering.gaussian(5.803)}))])
show("neutron natural Ni", [v / 100 for v in f2(structure(nio, {"Ni": xray_scattering.gaussian(10.3),
                                                                "O": xray_scattering.gaussian(5.803)}))])
ni = [("Ni", (0, 0, 0), 0.3, -2.5, 0.6)]
user = xray_scattering.gaussian([10.0, 8.0, 3.0, 1.0], [4.0, 0.5, 20.0, 60.0], 2.0)
show("X-ray user coefficients", f2(structure(ni, {"Ni": user})))
table = xray_scattering.it1992("Ni").fetch()
show("X-ray it1992 Ni", f2(structure(ni, {"Ni": table})))
