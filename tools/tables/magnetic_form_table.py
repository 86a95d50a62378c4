#!/usr/bin/env python3
"""Writes the magnetic form-factor tables (<j0>, <j2>, <j4>, <j6>) and their test fixture.

Usage: magnetic_form_table.py [--search DIR] [--check]

DIR (default ../shared beside the repository) holds the tables' source document
(the Markdown file with the section "Magnetic form-factor tables") and the pinned
data files data/mcphase-ffacts.tex and data/mantid-magnetic-ff.csv. Exit 77
(reported as skipped) when any of them is absent.

Rows and where they come from:
- the keys and their order: the section's key lists;
- the rows the section gives "in full" (Mn5, Pr3, oxygen, the empty rows and the
  single-expansion "J" rows): taken as printed;
- every other row: P. J. Brown's coefficients as reproduced in mcphase-ffacts.tex
  (the last line wins where an ion and order appear twice: Nd2 <j4>). A, B, C, D
  and the <j0> exponents keep their 4 decimals; the <j2>/<j4>/<j6> exponents are
  rounded to 3 decimals, except that a 4-decimal value ending in 5 (a tie the
  printed tables resolved both ways) takes the 3-decimal exponent of the same
  ion, order and term from mantid-magnetic-ff.csv, terms matched by value;
- Ni3 <j2>: Brown's Ni4 <j2> row, as the older ILL table of Brown's data gives it.
Every row that the section prints (telling rows and rows in full) must equal the
generated row; the generator stops when one differs.

Writes lib/tables/src/magnetic_form_table.cpp and the fixture
lib/tables/tests/data/magnetic_mcphase_values.txt (values of Brown's rows at a few
s, from the unrounded 4-decimal coefficients). With --check compares instead of
writing and exits 1 when a file differs. Standard library only.
"""
import argparse
import csv
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import table_output  # noqa: E402
from decimal import ROUND_HALF_EVEN, Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT_CPP = os.path.join(ROOT, "lib", "tables", "src", "magnetic_form_table.cpp")
OUT_FIXTURE = os.path.join(ROOT, "lib", "tables", "tests", "data", "magnetic_mcphase_values.txt")
MARKER = "Magnetic form-factor tables"
MCPHASE = "mcphase-ffacts.tex"
MANTID = "mantid-magnetic-ff.csv"
NOT_FOUND = 77
ROWS = {0: 118, 2: 97, 4: 97, 6: 39}
TABLE_NAMES = {0: "Magnetic_J0_Table", 2: "Magnetic_J2_Table", 4: "Magnetic_J4_Table",
               6: "Magnetic_J6_Table"}
FIXTURE_S = ["0.1", "0.3", "0.5"]
# Ion whose required row is another ion's row of Brown's table: (ion, order) -> ion.
BORROWED = {("Ni3", 2): "Ni4"}
# Ions whose rows Brown lists with the terms in another order than the required row.
REORDERED = {"Mn5"}


def fail(msg):
    raise SystemExit("magnetic_form_table: " + msg)


def find_file(search_dir, pred):
    return table_output.find_file(search_dir, pred)


def is_source_document(path, name):
    if not name.endswith(".md"):
        return False
    try:
        with open(path, encoding="utf-8") as f:
            return any(line.startswith("# ") and MARKER in line for line in f)
    except (OSError, UnicodeDecodeError):
        return False


def locate(search_dir):
    doc = find_file(search_dir, is_source_document)
    mcphase = find_file(search_dir, lambda p, n: n == MCPHASE)
    mantid = find_file(search_dir, lambda p, n: n == MANTID)
    missing = [what for what, p in (("source document", doc), (MCPHASE, mcphase),
                                    (MANTID, mantid)) if p is None]
    if missing:
        print(f"magnetic_form_table: {', '.join(missing)} not found below {search_dir}",
              file=sys.stderr)
        sys.exit(NOT_FOUND)
    return doc, mcphase, mantid


def section(text):
    lines = text.split("\n")
    start = next((i for i, l in enumerate(lines) if l.startswith("# ") and MARKER in l), None)
    if start is None:
        fail("section not found")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("# ")),
               len(lines))
    return lines[start:end]


def dec(text):
    """A printed number as a Decimal; U+2212 is the minus sign."""
    t = text.strip().replace("\u2212", "-")
    if not re.fullmatch(r"[-+]?\d+(\.\d+)?", t):
        fail(f"not a number: {text!r}")
    return Decimal(t)


# ---------------------------------------------------------------- the section

def read_section(path):
    with open(path, encoding="utf-8") as f:
        lines = section(f.read())
    keys = {}
    printed = {}   # (order, row) -> (key, [7 Decimal], in_full)
    mode = None
    in_full = False
    val_re = re.compile(r'^\| <j(\d)>, (\d+) \| "(.{4})" \|(.*)\|$')
    for line in lines:
        if line.startswith("Keys of `Magnetic_J0_Table`"):
            mode = 0
            keys[0] = []
            continue
        if line.startswith("Keys of `Magnetic_J2_Table` and of `Magnetic_J4_Table`"):
            mode = 2
            keys[2] = []
            continue
        if line.startswith("Keys of `Magnetic_J6_Table`, in row order:"):
            keys[6] = re.findall(r'"(.{4})"', line.split("in row order:", 1)[1])
            mode = None
            continue
        if line.startswith("The other rows hold these values, in full"):
            in_full = True
            continue
        if mode is not None:
            m = re.match(r"^\| (\d+)-(\d+)[^|]*\|(.*)\|$", line)
            if m:
                found = re.findall(r'"(.{4})"', m.group(3))
                first, last = int(m.group(1)), int(m.group(2))
                if first != len(keys[mode]) + 1 or len(found) != last - first + 1:
                    fail(f"key list rows {first}-{last} hold {len(found)} keys")
                keys[mode].extend(found)
            elif line.strip() and not line.startswith("|"):
                mode = None
            continue
        m = val_re.match(line)
        if m:
            order, row, key = int(m.group(1)), int(m.group(2)), m.group(3)
            cells = [c for c in m.group(4).split("|")]
            if len(cells) != 7:
                fail(f"<j{order}> row {row}: {len(cells)} values")
            if (order, row) in printed:
                fail(f"<j{order}> row {row} printed twice")
            printed[(order, row)] = (key, [dec(c) for c in cells], in_full)
    keys[4] = list(keys[2])
    for order, n in ROWS.items():
        if len(keys.get(order, [])) != n:
            fail(f"<j{order}> key list holds {len(keys.get(order, []))} keys, not {n}")
    return keys, printed


# ---------------------------------------------------------------- the data files

def read_mcphase(path):
    """(ion, order) -> (line number, {'A': text, 'a': text, ...}); the last line wins."""
    rows = {}
    counts = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            m = re.match(r"\{F (\w+)\s+(\d)\}", line)
            if not m:
                continue
            ion = m.group(1)
            vals = dict()
            order = None
            for o, t, v in re.findall(r"FFj(\d)([A-Da-d])=\s*([-+]?[\d.]+)", line):
                order = int(o) if order is None else order
                if int(o) != order:
                    fail(f"{MCPHASE} line {n}: mixed orders")
                vals[t] = v
            if sorted(vals) != sorted("AaBbCcD"):
                fail(f"{MCPHASE} line {n}: terms {sorted(vals)}")
            for t, v in vals.items():
                if not re.fullmatch(r"-?\d+\.\d{4}", v):
                    fail(f"{MCPHASE} line {n}: {t} = {v} is not given to 4 decimals")
            counts[(ion, order)] = counts.get((ion, order), 0) + 1
            rows[(ion, order)] = (n, vals)
    dup = sorted(k for k, c in counts.items() if c > 1)
    if dup != [("Nd2", 4)]:
        fail(f"{MCPHASE}: unexpected duplicates {dup}")
    return rows


def read_mantid(path):
    rows = {}
    with open(path, encoding="utf-8") as f:
        for n, rec in enumerate(csv.reader(f), 1):
            if not rec or rec[0].startswith("#"):
                continue
            ion, order = rec[0], int(rec[1][1:])
            rows[(ion, order)] = (n, [Decimal(v) for v in rec[2:9]])
    return rows


# ---------------------------------------------------------------- building rows

def ion_of(key, order):
    """Brown's spelling of the ion of a key ("MFE3" in <j0>, "FE3 " elsewhere)."""
    ion = (key[1:] if order == 0 else key).strip()
    return ion[0] + ion[1:].lower()


def brown_row(ion, order, mcphase, mantid):
    """Seven Decimals of Brown's row at the stated precision, and its source note."""
    line, vals = mcphase[(ion, order)]
    out = []
    ties = []
    mrow = mantid.get((ion, order))
    for t in "AaBbCcD":
        v = Decimal(vals[t])
        if t.islower() and order > 0:
            if vals[t].endswith("5"):
                if mrow is None:
                    fail(f"{ion} <j{order}> {t} = {vals[t]}: tie without a 3-decimal value")
                cands = [e for e in (mrow[1][1], mrow[1][3], mrow[1][5])
                         if abs(e - v) == Decimal("0.0005")]
                if len(cands) != 1:
                    fail(f"{ion} <j{order}> {t} = {vals[t]}: {len(cands)} matching exponents "
                         f"in {MANTID} line {mrow[0]}")
                v = cands[0]
                ties.append(t)
            else:
                v = v.quantize(Decimal("0.001"), rounding=ROUND_HALF_EVEN)
        out.append(v)
    note = f"{ion} <j{order}>, ffacts.tex line {line}"
    if ties:
        note += f"; {','.join(ties)} from mantid line {mrow[0]}"
    return out, note


def build(keys, printed, mcphase, mantid):
    tables = {}
    used = set()
    for order in (0, 2, 4, 6):
        rows = []
        for i, key in enumerate(keys[order], 1):
            p = printed.get((order, i))
            if p is not None and p[0] != key:
                fail(f"<j{order}> row {i} printed as {p[0]!r}, listed as {key!r}")
            if p is not None and p[2]:
                rows.append((key, p[1], "printed in full"))
                continue
            if order == 0 and not key.startswith("M") or order == 0 and i > 97:
                fail(f"<j0> row {i} {key!r} has no printed values")
            ion = ion_of(key, order)
            if ion in REORDERED:
                fail(f"{ion} <j{order}> is not printed in full")
            src = BORROWED.get((ion, order), ion)
            if (src, order) not in mcphase:
                fail(f"{src} <j{order}> not in {MCPHASE}")
            vals, note = brown_row(src, order, mcphase, mantid)
            used.add((src, order))
            if src != ion:
                note = f"Brown's {note}, as the older ILL table gives {ion}"
            rows.append((key, vals, note))
        tables[order] = rows
    return tables, used


def check_against_print(tables, printed, mcphase):
    for (order, row), (key, vals, _full) in sorted(printed.items()):
        gkey, gvals, _ = tables[order][row - 1]
        if gkey != key or gvals != vals:
            fail(f"<j{order}> row {row} {key!r}: printed {vals}, generated {gvals}")
    # The rows in full that stand for Brown's rows must round to them: Pr3 as it
    # stands, Mn5 with Brown's first two terms swapped.
    for order in (0, 2, 4, 6):
        for key, vals, note in tables[order]:
            ion = ion_of(key, order) if order or key.startswith("M") else None
            if note != "printed in full" or ion not in ("Pr3", "Mn5"):
                continue
            if (ion, order) not in mcphase:
                fail(f"{ion} <j{order}> printed but not in {MCPHASE}")
            b = [Decimal(mcphase[(ion, order)][1][t]) for t in "AaBbCcD"]
            perm = [0, 1, 2, 3, 4, 5, 6]
            if ion == "Mn5":
                perm = {0: [2, 3, 0, 1, 4, 5, 6], 2: [2, 3, 0, 1, 4, 5, 6],
                        4: [2, 3, 4, 5, 0, 1, 6]}[order]
            # Within 1.5 units of Brown's 4th decimal: the 5-decimal Mn5 <j4> A term
            # 0.19236 stands for Brown's 0.1925.
            got = [vals[j] for j in perm]
            if any(abs(g - w) > Decimal("0.00015") for g, w in zip(got, b)):
                fail(f"{ion} <j{order}> printed row {got} is not Brown's {b}")


def cross_check_mantid(tables, mcphase, mantid, used):
    """Brown's rows agree with the 3-decimal transcription except for its known faults."""
    sign_dropped = {("Co2", 4), ("Ru1", 4), ("Np3", 4), ("Np6", 4), ("Am3", 4),
                    ("Nd3", 6), ("Sm2", 6), ("Er2", 6), ("Tm2", 6), ("Tm3", 6)}
    for (ion, order) in sorted(used):
        if (ion, order) not in mantid or order == 0:
            continue
        _line, m = mantid[(ion, order)]
        vals, _ = brown_row(ion, order, mcphase, mantid)
        want = list(vals)
        if (ion, order) in sign_dropped:
            want[0] = -want[0]
        pairs = sorted(zip(want[0:6:2], want[1:6:2]))
        mpairs = sorted(zip(m[0:6:2], m[1:6:2]))
        if pairs != mpairs or want[6] != m[6]:
            fail(f"{ion} <j{order}>: {MANTID} {m} differs from {want}")


# ---------------------------------------------------------------- output

def literal(v):
    s = format(v.normalize(), "f")
    if "." not in s:
        s += ".0"
    if s == "-0.0":
        s = "0.0"
    return s + "f"


def cpp(tables, mcphase_name):
    out = []
    out.append("// SPDX-License-Identifier: GPL-3.0-or-later")
    out.append("// Generated by tools/tables/magnetic_form_table.py from the magnetic form-factor")
    out.append("// section of the tables' source document (keys, row order and the rows given in")
    out.append("// full) and from P. J. Brown's coefficients of <j0>, <j2>, <j4>, <j6>")
    out.append("// (International Tables for Crystallography, Vol. C, section 4.4.5), as")
    out.append("// reproduced in mcphase doc/ffacts.tex (github.com/mcphase/source @c09bc12,")
    out.append("// GPL-2.0-or-later), with the 3-decimal exponents of mantid's transcription")
    out.append("// (Framework/Kernel/src/MagneticIon.cpp @b66b54e) where Brown's 4-decimal value")
    out.append("// is a rounding tie. Known deviation: Ni3 <j2> is Brown's Ni4 <j2>, as in the")
    out.append("// older ILL table. Do not edit: regenerate with")
    out.append("//   python3 tools/tables/magnetic_form_table.py --search ../shared")
    out.append("// and check with the same command and --check.")
    out.append('#include "kestrel/tables/magnetic_form.hpp"')
    out.append("")
    out.append("namespace kestrel::tables {")
    for order in (0, 2, 4, 6):
        name = TABLE_NAMES[order]
        out.append("")
        out.append(f"// Row n at element n-1; coefficients A, a, B, b, C, c, D.")
        out.append(f"constexpr Magnetic_Form_Entry {name}[{ROWS[order]}] = {{")
        for i, (key, vals, note) in enumerate(tables[order], 1):
            nums = ", ".join(literal(v) for v in vals)
            out.append(f'    /* {i:3d} */ magnetic_form_row("{key}", {nums}),  // {note}')
        out.append("};")
    out.append("")
    out.append("static_assert(sizeof(Magnetic_J0_Table) / sizeof(Magnetic_J0_Table[0]) == 118);")
    out.append("static_assert(sizeof(Magnetic_J6_Table) / sizeof(Magnetic_J6_Table[0]) == 39);")
    out.append("// Spot values printed in the source document.")
    out.append("static_assert(Magnetic_J0_Table[0].Key[1] == 'S' && Magnetic_J0_Table[0].Coeff[1] == 90.0296f);")
    out.append("static_assert(Magnetic_J0_Table[14].Coeff[1] == -0.0055f);  // MCR2")
    out.append("static_assert(Magnetic_J2_Table[0].Coeff[1] == 54.327f);     // SC0")
    out.append("static_assert(Magnetic_J4_Table[26].Coeff[0] == -0.5507f);   // FE3")
    out.append("static_assert(Magnetic_J6_Table[8].Coeff[2] == -0.085f);     // GD3")
    out.append("static_assert(Magnetic_J0_Table[22].Coeff[1] == 5.07409f);   // MMN5")
    out.append("static_assert(Magnetic_J0_Table[97].Coeff[6] == -0.00460676f);  // MO1")
    out.append("")
    out.append("}  // namespace kestrel::tables")
    return "\n".join(out) + "\n"


def value(vals, order, s):
    s2 = s * s
    f = sum(vals[j] * math.exp(-vals[j + 1] * s2) for j in (0, 2, 4)) + vals[6]
    return f if order == 0 else s2 * f


def fixture(tables, mcphase, used):
    out = ["# Brown's <jl>(s), s = sin(theta)/lambda in 1/A, from the unrounded 4-decimal",
           "# coefficients of mcphase doc/ffacts.tex, for every row of the tables taken from",
           "# Brown's table (Mn5 and Ni3 <j2> are not: they are held in another form).",
           "# Written by: python3 tools/tables/magnetic_form_table.py --search ../shared",
           "# (Python's math.exp in double precision, printed to 10 digits)",
           "# key (blanks as _) order s value"]
    for order in (0, 2, 4, 6):
        for key, _vals, note in tables[order]:
            from_brown = note != "printed in full" and "older ILL" not in note
            if not from_brown and key not in ("MPR3", "PR3 "):
                continue
            ion = ion_of(key, order)
            b = [float(mcphase[(ion, order)][1][t]) for t in "AaBbCcD"]
            for s in FIXTURE_S:
                out.append(f"{key.replace(' ', '_')} {order} {s} {value(b, order, float(s)):.9e}")
    return "\n".join(out) + "\n"


def write_or_check(path, content, check):
    return table_output.emit(path, content, check, "magnetic form factors") == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--search", default=os.path.join(ROOT, "..", "shared"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    doc, mc_path, mt_path = locate(args.search)
    keys, printed = read_section(doc)
    mcphase = read_mcphase(mc_path)
    mantid = read_mantid(mt_path)
    tables, used = build(keys, printed, mcphase, mantid)
    check_against_print(tables, printed, mcphase)
    cross_check_mantid(tables, mcphase, mantid, used)
    ok = write_or_check(OUT_CPP, cpp(tables, mc_path), args.check)
    ok = write_or_check(OUT_FIXTURE, fixture(tables, mcphase, used), args.check) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
