#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One HKL Gen regeneration per slider move against cctbx's miller.build_set
of the same reflections in the same run (Release):

    /work/wtbuild.sh release tracewell_hklgen_bench
    /usr/bin/python3 tools/apps/tracewell_hklgen_bench.py \
        build/release/apps/tracewell/tests/tracewell_hklgen_bench [MOVES]

The same walk as the bench program: a cubic cell (P m -3 m, a = 4) and a
triclinic one (P -1, 5.1 6.2 7.3 80 95 100), the a parameter (a, b and c
together for the cubic cell) stepped through MOVES slider positions (p from
-40 to 40, a(1 + p/200)), the reflections of
2theta 5..120 degrees at 1.5406 A. cctbx builds the unique set and its d
spacings at each move; the plotter also finds the marks' positions and
heights on a 10000-point profile, so the ratio is a scale of the whole
regeneration against the set alone. The reflection counts of the last move
are printed side by side (they must agree).
"""
import math
import subprocess
import sys
import time

from cctbx import crystal, miller

WAVE = 1.5406
D_MIN = WAVE / (2 * math.sin(math.radians(120 / 2)))
D_MAX = WAVE / (2 * math.sin(math.radians(5 / 2)))


def walk(symbol, cell, moves, tied):
    times, count = [], 0
    for k in range(moves):
        p = -40 + (k * 80) // max(moves - 1, 1)
        c = list(cell)
        for i in range(3 if tied else 1):
            c[i] = cell[i] * (1 + p / 200)
        t0 = time.perf_counter()
        sym = crystal.symmetry(unit_cell=c, space_group_symbol=symbol)
        ms = miller.build_set(sym, anomalous_flag=False, d_min=D_MIN, d_max=D_MAX)
        ms.d_spacings()
        times.append((time.perf_counter() - t0) * 1000)
        count = ms.size()
    times.sort()
    return count, times[0], times[len(times) // 2]


def main():
    exe = sys.argv[1]
    moves = int(sys.argv[2]) if len(sys.argv) > 2 else 81
    ours = {}
    for line in subprocess.run([exe, str(moves)], check=True, capture_output=True, text=True).stdout.splitlines():
        w = line.split()
        ours[w[0]] = (int(w[2]), float(w[4]), float(w[7]))
    for name, symbol, cell in (("cubic", "P m -3 m", (4, 4, 4, 90, 90, 90)),
                               ("triclinic", "P -1", (5.1, 6.2, 7.3, 80, 95, 100))):
        n, best, median = walk(symbol, cell, moves, name == "cubic")
        m, obest, omedian = ours[name]
        print(f"{name:10s} cctbx build_set: {n:5d} reflections, best {best:.3f} ms, median {median:.3f} ms")
        print(f"{'':10s} tracewell marks:  {m:5d} marks,       best {obest:.3f} ms, median {omedian:.3f} ms")
        print(f"{'':10s} ratio tracewell/cctbx (best) {obest / best:.4f}, (median) {omedian / median:.4f}")


if __name__ == "__main__":
    main()
