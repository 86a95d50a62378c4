#!/usr/bin/env python3
# Console runs of bisectix06 as a user makes them: the program in a scratch
# directory, standard input from a file, its exit status, screen and output
# files checked. Plain python3 only.
#   run_cases.py PROGRAM DATA golden CASE [--update]
#   run_cases.py PROGRAM DATA oracle
#   run_cases.py PROGRAM DATA cells [FILE [CASE]]
#   run_cases.py PROGRAM DATA screen CASE TEXT
#   run_cases.py PROGRAM DATA fom
#   run_cases.py PROGRAM DATA guard CASE BOUND
#   run_cases.py PROGRAM DATA threads [DIR/]CASE [BOUND]
#   run_cases.py PROGRAM DATA thread_table [BENCH_DIR]
#   run_cases.py PROGRAM DATA exports
#   run_cases.py PROGRAM DATA extremes
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# Golden cases: name -> (input files, argument or None, stdin file, exit status).
CASES = {
    "silicon": (["silicon.bsx"], "silicon.bsx", "empty.in", 0),
    "prompt": (["silicon.bsx"], None, "silicon_name.in", 0),
    "prompt_eof": ([], None, "empty.in", 1),
    "missing_file": ([], "nothere.bsx", "empty.in", 1),
    "bad_counts": (["bad_counts.bsx"], "bad_counts.bsx", "empty.in", 1),
    "bad_data_line": (["bad_data_line.bsx"], "bad_data_line.bsx", "empty.in", 1),
    "bad_record8": (["bad_record8.bsx"], "bad_record8.bsx", "empty.in", 1),
    "few_lines": (["few_lines.bsx"], "few_lines.bsx", "empty.in", 1),
    "zero_too_big": (["zero_too_big.bsx"], "zero_too_big.bsx", "empty.in", 1),
    "tolerated_lines": (["tolerated_lines.bsx"], "tolerated_lines.bsx", "empty.in", 1),
    "no_solution": (["no_solution.bsx"], "no_solution.bsx", "empty.in", 0),
    "small_d": (["small_d.bsx"], "small_d.bsx", "empty.in", 1),
    "many_lines": (["many_lines.bsx"], "many_lines.bsx", "empty.in", 0),
    "garnet_review": (["garnet_review.bsx"], "garnet_review.bsx", "empty.in", 0),
    # Whole runs whose triclinic stage walks volume domains without a new cell:
    # their golden listings are the program's own output, a regression guard
    # of that walk, not an independent truth (see golden/README).
    "walk_kyanite": ([("structures/kyanite.bsx", "kyanite.bsx")], "kyanite.bsx", "empty.in", 0),
    "walk_chalcanthite_i": ([("structures/chalcanthite_i.bsx", "chalcanthite_i.bsx")], "chalcanthite_i.bsx",
                            "empty.in", 0),
    "walk_wollastonite": ([("structures/wollastonite.bsx", "wollastonite.bsx")], "wollastonite.bsx", "empty.in", 0),
    "walk_p1_zp": (["p1_zp.bsx"], "p1_zp.bsx", "empty.in", 0),
    # A run whose triclinic stage reaches the bound on its work (set low by
    # CASE_ENV): hypotheses of three volume domains stop at their shares, on
    # any number of threads at the same step (see golden/README).
    "walk_nacl": ([("structures/nacl.bsx", "nacl.bsx")], "nacl.bsx", "empty.in", 0),
    # Exports: every file the run writes is compared (golden files written by hand, see golden/README).
    "export_theta": (["silicon_theta.bsx", ("export_theta.ini", "bisectix04.ini")], "silicon_theta.bsx",
                     "export_theta.in", 0, True),
    "export_irf": (["si_irf.bsx", "si_irf_background.xy", "si.irf"], "si_irf.bsx", "export_irf.in", 0, True),
    "export_bad_option": (["silicon.bsx"], "silicon.bsx", "export_bad_option.in", 0, True),
    "export_bad_uvw": (["silicon.bsx"], "silicon.bsx", "export_bad_uvw.in", 0, True),
    "export_no": (["silicon.bsx"], "silicon.bsx", "export_no.in", 0, True),
    "export_irf_missing": (["silicon.bsx"], "silicon.bsx", "export_irf_missing.in", 0, True),
}
# Environment of a golden case's run.
# walk_p1_zp and walk_chalcanthite_i run their triclinic stage to its end,
# so that their golden iteration counts are those of the whole search (under
# the default bound the hypothesis that accepts the cell stops at its share
# after it: the same rows, other iteration counts).
CASE_ENV = {"walk_nacl": {"KESTREL_TRICLINIC_BOXES": "20000"},
            "walk_p1_zp": {"KESTREL_TRICLINIC_BOXES": "1000000000"},
            "walk_chalcanthite_i": {"KESTREL_TRICLINIC_BOXES": "1000000000"},
            # Each triclinic domain cut short at once: every domain is listed.
            "domains_triclinic": {"KESTREL_TRICLINIC_BOXES": "1"},
            "domains_triclinic_density": {"KESTREL_TRICLINIC_BOXES": "1"}}
# The bound on the work of the triclinic stage for the cubic lists run whole:
# their triclinic stage searches the sub-cells of the lattice in the volumes
# left once its cell is found, for some 10 s (30 s under ASan) per list under
# the default bound.
CUBIC_WHOLE_BOXES = "2000"
OUTPUTS = (".ind", ".ucp", ".ord")
EXPORTS = re.compile(r"(_[0-9]+\.pcr|_[0-9]+_expo\.in|_[0-9]+\.cry|_bisectix_cell\.sum)$")
TIME = re.compile(r"(CALCULATION TIME :|TIME FOR SEARCH DOWN TO [A-Z /]+ SYMMETRY:)\s*[0-9.*]+")
# The date and time of writing in the cell summary, same width.
STAMP = re.compile(r"[0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")


def mask(text):
    return STAMP.sub("DD/MM/YY hh:mm:ss", TIME.sub(lambda m: m.group(1) + " <time>", text))


def read(path):
    # latin-1: the control files hold one byte 0xEB.
    with open(path, encoding="latin-1", newline="") as f:
        return f.read()


def run(program, data, files, arg, stdin_name, workdir, extra_env=None, timeout=120):
    for f in files:
        # A pair copies a file under another name.
        src, dst = f if isinstance(f, tuple) else (f, f)
        shutil.copy(os.path.join(data, src), os.path.join(workdir, dst))
    env = dict(os.environ)
    env.pop("KESTREL", None)
    env.pop("TRACEWELL", None)
    env.pop("KESTREL_TRICLINIC_BOXES", None)
    env.update(extra_env or {})
    with open(os.path.join(data, stdin_name)) as stdin:
        p = subprocess.run([program] + ([arg] if arg else []), cwd=workdir, stdin=stdin,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=timeout)
    return p.returncode, p.stdout.decode()


def golden(program, data, case, update):
    files, arg, stdin_name, status = CASES[case][:4]
    all_outputs = len(CASES[case]) > 4 and CASES[case][4]
    gdir = os.path.join(data, "golden", case)
    with tempfile.TemporaryDirectory() as w:
        rc, out = run(program, data, files, arg, stdin_name, w, CASE_ENV.get(case))
        got = {"screen.txt": mask(out)}
        code = os.path.splitext(arg or "silicon.bsx")[0]
        # The export cases compare the exports, the settings and the screen.
        for ext in OUTPUTS if not all_outputs else ():
            p = os.path.join(w, code + ext)
            if os.path.exists(p):
                got[code + ext] = mask(read(p))
        if all_outputs:
            for name in os.listdir(w):
                if EXPORTS.search(name):
                    got[name] = mask(read(os.path.join(w, name)))
        if os.path.exists(os.path.join(w, "bisectix04.ini")):
            got["bisectix04.ini"] = read(os.path.join(w, "bisectix04.ini"))
    if rc != status:
        print("%s: exit status %d, expected %d" % (case, rc, status))
        print(out)
        return 1
    if update:
        os.makedirs(gdir, exist_ok=True)
        for name, text in got.items():
            # Golden files written by hand are never replaced by the program's output.
            if all_outputs and name != "screen.txt":
                continue
            with open(os.path.join(gdir, name), "w", encoding="latin-1", newline="") as f:
                f.write(text)
        return 0
    bad = 0
    want = sorted(n for n in os.listdir(gdir) if n != "README") if os.path.isdir(gdir) else []
    if sorted(got) != want:
        print("%s: files %s, expected %s" % (case, sorted(got), want))
        bad = 1
    for name in want:
        if name in got and got[name] != read(os.path.join(gdir, name)):
            print("%s: %s differs from the golden file" % (case, name))
            bad = 1
    return bad


def ind_values(text):
    a = float(re.search(r"DIRECT PARAMETERS :\s+A=\s*([0-9.]+)", text).group(1))
    ncalc = int(re.search(r"LINES CALCULATED =\s*(\d+)", text).group(1))
    M = float(re.search(r"1\.- M\(\s*\d+\) =\s*([0-9.]+)", text).group(1))
    F = float(re.search(r"2\.- F\(\s*\d+\) =\s*([0-9.]+)", text).group(1))
    z = re.search(r"REFINED ZERO-POINT SHIFT :\s*(-?[0-9.]+)", text)
    return a, ncalc, M, F, float(z.group(1)) if z else 0.0


def oracle(program, data):
    bad = 0
    for line in open(os.path.join(data, "oracles.txt")):
        if line.startswith("#") or not line.strip():
            continue
        case, a_true, a_ls, z_ls, _, n, ncalc, M, F = line.split()
        with tempfile.TemporaryDirectory() as w:
            rc, out = run(program, data, [case + ".bsx"], case + ".bsx", "empty.in", w)
            ucp = open(os.path.join(w, case + ".ucp")).read().splitlines()[7:]
            ind = open(os.path.join(w, case + ".ind")).read()
        rows = [r.split() for r in ucp if "Cubic" in r]
        msgs = []
        if rc != 0:
            msgs.append("exit status %d" % rc)
        if len(rows) != 1:
            msgs.append("%d cubic rows in the .ucp" % len(rows))
        else:
            a, nc, m, f, z = ind_values(ind)
            if abs(float(rows[0][0]) - float(a_true)) > 2e-4:
                msgs.append("a %s, true %s" % (rows[0][0], a_true))
            if abs(a - float(a_ls)) > 2e-4:
                msgs.append("refined a %.5f, weighted lstsq %s" % (a, a_ls))
            if abs(z - float(z_ls)) > 2e-3:
                msgs.append("zero %.4f, least squares %s" % (z, z_ls))
            if nc != int(ncalc):
                msgs.append("n_calc %d, cctbx %s" % (nc, ncalc))
            if abs(m - float(M)) > 0.02 * float(M) or abs(f - float(F)) > 0.02 * float(F):
                msgs.append("M %.1f F %.1f, recomputed %s %s" % (m, f, M, F))
            if int(rows[0][-2]) != int(n):
                msgs.append("N %s, listing %s" % (rows[0][-2], n))
        if msgs:
            print("%s: %s" % (case, "; ".join(msgs)))
            bad = 1
    return bad


TITLES = {"Cubic": "C U B I C", "Tetrag.": "T E T R A G O N A L", "Hexag.": "H E X A G O N A L",
          "Orthorh.": "O R T H O R H O M B I C", "Monocl.": "M O N O C L I N I C",
          "Tricl.": "T R I C L I N I C"}


def reduced_form(cell):
    """Sorted edges and sorted |cos| of the angles of the three shortest
    non-coplanar lattice vectors of a cell (a Buerger cell: the Niggli cell's
    edges, its angles up to sign)."""
    a, b, c = cell[:3]
    ca, cb, cg = (math.cos(math.radians(x)) for x in cell[3:6])
    g = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]]
    dot = lambda u, v: sum(u[i] * g[i][j] * v[j] for i in range(3) for j in range(3))
    r = range(-3, 4)
    vecs = sorted((dot(v, v), v) for v in ((i, j, k) for i in r for j in r for k in r) if any(v))
    cross = lambda u, v: (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    basis = [vecs[0][1]]
    for _, v in vecs:
        if len(basis) == 1 and any(cross(basis[0], v)):
            basis.append(v)
        elif len(basis) == 2 and sum(x * y for x, y in zip(cross(basis[0], basis[1]), v)) != 0:
            basis.append(v)
            break
    edges = [math.sqrt(dot(v, v)) for v in basis]
    coss = [abs(dot(basis[i], basis[j])) / (edges[i] * edges[j]) for i, j in ((1, 2), (0, 2), (0, 1))]
    return sorted(edges), sorted(coss)


def similar_reduced(row, niggli):
    """Edges within 0.2 %, angles within about 0.2 deg (|cos| within 0.0035)."""
    e1, c1 = reduced_form(row)
    e2, c2 = reduced_form(niggli)
    return all(abs(x - y) <= 0.002 * y for x, y in zip(e1, e2)) and all(abs(x - y) <= 0.0035 for x, y in zip(c1, c2))


PASS_SHIFT = re.compile(r"ZERO ERROR ON INPUT DATA =\s*(-?[0-9.]+)")
ZERO_LINE = re.compile(r"^( *)REFINED ZERO-POINT SHIFT :", re.M)
ZERO_INDENT = {"Cubic": 6, "Tetrag.": 6, "Hexag.": 6, "Orthorh.": 2, "Monocl.": 1, "Tricl.": 1}


def cells(program, data, name="cells.txt", only=None):
    """Cells of data/cells.txt (cctbx truth): a .ucp row of the true system with
    the true cell (edges within 0.2 %, angles within 0.2 deg), whose pass shift
    plus refined zero undoes the shift put on the lines (within 0.005 deg).
    Triclinic rows hold the reduced cell: they are compared with the Niggli
    cell, an angle also matching the supplement of the Niggli angle."""
    bad = 0
    for line in open(os.path.join(data, name)):
        if line.startswith("#") or not line.strip():
            continue
        f = line.split()
        if only and f[0] != only:
            continue
        case, word, truth, zero = f[0], f[1], [float(x) for x in f[2:8]], float(f[14])
        if word == "Tricl.":
            truth = [float(x) for x in f[8:14]]
        with tempfile.TemporaryDirectory() as w:
            rc, out = run(program, data, [case + ".bsx"], case + ".bsx", "empty.in", w)
            ucp = open(os.path.join(w, case + ".ucp")).read().splitlines()[7:]
            ind = open(os.path.join(w, case + ".ind")).read()
        msgs = []
        if rc != 0:
            msgs.append("exit status %d" % rc)
        rows = [[float(x) for x in r.split()[:6]] + [float(r.split()[8])] for r in ucp if word in r.split()]
        def angle_ok(x, t):
            return abs(x - t) <= 0.2 or (word == "Tricl." and abs(180.0 - x - t) <= 0.2)
        ok = [r for r in rows if all(abs(r[i] - truth[i]) <= 0.002 * truth[i] for i in range(3)) and
              all(angle_ok(r[i], truth[i]) for i in range(3, 6))]
        # An oblique cell may be found in another setting of the same lattice.
        if word == "Monocl.":
            ok = [r for r in rows if similar_reduced(r, [float(x) for x in f[8:14]])]
        if not ok:
            msgs.append("no %s row with the cell %s in %s" % (word, truth, ucp))
        if word == "Tricl.":
            # a triclinic lattice has no solution of a higher system
            higher = [r for r in ucp if set(r.split()) & (set(TITLES) - {word})]
            if higher:
                msgs.append("rows of a higher system: %s" % higher)
        # The shift of the pass that found the first solution of the system.
        at = ind.find(TITLES[word])
        shifts = PASS_SHIFT.findall(ind[:at]) if at >= 0 else []
        shift = float(shifts[-1]) if shifts else 0.0
        if ok:
            shift += ok[0][6]  # the refined zero, when refined
        if abs(shift + zero) > 0.005:
            msgs.append("pass shift %.3f, lines shifted by %+.3f" % (shift, zero))
        # The refined-zero line of the system's first block keeps its indent.
        zl = ZERO_LINE.search(ind, at) if at >= 0 else None
        if zl and len(zl.group(1)) != ZERO_INDENT[word]:
            msgs.append("zero line indented by %d, not %d" % (len(zl.group(1)), ZERO_INDENT[word]))
        if msgs:
            print("%s: %s" % (case, "; ".join(msgs)))
            bad = 1
    return bad


def block_values(text, title):
    """N, n_calc, M(N) and F(N) of the first solution block of a system."""
    block = text[text.index(title):]
    N = int(re.search(r"LINES INDEXED    =\s*(\d+)", block).group(1))
    ncalc = int(re.search(r"LINES CALCULATED =\s*(\d+)", block).group(1))
    M = float(re.search(r"1\.- M\(\s*\d+\) =\s*([0-9.]+)", block).group(1))
    F = float(re.search(r"2\.- F\(\s*\d+\) =\s*([0-9.]+)", block).group(1))
    return N, ncalc, M, F


def fom(program, data):
    """The first solution block of the case's system against data/fom_oracles.txt
    (cctbx count of the Laue class's reflections, M and F recomputed from the
    listed lines): N and n_calc exact, M and F within 2 %."""
    rows = [l.split() for l in open(os.path.join(data, "fom_oracles.txt")) if l.strip() and not l.startswith("#")]

    def one(row):
        case, word, n, ncalc, M, F = row
        with tempfile.TemporaryDirectory() as w:
            rc, out = run(program, data, [case + ".bsx"], case + ".bsx", "empty.in", w)
            ind = open(os.path.join(w, case + ".ind")).read()
        if rc != 0 or TITLES[word] not in ind:
            return "%s: exit status %d, %s block %s" % (case, rc, word, TITLES[word] in ind)
        got = block_values(ind, TITLES[word])
        msgs = []
        if got[:2] != (int(n), int(ncalc)):
            msgs.append("N %d n_calc %d, oracle %s %s" % (got[0], got[1], n, ncalc))
        if abs(got[2] - float(M)) > 0.02 * float(M) or abs(got[3] - float(F)) > 0.02 * float(F):
            msgs.append("M %.1f F %.1f, recomputed %s %s" % (got[2], got[3], M, F))
        return "%s: %s" % (case, "; ".join(msgs)) if msgs else None

    # the triclinic searches take the longest; the runs are independent
    with ThreadPoolExecutor(max_workers=4) as pool:
        bad = [m for m in pool.map(one, rows) if m]
    for m in bad:
        print(m)
    return 1 if bad else 0


# Monoclinic limits that the search refuses or cannot finish: the message on
# the screen and in the listing, and the run goes on to its end.
LIMIT_CASES = {
    "p21c_beta80": " THE MONOCLINIC SEARCH NEEDS  90 <= BETA MINIMUM < BETA MAXIMUM <= 180 DEGREES",
    "p21c_beta180": " THE MONOCLINIC SEARCH IS STOPPED: MORE THAN 200000 TRIAL CELLS (CHECK THE LIMITS ON BETA)",
}


def limits(program, data):
    bad = 0
    for case, text in LIMIT_CASES.items():
        with tempfile.TemporaryDirectory() as w:
            rc, out = run(program, data, [case + ".bsx"], case + ".bsx", "empty.in", w)
            ind = open(os.path.join(w, case + ".ind")).read()
        if rc != 0 or text not in out.splitlines() or text not in ind.splitlines() or "CALCULATION TIME" not in out:
            print("%s: exit status %d, no line %r on the screen and in the listing before the end" % (case, rc, text))
            bad = 1
    return bad


BOUNDS = re.compile(r"LOWER BOUND =\s*([0-9.]+) A\*\*3\s+HIGHER BOUND =\s*([0-9.]+)")


def domains(program, data):
    """The volume domains of data/domains.txt, in order, and nothing else."""
    bad = 0
    for line in open(os.path.join(data, "domains.txt")):
        if line.startswith("#") or not line.strip():
            continue
        case, want = line.split()[0], line.split()[1:]
        with tempfile.TemporaryDirectory() as w:
            rc, out = run(program, data, [case + ".bsx"], case + ".bsx", "empty.in", w, CASE_ENV.get(case))
            ind = open(os.path.join(w, case + ".ind")).read()
        got = ["%s-%s" % m for m in BOUNDS.findall(ind)]
        if rc != 0 or got != want:
            print("%s: exit status %d, domains %s, expected %s" % (case, rc, got, want))
            bad = 1
    return bad


def screen(program, data, case, text):
    """Exit status 0, and the text on the screen and in the listing."""
    with tempfile.TemporaryDirectory() as w:
        rc, out = run(program, data, [case + ".bsx"], case + ".bsx", "empty.in", w)
        ind = open(os.path.join(w, case + ".ind")).read()
    if rc != 0 or text not in out or text not in ind:
        print("%s: exit status %d; text %r on the screen %s, in the listing %s"
              % (case, rc, text, text in out, text in ind))
        print(out)
        return 1
    return 0


# Malformed inputs, each a copy of silicon.bsx with one line replaced (file
# line number, counted from 1 with the leading comment lines, and its new
# text; None removes the line and everything after it, REMOVED the line
# alone), and the screen lines
# the run must show. Each runs in a directory holding the listings of a good
# run of silicon.bsx, which must stay byte for byte as they were.
REMOVED = object()
MALFORMED = [
    ("instrument", [(7, "! INSTRM: x")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE  7!", " => Line content: ! INSTRM: x"]),
    ("wavelength line", [(8, "! WAVE: 1.540598 abc 1.0")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE  8!", " => Line content: ! WAVE: 1.540598 abc 1.0"]),
    ("counts", [(10, "  15  2  1  x  0  0  0  0")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 10!", " => Line content:   15  2  1  x  0  0  0  0"]),
    # the record goes on in the next line, where the read fails
    ("counts continued", [(10, "  15  2  1  0\n  0  y  0  0")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 11!", " => Line content:   0  y  0  0"]),
    ("limits", [(11, "  25.00 25.00 zz 0.0 2500.0 90.0 125.0")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 11!",
      " => Line content:   25.00 25.00 zz 0.0 2500.0 90.0 125.0"]),
    ("wavelength and density", [(12, "  1.540598 0.0 q 0.0")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 12!", " => Line content:   1.540598 0.0 q 0.0"]),
    ("end of file in the header", [(12, None)], [" ! ERROR READING THE silicon.bsx FILE AT LINE 12!"]),
    # record 7 read from record 8, record 8 from the first data line
    ("wavelength and density line missing", [(12, REMOVED)],
     [" ERROR IN READING !", " ! ERROR READING THE silicon.bsx FILE AT LINE 13!", " => Line content:     28.440",
      " => EPS and FOM, at least two values, are read from this line: is a header line missing?"]),
    ("record 8 with one value", [(13, "  0.030   ! EPS alone")],
     [" ERROR IN READING !", " ! ERROR READING THE silicon.bsx FILE AT LINE 13!",
      " => Line content:   0.030   ! EPS alone"]),
    ("record 8 with four values", [(13, "  0.030 10.0 0 0")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 13!", " => Line content:   0.030 10.0 0 0"]),
    ("record 8 unreadable", [(13, "  0.030 1O.0 0 0 0")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 13!", " => Line content:   0.030 1O.0 0 0 0"]),
    ("record 8 ISUP", [(13, "  0.030 10.0 0 0 0 5")],
     [" ! ISUP must be 0, 1 or 2: 5 read at line 13 of silicon.bsx"]),
    ("zero too big", [(13, "  0.030 10.0 0 0.7 0")], ["  Error in reading : too big value for zero !"]),
    # NaN would give NaN errors for every line and no solution
    ("record 8 EPS nan", [(13, "  nan 10.0 0 0 0   ! EPS FOM N_IMP ZERO_search ZERO_refinement")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 13!",
      " => Line content:   nan 10.0 0 0 0   ! EPS FOM N_IMP ZERO_search ZERO_refinement"]),
    # a word among the values: the line is no line of one position 1.0
    ("data line with a word after the position", [(16, "  1   2   x   4.0   5.")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 16!", " => Line content:   1   2   x   4.0   5."]),
    ("data line with nan after the position", [(16, "    56.120 nan")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 16!", " => Line content:     56.120 nan"]),
    ("data line", [(16, "    56.1x0")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 16!", " => Line content:     56.1x0"]),
    ("position out of reach", [(16, "    -5.000")],
     [" ! ERROR READING THE silicon.bsx FILE AT LINE 16!", " => the position gives no d-spacing at this wavelength"]),
]


def malformed(program, data):
    bad = 0
    good = open(os.path.join(data, "silicon.bsx")).read().split("\n")
    with tempfile.TemporaryDirectory() as w:
        rc, _ = run(program, data, ["silicon.bsx"], "silicon.bsx", "empty.in", w)
        before = {n: open(os.path.join(w, n), "rb").read() for n in sorted(os.listdir(w))}
        if rc != 0 or not {"silicon.ind", "silicon.ucp", "silicon.ord"} <= set(before):
            print("the good run: exit status %d, files %s" % (rc, sorted(before)))
            return 1
        for name, changes, want in MALFORMED:
            lines = list(good)
            for number, text in sorted(changes, reverse=True):
                lines = (lines[:number - 1] if text is None else lines[:number - 1] + lines[number:] if text is REMOVED
                         else lines[:number - 1] + [text] + lines[number:])
            with open(os.path.join(w, "silicon.bsx"), "w") as f:
                f.write("\n".join(lines) + ("\n" if changes[-1][1] is None else ""))
            env = dict(os.environ)
            env.pop("KESTREL", None)
            with open(os.path.join(data, "empty.in")) as stdin:
                p = subprocess.run([program, "silicon.bsx"], cwd=w, stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, timeout=120)
            screen = p.stdout.decode().splitlines()
            at = [i for i in range(len(screen)) if screen[i:i + len(want)] == want]
            after = {n: open(os.path.join(w, n), "rb").read() for n in sorted(os.listdir(w))}
            after.pop("silicon.bsx")
            msgs = []
            if p.returncode != 1:
                msgs.append("exit status %d" % p.returncode)
            if not at:
                msgs.append("screen lines %s not in %s" % (want, screen[-6:]))
            changed = [n for n in set(before) | set(after) if n != "silicon.bsx" and before.get(n) != after.get(n)]
            if changed:
                msgs.append("files changed, added or removed: %s" % sorted(changed))
            if msgs:
                print("%s: %s" % (name, "; ".join(msgs)))
                bad = 1
            with open(os.path.join(w, "silicon.bsx"), "w") as f:
                f.write("\n".join(good))
    return bad


# Each integer of the header written as an extreme value (the largest int,
# its negative and the most negative int): the run reads it or refuses it
# naming its line; none ends on a signal or leaves a temporary file beside
# the user's. Rows: input file, file line, the line with {} for the value,
# and the text the screen shows where the value is refused ({} the value;
# a dictionary of the values refused: the others are read).
EXTREME_VALUES = ("2147483647", "-2147483647", "-2147483648")
TOLERATED = " => N_IMP = {} read at line {} of {}"
EXTREMES = [("silicon.bsx", 7, "! INSTRM: {}", None)] + [
    ("silicon.bsx", 10, "  " + "  ".join("{}" if k == i else w for k, w in enumerate("15 2 1 0 0 0 0 0".split())),
     refused) for i, refused in [(0, {v: "given in silicon.bsx, line 10" for v in EXTREME_VALUES[1:]}), (1, "{} read at line 10 of silicon.bsx"),
                                 (2, None), (3, None), (4, None), (5, None), (6, None), (7, None)]] + [
    (name, line, "  0.030 10.0 {} 0 0", TOLERATED.replace("{} read at line {} of {}",
                                                           "{} read at line %d of %s" % (line, name)))
    for name, line in [("silicon.bsx", 13), ("cscl.bsx", 12)]] + [
    ("silicon.bsx", 13, "  0.030 10.0 0 0 {}", None),
    ("silicon.bsx", 13, "  0.030 10.0 0 0 0 {}", "ISUP must be 0, 1 or 2: {} read at line 13 of silicon.bsx"),
    ("silicon.bsx", 13, "  0.030 10.0 0 0 0 {} 0", None),
]


def extremes(program, data):
    def one(row_value):
        (name, number, text, refused), value = row_value
        if isinstance(refused, dict):
            refused = refused.get(value)
        lines = open(os.path.join(data, name)).read().split("\n")
        lines[number - 1] = text.format(value)
        with tempfile.TemporaryDirectory() as w:
            with open(os.path.join(w, name), "w") as f:
                f.write("\n".join(lines))
            env = dict(os.environ)
            env.pop("KESTREL", None)
            with open(os.path.join(data, "empty.in")) as stdin:
                p = subprocess.run([program, name], cwd=w, stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, timeout=300)
            out = p.stdout.decode()
            msgs = []
            left = [n for n in os.listdir(w) if n.startswith(".kestrel")]
            if left:
                msgs.append("temporaries left: %s" % left)
            if refused is None and p.returncode != 0:
                msgs.append("exit status %d, read as a value expected" % p.returncode)
            if refused is not None and (p.returncode != 1 or refused.format(value) not in out):
                msgs.append("exit status %d, %r not on the screen %s" % (p.returncode, refused.format(value),
                                                                          out.splitlines()[-4:]))
            return "%s line %d = %s: %s" % (name, number, value, "; ".join(msgs)) if msgs else None
    rows = [(row, v) for row in EXTREMES for v in EXTREME_VALUES]
    with ThreadPoolExecutor(max_workers=3) as pool:
        bad = [m for m in pool.map(one, rows) if m]
    for m in bad:
        print(m)
    return 1 if bad else 0


# Runs of silicon.bsx through the exports, in a directory holding files of an
# earlier run ("! an earlier NAME file"): name, the settings file's text (or
# None), other files (name, text), the answers on standard input, the exit
# status, the screen lines wanted one after the other, the earlier files
# that must keep their bytes, and the files written with a text each holds.
# A value wider than its field refuses the file it would fill with
# asterisks; one that fills its field exactly is written (F8.4: 999.9999).
SI_IRF = ("wide.irf", "A resolution file whose angular range goes beyond two-theta\nJOBT XRAY\n"
          "WAVE 1.540598 1.540598 0.0\nTHRG 5.0 0.02 1000000.0\nPROF 7 0.0 0.0 0.0\n"
          " 0.01 -0.02 0.03 0.0 0.0 0.0\n")
EXPORT_CASES = [
    ("U too wide for its field", None, [], "y\n3\n12345 -0.0234 0.0345\n", 1,
     [" ! ERROR WRITING THE silicon_1.pcr FILE ! U = 12345 does not fit its field of 8 characters",
      " => silicon_1.pcr is not written; an earlier file of that name is left as it was"],
     ["silicon_1.pcr"], [("silicon_1.cry", "5.4309"), ("silicon_bisectix_cell.sum", "BISEC04C")]),
    ("U as wide as its field", None, [], "y\n3\n999.9999 -0.0234 0.0345\n", 0,
     [" ==> silicon_1.pcr file has been created (Kestrel input file)"],
     [], [("silicon_1.pcr", "999.9999 -0.0234  0.0345"), ("silicon_1.cry", "5.4309")]),
    ("Thmax of a resolution file too wide for its field", None, [SI_IRF], "y\n9\nwide.irf\n", 1,
     [" ! ERROR WRITING THE silicon_1.pcr FILE ! Thmax = 1000000 does not fit its field of 10 characters",
      " => silicon_1.pcr is not written; an earlier file of that name is left as it was"],
     ["silicon_1.pcr"], [("silicon_1.cry", "5.4309")]),
    # the mistyped key is passed over: the question is asked
    ("settings line of no key", "[KESTREL]\ncreate_PRC_input_file=n\n[CRYSFIRE]\ncreate_CRY_input_file=y\n",
     [], "n\n", 0,
     [" => Warning: bisectix04.ini line 2: no setting of this program; the line is passed over: "
      "create_PRC_input_file=n"],
     [], [("silicon_1.cry", "5.4309"), ("bisectix04.ini", "create_PCR_input_file=n")]),
]


def export_cases(program, data):
    bad = 0
    for name, ini, others, answers, status, want, kept, written in EXPORT_CASES:
        with tempfile.TemporaryDirectory() as w:
            shutil.copy(os.path.join(data, "silicon.bsx"), w)
            files = dict(others)
            if ini is not None:
                files["bisectix04.ini"] = ini
            for k in kept:
                files[k] = "! an earlier %s file\n" % k
            for n, text in files.items():
                with open(os.path.join(w, n), "w") as f:
                    f.write(text)
            env = dict(os.environ)
            env.pop("KESTREL", None)
            env.pop("TRACEWELL", None)
            p = subprocess.run([program, "silicon.bsx"], cwd=w, input=answers.encode(), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env, timeout=120)
            screen = p.stdout.decode().splitlines()
            msgs = []
            if p.returncode != status:
                msgs.append("exit status %d" % p.returncode)
            if not [i for i in range(len(screen)) if screen[i:i + len(want)] == want]:
                msgs.append("screen lines %s not in %s" % (want, screen[-12:]))
            for k in kept:
                if read(os.path.join(w, k)) != files[k]:
                    msgs.append("%s changed" % k)
            for n, text in written:
                got = read(os.path.join(w, n)) if os.path.exists(os.path.join(w, n)) else None
                if got is None or text not in got or "*" in got:
                    msgs.append("%s: %r" % (n, got))
            if [n for n in os.listdir(w) if n.startswith(".kestrel-")]:
                msgs.append("temporaries left")
            if msgs:
                print("%s: %s" % (name, "; ".join(msgs)))
                bad = 1
    return bad


def stopped(program, data, case):
    """A run stopped by SIGTERM or SIGINT, or by SIGXCPU when it reaches a soft
    CPU limit (set below its hard limit), while its triclinic search runs, in a
    directory with the files of an earlier run (its listings, exports,
    summaries, settings and the condensed results of an earlier stopped run)
    or none: every file of the directory keeps its bytes, except the
    condensed results of the stopped run (CASE_stopped.ucp), which the
    message names and which hold the whole heading and the rows of the
    solutions found so far, the true cell's row among them; no temporary is
    left. The run's screen is a terminal (a pty), so its lines come as
    written: the signal is sent, or the soft CPU limit set a second or two
    beyond the CPU time the run has used, once the triclinic search has
    started."""
    import pty
    import resource
    import select
    import signal
    import time
    word = next(l.split()[1] for l in open(os.path.join(data, "structures", "structures.txt"))
                if l.split() and l.split()[0] == case)
    kept = case + "_stopped.ucp"
    bad = 0
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGXCPU):
        for old in (True, False):
            with tempfile.TemporaryDirectory() as w:
                shutil.copy(os.path.join(data, "structures", case + ".bsx"), w)
                if old:
                    for name in (case + ".ind", case + ".ucp", case + ".ord", case + "_1.pcr", case + "_1.cry",
                                 case + "_bisectix_cell.sum", kept, "bisectix04.ini"):
                        with open(os.path.join(w, name), "wb") as f:
                            f.write(("! an earlier " + name + " file\n").encode())
                before = {n: open(os.path.join(w, n), "rb").read() for n in os.listdir(w)}
                master, slave = pty.openpty()
                env = dict(os.environ)
                env.pop("KESTREL", None)
                p = subprocess.Popen([program, case + ".bsx"], cwd=w, stdin=subprocess.DEVNULL, stdout=slave,
                                     stderr=subprocess.PIPE, env=env)
                os.close(slave)
                seen, started, deadline = b"", False, time.time() + 120
                while not started and time.time() < deadline:
                    r, _, _ = select.select([master], [], [], 1.0)
                    if r:
                        try:
                            seen += os.read(master, 65536)
                        except OSError:
                            break
                    started = b"SEARCH OF TRICLINIC SOLUTION(S)" in seen
                if sig == signal.SIGXCPU:
                    # utime and stime, fields 14 and 15 of the process's stat
                    with open("/proc/%d/stat" % p.pid) as f:
                        ticks = f.read().rsplit(")", 1)[1].split()[11:13]
                    used = sum(int(x) for x in ticks) / os.sysconf("SC_CLK_TCK")
                    hard = resource.prlimit(p.pid, resource.RLIMIT_CPU)[1]
                    resource.prlimit(p.pid, resource.RLIMIT_CPU, (int(used) + 2, hard))
                else:
                    p.send_signal(sig)
                try:
                    err = p.communicate(timeout=60)[1].decode()
                except subprocess.TimeoutExpired:
                    p.kill()
                    err = p.communicate()[1].decode()
                os.close(master)
                after = {n: open(os.path.join(w, n), "rb").read() for n in os.listdir(w)}
                msgs = []
                if not started:
                    msgs.append("the triclinic search did not start")
                if p.returncode != 128 + sig:
                    msgs.append("exit status %s" % p.returncode)
                changed = sorted(n for n in set(before) | set(after) if n != kept and before.get(n) != after.get(n))
                if changed:
                    msgs.append("files changed, added or removed: %s" % changed)
                ucp = after.get(kept, b"").decode()
                rows = ucp.split("\n")
                if not ucp.endswith("\n") or len(rows) < 9 or not rows[0].startswith(" Bisectix CONDENSED"):
                    msgs.append("%s %r" % (kept, ucp))
                else:
                    # every row whole: 6 cell values, the system word, volume, zero, M, F, N, IMP
                    for r in rows[7:-1]:
                        if len(r.split()) != 13:
                            msgs.append("row %r" % r)
                    if not [r for r in rows[7:-1] if word in r.split()]:
                        msgs.append("no %s row in %s" % (word, kept))
                if "Run stopped by a signal" not in err or kept not in err:
                    msgs.append("stderr %r" % err)
                if msgs:
                    print("%s, signal %d, %s: %s" % (case, sig, "old files" if old else "new files", "; ".join(msgs)))
                    bad = 1
    return bad


def structures(program, data, which="all", timeout=300):
    """Line lists of known structures (data/structures, cctbx truth): each run
    ends with status 0 and a row whose reduced cell is the structure's Niggli
    cell (edges within 0.2 %, angles within about 0.2 deg). which "higher"
    runs the lists of a higher system without their triclinic stage and
    "triclinic" the triclinic lists whole, "cubic" the cubic lists whole (their
    triclinic stage stops at a bound of CUBIC_WHOLE_BOXES boxes passed); "all"
    runs every list whole.
    Prints the time of each run."""
    import time
    rows = [l.split() for l in open(os.path.join(data, "structures", "structures.txt"))
            if l.strip() and not l.startswith("#")]

    def one(row):
        case, word, niggli = row[0], row[1], [float(x) for x in row[8:14]]
        if (which == "higher" and word == "Tricl." or which == "triclinic" and word != "Tricl."
                or which == "cubic" and word != "Cubic"):
            return None
        with tempfile.TemporaryDirectory() as w:
            text = open(os.path.join(data, "structures", case + ".bsx")).read().split("\n")
            if which == "higher":
                # the counts line: N ITYPE JC JT JH JO JM JTR
                at = next(i for i, l in enumerate(text) if not l.startswith(("#", "!")) and i > 0 and
                          len(l.split()) == 8 and text[i - 1] and not text[i - 1].startswith(("#", "!")))
                f = text[at].split()
                f[7] = "0"
                text[at] = "  " + "  ".join(f)
            with open(os.path.join(w, case + ".bsx"), "w") as out:
                out.write("\n".join(text))
            env = dict(os.environ)
            env.pop("KESTREL", None)
            env.pop("KESTREL_TRICLINIC_BOXES", None)
            if which == "cubic":
                # one thread each: four lists run at a time
                env["KESTREL_TRICLINIC_BOXES"] = CUBIC_WHOLE_BOXES
                env["KESTREL_THREADS"] = "1"
            t0 = time.time()
            try:
                p = subprocess.run([program, case + ".bsx"], cwd=w, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, timeout=timeout)
                rc = p.returncode
            except subprocess.TimeoutExpired:
                rc = None
            t = time.time() - t0
            ucp = open(os.path.join(w, case + ".ucp")).read().splitlines()[7:] if os.path.exists(
                os.path.join(w, case + ".ucp")) else []
        print("%-16s %-9s %8.2f s  %d rows" % (case, word, t, len(ucp)))
        if rc != 0:
            return "%s: %s" % (case, "not ended in %d s" % timeout if rc is None else "exit status %d" % rc)
        cells = [[float(x) for x in r.split()[:6]] for r in ucp if len(r.split()) == 13]
        if not any(similar_reduced(c, niggli) for c in cells):
            return "%s: no row with the reduced cell %s in %s" % (case, niggli, ucp)
        return None

    with ThreadPoolExecutor(max_workers=4) as pool:
        bad = [m for m in pool.map(one, rows) if m]
    for m in bad:
        print(m)
    return 1 if bad else 0


def guard(program, data, case, bound):
    """A whole run of structures/CASE whose triclinic stage is stopped by a
    bound on its work in each volume domain: each domain that reaches it
    reports one stop line, with the bound, on the screen and in the listing
    alike, and names the hypotheses stopped at their shares, in the order of
    the search; no domain's first hypothesis takes the whole bound, so a
    domain stopped names more than one hypothesis (a bound taken whole by
    the first hypothesis would leave the others of its domain unsearched);
    and with a bound 100 times larger, fewer hypotheses stop in all (the
    shares grow with the bound)."""
    head = " TRICLINIC SEARCH STOPPED IN HYPOTHESES"
    tail = " AT THEIR SHARES OF THE %s BOX TESTS AND TRIALS OF THIS VOLUME DOMAIN: " \
           "THE REST OF THEIR BOXES IS NOT SEARCHED"

    def one(b):
        with tempfile.TemporaryDirectory() as w:
            rc, out = run(program, data, [("structures/%s.bsx" % case, case + ".bsx")], case + ".bsx", "empty.in",
                          w, {"KESTREL_TRICLINIC_BOXES": b})
            ind = open(os.path.join(w, case + ".ind")).read().splitlines()
        return rc, [l for l in out.splitlines() if l.startswith(head)], [l for l in ind if l.startswith(head)]

    msgs = []
    rc, screen, listing = one(bound)
    if rc != 0:
        msgs.append("exit status %d" % rc)
    if screen != listing or not screen:
        msgs.append("stop lines on the screen %r and in the listing %r" % (screen, listing))
    stopped = 0
    for l in screen:
        if not l.endswith(tail % bound):
            msgs.append("stop line %r" % l)
            continue
        hyps = [int(x) for x in l[len(head):-len(tail % bound)].split()]
        stopped += len(hyps)
        if len(hyps) < 2 or len(set(hyps)) != len(hyps):
            msgs.append("hypotheses %s in %r" % (hyps, l))
    rc, screen, _ = one(str(100 * int(bound)))
    more = sum(len(l[len(head):].split(" AT ")[0].split()) for l in screen)
    if rc != 0 or not more < stopped:
        msgs.append("bound x 100: status %d, %d hypotheses stopped (%d at the bound)" % (rc, more, stopped))
    if msgs:
        print("%s: %s" % (case, "; ".join(msgs)))
        return 1
    return 0


def threads(program, data, case, bound=None):
    """A whole run (option 0, every system) of the line list data/CASE.bsx (CASE
    may name a subdirectory) on 1, 4 and 8 threads, the triclinic stage
    bounded by BOUND steps of work when given: the listing, the condensed
    results, the reordered listing and the screen (times masked) are byte for
    byte those of one thread. Without a bound the condensed results hold a
    triclinic row, so that the walk ahead tested the trials and left a cell to
    the search's own thread; with one the screen says that the search stopped,
    so that the bound cut the walk of a unit walked ahead. The trials of the
    triclinic stage run on every thread; a trial made in another order, or one
    left out, or a stop at another step, shows in the listing."""
    src, case = (case + ".bsx", os.path.basename(case) + ".bsx"), os.path.basename(case)
    env = {"KESTREL_TRICLINIC_BOXES": bound} if bound else {}

    def one(n):
        with tempfile.TemporaryDirectory() as w:
            # (a run takes up to half a minute under the sanitizers, minutes on a loaded machine)
            rc, out = run(program, data, [src], case + ".bsx", "empty.in", w, dict(env, KESTREL_THREADS=str(n)),
                          timeout=600)
            got = {"screen": mask(out)}
            for ext in OUTPUTS:
                p = os.path.join(w, case + ext)
                got[ext] = mask(read(p)) if os.path.exists(p) else None
        return rc, got

    with ThreadPoolExecutor(max_workers=3) as pool:
        runs = dict(zip((1, 4, 8), pool.map(one, (1, 4, 8))))
    msgs = []
    for n, (rc, got) in runs.items():
        if rc != 0:
            msgs.append("exit status %d on %d threads" % (rc, n))
        if n != 1:
            msgs += ["%s on %d threads differs from one thread" % (k, n) for k in got if got[k] != runs[1][1][k]]
    ucp = runs[1][1][".ucp"] or ""
    if bound:
        if " TRICLINIC SEARCH STOPPED IN HYPOTHESES" not in runs[1][1]["screen"]:
            msgs.append("the triclinic search was not stopped by the bound")
    elif not [r for r in ucp.splitlines()[7:] if "Tricl." in r.split()]:
        msgs.append("no triclinic row in the condensed results")
    if msgs:
        print("%s: %s" % (case, "; ".join(msgs)))
        return 1
    return 0


# Whole runs on one thread and on several, compared byte for byte: the line
# list (under data/, or under the benchmark directory with "bench/"), the
# bound on the work of the triclinic stage per volume domain (None: the
# default) and the thread counts. The walks ahead take their bounds from
# the work the units before them counted in the same epoch; a bound that
# counted the walks of an older epoch too cuts them short where the search
# does not stop, and anatase with the default bound then differs on 8
# threads. Each row takes a few seconds under the sanitizers.
THREAD_TABLE = [
    ("structures/anatase", None, (8, 10, 12)),
    ("structures/wollastonite", 3000000, (3, 8)),
    ("structures/kyanite_z", 3000000, (3, 8)),
    ("p1", None, (3, 8)),
    ("bench/chalcanthite", None, (3, 8)),
    ("bench/fluorite", 300000, (3, 8)),
    ("bench/spinel", 300000, (3, 8)),
    ("bench/zircon", 3000000, (3, 8)),
]


def thread_table(program, data, bench=None):
    import time

    def one(job):
        case, bound, n = job
        path = os.path.join(bench, case[len("bench/"):]) if case.startswith("bench/") else os.path.join(data, case)
        name = os.path.basename(case)
        env = {"KESTREL_TRICLINIC_BOXES": str(bound)} if bound else {}
        t0 = time.time()
        with tempfile.TemporaryDirectory() as w:
            # (anatase's one-thread run takes 50 s under the sanitizers on a quiet machine)
            rc, out = run(program, data, [(os.path.abspath(path + ".bsx"), name + ".bsx")], name + ".bsx",
                          "empty.in", w, dict(env, KESTREL_THREADS=str(n)), timeout=600)
            got = {"screen": mask(out)}
            for ext in OUTPUTS:
                p = os.path.join(w, name + ext)
                got[ext] = mask(read(p)) if os.path.exists(p) else None
        return rc, got, time.time() - t0

    # every run of the table at once, two at a time, the longest first
    jobs = [(case, bound, n) for case, bound, counts in THREAD_TABLE for n in (1,) + counts]
    with ThreadPoolExecutor(max_workers=2) as pool:
        runs = dict(zip(jobs, pool.map(one, jobs)))
    bad = 0
    for case, bound, counts in THREAD_TABLE:
        rc1, one_thread, t1 = runs[(case, bound, 1)]
        msgs = [] if rc1 == 0 else ["exit status %d on 1 thread" % rc1]
        times = ["%.1f s on 1 thread" % t1]
        for n in counts:
            rc, got, t = runs[(case, bound, n)]
            times.append("%.1f s on %d" % (t, n))
            if rc != 0:
                msgs.append("exit status %d on %d threads" % (rc, n))
            msgs += ["%s on %d threads differs from one thread" % (k, n) for k in one_thread if got[k] != one_thread[k]]
        print("%s, bound %s: %s" % (case, bound or "default", ", ".join(times)))
        if msgs:
            print("  " + "; ".join(msgs))
            bad = 1
    return bad


def listing_order(program, data, case, want):
    """Exit status 0 and the lines want in the listing in this order (each
    compared without trailing blanks)."""
    with tempfile.TemporaryDirectory() as w:
        rc, out = run(program, data, [case + ".bsx"], case + ".bsx", "empty.in", w)
        ind = [l.rstrip() for l in open(os.path.join(w, case + ".ind")).read().splitlines()]
    at, missing = 0, None
    for line in want:
        try:
            at = ind.index(line, at) + 1
        except ValueError:
            missing = line
            break
    if rc != 0 or missing is not None:
        print("%s: exit status %d; line %r not found in order" % (case, rc, missing))
        return 1
    return 0


def main():
    program, data, mode = sys.argv[1:4]
    if mode == "listing_order":
        sys.exit(listing_order(program, data, sys.argv[4], sys.argv[5:]))
    if mode == "structures":
        sys.exit(structures(program, data, *sys.argv[4:5], *[int(x) for x in sys.argv[5:6]]))
    if mode == "thread_table":
        sys.exit(thread_table(program, data, *sys.argv[4:5]))
    if mode == "threads":
        sys.exit(threads(program, data, *sys.argv[4:6]))
    if mode == "guard":
        sys.exit(guard(program, data, sys.argv[4], sys.argv[5]))
    if mode == "stopped":
        sys.exit(stopped(program, data, sys.argv[4]))
    if mode == "exports":
        sys.exit(export_cases(program, data))
    if mode == "malformed":
        sys.exit(malformed(program, data))
    if mode == "extremes":
        sys.exit(extremes(program, data))
    if mode == "screen":
        sys.exit(screen(program, data, sys.argv[4], sys.argv[5]))
    if mode == "domains":
        sys.exit(domains(program, data))
    if mode == "oracle":
        sys.exit(oracle(program, data))
    if mode == "monoclinic_limits":
        sys.exit(limits(program, data))
    if mode == "fom":
        sys.exit(fom(program, data))
    if mode == "cells":
        sys.exit(cells(program, data, *sys.argv[4:6]))
    sys.exit(golden(program, data, sys.argv[4], "--update" in sys.argv))


main()
