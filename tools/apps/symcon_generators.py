#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Symcon's groups from generators (space-group menu options 3, 4, 5 and 9)
checked against cctbx, through the real program with a piped input.

    /usr/bin/python3 tools/apps/symcon_generators.py --check [--program PATH] [-v]

1. Option 4 for every setting of cctbx's symbol table (530): the generators
   typed are cctbx's any_generator_set(group).non_primitive_generators and
   the centring translations; the printed Hall symbol must build, through
   sgtbx.space_group("Hall: " + text), the group that expand_smx builds from
   those generators.
2. Option 3 for the same generators (the 230 reference settings): the
   operators of the printed report, expanded by cctbx, are the group, and
   their number is its order_z(); with the generators taken from the
   program's own table ("Y" and the number, 1 to 230) the group printed has
   that space-group number in cctbx.
3. Option 5: a table of pairs (generators against generators, generators
   against a symbol of the settings table) whose equality cctbx decides
   (space_group ==); the program prints EQUAL exactly for the equal pairs.
4. Option 9: a few groups in new settings; the operators printed, with
   the centring vectors, form the set that the transformation
   (Q W P, Q (w + (W - I) p)) gives in numpy from cctbx's operators.

The program is found as tools/apps/program_finder.py says ($SYMCON_PROGRAM,
bin/ of the build tree, build/asan or build/release). Exit 0 when every
case agrees, 1 on a disagreement (each printed), 77 (skipped) without cctbx
or numpy, without the program, or when the program's space-group menu does
not lead to these options.
"""
import os
import re
import subprocess
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

from program_finder import find_program  # noqa: E402

try:
    import numpy as np
    from cctbx import sgtbx
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

VERBOSE = "-v" in sys.argv[1:]

# Banners that open each use of an option (the option redraws its screen
# after each comparison, and after each failure).
BANNER = {
    3: "     Space Group from Generators (Jones Faithful representation)",
    4: "     Hall Symbol from a set of Generators",
    5: "       Comparison of Two Space Groups",
    9: "                Generation of Non-standard Space Groups     ",
}


def run(program, typed):
    """The program's output for the typed lines: principal menu 1, the
    space-group menu answers, then back and out."""
    text = "1\n" + typed + "0\n0\n\n"
    r = subprocess.run([program], input=text, capture_output=True, text=True, timeout=3600,
                       env=dict(os.environ, ASAN_OPTIONS="detect_leaks=1"))
    if r.returncode != 0:
        print("symcon ended with status %d" % r.returncode)
        print(r.stdout[-3000:])
        print(r.stderr[-3000:])
        sys.exit(1)
    return r.stdout


def segments(output, option):
    """The output of each use of an option, in order."""
    parts = output.split(BANNER[option] + "\n")
    return parts[1:]


def typed_generators(gens):
    return "\n%d\n%s\n" % (len(gens), "\n".join(gens))


def generators_of(group):
    """cctbx's generators of a group, centring translations included."""
    gens = [str(m) for m in sgtbx.any_generator_set(group).non_primitive_generators]
    for t in list(group.ltr())[1:]:
        gens.append(str(sgtbx.rt_mx(sgtbx.rot_mx(), t)))
    return gens if gens else ["x,y,z"]


def expand(gens):
    g = sgtbx.space_group()
    for t in gens:
        g.expand_smx(sgtbx.rt_mx(t.strip()))
    return g


def symm_texts(segment):
    return re.findall(r"=> SYMM\(\s*\d+\): (\S+)", segment)


def check_hall(program, failures):
    cases = []
    for symbol in sgtbx.space_group_symbol_iterator():
        group = sgtbx.space_group(symbol.hall())
        cases.append((symbol.universal_hermann_mauguin(), generators_of(group)))
    typed = "".join("4\n" + typed_generators(gens) + "\n" for _, gens in cases)
    parts = segments(run(program, typed), 4)
    if len(parts) != len(cases):
        failures.append("option 4: %d answers for %d generator sets" % (len(parts), len(cases)))
        return
    bad = 0
    for (name, gens), part in zip(cases, parts):
        m = re.search(r"^   Calculated Hall Symbol : (.*)$", part, re.M)
        hall = m.group(1).strip() if m else ""
        ok = False
        if hall:
            try:
                ok = sgtbx.space_group_info("Hall: " + hall).group() == expand(gens)
            except RuntimeError:
                ok = False
        if not ok:
            bad += 1
            failures.append("option 4: %s %s: printed Hall symbol %r does not build the group" %
                            (name, ";".join(gens), hall))
        elif VERBOSE:
            print("option 4: %-20s %s" % (name, hall))
    print("option 4: %d of %d generator sets give a Hall symbol of their group" % (len(cases) - bad, len(cases)))


def check_reports(program, failures):
    cases = []
    for n in range(1, 231):
        group = sgtbx.space_group_info(n).group()
        cases.append(("typed", n, generators_of(group), group))
    for n in range(1, 231):
        cases.append(("table", n, None, None))
    typed = ""
    for kind, n, gens, _ in cases:
        typed += "3\n" + (typed_generators(gens) if kind == "typed" else "Y\n%d\n" % n) + "\n"
    parts = segments(run(program, typed), 3)
    if len(parts) != len(cases):
        failures.append("option 3: %d reports for %d cases" % (len(parts), len(cases)))
        return
    bad = 0
    for (kind, n, gens, group), part in zip(cases, parts):
        texts = symm_texts(part)
        try:
            built = expand(texts)
        except RuntimeError as e:
            failures.append("option 3 (%s %d): operators do not read in cctbx: %s" % (kind, n, e))
            bad += 1
            continue
        if kind == "typed":
            ok = built == group and len(texts) == group.order_z()
            what = "the operators are not those of %s" % sgtbx.space_group_info(group=group)
        else:
            ok = built.type().number() == n and len(texts) == built.order_z()
            what = "the table's generators give group %d" % built.type().number()
        if not ok:
            bad += 1
            failures.append("option 3 (%s %d): %s (%d operators printed)" % (kind, n, what, len(texts)))
    print("option 3: %d of %d reports list the operators of their group" % (len(cases) - bad, len(cases)))


def shifted(text, axis):
    """The operator text with its translation along axis moved by 1/2."""
    m = sgtbx.rt_mx(text)
    num = list(m.t().num())
    num[axis] += m.t().den() // 2
    return str(sgtbx.rt_mx(m.r(), sgtbx.tr_vec(num, m.t().den())).mod_positive())


def comparison_cases():
    """(answer, set 1, set 2 or a table symbol, equal in cctbx)."""
    cases = []

    def pair(g1, g2):
        cases.append(("1", g1, g2, expand(g1) == expand(g2)))

    def table(g1, symbol, hall_of_symbol):
        cases.append(("2", g1, symbol, expand(g1) == sgtbx.space_group(hall_of_symbol)))

    p21c = ["-x,y+1/2,-z+1/2", "-x,-y,-z"]
    pair(p21c, p21c)
    pair(p21c, ["-x,y-1/2,-z+1/2", "-x,-y,-z"])      # the same operators mod 1
    pair(p21c, ["-x,-y,-z", "-x,y+1/2,-z+1/2"])      # the generators in another order
    pair(p21c, ["-x,y,-z+1/2", "-x,-y,-z"])          # P 2/c
    pair(p21c, ["-x,y+1/2,-z", "-x,-y,-z"])          # P 21/m
    pair(p21c, ["-x,y+1/2,-z+1/2", "-x+1/2,-y,-z"])  # the centre moved
    pair(p21c, ["-x,y+1/2,-z+1/2", "x,-y+1/2,z+1/2"])  # the glide as generator: the same group
    pair(["-x,-y,z", "-x,y,-z"], ["-x,y,-z", "x,-y,-z"])  # P 2 2 2 from other pairs
    # A sample of settings: other generators of the same group (the group's
    # own operators after the identity), and a translation moved by 1/2.
    symbols = [s for s in sgtbx.space_group_symbol_iterator()]
    for k in range(0, len(symbols), 23):
        hall = symbols[k].hall()
        group = sgtbx.space_group(hall)
        gens = generators_of(group)
        ops = [str(m) for m in group.all_ops()][1:]
        other = ops[-10:] if len(ops) > 10 else ops
        if other and expand(other) == group:
            pair(gens, other)
        moved = [shifted(gens[0], 2)] + gens[1:]
        try:
            expand(moved)
        except RuntimeError:
            continue
        pair(gens, moved)
        table(gens, hall, hall)
        # Another setting of the same number: a different group unless equal.
        for s in symbols:
            if s.number() == symbols[k].number() and s.hall() != hall:
                table(gens, s.hall(), s.hall())
                break
    # Symbols of the table in other spellings (group 14 in lower case, a number).
    table(p21c, "p 1 21/c 1", "-P 2ybc")
    table(p21c, "14", "-P 2ybc")
    table(p21c, "P 1 21/n 1", "-P 2yn")
    table(["-x,-y,z", "-x,y,-z", "x+1/2,y+1/2,z"], "C 2 2 2", "C 2 2")
    table(["-y,x,z", "-x,-y,-z", "x+1/2,y+1/2,z+1/2", "-x,y,-z"], "I 4/m m m", "-I 4 2")
    return cases


def verdict(part):
    lines = part.splitlines()
    if "   These Space Groups are EQUAL" in lines:
        return "EQUAL"
    if "   These Space Groups are NOT EQUAL" in lines:
        return "NOT EQUAL"
    return None


def check_comparisons(program, failures):
    cases = comparison_cases()
    pairs = [c for c in cases if c[0] == "1"]
    typed = "5\n"
    for _, g1, g2, _ in pairs:
        typed += "1\n" + typed_generators(g1) + typed_generators(g2) + "\n"
    typed += "\n"
    parts = segments(run(program, typed), 5)
    # One screen per comparison and the last one, left with an empty answer.
    if len(parts) != len(pairs) + 1:
        failures.append("option 5: %d screens for %d comparisons" % (len(parts), len(pairs)))
        return
    verdicts = [verdict(p) for p in parts[:-1]]
    # A symbol that the settings table does not hold is met with silence and
    # the screen again, which would shift a batch: one run each.
    for answer, g1, symbol, _ in [c for c in cases if c[0] == "2"]:
        parts = segments(run(program, "5\n2\n" + typed_generators(g1) + symbol + "\n\n\n"), 5)
        verdicts.append(verdict(parts[0]) if parts else None)
    ordered = pairs + [c for c in cases if c[0] == "2"]
    bad = 0
    equal_count = 0
    missing = []
    for (answer, g1, g2, equal), said in zip(ordered, verdicts):
        if said is None and answer == "2":
            missing.append(g2.strip())
            continue
        equal_count += equal
        if said != ("EQUAL" if equal else "NOT EQUAL"):
            bad += 1
            failures.append("option 5 [%s] %s / %s: cctbx %s, the program %s" % (
                answer, ";".join(g1), g2 if answer == "2" else ";".join(g2), "equal" if equal else "not equal",
                said or "no verdict"))
    compared = len(ordered) - len(missing)
    print("option 5: %d of %d comparisons agree with cctbx (%d equal pairs)" % (compared - bad, compared,
                                                                               equal_count))
    if missing:
        print("option 5: not in the settings table (silence, as for any unknown symbol): " + ", ".join(missing))


def rational_ops(group):
    """All operators of a cctbx group as (W, w) in exact fractions."""
    out = []
    for m in group.all_ops():
        w = np.array(m.r().num(), dtype=object).reshape(3, 3) // m.r().den()
        t = np.array([Fraction(int(v), m.t().den()) for v in m.t().num()], dtype=object)
        out.append((w, t))
    return out


def frac_matrix(rows):
    return np.array([[Fraction(v) for v in r] for r in rows], dtype=object)


def inverse3(a):
    """Exact inverse of a 3x3 matrix of fractions (adjugate over the determinant)."""
    m = [[a[i][j] for j in range(3)] for i in range(3)]
    det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
    cof = [[(m[(j + 1) % 3][(i + 1) % 3] * m[(j + 2) % 3][(i + 2) % 3] -
             m[(j + 1) % 3][(i + 2) % 3] * m[(j + 2) % 3][(i + 1) % 3]) for j in range(3)] for i in range(3)]
    return np.array([[cof[i][j] / det for j in range(3)] for i in range(3)], dtype=object)


def key(w, t):
    return (tuple(int(v) for v in w.flatten()), tuple(v % 1 for v in t))


def transformed_set(hall, rows, origin):
    """The operators of the group in the new setting, mod 1: rows are the new
    basis vectors in old components, so P has them as columns."""
    p = frac_matrix(rows).T
    q = inverse3(p)
    shift = np.array([Fraction(v) for v in origin], dtype=object)
    ops = set()
    for w, t in rational_ops(sgtbx.space_group(hall)):
        for n in np.ndindex(5, 5, 5):
            nn = np.array([Fraction(v - 2) for v in n], dtype=object)
            w2 = q.dot(w).dot(p)
            t2 = q.dot(t + nn + (w - np.identity(3, dtype=int)).dot(shift))
            if all(Fraction(v).denominator == 1 for v in w2.flatten()):
                ops.add(key(w2, t2))
    return ops


def parse_op(text):
    m = sgtbx.rt_mx(text)
    w = np.array(m.r().num(), dtype=object).reshape(3, 3) // m.r().den()
    t = np.array([Fraction(int(v), m.t().den()) for v in m.t().num()], dtype=object)
    return key(w, t)


def check_new_settings(program, failures):
    cases = [
        ("-C 2y", "x+1/2,y+1/2,z;-x,y,-z;-x,-y,-z", "b,c,a;0,0,1/2", [[0, 1, 0], [0, 0, 1], [1, 0, 0]], (0, 0, "1/2")),
        ("-P 4 2", "-y,x,z;-x,y,-z;-x,-y,-z", "a+b,-a+b,c;0,0,0", [[1, 1, 0], [-1, 1, 0], [0, 0, 1]], (0, 0, 0)),
        ("-P 2ybc", "-x,y+1/2,-z+1/2;-x,-y,-z", "a,b,c;1/4,0,0", [[1, 0, 0], [0, 1, 0], [0, 0, 1]], ("1/4", 0, 0)),
        ("-P 2ybc", "-x,y+1/2,-z+1/2;-x,-y,-z", "a+c,b,-a;0,0,0", [[1, 0, 1], [0, 1, 0], [-1, 0, 0]], (0, 0, 0)),
        ("P 3", "-y,x-y,z", "2a+b,-a+b,c;0,0,0", [[2, 1, 0], [-1, 1, 0], [0, 0, 1]], (0, 0, 0)),
    ]
    typed = "".join("9\n%s\n\n%s\n\n" % (gens, setting) for _, gens, setting, _, _ in cases)
    parts = segments(run(program, typed), 9)
    if len(parts) != len(cases):
        failures.append("option 9: %d screens for %d cases" % (len(parts), len(cases)))
        return
    bad = 0
    for (hall, gens, setting, rows, origin), part in zip(cases, parts):
        printed = re.findall(r"^SymmOp\s*\d+:  (\S+)", part, re.M)
        centrings = re.findall(r"^   Lattice centring vector #\s*\d+   \((.*)\)$", part, re.M)
        try:
            got = {parse_op(t) for t in printed}
        except RuntimeError as e:
            failures.append("option 9 %s in %s: an operator does not read in cctbx: %s" % (gens, setting, e))
            bad += 1
            continue
        want = transformed_set(hall, rows, origin)
        det = abs(int(round(float(np.linalg.det(np.array(rows, dtype=float))))))
        n_ltr = sgtbx.space_group(hall).n_ltr() * det
        ok = got == want and len(printed) == len(want) and len(centrings) == n_ltr - 1
        if not ok:
            bad += 1
            failures.append("option 9 %s in %s: %d operators printed (%d expected), %d centring vectors (%d)" % (
                gens, setting, len(printed), len(want), len(centrings), n_ltr - 1))
    print("option 9: %d of %d settings agree with the numpy transformation" % (len(cases) - bad, len(cases)))


def main():
    program = find_program("symcon", ROOT)
    if program is None:
        print("skipped: no symcon program built")
        return 77
    probe = run(program, "4\n\n0\n\n")
    if BANNER[4] not in probe:
        print("FAIL the space-group menu of symcon does not offer option 4")
        return 1
    failures = []
    check_hall(program, failures)
    check_reports(program, failures)
    check_comparisons(program, failures)
    check_new_settings(program, failures)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
