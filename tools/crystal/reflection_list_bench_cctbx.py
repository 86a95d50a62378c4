#!/usr/bin/python3
# Times cctbx's miller.build_set(anomalous_flag=False) to d = 0.5 A on the
# cells of bench/reflection_list_bench.cpp, sorting by d as the library's
# lists are sorted. Run after the bench program in the same session:
#   build/release/bench/reflection_list_bench && /usr/bin/python3 tools/crystal/reflection_list_bench_cctbx.py
import time
from cctbx import crystal, miller

CASES = [("Fm3m_a10", (10, 10, 10, 90, 90, 90), "F m -3 m"),
         ("P1bar_20A", (20, 21, 22, 81, 86, 79), "P -1")]
for name, cell, symbol in CASES:
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    best = None
    for _ in range(7):
        t = time.perf_counter()
        ms = miller.build_set(cs, anomalous_flag=False, d_min=0.5)
        ms = ms.sort(by_value="resolution")
        ms.multiplicities()
        dt = time.perf_counter() - t
        best = dt if best is None else min(best, dt)
    print("cctbx build_set %-10s %8.3f ms  (%d reflections)" % (name, best * 1e3, ms.size()))
