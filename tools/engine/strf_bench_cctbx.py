#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Times cctbx's direct structure-factor summation, and the summation with
# the direct gradients of sum |F|^2 with respect to the sites, u_iso and
# occupancies, on the structure that bench/engine_strf_bench.cpp writes
# (P 4 3 2, 100 atoms, 5000 reflections, it1992 form factors, isotropic B).
# Run after the bench program in the same session:
#   build/release/bench/engine_strf_bench && /usr/bin/python3 tools/engine/strf_bench_cctbx.py
import os
import sys
import time

from cctbx import xray

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from bench_structure import read_bench_structure  # noqa: E402

cs, xs, ms = read_bench_structure("kestrel_strf_bench_structure.txt", gradients=True)
n_atoms = xs.scatterers().size()
n_refs = ms.size()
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
