#!/usr/bin/env python3
"""Writes lib/tables/src/ion_table_data.cpp: the bond-valence ion property table
(183 ions: charge, reference charge, atomic weight, principal quantum number,
group, block, radius and softness).

Usage: python3 tools/tables/ion_table.py [--check] [--search DIR]
  DIR (default ../shared beside the repository) holds the source document (a
  Markdown file below it with the top-level section "Ion property table": the
  key list in table order and the telling entries) and the pinned data file
  data/aBVff-ChemicalData2016.txt (softBV chemical data, 10 tab-separated
  columns; rows commented out with "#" are ions too: du, Hx, Ox).
  --check compares instead of writing and exits 1 when the file differs.
Exit 77 (skipped) when the document or the data file is not below DIR.

Rules: the key is the symbol in upper case, "+" or "-" (noble gases "-0") and
the charge digit; "UNDEF" is 0 in the radius and softness columns. Every row
the document prints must equal the generated row, the 183 keys of the data
must be exactly the document's keys, and each element has one reference
charge; the generator stops otherwise. Standard library only.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import table_output  # noqa: E402

NOT_FOUND = 77
MARKER = "Ion property table"
DATA = "aBVff-ChemicalData2016.txt"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUTPUT = os.path.join(ROOT, "lib", "tables", "src", "ion_table_data.cpp")
N_IONS = 183
# Values replaced, with the reason written into the output.
CORRECTIONS = {("TA+4", "weight"): ("180.949", "source 112.411, cadmium's weight; "
                                    "the other Ta rows give 180.949")}


def fail(msg):
    raise SystemExit("ion_table: " + msg)


def find_file(search_dir, pred):
    return table_output.find_file(search_dir, pred)


def is_document(path, name):
    if not name.endswith(".md"):
        return False
    try:
        with open(path, encoding="utf-8") as f:
            return any(l.startswith("# ") and l.rstrip().endswith(MARKER) for l in f)
    except (OSError, UnicodeDecodeError):
        return False


def read_document(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next(i for i, l in enumerate(lines)
                 if l.startswith("# ") and l.rstrip().endswith(MARKER))
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("# ")),
               len(lines))
    sec = lines[start:end]
    keys = None
    for i, line in enumerate(sec):
        if line.startswith("The keys, in table order:"):
            keys = [k.strip() for k in sec[i + 1].strip().rstrip(".").split(",")]
    if keys is None or len(keys) != N_IONS or len(set(keys)) != N_IONS:
        fail(f"the key list holds {0 if keys is None else len(keys)} keys, not {N_IONS} distinct")
    keys = [k.ljust(4) for k in keys]
    printed = {}
    row_re = re.compile(r'^\| (\d+) \| (-?\d+) \| "(.{4})" \|(.*)\|$')
    for line in sec:
        m = row_re.match(line)
        if m:
            cells = [c.strip() for c in m.group(4).split("|")]
            if len(cells) != 8:
                fail(f"printed row {m.group(1)}: {len(cells)} values")
            printed[int(m.group(1))] = [m.group(2), m.group(3)] + cells
    if not printed:
        fail("no printed rows")
    return keys, printed


def number(text, what):
    if text == "UNDEF":
        return "0"
    if not re.fullmatch(r"-?\d+(\.\d+)?", text):
        fail(f"{what}: not a number: {text!r}")
    return text


def read_data(path):
    """key -> [Z, key, charge, reference charge, weight, n, group, block, radius, softness]
    as texts, and the data line of each key."""
    rows, lines = {}, {}
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    for n, line in enumerate(text.split("\n")[1:], 2):
        line = line.rstrip("\r")
        if not line.strip():
            continue
        cells = line.lstrip("#").split("\t")
        if len(cells) != 10:
            fail(f"{DATA} line {n}: {len(cells)} columns")
        z, sym, q, qref = cells[0], cells[1], int(cells[2]), int(cells[3])
        key = (sym.upper() + ("+" if q > 0 else "-") + str(abs(q))).ljust(4)
        if len(key) != 4 or abs(q) > 9:
            fail(f"{DATA} line {n}: no 4-character key for {sym} {q}")
        if key in rows:
            fail(f"{DATA} line {n}: {key!r} twice")
        vals = [number(c, f"{DATA} line {n}") for c in cells[4:]]
        rows[key] = [z, key, str(q), str(qref)] + vals
        lines[key] = n
    return rows, lines


def build(keys, data, lines):
    if sorted(keys) != sorted(data):
        fail(f"keys of {DATA} differ from the key list: "
             f"{sorted(set(keys) ^ set(data))}")
    table = []
    notes = []
    for key in keys:
        row = list(data[key])
        note = f"line {lines[key]}"
        fix = CORRECTIONS.get((key, "weight"))
        if fix:
            row[4] = fix[0]
            note += ", weight corrected"
        table.append((row, note))
    # One reference charge per element (the pseudo-ions stand alone).
    ref = {}
    for row, _ in table:
        elem = row[1].rstrip()[:-2]
        if ref.setdefault(elem, row[3]) != row[3]:
            fail(f"{elem}: reference charges {ref[elem]} and {row[3]}")
    return table


def same(a, b):
    try:
        return float(a) == float(b)
    except ValueError:
        return a == b


def check_printed(table, printed):
    for index, want in sorted(printed.items()):
        got = table[index - 1][0]
        if len(want) != 10 or not all(same(g, w) for g, w in zip(got, want)):
            fail(f"row {index}: printed {want}, generated {got}")


def literal_real(t):
    return (t if "." in t else t + ".0") + "f"


def cpp(table):
    out = [
        "// SPDX-License-Identifier: GPL-3.0-or-later",
        "// Generated by tools/tables/ion_table.py from the ion property table's source",
        "// document (the keys in table order, the telling entries) and from",
        "// data/aBVff-ChemicalData2016.txt (github.com/dembart/aBVff @d269118, the",
        "// softBV chemical data: H. Chen, L. L. Wong, S. Adams, Acta Cryst. B 75 (2019)",
        "// 18-33; H. Chen, S. Adams, IUCrJ 4 (2017) 614-625), UNDEF taken as 0. Do not",
        "// edit. Regenerate: python3 tools/tables/ion_table.py --search ../shared",
        "// Check:      python3 tools/tables/ion_table.py --search ../shared --check",
    ]
    for (key, what), (value, why) in CORRECTIONS.items():
        out.append(f"// Corrected: {key.rstrip()} {what} {value} ({why}).")
    out += [
        '#include "kestrel/tables/ion_table.hpp"',
        "",
        "namespace kestrel::tables {",
        "",
        "// Atomic number, symbol, charge, reference charge, atomic weight, principal",
        "// quantum number, group, block, radius, softness; the data line of each row.",
        f"constexpr Ion_Property_Entry Ion_Table[{N_IONS}] = {{",
    ]
    for i, (r, note) in enumerate(table, 1):
        sym = ",".join(f"'{c}'" for c in r[1])
        out.append(f"    /* {i:3d} */ {{{r[0]}, {{{sym}}}, {r[2]}, {r[3]}, {literal_real(r[4])}, "
                   f"{r[5]}, {r[6]}, {r[7]}, {literal_real(r[8])}, {literal_real(r[9])}}},"
                   f"  // {note}")
    out += [
        "};",
        "",
        f"static_assert(sizeof(Ion_Table) / sizeof(Ion_Table[0]) == {N_IONS});",
        "static_assert(Ion_Table[11].Ion_Symbol[0] == 'O' && Ion_Table[11].Radius == 1.33f);",
        "static_assert(Ion_Table[50].Softness == 0.08271f);  // FE+3",
        "static_assert(Ion_Table[181].Atomic_Number == -1 && Ion_Table[181].Radius == 2.1f);",
        "",
        "}  // namespace kestrel::tables",
    ]
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--search", default=os.path.join(ROOT, "..", "shared"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    doc = find_file(args.search, is_document) if os.path.isdir(args.search) else None
    data = find_file(args.search, lambda p, n: n == DATA) if os.path.isdir(args.search) else None
    if doc is None or data is None:
        print(f"ion_table: source document or {DATA} not found below {args.search}",
              file=sys.stderr)
        return NOT_FOUND
    keys, printed = read_document(doc)
    rows, lines = read_data(data)
    table = build(keys, rows, lines)
    check_printed(table, printed)
    content = cpp(table)
    if args.check:
        try:
            with open(OUTPUT, encoding="utf-8") as f:
                old = f.read()
        except OSError:
            old = None
        if old != content:
            print(f"{OUTPUT} differs from what the generator writes", file=sys.stderr)
            return 1
        return 0
    tmp = OUTPUT + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, OUTPUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
