#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The result files of a stackfit refinement, checked end to end.

    /usr/bin/python3 tools/apps/stackfit_refinement_results.py [--program PATH] [--check]

In a scratch directory (KESTREL at a copy of the engine's data.sfc,
STACKFIT_SEED fixed) the built program

  1. simulates the bundled cobalt example (examples/stackfit/cobalt_faults.skf)
     from 20 to 80 degrees in 0.04 steps (seeded Poisson counts); the
     abscissas of the pattern are then moved by 0.04 degrees, the true zero
     shift of the observed pattern;
  2. refines the zero shift, the scale and Biso of that pattern from wrong
     start values (MAXFUN 20), asking for the average cell of the closed
     sequence 1 2 (CALCAVERCELL), its ticks in P 63/m m c (SPGR) and a scene
     of eight layers (QSC_CMD SEQ). The stacking vectors are those of the
     example with r(2->1) written as (-2/3, -1/3, 1), the same translation
     modulo the layer lattice (so the same pattern), whose sum with r(1->2)
     is (0, 0, 2): the average cell is then the hexagonal cell of hcp cobalt.
     The refinement gives no POWDER range: the model is calculated on the
     observed abscissas, as in the rerun below (the refined input holds no
     range), and the shift of one step keeps the calculated points of the
     truth under the observed ones, so that both runs fit the same grid;
  3. reruns the program on the refined input "_new.skf" written by step 2, as
     a user continues a refinement.

Checks, each against a value computed here:

  - ".prf" (numpy.genfromtxt, delimiter tab, after the header lines): the
    2theta column equals the observed abscissas, Yobs/f the observed counts
    (f = 1: every value is below 10^6); chi-square = sum over points of
    variance > 0 (variance = counts) of ((Yobs - Ycal)/f)^2 / variance /
    (points - free parameters) and R = 100 sum |Yobs - Ycal| / sum Yobs from
    the columns equal the listing's " => Final parameters:" line within the
    bound that the file's decimals allow;
  - the ticks of phase 1 equal, as sorted multisets, cctbx
    miller.build_set(crystal.symmetry(cell, "P 63/m m c"), anomalous_flag=
    False, d_min=lambda / (2 s_max)).two_theta(lambda, deg=True) + zero,
    s_max = sin((2theta_max + 2) / 2) / lambda, zero the refined zero shift of
    the "_new.skf" Aberrations line, the cell uctbx.unit_cell(metrical_matrix
    = B^T G B) built here from the layer cell (Cell line of "_new.skf") and
    the stacking vectors of the sequence (its LT lines): G the layer metric,
    C the sum of the vectors along 1 -> 2 -> 1, B = [[1, 0, C1], [0, 1, C2],
    [0, 0, C3]]; that cell equals the AverCell line of "_new.skf"; each tick's
    (h k l) maps to the indices of that list (map_to_asu) and gives its own
    position in that cell;
  - "_skf.cif" (gemmi.read_small_structure): P 1, cell (a, b, v c, 90, 90,
    gamma) with v = 0.25 + 7 + 0.25 the height of the eight layers (first
    layer at z = 0.25, seven vectors of rz = 1, the last move by r0) and 8
    atoms (one Co per layer);
  - the rerun on "_new.skf" ends normally (its results carry the name
    without "_new" and replace those of the first run), its chi-square at the
    start (the refined values as the file holds them) is that of the end of
    the first refinement within the file's digits, and its result files pass
    the same checks.

The program is --program PATH, else $STACKFIT_PROGRAM, else bin/stackfit in
the working directory or one of its parents (ctest runs in the build tree),
else build/asan/bin/stackfit or build/release/bin/stackfit of the repository.
Exit 1 on a failed check, 77 (skipped) without numpy, cctbx or gemmi or
without the program.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EXAMPLE = os.path.join(ROOT, "examples", "stackfit", "cobalt_faults.skf")
DATA_SFC = os.path.join(ROOT, "apps", "stackfit", "engine", "data", "data.sfc")
CALCULATION = "POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF 20"
TRUE_ZERO = 0.04  # one step: the shifted abscissas fall on the observed grid
START, STEP, END = 20.0, 0.04, 80.0
SEED = "8611"
SCENE_LAYERS = 8

REFINEMENT = """TITLE
 Cobalt with stacking faults: zero shift, scale and Biso refined
INSTRUMENTAL
RADIATION X-RAY
WAVELENGTH 1.5406
ABERRATIONS 0.0 0 0
51 0 0
PSEUDO-VOIGT 0.01 -0.005 0.005 0.0 5000 5000 TRIM
0 0 0 0 0 0
STRUCTURAL
CELL 2.507 2.507 2.0345 120
0 0 0 0
SYMM UNKNOWN
! the average cell of the closed sequence 1 2 (1) replaces these values
CALCAVERCELL 2
 1 2
AVERCELL 2.5 2.5 4.0 90 90 120
SPGR P 63/m m c
QSC_CMD SEQ 8 1 2 1 2 1 2 1 2
QSC_CMD CONN CO CO 0.0 2.6
NLAYERS 2
LWIDTH INFINITE
LAYER 1
LSYM NONE
ATOM Co 1 0 0 0 0.6 1.0
0 0 0 31 0
LAYER 2 = 1
STACKING
RECURSIVE
INFINITE
TRANSITIONS
LT 0.1 1/3 2/3 1
0 0 0 0
LT 0.9 2/3 1/3 1
0 0 0 0
LT 0.9 -2/3 -1/3 1
0 0 0 0
LT 0.1 2/3 1/3 1
0 0 0 0
CALCULATION
LMA
CORRMAX 50
MAXFUN 20
TOL 0.0001
NPRINT 0
REPLACE_FILES
EXPERIMENTAL
FILE observed.dat 18 41
FFORMAT FREE
BGRCHEB 1
50
0
"""
FREE_PARAMETERS = 3


def find_program():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from program_finder import find_program as find
    return find("stackfit", ROOT)


def run(program, directory, name):
    env = dict(os.environ, KESTREL=".", STACKFIT_SEED=SEED)
    result = subprocess.run([program, name], cwd=directory, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=600, env=env)
    screen = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0 or "Stackfit ended normally" not in screen:
        raise RuntimeError("%s: the run failed (status %d):\n%s" % (name, result.returncode, screen[-3000:]))
    return screen


def final_line(text, what):
    m = re.findall(r" => Final parameters:\s+R-Factor =\s*(\S+)\s+Chi2 =\s*(\S+)", text)
    if not m:
        raise RuntimeError("%s: no \" => Final parameters:\" line" % what)
    return float(m[-1][0]), float(m[-1][1])


def read_observed(np, path):
    """The observed pattern as this script reads it: title, range line, counts."""
    with open(path) as f:
        f.readline()
        start, step, end = (float(v) for v in f.readline().split())
        counts = np.array([float(v) for v in f.read().split()])
    npts = int(round((end - start) / step)) + 1
    return start + step * np.arange(npts), counts


def read_new_input(path):
    values = {"lt": []}
    with open(path) as f:
        lines = [l.rstrip("\n") for l in f]
    for l in lines:
        words = l.split()
        if not words:
            continue
        key = words[0].upper()
        if key == "ABERRATIONS":
            values["zero"] = float(words[1])
        elif key == "CELL":
            values["cell"] = [float(v) for v in words[1:5]]
        elif key == "AVERCELL":
            values["avercell"] = [float(v) for v in words[1:7]]
        elif key == "LT":
            values["lt"].append([float(v) for v in words[1:5]])
        elif key == "WAVELENGTH":
            values["lambda"] = float(words[1])
    return values


def check_profile(np, prf, observed_x, counts, listed, failures):
    with open(prf) as f:
        lines = f.readlines()
    phases, npts = int(lines[1].split()[0]), int(lines[1].split()[1])
    n_excluded = int(lines[2].split()[-1])
    header = 3 + n_excluded + 1  # title, counts, reflection counts, regions, column titles
    if not lines[header - 1].startswith(" 2Theta"):
        failures.append("prf: the column titles are not on line %d" % header)
        return None
    if phases != 1:
        failures.append("prf: %d phases, expected 1" % phases)
    n_ticks = int(lines[2].split()[0])
    table = np.genfromtxt(prf, delimiter="\t", skip_header=header, max_rows=npts)
    if table.shape != (npts, 5) or npts != observed_x.size:
        failures.append("prf: %s values, %d points in the pattern" % (table.shape, observed_x.size))
        return None
    x, yo, yc = table[:, 0], table[:, 1], table[:, 2]
    f = 1.0  # every value of the pattern is below 10^6
    if max(yo.max(), yc.max()) >= 1e6:
        failures.append("prf: values above 10^6, the scale would not be 1")
    if np.max(np.abs(x - observed_x)) > 5.1e-5:
        failures.append("prf: 2theta differs from the observed abscissas by %.2g" % np.max(np.abs(x - observed_x)))
    if not np.array_equal(yo / f, counts):
        failures.append("prf: Yobs differs from the observed counts at %d points" % int((yo / f != counts).sum()))
    # The decimals of the F8 fields: the widest fraction seen in the Ycal column.
    decimals = max(len(v.split(".")[1]) if "." in v else 0
                   for v in (l.split("\t")[2].strip() for l in lines[header:header + npts]))
    half = 0.5 * 10.0 ** -decimals
    d = (yo - yc) / f
    w = counts > 0
    freedom = npts - FREE_PARAMETERS
    chi2 = np.sum(d[w] ** 2 / counts[w]) / freedom
    R = 100 * np.sum(np.abs(d)) / np.sum(yo / f)
    # What rounding Ycal to the file's decimals can change, plus the
    # listing's five decimals and single-precision sums.
    chi2_bound = np.sum(((np.abs(d[w]) + half) ** 2 - d[w] ** 2) / counts[w]) / freedom + 5e-6 + 1e-5 * chi2
    R_bound = 100 * npts * half / np.sum(yo / f) + 5e-6 + 1e-5 * R
    print("  prf: %d points, %d decimals; chi2 %.5f (listed %.5f, bound %.2g), R %.5f (listed %.5f, bound %.2g)"
          % (npts, decimals, chi2, listed[1], chi2_bound, R, listed[0], R_bound))
    if abs(chi2 - listed[1]) > chi2_bound:
        failures.append("prf: chi-square from the columns %.6f, listed %.5f" % (chi2, listed[1]))
    if abs(R - listed[0]) > R_bound:
        failures.append("prf: R from the columns %.6f, listed %.5f" % (R, listed[0]))
    ticks = []
    for l in lines[header + npts:header + npts + n_ticks]:
        m = re.match(r"\s*(\S+)\t.*\(\s*(-?\d+)\s+(-?\d+)\s+(-?\d+)\)", l)
        if not m:
            failures.append("prf: a tick line cannot be read: %r" % l)
            return None
        ticks.append((float(m.group(1)), (int(m.group(2)), int(m.group(3)), int(m.group(4)))))
    if len(lines) != header + npts + n_ticks:
        failures.append("prf: %d lines after the ticks" % (len(lines) - header - npts - n_ticks))
    return ticks


def average_cell(np, uctbx, new):
    """The average cell of the closed sequence 1 -> 2 -> 1 from the layer cell and the LT lines."""
    a, b, c, gamma = new["cell"]
    g = math.radians(gamma)
    G = np.array([[a * a, a * b * math.cos(g), 0], [a * b * math.cos(g), b * b, 0], [0, 0, c * c]])
    lt = np.array(new["lt"])  # rows 1->1, 1->2, 2->1, 2->2: alpha, rx, ry, rz
    C = lt[1, 1:4] + lt[2, 1:4]
    B = np.array([[1, 0, C[0]], [0, 1, C[1]], [0, 0, C[2]]])
    M = B.T @ G @ B
    return uctbx.unit_cell(metrical_matrix=(M[0, 0], M[1, 1], M[2, 2], M[0, 1], M[0, 2], M[1, 2])), C


def check_ticks(np, ticks, new, failures):
    from cctbx import crystal, miller, uctbx
    from cctbx.array_family import flex
    cell, C = average_cell(np, uctbx, new)
    print("  average cell: C = %s, %s" % (C, " ".join("%.5f" % v for v in cell.parameters())))
    listed = new.get("avercell")
    if listed is None:
        failures.append("_new.skf: no AverCell line")
    elif max(abs(p - q) for p, q in zip(cell.parameters(), listed)) > 1e-4:
        failures.append("_new.skf: AverCell %s, the cell of the sequence %s" % (listed, cell.parameters()))
    lam, zero = new["lambda"], new["zero"]
    # 2theta_max: the calculation's upper limit, the observed pattern's last
    # abscissa (no POWDER range is given).
    s_max = math.sin(math.radians((END + TRUE_ZERO + 2) / 2)) / lam
    symmetry = crystal.symmetry(unit_cell=cell, space_group_symbol="P 63/m m c")
    ms = miller.build_set(symmetry, anomalous_flag=False, d_min=1 / (2 * s_max))
    expected = np.sort(np.array(ms.two_theta(lam, deg=True).data()) + zero)
    got = np.sort(np.array([t[0] for t in ticks]))
    print("  ticks: %d written, %d expected; zero %.4f" % (got.size, expected.size, zero))
    # The tick field's four decimals and the zero shift's four in _new.skf.
    if got.size != expected.size or np.max(np.abs(got - expected)) > 1.1e-4:
        failures.append("ticks: written %s, expected %s" % (got.tolist(), expected.round(4).tolist()))
    if ticks:
        mine = miller.set(symmetry, flex.miller_index([t[1] for t in ticks]), anomalous_flag=False).map_to_asu()
        if sorted(mine.indices()) != sorted(ms.indices()):
            failures.append("ticks: indices %s, expected %s" % (sorted(mine.indices()), sorted(ms.indices())))
        own = np.array([cell.two_theta(h, lam, deg=True) + zero for _, h in ticks])
        worst = np.max(np.abs(own - np.array([t[0] for t in ticks])))
        if worst > 1.1e-4:
            failures.append("ticks: a tick lies %.2g degrees from its (h k l) in the average cell" % worst)


def check_cif(path, new, failures):
    import gemmi
    st = gemmi.read_small_structure(path)
    a, b, c, gamma = new["cell"]
    height = 0.25 + (SCENE_LAYERS - 1) * 1.0 + 0.25  # rz = 1 for every transition
    expected = (a, b, height * c, 90.0, 90.0, gamma)
    got = (st.cell.a, st.cell.b, st.cell.c, st.cell.alpha, st.cell.beta, st.cell.gamma)
    print("  cif: %s, cell %s, %d sites" % (st.spacegroup_hm, " ".join("%.5f" % v for v in got), len(st.sites)))
    if st.spacegroup_hm.replace(" ", "") != "P1":
        failures.append("cif: space group %r, expected P 1" % st.spacegroup_hm)
    if max(abs(p - q) for p, q in zip(got, expected)) > 1e-4:
        failures.append("cif: cell %s, expected %s" % (got, expected))
    if len(st.sites) != SCENE_LAYERS:
        failures.append("cif: %d atoms, expected %d" % (len(st.sites), SCENE_LAYERS))


def check_results(np, scratch, screen, what, failures):
    """The listing, profile, refined input and CIF of the run just made (named "refine")."""
    print("%s:" % what)
    before = len(failures)
    listing = open(os.path.join(scratch, "refine.out")).read()
    listed = final_line(listing, "refine.out")
    if listed != final_line(screen, "the console"):
        failures.append("the listing's final line differs from the console's")
    observed_x, counts = read_observed(np, os.path.join(scratch, "observed.dat"))
    new = read_new_input(os.path.join(scratch, "refine_new.skf"))
    print("  refined zero %.4f (true %.2f); final R %.5f, chi2 %.5f" % (new["zero"], TRUE_ZERO, *listed))
    ticks = check_profile(np, os.path.join(scratch, "refine.prf"), observed_x, counts, listed, failures)
    if ticks is not None:
        check_ticks(np, ticks, new, failures)
    check_cif(os.path.join(scratch, "refine_skf.cif"), new, failures)
    for k in range(before, len(failures)):
        failures[k] = "%s: %s" % (what, failures[k])
    return listed


def main():
    try:
        import numpy as np
        import gemmi  # noqa: F401
        from cctbx import crystal  # noqa: F401
    except ImportError as error:
        print("%s: skipped" % error)
        return 77
    program = find_program()
    if not program or not os.access(program, os.X_OK):
        print("the stackfit program was not found (--program PATH or STACKFIT_PROGRAM): skipped")
        # Run by ctest (tools/run_check.py) the build holds it: missing, it fails.
        return 1 if os.environ.get("KESTREL_CHECK_STRICT") == "1" else 77
    failures = []
    with tempfile.TemporaryDirectory(prefix="stackfit_refinement_") as scratch:
        shutil.copy(DATA_SFC, os.path.join(scratch, "data.sfc"))
        text = open(EXAMPLE).read()
        assert CALCULATION in text
        with open(os.path.join(scratch, "truth.skf"), "w") as f:
            f.write(text.replace(CALCULATION, "POWDER %g %g %g BCKG_LEVEL 50 SCALEF 20" % (START, END, STEP)))
        try:
            run(program, scratch, "truth.skf")
            with open(os.path.join(scratch, "truth.dat")) as f:
                lines = f.readlines()
            lines[1] = "%12.4f%12.4f%12.4f\n" % (START + TRUE_ZERO, STEP, END + TRUE_ZERO)
            with open(os.path.join(scratch, "observed.dat"), "w") as f:
                f.writelines(lines)
            with open(os.path.join(scratch, "refine.skf"), "w") as f:
                f.write(REFINEMENT)
            screen = run(program, scratch, "refine.skf")
            first = check_results(np, scratch, screen, "refinement", failures)
            # The refined input as a user continues the refinement.
            rerun = run(program, scratch, "refine_new.skf")
            start = re.search(r" => Iteration\s+0\s+R-Factor =\s*\S+\s+Chi2 =\s*(\S+)", rerun)
            print("rerun: chi2 at the start %s" % (start.group(1) if start else "?"))
            if not start or abs(float(start.group(1)) - first[1]) > 2e-3 * first[1]:
                failures.append("rerun: the chi-square at the start is not that of the refined values (%.5f)"
                                % first[1])
            again = check_results(np, scratch, rerun, "rerun", failures)
            if again[1] > first[1] * (1 + 2e-3):
                failures.append("rerun: chi-square %.5f above the first refinement's %.5f" % (again[1], first[1]))
        except (RuntimeError, subprocess.TimeoutExpired, OSError, KeyError, ValueError) as error:
            failures.append(str(error))
    if failures:
        print("\n".join(failures))
        return 1
    print("refinement result files: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
