#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Stackfit's profile file (".prf") and average cell.

    /usr/bin/python3 tools/apps/stackfit_profile_check.py [--check] [--binary PATH]

Runs the test binary's case writer (stackfit_tests
--gtest_filter=Profile_File.WritesTheCasesOfTheIndependentCheck with
STACKFIT_PROFILE_CHECK_DIR set to a scratch directory); each case leaves
<name>.prf, <name>.pattern (x y y_calc background of the pattern written)
and <name>.case (the layer cell, stacking vectors, sequence or given cell,
group, wavelength, upper 2theta, zero shift, the console lines). For each:

- the average cell printed on the console equals
  uctbx.unit_cell(metrical_matrix=B^T G B).parameters(), with G the layer
  metric (a^2, b^2, c^2, a b cos gamma) and B = [[1, 0, C1], [0, 1, C2],
  [0, 0, C3]], C the sum of the stacking vectors along the closed sequence;
- the tick positions equal, as sorted multisets,
  miller.build_set(crystal.symmetry(unit_cell, space_group_symbol),
  anomalous_flag=False, d_min=lambda / (2 s_max)).two_theta(lambda, deg=True)
  + zero, s_max = sin((2theta_max + 2) / 2) / lambda; each tick's (h k l)
  gives its own position in that cell;
- numpy.genfromtxt(delimiter="\\t") of the point lines gives f y, f y_calc,
  f (y - y_calc) - g/4 (0 - g/4 inside the excluded region) and
  f bg - f ymin / 4, with f and g recomputed from the pattern.

The binary is $STACKFIT_TESTS_BINARY, --binary, or stackfit_tests in the
build tree around the working directory (ctest runs this from
build/<kind>/apps/stackfit/engine) or in build/asan, build/release.
Exit 0 when all agree, 1 on a difference, 77 (skipped) without cctbx or
numpy or without the binary.
"""
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from cctbx import crystal, miller, uctbx
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASE_FILTER = "Profile_File.WritesTheCasesOfTheIndependentCheck"


def find_binary():
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary("stackfit_tests", "apps/stackfit", ROOT, "STACKFIT_TESTS_BINARY")


def read_case(path):
    case = {"vector": [], "console": []}
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" = ")
            if key.endswith(" ="):  # an empty value
                key, value = key[:-2], ""
            if key in ("vector", "console"):
                case[key].append(value)
            else:
                case[key] = value
    return case


def average_cell(case):
    """The cctbx cell of B^T G B, or of the given parameters."""
    if case["sequence"].strip():
        a, b, c, gamma = (float(v) for v in case["layer_cell"].split())
        G = np.array([[a * a, a * b * math.cos(math.radians(gamma)), 0.0],
                      [a * b * math.cos(math.radians(gamma)), b * b, 0.0],
                      [0.0, 0.0, c * c]])
        vectors = {}
        for v in case["vector"]:
            i, j, x, y, z = v.split()
            vectors[(int(i), int(j))] = np.array([float(x), float(y), float(z)])
        seq = [int(t) for t in case["sequence"].split()]
        seq.append(seq[0])
        C = sum(vectors[(seq[k], seq[k + 1])] for k in range(len(seq) - 1))
        B = np.identity(3)
        B[:, 2] = C
        Gp = B.T @ G @ B
        return uctbx.unit_cell(metrical_matrix=(Gp[0, 0], Gp[1, 1], Gp[2, 2], Gp[0, 1], Gp[0, 2], Gp[1, 2]))
    return uctbx.unit_cell(tuple(float(v) for v in case["given_cell"].split()))


def printed_cell(case):
    """The six values of the console's "The average cell is:" lines, or None."""
    lines = case["console"]
    for k, line in enumerate(lines):
        if line == " => The average cell is:":
            first, second = lines[k + 1], lines[k + 2]
            return [float(first[10:22]), float(first[31:43]), float(first[52:64]),
                    float(second[10:22]), float(second[31:43]), float(second[52:64])]
    return None


def check_case(name, directory, problems):
    case = read_case(os.path.join(directory, name + ".case"))
    lam = float(case["lambda"])
    zero = float(case["zero"])
    th2_max = float(case["th2_max"])
    uc = average_cell(case)

    # The average cell on the console.
    if case["sequence"].strip():
        cell = printed_cell(case)
        if cell is None:
            problems.append(f"{name}: no average cell on the console")
        else:
            ref = uc.parameters()
            for k in range(6):
                if abs(cell[k] - ref[k]) > 1e-4 * max(1.0, abs(ref[k])):
                    problems.append(f"{name}: average cell value {k + 1} is {cell[k]}, cctbx {ref[k]:.6f}")

    with open(os.path.join(directory, name + ".prf")) as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    head = lines[1].split()
    phases, npts = int(head[0]), int(head[1])
    if abs(float(head[2]) - lam) > 6e-6:
        problems.append(f"{name}: lambda1 {head[2]} in the header, {lam} given")
    counts = [int(v) for v in lines[2].split()]
    count_lines = 1 if phases <= 8 else 2
    n_excluded = int(lines[1 + count_lines].split()[-1]) if count_lines == 2 else counts[-1]
    titles = 2 + count_lines + n_excluded
    if not lines[titles].startswith(" 2Theta\tYobs"):
        problems.append(f"{name}: column titles not where the header puts them")
        return
    n_ticks = counts[0]

    # The columns, by numpy.
    data = np.genfromtxt(os.path.join(directory, name + ".prf"), delimiter="\t",
                         skip_header=titles + 1, max_rows=npts)
    pat = np.loadtxt(os.path.join(directory, name + ".pattern"))
    x, y, yc, bg = pat.T.astype(np.float32).astype(np.float64)
    ymin = float(case["ymin"])
    g = max(y.max(), yc.max())
    f = 1.0
    while g >= 1e6:
        f /= 10
        g /= 10
    dec = 4 if g < 1e2 else 3 if g < 1e3 else 2 if g < 1e4 else 1 if g < 1e5 else 0
    lo, hi = (float(v) for v in case["excluded"].split())
    diff = np.where((x >= np.float32(lo)) & (x <= np.float32(hi)), 0.0, f * (y - yc)) - g / 4
    expected = [x, f * y, f * yc, diff, f * bg - f * ymin / 4]
    tolerance = [5.001e-5] + [0.5001 * 10.0 ** -dec + 1e-6 * g] * 4
    names = ["2theta", "Yobs", "Ycal", "Yobs-Ycal", "Backg"]
    if data.shape != (npts, 5):
        problems.append(f"{name}: the point lines read as {data.shape}, not ({npts}, 5)")
        return
    for k in range(5):
        worst = np.max(np.abs(data[:, k] - expected[k]))
        if worst > tolerance[k]:
            problems.append(f"{name}: column {names[k]} differs from numpy by {worst:.3g}")

    # The ticks against cctbx.
    tick_lines = lines[titles + 1 + npts:]
    if len(tick_lines) != n_ticks:
        problems.append(f"{name}: {len(tick_lines)} tick lines, the header counts {n_ticks}")
    s_max = math.sin(math.radians((th2_max + 2) / 2)) / lam
    d_min = 1 / (2 * s_max)
    sym = crystal.symmetry(unit_cell=uc, space_group_symbol=case["group"])
    ms = miller.build_set(sym, anomalous_flag=False, d_min=d_min)
    reference = np.sort(np.array(ms.two_theta(lam, deg=True).data()) + zero)
    # A reflection on the limit would make the comparison depend on rounding.
    near = miller.build_set(sym, anomalous_flag=False, d_min=d_min * 0.999)
    d_near = np.array(near.d_spacings().data())
    if np.any(np.abs(d_near - d_min) < 2e-5 * d_min):
        problems.append(f"{name}: a reflection lies on the limit d = {d_min:.6f}; choose another 2theta max")
    written = []
    for line in tick_lines:
        items = line.split("\t")
        pos = float(items[0])
        h, k, l = (int(items[6][1 + 3 * i:4 + 3 * i]) for i in range(3))
        own = uc.two_theta((h, k, l), lam, deg=True) + zero
        if abs(own - pos) > 2e-4:
            problems.append(f"{name}: tick ({h} {k} {l}) at {pos}, its own position {own:.5f}")
        written.append(pos)
    written = np.sort(np.array(written))
    if len(written) != len(reference):
        problems.append(f"{name}: {len(written)} ticks, cctbx gives {len(reference)}")
    else:
        worst = np.max(np.abs(written - reference)) if len(written) else 0.0
        if worst > 2e-4:
            problems.append(f"{name}: ticks differ from cctbx by {worst:.3g} degrees")
    return len(written), len(reference)


def main():
    if np is None:
        print("numpy or cctbx is not available")
        return 77
    binary = find_binary()
    if binary is None:
        print("stackfit_tests not found (give --binary or STACKFIT_TESTS_BINARY)")
        return 77
    problems = []
    with tempfile.TemporaryDirectory(prefix="stackfit_prf_check_") as directory:
        env = dict(os.environ, STACKFIT_PROFILE_CHECK_DIR=directory)
        run = subprocess.run([binary, "--gtest_filter=" + CASE_FILTER], env=env,
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-4000:], run.stderr[-4000:])
            print("the case writer failed")
            return 1
        names = sorted(n[:-4] for n in os.listdir(directory) if n.endswith(".prf"))
        if not names:
            print("the case writer wrote no profile file")
            return 1
        for name in names:
            ticks = check_case(name, directory, problems)
            if ticks and "--check" not in sys.argv:
                print(f"{name}: {ticks[0]} ticks, cctbx {ticks[1]}")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{len(names)} profile files agree with cctbx and numpy")
    return 0


if __name__ == "__main__":
    sys.exit(main())
