#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Symcon's reflections menu against cctbx.

    /usr/bin/python3 tools/apps/symcon_reflections.py          # write the fixture
    /usr/bin/python3 tools/apps/symcon_reflections.py --check  # compare

Without --check, writes apps/symcon/tests/data/reflections/cctbx_reflections.txt,
which the C++ tests read: for a set of groups (given by their Hall symbols)
and reflections, cctbx's is_sys_absent(h), multiplicity(h, False) and the
list sym_equiv_indices(g, h).indices() with e.h() and
e.phase_eq(37.5, deg=True) mod 360; and, for P 1 21/c 1 in one cell, the
unique list of miller.build_set(..., anomalous_flag=False, d_min, d_max)
.remove_systematic_absences() (count, multiplicities and s = 1/(2d)).

With --check, compares that file with a fresh run and then runs the program
(found as tools/apps/program_finder.py says: $SYMCON_EXE, $SYMCON_PROGRAM,
bin/symcon of the build tree, build/asan or build/release), answering its
prompts through a pipe, and compares what it shows and writes with cctbx:
  option 3 with is_sys_absent, option 6 with multiplicity(h, False);
  option 4 (the list of equivalents with their phases) with
    sym_equiv_indices, phases mod 360 within the rounding of F8.1;
  option 1: the representative is one of the Friedel-merged equivalents and
    the same for every equivalent typed; option 2 writes that representative
    with its phase when it is an image h R, nothing otherwise;
  option 5 (the unique-reflection file) for several groups and cells with
    build_set(...).remove_systematic_absences(), after map_to_asu() on both
    sides: the same reflections, each with the same multiplicity and s
    (limits padded by 1e-6; a reflection within 2e-6 of a limit may differ).
Exit 0 when everything agrees, 1 on a disagreement, 77 (skipped) without
cctbx or the program.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FIXTURE = os.path.join(ROOT, "apps", "symcon", "tests", "data", "reflections", "cctbx_reflections.txt")
sys.path.insert(0, HERE)

from fixture_files import write_or_check  # noqa: E402
from program_finder import find_program  # noqa: E402

try:
    import cctbx
    from cctbx import crystal, miller, sgtbx
    from cctbx.array_family import flex
except ImportError:
    cctbx = None

PHASE = 37.5
# HM symbols, turned into cctbx's Hall symbols (the program and the tests are
# given the Hall symbols, so that origin and axis choices are the same).
GROUPS = ["P 1", "P -1", "P 1 21 1", "P 1 21/c 1", "C 1 2/c 1", "P n m a", "P 21 21 21", "I 41/a m d",
          "P 31 2 1", "R -3 c", "P 63/m m c", "F d -3 m", "I a -3 d", "P m -3 m", "P 42/n"]
REFLECTIONS = [(1, 1, 1), (1, 2, 3), (0, 1, 0), (0, 2, 0), (1, 0, 0), (2, 0, 0), (0, 0, 1), (0, 0, 2),
               (0, 0, 3), (0, 0, 4), (0, 0, 6), (1, 0, 1), (2, 0, 2), (1, 1, 0), (2, 2, 0), (1, -1, 0),
               (3, 1, 0), (4, 2, 0), (2, 1, 1), (-1, 2, -3), (5, 3, 1), (1, 1, 2), (2, 2, 2), (4, 0, 0),
               (3, 0, 1), (-2, 1, 4)]
# Unique lists: group, cell, limits L1 L2 (in sin(theta)/lambda).
UNIQUE = [("P 1 21/c 1", (5.1, 6.3, 7.7, 90, 101.5, 90), 0.05, 0.4),
          ("P -1", (4.1, 5.3, 6.2, 84, 97, 103), 0.1, 0.35),
          ("C 1 2/c 1", (9.3, 6.1, 8.4, 90, 112, 90), 0.0, 0.35),
          ("P n m a", (7.2, 5.1, 9.4, 90, 90, 90), 0.12, 0.38),
          ("I 41/a m d", (6.6, 6.6, 9.9, 90, 90, 90), 0.0, 0.45),
          ("P 31 2 1", (5.5, 5.5, 8.1, 90, 90, 120), 0.0, 0.4),
          ("R -3 c", (5.2, 5.2, 14.3, 90, 90, 120), 0.05, 0.4),
          ("P 63/m m c", (3.9, 3.9, 6.4, 90, 90, 120), 0.0, 0.6),
          ("F d -3 m", (10.7, 10.7, 10.7, 90, 90, 90), 0.0, 0.5),
          ("I a -3 d", (12.3, 12.3, 12.3, 90, 90, 90), 0.1, 0.4),
          ("P m -3", (6.3, 6.3, 6.3, 90, 90, 90), 0.0, 0.5),
          ("P 21 3", (7.1, 7.1, 7.1, 90, 90, 90), 0.0, 0.5)]
FIXTURE_UNIQUE = 0  # the P 1 21/c 1 case


def hall(symbol):
    return sgtbx.space_group_info(symbol).type().hall_symbol()


def group(symbol):
    return sgtbx.space_group_info(symbol).group()


def equivalents(g, h, phase):
    return [(e.h(), e.phase_eq(phase, deg=True) % 360.0) for e in miller.sym_equiv_indices(g, h).indices()]


def unique_set(symbol, cell, l1, l2):
    lo, hi = min(l1, l2), max(l1, l2)
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    d_max = 1.0 / (2.0 * (lo - 1e-6)) if lo - 1e-6 > 0 else None
    ms = miller.build_set(cs, False, d_min=1.0 / (2.0 * (hi + 1e-6)), d_max=d_max).remove_systematic_absences()
    ms = ms.map_to_asu()
    s = [1.0 / (2.0 * d) for d in ms.d_spacings().data()]
    return {tuple(h): (m, v) for h, m, v in zip(ms.indices(), ms.multiplicities().data(), s)}


def fixture_text():
    out = ["# Written by: /usr/bin/python3 tools/apps/symcon_reflections.py",
           "# cctbx %s; groups by their cctbx Hall symbols" % getattr(cctbx, "__version__", "?"),
           "# R|hall|h k l|absent (is_sys_absent)|multiplicity(h, False)|equivalents h k l phase_eq(%.1f) mod 360;..."
           % PHASE,
           "# U|hall|a b c alpha beta gamma|L1 L2|count, then count lines: multiplicity s (build_set, "
           "no absences, increasing s)"]
    for symbol in GROUPS:
        g = group(symbol)
        for h in REFLECTIONS:
            eq = ";".join("%d %d %d %.4f" % (k[0], k[1], k[2], p) for k, p in equivalents(g, h, PHASE))
            out.append("R|%s|%d %d %d|%d|%d|%s" % (hall(symbol), h[0], h[1], h[2], int(g.is_sys_absent(h)),
                                                   g.multiplicity(h, False), eq))
    symbol, cell, l1, l2 = UNIQUE[FIXTURE_UNIQUE]
    u = sorted(unique_set(symbol, cell, l1, l2).values(), key=lambda t: (t[1], t[0]))
    out.append("U|%s|%s|%g %g|%d" % (hall(symbol), " ".join("%g" % c for c in cell), l1, l2, len(u)))
    out.extend("%d %.6f" % (m, s) for m, s in u)
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- the program

def run(program, typed, cwd):
    r = subprocess.run([program], input=typed, capture_output=True, text=True, cwd=cwd, timeout=600)
    return r.returncode, r.stdout


def session(option, hall_symbol, answers, end):
    # Reflections menu, the option, the group; then the answers; then the
    # option's exit answer, back to the principal menu and the close wait.
    return "2\n%d\n%s\n%s%s0\n0\n\n" % (option, hall_symbol, answers, end)


NUM = r"-?\d+"


def check_program(program, problems):
    tmp = tempfile.mkdtemp(prefix="symcon_reflections_")
    hkl_re = re.compile(r"(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+\.\d)")
    for symbol in GROUPS:
        g, hs = group(symbol), hall(symbol)
        answers = "".join("%d %d %d\n\n" % h for h in REFLECTIONS)
        # Option 3: absences.
        status, screen = run(program, session(3, hs, answers, "0 0 0\n"), tmp)
        chunks = screen.split("  Reflection hkl (0 0 0 for exit): ")[1:]
        if status != 0 or len(chunks) != len(REFLECTIONS) + 1:
            problems.append("option 3 %s: status %d, %d answers" % (symbol, status, len(chunks)))
        for h, c in zip(REFLECTIONS, chunks):
            shown = "IS a Systematic Absence" in c
            if shown != g.is_sys_absent(h):
                problems.append("option 3 %s %s: absent %s, cctbx %s" % (symbol, h, shown, g.is_sys_absent(h)))
        # Option 6: multiplicities.
        status, screen = run(program, session(6, hs, answers, "0 0 0\n"), tmp)
        found = re.findall(r"Multiplicity of reflection:\s*(%s)\s+(%s)\s+(%s) :\s+(\d+)" % (NUM, NUM, NUM), screen)
        if status != 0 or len(found) != len(REFLECTIONS):
            problems.append("option 6 %s: status %d, %d answers" % (symbol, status, len(found)))
        for f in found:
            h = tuple(int(x) for x in f[:3])
            if int(f[3]) != g.multiplicity(h, False):
                problems.append("option 6 %s %s: %s, cctbx %d" % (symbol, h, f[3], g.multiplicity(h, False)))
        # Option 4: equivalents with phases (waits answered by the empty
        # lines: at most 24 lines of pairs, so two page waits).
        present = [h for h in REFLECTIONS if not g.is_sys_absent(h)]
        answers4 = "".join("%d %d %d %.1f\n\n\n\n" % (h + (PHASE,)) for h in present)
        status, screen = run(program, session(4, hs, answers4, "0 0 0 0\n"), tmp)
        chunks = screen.split("  Reflection hkl and phase (0 0 0 0 for exit): ")[1:]
        if status != 0 or len(chunks) != len(present) + 1:
            problems.append("option 4 %s: status %d, %d answers" % (symbol, status, len(chunks)))
        for h, c in zip(present, chunks):
            body = c.split("     GENERAL CRYSTALLOGRAPHY")[0]
            shown = [((int(a), int(b), int(d)), float(p)) for a, b, d, p in hkl_re.findall(body)]
            ref = equivalents(g, h, PHASE)
            if sorted(k for k, _ in shown) != sorted(tuple(k) for k, _ in ref):
                problems.append("option 4 %s %s: %s, cctbx %s" % (symbol, h, shown, ref))
                continue
            phases = {tuple(k): p for k, p in ref}
            for k, p in shown:
                d = abs((p - phases[k] + 180.0) % 360.0 - 180.0)
                if d > 0.051:
                    problems.append("option 4 %s %s: %s at %.1f, cctbx %.4f" % (symbol, h, k, p, phases[k]))
        # Option 1: the representative of every equivalent is one and the
        # same member of the Friedel-merged set.
        sets = {}
        typed = []
        for h in present:
            members = set(tuple(k) for k, _ in equivalents(g, h, 0.0))
            members |= set((-k[0], -k[1], -k[2]) for k in members)
            sets[h] = members
            typed.extend(sorted(members))
        answers1 = "\n" + "".join("%d %d %d\n" % k for k in typed) + "\n"
        status, screen = run(program, session(1, hs, answers1, "\n"), tmp)
        pairs = re.findall(r"Input reflection:\s*(%s)\s+(%s)\s+(%s)\s+Equivalent reflection in A\.U\.:\s*(%s)\s+(%s)\s+(%s)"
                           % ((NUM,) * 6), screen)
        rep = {}
        for p in pairs:
            rep[tuple(int(x) for x in p[:3])] = tuple(int(x) for x in p[3:])
        if status != 0 or len(pairs) != len(typed):
            problems.append("option 1 %s: status %d, %d of %d answers" % (symbol, status, len(pairs), len(typed)))
        representative = {}
        for h in present:
            reps = set(rep.get(k) for k in sets[h])
            if len(reps) != 1 or next(iter(reps)) not in sets[h]:
                problems.append("option 1 %s %s: representatives %s" % (symbol, h, reps))
            else:
                representative[h] = next(iter(reps))
        # Option 2: that representative, with its phase, when it is an image.
        status, screen = run(program, session(2, hs, answers4, "0 0 0 0\n"), tmp)
        chunks = screen.split("  Reflection hkl and phase (0 0 0 0 for exit): ")[1:]
        for h, c in zip(present, chunks):
            if h not in representative:
                continue
            shown = [((int(a), int(b), int(d)), float(p)) for a, b, d, p in
                     re.findall(r"Reflection in asymmetric unit:\s*(%s)\s+(%s)\s+(%s)\s+(-?\d+\.\d)" % (NUM, NUM, NUM), c)]
            ref = {tuple(k): p for k, p in equivalents(g, h, PHASE)}
            r = representative[h]
            want = [r] if r in ref else []
            if [k for k, _ in shown] != want or any(abs((p - ref[k] + 180) % 360 - 180) > 0.051 for k, p in shown):
                problems.append("option 2 %s %s: %s, expected %s" % (symbol, h, shown, want))
    # Option 5: unique-reflection files.
    for n, (symbol, cell, l1, l2) in enumerate(UNIQUE):
        name = "u%d.hkl" % n
        typed = "2\n5\n%s\n%s\n%g %g\n%s\n0 0\n0\n0\n\n" % (hall(symbol), " ".join("%g" % c for c in cell), l1, l2, name)
        status, screen = run(program, typed, tmp)
        try:
            with open(os.path.join(tmp, name)) as f:
                lines = f.read().splitlines()
        except OSError as e:
            problems.append("option 5 %s: no file (%s), status %d" % (symbol, e, status))
            continue
        start = lines.index("   " + "=" * 32) + 1
        limit_line = [x for x in lines if x.startswith(" => List of reflections within: ")]
        if limit_line != [" => List of reflections within: %8.4f%8.4f 1/Ang" % (l1, l2)]:
            problems.append("option 5 %s: limit line %s" % (symbol, limit_line))
        ours = []
        for x in lines[start:]:
            h, k, l, m, s, i = int(x[0:4]), int(x[4:8]), int(x[8:12]), int(x[12:17]), float(x[17:27]), int(x[27:35])
            ours.append(((h, k, l), m, s, i))
        if [o[3] for o in ours] != list(range(1, len(ours) + 1)) or any(
                ours[i][2] > ours[i + 1][2] for i in range(len(ours) - 1)):
            problems.append("option 5 %s: not numbered or not in increasing s" % symbol)
        ref = unique_set(symbol, cell, l1, l2)
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
        mapped = miller.set(cs, flex.miller_index([o[0] for o in ours]), anomalous_flag=False).map_to_asu()
        mine = {}
        for h, o in zip(mapped.indices(), ours):
            if tuple(h) in mine:
                problems.append("option 5 %s: %s listed twice" % (symbol, tuple(h)))
            mine[tuple(h)] = (o[1], o[2])
        lo, hi = min(l1, l2), max(l1, l2)
        for h in set(mine) ^ set(ref):
            s = (mine.get(h) or ref.get(h))[1]
            if min(abs(s - lo), abs(s - hi)) > 2e-6:
                problems.append("option 5 %s: %s (s %.6f) %s" % (symbol, h, s, "only ours" if h in mine else "missing"))
        for h in set(mine) & set(ref):
            if mine[h][0] != ref[h][0] or abs(mine[h][1] - ref[h][1]) > 1.2e-5:
                problems.append("option 5 %s %s: %s, cctbx %s" % (symbol, h, mine[h], ref[h]))
        print("option 5 %-12s %5d reflections (cctbx %d)" % (symbol, len(mine), len(ref)))


def main():
    if cctbx is None:
        print("cctbx is missing: skipped")
        return 77
    text = fixture_text()
    if "--check" not in sys.argv[1:]:
        return write_or_check("symcon_reflections", [(FIXTURE, text)])
    bad = write_or_check("symcon_reflections", [(FIXTURE, text)])
    program = os.environ.get("SYMCON_EXE") or find_program("symcon", ROOT)
    if not program or not os.access(program, os.X_OK):
        print("the symcon program is not built: its checks are skipped")
        return 77 if bad == 0 else bad
    problems = []
    check_program(program, problems)
    for p in problems[:60]:
        print(p)
    print("%d disagreements" % len(problems))
    return 1 if problems or bad else 0


if __name__ == "__main__":
    sys.exit(main())
