#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Times cctbx's direct structure-factor summation, and the summation with
# the direct gradients of sum |F|^2 with respect to the sites, u_iso and
# occupancies, on the structure that bench/engine_strf_bench.cpp writes
# (P 4 3 2, 100 atoms, 5000 reflections, it1992 form factors, isotropic B).
# Run after the bench program in the same session:
#   build/release/bench/engine_strf_bench && /usr/bin/python3 tools/engine/strf_bench_cctbx.py
import math
import os
import tempfile
import time

from cctbx import crystal, miller, xray
from cctbx.array_family import flex

path = os.path.join(tempfile.gettempdir(), "kestrel_strf_bench_structure.txt")
with open(path) as f:
    lines = f.read().split("\n")
symbol = lines[0]
a = float(lines[1])
n_atoms = int(lines[2])
cs = crystal.symmetry(unit_cell=(a, a, a, 90, 90, 90), space_group_symbol=symbol)
scatterers = flex.xray_scatterer()
for k in range(n_atoms):
    el, x, y, z, b = lines[3 + k].split()
    sc = xray.scatterer(label="%s%d" % (el, k), site=(float(x), float(y), float(z)),
                        u=float(b) / (8 * math.pi ** 2), occupancy=1.0, scattering_type=el)
    sc.flags.set_grad_site(True)
    sc.flags.set_grad_u_iso(True)
    sc.flags.set_grad_occupancy(True)
    scatterers.append(sc)
xs = xray.structure(crystal.special_position_settings(cs, min_distance_sym_equiv=0.0), scatterers)
xs.scattering_type_registry(table="it1992")
n_refs = int(lines[3 + n_atoms])
idx = flex.miller_index([tuple(int(v) for v in lines[4 + n_atoms + i].split()) for i in range(n_refs)])
ms = miller.set(cs, idx, anomalous_flag=False)
terms = n_refs * n_atoms * cs.space_group().order_z()


def best_of(fn, n=3):
    best = None
    for _ in range(n):
        t = time.perf_counter()
        fn()
        dt = time.perf_counter() - t
        best = dt if best is None else min(best, dt)
    return best


def f_only():
    return ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()


def f_and_gradients():
    f = f_only()
    xray.structure_factors.gradients_direct(
        xray_structure=xs, u_iso_refinable_params=None, miller_set=ms,
        d_target_d_f_calc=2 * f.data(), n_parameters=0)


for name, fn in (("F", f_only), ("F and gradients", f_and_gradients)):
    t = best_of(fn)
    print("cctbx direct %s: %.1f ms for %d reflections, %d atoms, %d operators: %.2f ns per term"
          % (name, t * 1e3, n_refs, n_atoms, cs.space_group().order_z(), t * 1e9 / terms))
