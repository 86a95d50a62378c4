#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Coolsearch's special-position codes against cctbx.

    /usr/bin/python3 tools/apps/coolsearch_special_positions.py [--check] [--binary PATH]

For every Wyckoff position of the 230 groups (sgtbx.space_group_info(n),
its Hall symbol given to the C++, or its Hermann-Mauguin symbol where
the Hall symbol carries a change of basis), x = wp.special_op() * (0.1234, 0.2345,
0.3456) is written to a scratch file; the test binary's case writer
(coolsearch_codes_tests
--gtest_filter=SpecialPositions.WritesTheCasesOfTheIndependentCheck with
COOLSEARCH_SPECIAL_POSITIONS_IN / _OUT set) writes the codes and
multipliers of the coordinates and of the six betas. With
ss = sgtbx.site_symmetry(any_compatible_unit_cell(volume=1000), group, x):

- the distinct non-zero coordinate codes number
  ss.site_constraints().n_independent_params(), the beta codes
  ss.adp_constraints().n_independent_params();
- random values v_k written through the codes (x_i + m_i v_{code_i},
  beta_i = m_i v_{code_i}, 0 for code 0) satisfy R x + t = x (mod 1) and
  R beta R^T = beta for every operator of ss.matrices() (numpy). R is the
  operator's rotation acting on coordinates (cctbx's r()); beta, the
  coefficients of h_i h_j, is kept by R beta R^T (written R^T beta R with R
  acting on Miller indices).

The site symmetry is taken with min_distance_sym_equiv=0.01 A: cctbx's
default 0.5 A snaps a point such as (0.00615, 0, 1/2) of P321 (0.06 A from
the origin's twofold image) onto a higher-symmetry site.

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
    from cctbx import sgtbx
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASE_FILTER = "SpecialPositions.WritesTheCasesOfTheIndependentCheck"
PROBE = (0.1234, 0.2345, 0.3456)


def find_binary():
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary("coolsearch_codes_tests", "apps/coolsearch", ROOT, "COOLSEARCH_CODES_TESTS_BINARY")


def cases():
    for n in range(1, 231):
        sgi = sgtbx.space_group_info(n)
        uc = sgi.any_compatible_unit_cell(volume=1000)
        group = sgi.group()
        hall = sgi.type().hall_symbol().strip()
        if "(" in hall:
            # A Hall symbol with a change of basis (P 31 2 (x,y,z+1/3)) is
            # given to the C++ as its Hermann-Mauguin symbol.
            hall = "HMS:" + sgi.type().lookup_symbol()
        table = sgi.wyckoff_table()
        for i in range(table.size()):
            wp = table.position(i)
            x = wp.special_op() * PROBE
            ss = sgtbx.site_symmetry(uc, group, x, min_distance_sym_equiv=0.01)
            yield n, wp.letter(), hall, tuple(x), ss


def check(rows, all_cases, rng):
    failures = []
    for (n, letter, hall, x, ss), row in zip(all_cases, rows):
        v = row.split()
        codes = [int(c) for c in v[1:4]]
        mult = [float(m) for m in v[4:7]]
        bcodes = [int(c) for c in v[7:13]]
        bmult = [float(m) for m in v[13:19]]
        where = f"group {n} ({hall}) position {letter} at {x}"
        n_site = ss.site_constraints().n_independent_params()
        n_adp = ss.adp_constraints().n_independent_params()
        got_site = len({c for c in codes if c})
        got_adp = len({c for c in bcodes if c})
        if got_site != n_site:
            failures.append(f"{where}: {got_site} coordinate codes {codes} {mult}, cctbx {n_site}")
        if got_adp != n_adp:
            failures.append(f"{where}: {got_adp} beta codes {bcodes} {bmult}, cctbx {n_adp}")
        values = {c: rng.uniform(-0.05, 0.05) for c in set(codes + bcodes) if c}
        xs = np.array([x[i] + (mult[i] * values[codes[i]] if codes[i] else 0.0) for i in range(3)])
        b = [bmult[i] * values[bcodes[i]] if bcodes[i] else 0.0 for i in range(6)]
        beta = np.array([[b[0], b[3], b[4]], [b[3], b[1], b[5]], [b[4], b[5], b[2]]])
        for op in ss.matrices():
            r = np.array(op.r().as_double()).reshape(3, 3)
            t = np.array(op.t().as_double())
            d = r @ xs + t - xs
            d -= np.round(d)
            if np.max(np.abs(d)) > 1e-4:
                failures.append(f"{where}: operator {op} moves the coordinates {codes} {mult}")
                break
            if np.max(np.abs(r @ beta @ r.T - beta)) > 1e-6:
                failures.append(f"{where}: operator {op} changes the betas {bcodes} {bmult}")
                break
    return failures


def main():
    if np is None:
        print("coolsearch_special_positions: cctbx or numpy missing, skipped")
        return 77
    binary = find_binary()
    if binary is None:
        print("coolsearch_special_positions: coolsearch_codes_tests not found, skipped")
        return 77
    all_cases = list(cases())
    with tempfile.TemporaryDirectory() as scratch:
        in_name = os.path.join(scratch, "positions.txt")
        out_name = os.path.join(scratch, "codes.txt")
        with open(in_name, "w") as f:
            for _, _, hall, x, _ in all_cases:
                f.write(f"{hall}|{x[0]:.9f} {x[1]:.9f} {x[2]:.9f}\n")
        env = dict(os.environ, COOLSEARCH_SPECIAL_POSITIONS_IN=in_name, COOLSEARCH_SPECIAL_POSITIONS_OUT=out_name)
        run = subprocess.run([binary, f"--gtest_filter={CASE_FILTER}"], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print("coolsearch_special_positions: the case writer failed")
            return 1
        with open(out_name) as f:
            rows = f.read().splitlines()
    if len(rows) != len(all_cases):
        print(f"coolsearch_special_positions: {len(rows)} rows for {len(all_cases)} positions")
        return 1
    failures = check(rows, all_cases, np.random.default_rng(88))
    for line in failures:
        print(line)
    print(f"coolsearch_special_positions: {len(all_cases)} positions, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
