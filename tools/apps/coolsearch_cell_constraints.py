#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Coolsearch's cell constraints against cctbx.

    /usr/bin/python3 tools/apps/coolsearch_cell_constraints.py [--check] [--binary PATH]

For a group of every crystal system (triclinic; monoclinic with the unique
axis a, b and c; orthorhombic; tetragonal; trigonal on hexagonal axes;
hexagonal; cubic) the symbol and six random shifts (numpy, uniform in
[-0.3, 0.3]) are written to a scratch file; the test binary's case writer
(coolsearch_codes_tests
--gtest_filter=CellConstraints.WritesTheCasesOfTheIndependentCheck with
COOLSEARCH_CELL_CONSTRAINTS_IN / _OUT set) gives the crystal system of the
group to "gvary cell" on the triclinic cell 5.1 6.2 7.3 81 97 103, shifts
parameter k by shift k and writes back the parameters (shift mode, and
value mode with the values shifted). For each case:

- the number of parameters is the number of free cell parameters of the
  system: 6, 4, 3, 2, 2 (trigonal and hexagonal) and 1;
- the cell after the gvary, after the shift write-back and after the value
  write-back are each accepted by
  crystal.symmetry(unit_cell=..., space_group_symbol=...) (which asserts
  is_compatible_unit_cell()) and by
  space_group().is_compatible_unit_cell(cell, 1e-5, 1e-3), tighter than
  cctbx's default tolerances of 1 % and 1 degree;
- the starting cell is refused for every group but the triclinic ones (the
  constraints, not the start, make the cell fit), and the shifts moved the
  cell (a free parameter changed).

The binary is $COOLSEARCH_CODES_TESTS_BINARY, --binary, or
coolsearch_codes_tests in the build tree. Exit 0 when all agree, 1 on a
difference, 77 (skipped) without cctbx or numpy or without the binary.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from cctbx import crystal, uctbx
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASE_FILTER = "CellConstraints.WritesTheCasesOfTheIndependentCheck"
START = (5.1, 6.2, 7.3, 81.0, 97.0, 103.0)

# (Hermann-Mauguin symbol, free cell parameters)
CASES = [
    ("P 1", 6), ("P -1", 6),
    ("P 1 2 1", 4), ("C 1 2/c 1", 4), ("P 1 1 21", 4), ("P 2/m 1 1", 4),
    ("P 21 21 21", 3), ("P n m a", 3), ("F d d d", 3),
    ("P 4/m m m", 2), ("I 41/a m d", 2),
    ("P 31 2 1", 2), ("R -3", 2), ("P -3 m 1", 2),
    ("P 63/m m c", 2), ("P 6", 2),
    ("F m -3 m", 1), ("P a -3", 1), ("I a -3 d", 1),
]


def find_binary():
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary("coolsearch_codes_tests", "apps/coolsearch", ROOT, "COOLSEARCH_CODES_TESTS_BINARY")


def accepted(cell, symbol):
    """None when cctbx takes the cell for the group, else why not."""
    try:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    except Exception as e:  # cctbx raises an AssertionError for an incompatible cell
        return f"crystal.symmetry refuses {cell}: {e}"
    if not cs.is_compatible_unit_cell():
        return f"is_compatible_unit_cell() false for {cell}"
    if not cs.space_group().is_compatible_unit_cell(uctbx.unit_cell(cell), 1e-5, 1e-3):
        return f"{cell} not compatible within 1e-5 and 1e-3 degrees"
    return None


def check(rows, shifts):
    failures = []
    for (symbol, free), row, shift in zip(CASES, rows, shifts):
        system, count, varied, shifted, valued = row.split("|")
        where = f"{symbol} ({system})"
        if int(count) != free:
            failures.append(f"{where}: {count} parameters, {free} free cell parameters")
        cells = [tuple(float(v) for v in c.split()) for c in (varied, shifted, valued)]
        for name, cell in zip(("varied", "shifted", "valued"), cells):
            why = accepted(cell, symbol)
            if why:
                failures.append(f"{where} {name}: {why}")
        if np.max(np.abs(np.array(cells[1]) - np.array(cells[2]))) > 1e-4:
            failures.append(f"{where}: shift and value write-back differ: {cells[1]} {cells[2]}")
        if np.max(np.abs(np.array(cells[1]) - np.array(cells[0]))) < 1e-3:
            failures.append(f"{where}: the shifts {shift} did not move the cell {cells[0]}")
        if free < 6 and accepted(START, symbol) is None:
            failures.append(f"{where}: the starting cell is already accepted")
    return failures


def main():
    if np is None:
        print("coolsearch_cell_constraints: cctbx or numpy missing, skipped")
        return 77
    binary = find_binary()
    if binary is None:
        print("coolsearch_cell_constraints: coolsearch_codes_tests not found, skipped")
        return 77
    rng = np.random.default_rng(90)
    shifts = [rng.uniform(-0.3, 0.3, 6) for _ in CASES]
    with tempfile.TemporaryDirectory() as scratch:
        in_name = os.path.join(scratch, "groups.txt")
        out_name = os.path.join(scratch, "cells.txt")
        with open(in_name, "w") as f:
            for (symbol, _), s in zip(CASES, shifts):
                f.write(symbol + "|" + " ".join(f"{v:.6f}" for v in s) + "\n")
        env = dict(os.environ, COOLSEARCH_CELL_CONSTRAINTS_IN=in_name, COOLSEARCH_CELL_CONSTRAINTS_OUT=out_name)
        run = subprocess.run([binary, f"--gtest_filter={CASE_FILTER}"], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print("coolsearch_cell_constraints: the case writer failed")
            return 1
        with open(out_name) as f:
            rows = f.read().splitlines()
    if len(rows) != len(CASES):
        print(f"coolsearch_cell_constraints: {len(rows)} rows for {len(CASES)} groups")
        return 1
    failures = check(rows, shifts)
    for line in failures:
        print(line)
    print(f"coolsearch_cell_constraints: {len(CASES)} groups, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
