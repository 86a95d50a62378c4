#!/usr/bin/python3
# Symcon's space-group options against cctbx, through the real program with
# piped answers:
#   - the full operator list (option 2) of all 230 groups by number, and of a
#     sample by Hermann-Mauguin and by Hall symbol: the multiplicity is
#     order_z(), and the operators, read with sgtbx.rt_mx(text).mod_positive(),
#     are the group's operators mod 1 (so the centrings, n_ltr(), are there
#     too); the file symoper.dat is checked for every group by number;
#   - the Laue class and point group (option 6), both the table's and the
#     calculated ones, against laue_group_type() and point_group_type();
#   - a group in a new basis and origin (option 10): P and the origin are
#     taken from cctbx's change_of_basis_op (the rows of c_inv().r() and
#     c_inv().t()), and the reported operators and centrings are those of
#     space_group_info.change_basis(cb_op) (P 4/m m m in a+b,-a+b,c has 2);
#   - the conversions to other tabulations (option 8) of all 230 groups: the
#     printed inverse composes with the printed transformation to the
#     identity, and each converted group's reduced operators lie in the
#     change of basis of the group by that transformation or its inverse,
#     their number times the centrings (and 2 when centric) making order_z().
# Run from the build tree (ctest does) or the top of the tree:
#   /usr/bin/python3 tools/apps/symcon_space_groups.py --check
# The program is found as tools/apps/program_finder.py says (SYMCON_PROGRAM,
# bin/symcon above the working directory, build/*/bin/symcon). Exit status 0
# when everything agrees, 1 otherwise, 77 when cctbx or the program is missing.
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

from program_finder import find_program

try:
    from cctbx import sgtbx
except ImportError:
    print("symcon_space_groups: cctbx missing, skipped")
    sys.exit(77)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXE = find_program("symcon", ROOT)
if EXE is None:
    print("symcon_space_groups: the symcon program is not built, skipped")
    sys.exit(77)

FAILURES = []
NOTES = []
COUNTS = {"operator lists": 0, "Laue lines": 0, "new settings": 0, "conversions": 0}


def fail(what):
    FAILURES.append(what)
    if len(FAILURES) <= 40:
        print("FAIL: " + what)


def run(answers, cwd):
    r = subprocess.run([EXE], input=answers, capture_output=True, text=True, cwd=cwd, timeout=120)
    return r.returncode, r.stdout, r.stderr


# An operator as an exact key: the rotation and the translation mod 1.
def key_of(rotation, translation):
    rot = tuple(int(round(v)) if abs(v - round(v)) < 1e-6 else Fraction(v).limit_denominator(48)
                for v in rotation)
    tr = tuple(Fraction(v).limit_denominator(48) % 1 for v in translation)
    return rot, tr


def cctbx_key(op):
    return key_of(op.r().as_double(), op.t().as_double())


def text_key(text):
    op = sgtbx.rt_mx(text).mod_positive()
    return cctbx_key(op)


def group_keys(g):
    return {cctbx_key(op.mod_positive()) for op in g.all_ops()}


# A linear operator text of the library ("z,-x/2-y/2,x/2-y/2+1/4") as a
# rational matrix (rows) and translation.
def parse_linear(text):
    rows, trans = [], []
    for part in text.strip().split(","):
        coeff = {"x": Fraction(0), "y": Fraction(0), "z": Fraction(0)}
        const = Fraction(0)
        terms, cur = [], ""
        for c in part.replace(" ", ""):
            if c in "+-" and cur:
                terms.append(cur)
                cur = ""
            cur += c
        if cur:
            terms.append(cur)
        for t in terms:
            sign = -1 if t.startswith("-") else 1
            t = t.lstrip("+-")
            var = next((v for v in "xyz" if v in t), None)
            if var is None:
                const += sign * Fraction(t)
                continue
            num, _, den = t.replace(var, "").partition("/")
            num = num.rstrip("*")
            value = Fraction(num) if num else Fraction(1)
            if den:
                value /= Fraction(den)
            coeff[var] += sign * value
        rows.append([coeff["x"], coeff["y"], coeff["z"]])
        trans.append(const)
    if len(rows) != 3:
        raise ValueError("not three components: " + text)
    return rows, trans


def compose(a, b):
    (ra, ta), (rb, tb) = a, b
    r = [[sum(ra[i][k] * rb[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    t = [sum(ra[i][k] * tb[k] for k in range(3)) + ta[i] for i in range(3)]
    return r, t


def is_identity(m):
    r, t = m
    return all(r[i][j] == (1 if i == j else 0) for i in range(3) for j in range(3)) and all(v == 0 for v in t)


def cb_op_of(m):
    """A cctbx change of basis whose coordinate transformation c() is m."""
    r, t = m
    den = 144
    rot = sgtbx.rot_mx([int(v * den) for row in r for v in row], den)
    tr = sgtbx.tr_vec([int(v * den) for v in t], den)
    return sgtbx.change_of_basis_op(sgtbx.rt_mx(rot, tr))


def fmt(v):
    return repr(float(v))


# ---------------------------------------------------------------- sessions

def cctbx_info(symcon_symbol, number):
    """The cctbx group of the setting Symcon built for a number: the origin
    choice Symcon names in its symbol (":1", ":2"), else cctbx's default."""
    symbol = symcon_symbol.strip()
    if ":" in symbol:
        hm, _, choice = symbol.partition(":")
        sgi = sgtbx.space_group_info(hm.strip() + " :" + choice.strip())
    else:
        sgi = sgtbx.space_group_info(number)
    if sgi.type().number() != number:
        fail("group %d: Symcon's symbol %r is group %d for cctbx" % (number, symbol, sgi.type().number()))
    return sgi


def hall_for_symcon(n):
    """cctbx's Hall symbol of group n's default setting, its change of basis
    written as Hall's shift in twelfths, which Symcon reads; None when the
    change is no plain shift."""
    hall = sgtbx.space_group_info(n).type().hall_symbol().strip()
    if "(" in hall:
        base, _, cb = hall.partition("(")
        op = sgtbx.rt_mx(cb.rstrip(")"))
        if op.r().as_double() != (1, 0, 0, 0, 1, 0, 0, 0, 1):
            return None
        shift = [Fraction(v).limit_denominator(12) * 12 for v in op.t().as_double()]
        hall = base.strip() + " (%d %d %d)" % tuple(int(v) for v in shift)
    if sgtbx.space_group_info("Hall: " + hall).group() != sgtbx.space_group_info(n).group():
        return None
    return hall


def operator_list_blocks(screen):
    """The operator lists written on the screen, in order: (symbol,
    multiplicity, operator texts)."""
    head = " Full list of Symmetry Operators for space group: "
    blocks = []
    for chunk in screen.split(head)[1:]:
        lines = chunk.split("\n")
        symbol = lines[0]
        mult = int(lines[2].split(":")[1])
        texts = []
        for line in lines[4:]:
            if not line.startswith(" => SYMM("):
                break
            for half in (line[:39], line[39:]):
                if half.strip():
                    texts.append(half.split("): ", 1)[1].strip())
        blocks.append((symbol, mult, texts))
    return blocks


def check_operator_list(label, g, block):
    COUNTS["operator lists"] += 1
    symbol, mult, texts = block
    if mult != g.order_z():
        fail("%s: multiplicity %d, cctbx order_z %d" % (label, mult, g.order_z()))
    if len(texts) != mult:
        fail("%s: %d operators listed for a multiplicity of %d" % (label, len(texts), mult))
    got = {text_key(t) for t in texts}
    if len(got) != len(texts):
        fail("%s: repeated operators in the list" % label)
    want = group_keys(g)
    if got != want:
        fail("%s: operator set differs from cctbx (%d extra, %d missing)" %
             (label, len(got - want), len(want - got)))
    # The centrings: the pure translations among the operators.
    ltr = sum(1 for (r, _) in got if r == (1, 0, 0, 0, 1, 0, 0, 0, 1))
    if ltr != g.n_ltr():
        fail("%s: %d pure translations, cctbx n_ltr %d" % (label, ltr, g.n_ltr()))


def check_operator_lists(tmp):
    # All 230 groups by number, then a sample by HM and by Hall symbol, in one
    # session on the screen.
    symbols = [str(n) for n in range(1, 231)]
    sample = list(range(1, 231, 9)) + [146, 148, 155, 160, 161, 166, 167, 225, 227, 230]
    halls = set()
    for n in sample:
        symbols.append(sgtbx.space_group_info(n).type().lookup_symbol())
        hall = hall_for_symcon(n)
        if hall is not None:
            symbols.append(hall)
            halls.add(hall)
    answers = "1\n" + "".join("2\n%s\nS\n\n" % s for s in symbols) + "0\n\n\n"
    status, screen, err = run(answers, tmp)
    if status != 0:
        fail("operator-list session: status %d" % status)
    blocks = operator_list_blocks(screen)
    if len(blocks) != len(symbols):
        fail("operator-list session: %d lists for %d groups" % (len(blocks), len(symbols)))
        shown = [b[0].strip() for b in blocks]
        print("  lists shown for: " + ", ".join(shown))
        return
    for s, block in zip(symbols, blocks):
        if s.isdigit():
            g = cctbx_info(block[0], int(s)).group()
        else:
            g = sgtbx.space_group_info(("Hall: " + s) if s in halls else s).group()
        check_operator_list("option 2, group " + s, g, block)

    # The file, one run per group: every symoper.dat holds the group's set.
    for n in range(1, 231):
        path = os.path.join(tmp, "symoper.dat")
        if os.path.exists(path):
            os.remove(path)
        status, _, _ = run("1\n2\n%d\nF\n0\n\n\n" % n, tmp)
        with open(path) as f:
            text = f.read()
        blocks = operator_list_blocks(text)
        if status != 0 or len(blocks) != 1:
            fail("symoper.dat of group %d: status %d, %d lists" % (n, status, len(blocks)))
            continue
        records = text.split("\n")[:-1]
        ops = records[4:]
        if any(len(r) != 80 for r in ops) or len(ops) != (blocks[0][1] + 1) // 2:
            fail("symoper.dat of group %d: operator records are not %d records of 80 characters"
                 % (n, (blocks[0][1] + 1) // 2))
        check_operator_list("symoper.dat, group %d" % n, cctbx_info(blocks[0][0], n).group(), blocks[0])


# The library's symbols as cctbx writes them (one name for the settings of
# one class).
LAUE_NAMES = {"-31m": "-3m", "-3m1": "-3m"}
POINT_NAMES = {"312": "32", "321": "32", "31m": "3m", "3m1": "3m", "-31m": "-3m", "-3m1": "-3m",
               "-4m2": "-42m", "-6m2": "-62m", "m2m": "mm2", "2mm": "mm2"}


def check_laue(tmp):
    answers = "1\n" + "".join("6\n%d\n\n\n" % n for n in range(1, 231)) + "0\n\n\n"
    status, screen, _ = run(answers, tmp)
    if status != 0:
        fail("Laue session: status %d" % status)
    rule = "   " + "=" * 57 + "\n"
    rows = [chunk.split("\n", 1)[0] for chunk in screen.split(rule)[1:]]
    if len(rows) != 230:
        fail("Laue session: %d result lines" % len(rows))
        return
    for n, row in enumerate(rows, 1):
        COUNTS["Laue lines"] += 1
        g = sgtbx.space_group_info(n).group()
        fields = [row[6:11].strip(), row[21:26].strip(), row[39:44].strip(), row[54:59].strip()]
        for what, value, names, want in (("table Laue", fields[0], LAUE_NAMES, g.laue_group_type()),
                                         ("table point group", fields[1], POINT_NAMES, g.point_group_type()),
                                         ("calculated Laue", fields[2], LAUE_NAMES, g.laue_group_type()),
                                         ("calculated point group", fields[3], POINT_NAMES,
                                          g.point_group_type())):
            if names.get(value, value) != want:
                fail("option 6, group %d: %s %r, cctbx %r" % (n, what, value, want))


# ----------------------------------------------------------- new basis (10)

def report_operators(chunk):
    """The operator texts and centring vectors of one complete report."""
    texts, centrings = [], 0
    for line in chunk.split("\n"):
        if line.startswith(" => SYMM("):
            texts.append(line.split("): ", 1)[1].split(" Symbol:")[0].strip())
        elif line.startswith(" => Latt("):
            centrings += line.count(" => Latt(")
    return texts, centrings + 1


NEW_BASIS_CASES = [
    ("P 4/m m m", "a+b,-a+b,c"),
    ("P 1 21/c 1", "c,b,-a-c"),
    ("F m -3 m", "1/2*b+1/2*c,1/2*a+1/2*c,1/2*a+1/2*b"),
    ("I 41/a m d :2", "a,b,c"),
    ("P 21 21 21", "x-1/4,y-1/4,z-1/4"),
    ("P 6/m m m", "2*a+b,-a+b,c"),
    ("R 3 m :H", "2/3*a+1/3*b+1/3*c,-1/3*a+1/3*b+1/3*c,-1/3*a-2/3*b+1/3*c"),
    ("C 1 2/c 1", "a,b,c;x+1/2,y,z"),
]


def check_new_basis(tmp):
    answers = "1\n"
    cases = []
    for symbol, cb_text in NEW_BASIS_CASES:
        if ";" in cb_text:
            basis, shift = cb_text.split(";")
            cb = sgtbx.change_of_basis_op(shift).new_denominators(12, 144) * \
                sgtbx.change_of_basis_op(basis).new_denominators(12, 144)
        else:
            cb = sgtbx.change_of_basis_op(cb_text)
        p = cb.c_inv().r().as_double()
        origin = cb.c_inv().t().as_double()
        answers += "10\n%s\n" % sgtbx.space_group_info(symbol).type().hall_symbol()
        answers += "".join(" ".join(fmt(v) for v in p[3 * i:3 * i + 3]) + "\n" for i in range(3))
        answers += " ".join(fmt(v) for v in origin) + "\n\n\n"
        cases.append((symbol, cb_text, sgtbx.space_group_info(symbol).change_basis(cb).group()))
    answers += "0\n\n\n"
    status, screen, _ = run(answers, tmp)
    if status != 0:
        fail("new-basis session: status %d" % status)
    chunks = screen.split(" Write the new Origin")[1:]
    if len(chunks) != len(cases):
        fail("new-basis session: %d reports for %d cases" % (len(chunks), len(cases)))
        return
    for (symbol, cb_text, g), chunk in zip(cases, chunks):
        COUNTS["new settings"] += 1
        label = "option 10, %s in %s" % (symbol, cb_text)
        texts, centrings = report_operators(chunk)
        if centrings != g.n_ltr():
            fail("%s: %d centrings, cctbx n_ltr %d" % (label, centrings, g.n_ltr()))
        if len(texts) != g.order_z():
            fail("%s: %d operators, cctbx order_z %d" % (label, len(texts), g.order_z()))
        if {text_key(t) for t in texts} != group_keys(g):
            fail("%s: operator set differs from cctbx" % label)
    if ("P 4/m m m", "a+b,-a+b,c") != NEW_BASIS_CASES[0][:2] or cases[0][2].n_ltr() != 2:
        fail("the P 4/m m m case must have 2 centrings")


# ------------------------------------------------------ conversions (8)

def conversion_blocks(chunk):
    """(code, applied, inverse, reduced operator texts, general
    multiplicity, centric, refused) per conversion block of one option-8
    run."""
    parts = chunk.split("  IT -> ")
    out = []
    for part in parts[1:]:
        lines = part.split("\n")
        applied = next(l for l in lines if l.startswith("             Applied Transformation: "))
        inverse = next(l for l in lines if l.startswith("  Inverse of Applied Transformation: "))
        ops, mult, centric, refused = [], 0, False, False
        for line in lines:
            if line.startswith(" => SYMM("):
                for half in line.split(" => SYMM(")[1:]:
                    ops.append(half.split("): ", 1)[1].strip())
            elif line.startswith(" =>    General multiplicity:"):
                mult = int(line.split(":")[1])
            elif line.startswith(" =>          Centrosymmetry:"):
                centric = not line.split(":", 1)[1].strip().startswith("Acentric")
            elif line.strip() == "Space Group Not Defined..." or line.endswith(": not applied"):
                refused = line.strip()
        out.append((lines[0].strip(), applied.split(": ", 1)[1].strip(), inverse.split(": ", 1)[1].strip(),
                    ops, mult, centric, refused))
    return out


# Conversions the library refuses ("the new cell is not a cell of the
# group's lattice"): it reads the table's texts as coordinate
# transformations, x' = M x + t, and for the rhombohedral groups on hexagonal
# axes the KO and ZA texts (-2x+y,-x-y,z and y,-x+y,3z) then give new basis
# vectors such as (-a+b)/3 or c/3, which are no lattice vectors; read the other
# way they would be supercells. Listed here so that the check notes them and
# fails on any other refusal.
KNOWN_REFUSALS = {(n, code) for n in (146, 148, 155, 160, 161, 166, 167) for code in ("KO", "ZA")}


def in_group(g, text):
    op = sgtbx.rt_mx(text, r_den=12, t_den=144)
    return any(cctbx_key(o.mod_positive()) == cctbx_key(op.mod_positive()) for o in g.all_ops())


def check_conversions(tmp):
    answers = "1\n" + "".join("8\n%d\n\n\n\n\n\n" % n for n in range(1, 231)) + "0\n\n\n"
    status, screen, _ = run(answers, tmp)
    if status != 0:
        fail("conversion session: status %d" % status)
    runs = screen.split("     Conversion of Symmetry Operators of Space Groups\n")[1:]
    # Each group's run draws the option's screen once.
    if len(runs) != 230:
        fail("conversion session: %d runs for 230 groups" % len(runs))
        return
    waits = screen.count(" => Press <enter> to continue ...")
    if waits != 5 * 230:
        fail("conversion session: %d waits for 230 groups (five each)" % waits)
    for n, chunk in enumerate(runs, 1):
        it_symbol = chunk.split(" =>  Hermann-Mauguin Symbol: ", 1)[1].split("\n", 1)[0]
        sgi = cctbx_info(it_symbol, n)
        blocks = conversion_blocks(chunk)
        if [b[0] for b in blocks] != ["ML", "KO", "ZA", "BC"]:
            fail("option 8, group %d: blocks %s" % (n, [b[0] for b in blocks]))
            continue
        for code, applied, inverse, ops, mult, centric, refused in blocks:
            label = "option 8, group %d, IT -> %s" % (n, code)
            if refused:
                if (n, code) in KNOWN_REFUSALS:
                    NOTES.append("%s: refused by the library (%s)" % (label, refused))
                else:
                    fail("%s: conversion refused (%s)" % (label, refused))
                continue
            if (n, code) in KNOWN_REFUSALS:
                fail(label + ": converted, though listed as refused")
            COUNTS["conversions"] += 1
            a = parse_linear(applied)
            b = parse_linear(inverse)
            if not (is_identity(compose(a, b)) and is_identity(compose(b, a))):
                fail("%s: %s and %s do not compose to the identity" % (label, applied, inverse))
                continue
            candidates = []
            for m in (a, b):
                try:
                    candidates.append(sgi.change_basis(cb_op_of(m)).group())
                except RuntimeError:
                    pass
            # The reduced operators lie in the group, and with its centrings
            # (and the inversion when centric) they make all of it.
            if not any(mult == g.order_z() and len(ops) * g.n_ltr() * (2 if centric else 1) == g.order_z() and
                       all(in_group(g, t) for t in ops) for g in candidates):
                fail("%s: the converted operators are not the group in %s or its inverse" % (label, applied))


def main():
    with tempfile.TemporaryDirectory(prefix="symcon_space_groups_") as tmp:
        check_operator_lists(tmp)
        check_laue(tmp)
        check_new_basis(tmp)
        check_conversions(tmp)
    if NOTES:
        print("symcon_space_groups: %d known refusals of the library's conversions:" % len(NOTES))
        for note in NOTES:
            print("  " + note)
    if FAILURES:
        print("symcon_space_groups: %d disagreements with cctbx" % len(FAILURES))
        return 1
    print("symcon_space_groups: all agree with cctbx (%s)" %
          ", ".join("%d %s" % (v, k) for k, v in COUNTS.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
