#!/usr/bin/env python3
"""Writes the Wyckoff table's constant image from the tables' source document.

Usage: make_wyckoff_table.py [--search DIR] [--check]

Reads the six sections "Wyckoff rows: ..." (tables "| Row | Group | Key | Count |
Orbit texts |"), checks them against the keys-and-counts paragraphs and the
totals the sections state and against the orbit-text grammar, applies the
documented corrections below (none at present), and writes
  lib/symmetry/src/wyckoff_table_data_{1,2,3}.cpp   (rows 1-91, 92-172, 173-273)
  lib/symmetry/tests/data/wyckoff_document.txt      (multiplicity and letter per text)
Standard library only.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SECTIONS = [
    "Wyckoff rows: triclinic and monoclinic groups",
    "Wyckoff rows: orthorhombic groups",
    "Wyckoff rows: tetragonal groups 75 to 111",
    "Wyckoff rows: tetragonal groups 112 to 142",
    "Wyckoff rows: trigonal and hexagonal groups",
    "Wyckoff rows: cubic groups",
]
SECTION_TOTALS = [None, 420, 203, None, 327, 319]  # as the sections state them
TOTAL_ROWS = 273
TOTAL_TEXTS = 1783
CAPACITY = 26
SPLITS = [(1, 91), (92, 172), (173, 273)]

# Documented corrections of the source's transcription, (row, slot a, slot b) with
# 1-based slots: the two texts trade places. None is needed. Checked: group 224
# (P n -3 m), both origin choices, letters i and j ("1/4,y,-y+1/2" is 24i and
# "1/4,y,y+1/2" 24j in origin choice 1; "1/2,y,y+1/2" 24i and "1/2,y,-y" 24j in
# origin choice 2). cctbx's wyckoff_table has them the other way round, but spglib
# and the International Tables listing of xrayutilities agree with the source
# (lib/symmetry/tests/data/wyckoff_oracle.txt, derive_wyckoff_oracle.py).
CORRECTIONS = []

ROW_RE = re.compile(r'^\| (\d+) \| (\d+) \| "([^"]+)" \| (\d+) \| (.*) \|$')
ORBIT_RE = re.compile(r'^(\d+)([a-z]) "([^"]+)"$')
FRACTIONS = {"1/2", "1/3", "2/3", "1/4", "3/4", "1/6", "5/6", "1/8", "3/8", "5/8", "7/8"}
FRAC = r"(?:1/2|1/3|2/3|1/4|3/4|1/6|5/6|1/8|3/8|5/8|7/8)"
CONST = r"(?:0|" + FRAC + r")"


def component_re(variables):
    var = r"-?(?:" + variables + r")(?:\+" + FRAC + r")?"
    return re.compile(r"^(?:" + CONST + "|" + var + r")$")


# The first component holds x, the second y or x (x possibly doubled), the third z, x or y.
COMPONENTS = [component_re("x"), component_re("y|x|2x"), component_re("z|x|y")]


def fail(msg):
    raise SystemExit("make_wyckoff_table: " + msg)


def check_text(text, where):
    parts = text.split(",")
    if len(parts) != 3 or len(text) > 15:
        fail(f"{where}: bad orbit text {text!r}")
    for i, p in enumerate(parts):
        if not COMPONENTS[i].match(p):
            fail(f"{where}: bad component {p!r} of {text!r}")
    # A parameter repeated from an earlier component must occur there.
    for i, p in enumerate(parts):
        for v in "xyz":
            if v in p and v != "xyz"[i] and not any(v in q for q in parts[:i]):
                fail(f"{where}: parameter {v} of component {i + 1} of {text!r} is new")


def summary_pairs(sec):
    """(key, count) pairs of the section's keys-and-counts paragraph."""
    para = next(p for p in sec.split("\n\n")
                if re.match(r"(Keys \(`Symbol`\) and counts \(|`Symbol` and )`Orbit_Count`", p))
    para = re.split(r"characters\)[^:.]*[:.]", para, maxsplit=1)[1]
    para = re.sub(r"Rows \d+ to \d+, groups \d+ to \d+ \([^)]*\):", "", para)
    para = para.split("The counts add up")[0]
    pairs = re.findall(r'"?([A-Z][A-Z0-9 /:\-]*?)"? \((\d+)\)', para)
    total = re.search(r"The counts add up to (\d+) orbit texts", sec)
    return [(k, int(c)) for k, c in pairs], (int(total.group(1)) if total else None)


def parse(text):
    rows = []
    for si, title in enumerate(SECTIONS):
        sec = source.section(text, title)
        srows = []
        for line in sec.split("\n"):
            m = ROW_RE.match(line)
            if not m:
                continue
            row, group, key, count, cell = m.groups()
            row, group, count = int(row), int(group), int(count)
            orbits = []
            if cell != "none":
                for item in cell.split("; "):
                    mo = ORBIT_RE.match(item)
                    if not mo:
                        fail(f"row {row}: bad orbit {item!r}")
                    orbits.append((int(mo.group(1)), mo.group(2), mo.group(3)))
            srows.append(dict(row=row, group=group, key=key, count=count, orbits=orbits))
        pairs, total = summary_pairs(sec)
        if [(r["key"], r["count"]) for r in srows] != pairs:
            fail(f"section {title!r}: table and keys-and-counts paragraph differ")
        ntexts = sum(r["count"] for r in srows)
        if total is not None and total != ntexts:
            fail(f"section {title!r}: {ntexts} texts, the section states {total}")
        if SECTION_TOTALS[si] is not None and SECTION_TOTALS[si] != ntexts:
            fail(f"section {title!r}: {ntexts} texts, expected {SECTION_TOTALS[si]}")
        rows.extend(srows)
    return rows


def validate(rows):
    if [r["row"] for r in rows] != list(range(1, TOTAL_ROWS + 1)):
        fail("rows are not 1 to 273 in order")
    if sum(r["count"] for r in rows) != TOTAL_TEXTS:
        fail("orbit texts do not add up to 1783")
    keys = [r["key"] for r in rows]
    if len(set(keys)) != len(keys):
        fail("keys are not unique")
    groups = [r["group"] for r in rows]
    if groups != sorted(groups) or set(groups) != set(range(1, 231)):
        fail("groups do not run 1 to 230")
    for r in rows:
        where = f"row {r['row']}"
        k = r["key"]
        if len(k) > 12 or k != k.upper() or "  " in k or k != k.strip():
            fail(f"{where}: bad key {k!r}")
        if r["count"] != len(r["orbits"]) or r["count"] > CAPACITY:
            fail(f"{where}: count {r['count']} and {len(r['orbits'])} texts")
        letters = "".join(o[1] for o in r["orbits"])
        if letters != "abcdefghijklmnopqrstuvwxyz"[:len(letters)]:
            fail(f"{where}: letters {letters}")
        mults = [o[0] for o in r["orbits"]]
        if mults != sorted(mults):
            fail(f"{where}: multiplicities decrease")
        texts = [o[2] for o in r["orbits"]]
        if len(set(texts)) != len(texts):
            fail(f"{where}: repeated text")
        for t in texts:
            check_text(t, where)


def apply_corrections(rows):
    for row, a, b in CORRECTIONS:
        orbits = rows[row - 1]["orbits"]
        ma, la, ta = orbits[a - 1]
        mb, lb, tb = orbits[b - 1]
        if ma != mb:
            fail(f"row {row}: corrected slots differ in multiplicity")
        orbits[a - 1] = (ma, la, tb)
        orbits[b - 1] = (mb, lb, ta)


def cpp_rows(rows, first, last, part):
    name = ["wyckoff_rows_first", "wyckoff_rows_second", "wyckoff_rows_third"][part]
    n = last - first + 1
    out = [
        "// SPDX-License-Identifier: GPL-3.0-or-later",
        f"// Generated by tools/spacegroup_tables/make_wyckoff_table.py from the tables' source",
        "// document (sections \"Wyckoff rows: ...\"; special positions of International Tables,",
        "// Volume A). Do not edit: regenerate with",
        "//   python3 tools/spacegroup_tables/make_wyckoff_table.py",
        "// and check with the same command and --check.",
        f"// Rows {first} to {last} of the Wyckoff table.",
        "#include \"kestrel/symmetry/wyckoff_table.hpp\"",
        "",
        "namespace kestrel::symmetry {",
        "",
        f"constexpr Wyckoff_Table_Row {name}[{n}] = {{",
    ]
    for r in rows[first - 1:last]:
        texts = ", ".join('"' + o[2] + '"' for o in r["orbits"])
        out.append(f"    /* {r['row']:3d} */ wyckoff_row(\"{r['key']}\", {r['count']}, {{{texts}}}),")
    out.append("};")
    out.append("")
    out.append(f"static_assert(sizeof({name}) / sizeof({name}[0]) == {n});")
    for r in (rows[first - 1], rows[last - 1], max(rows[first - 1:last], key=lambda r: r["count"])):
        i = r["row"] - first
        out.append(f"static_assert(wyckoff_row_is({name}[{i}], \"{r['key']}\", {r['count']}));")
        if r["orbits"]:
            o = r["orbits"][-1]
            out.append(f"static_assert(wyckoff_text_is({name}[{i}], {r['count'] - 1}, \"{o[2]}\"));")
    out += ["", "}  // namespace kestrel::symmetry", ""]
    return "\n".join(out)


def document_file(rows):
    out = [
        "# Wyckoff table as the source document gives it, with its multiplicity and letter",
        "# columns; written by tools/spacegroup_tables/make_wyckoff_table.py.",
        "# row<TAB>group<TAB>key<TAB>count<TAB><multiplicity><letter> <text>;...",
    ]
    for r in rows:
        orbits = ";".join(f"{m}{l} {t}" for m, l, t in r["orbits"])
        out.append(f"{r['row']}\t{r['group']}\t{r['key']}\t{r['count']}\t{orbits}")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--search", default=os.path.join(ROOT, "..", "shared"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    text = source.read_source(args.search)
    rows = parse(text)
    validate(rows)
    apply_corrections(rows)
    outputs = []
    for part, (first, last) in enumerate(SPLITS):
        path = os.path.join(ROOT, "lib", "symmetry", "src", f"wyckoff_table_data_{part + 1}.cpp")
        outputs.append((path, cpp_rows(rows, first, last, part)))
    outputs.append((os.path.join(ROOT, "lib", "symmetry", "tests", "data", "wyckoff_document.txt"),
                    document_file(rows)))
    ok = all([source.write_or_check(p, c, args.check) for p, c in outputs])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
