#!/usr/bin/python3
# Times cctbx's direct structure-factor summation on the structure that
# bench/sf_bench.cpp writes (P 4 3 2, 100 atoms, 5000 reflections, it1992
# form factors, isotropic B). Run after the bench program in the same session:
#   build/release/bench/sf_bench && /usr/bin/python3 tools/optim/sf_bench_cctbx.py
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from bench_structure import read_bench_structure  # noqa: E402

cs, xs, ms = read_bench_structure("kestrel_sf_bench_structure.txt")
n_atoms = xs.scatterers().size()
n_refs = ms.size()
best = None
for _ in range(3):
    t = time.perf_counter()
    f = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    dt = time.perf_counter() - t
    best = dt if best is None else min(best, dt)
terms = n_refs * n_atoms * cs.space_group().order_z()
print("cctbx direct summation: %.1f ms for %d reflections, %d atoms, %d operators: %.2f ns per term"
      % (best * 1e3, n_refs, n_atoms, cs.space_group().order_z(), best * 1e9 / terms))
