#!/usr/bin/env python3
"""Writes the setting table's data files (standard library only).

The number, Hermann-Mauguin and Hall symbol of all 612 rows come from the
row-key list of the source document's setting-table section; the Laue class,
point group, asymmetric-unit box and setting code come from the committed
derived columns (derived/setting_columns.tsv, written by
derive_setting_table.py). Every row that the document gives in full is
checked against the merged row, field for field.

Usage: make_setting_table.py [--search DIR] [--check]
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import source  # noqa: E402

TITLE = "Space-group setting table"
ROWS = 612
FAMILIES = [  # name, first row, last row (1-based)
    ("Triclinic", 1, 14), ("Monoclinic", 15, 162), ("Orthorhombic", 163, 409),
    ("Tetragonal", 410, 494), ("Trigonal", 495, 526), ("Hexagonal", 527, 553),
    ("Cubic", 554, 612),
]
DERIVED = os.path.join(HERE, "derived", "setting_columns.tsv")
OUT = os.path.join(ROOT, "lib", "symmetry", "src", "setting_table_data.cpp")


def _hall_text(hall, quote, tail):
    """Puts back the double-quote character that the document spells out."""
    text = hall
    if quote:
        text += '"'
    if tail:
        text += tail
    return text


KEY_ITEM = re.compile(r'^(.+?) `([^`]*)`( double quote)?( `([^`]*)`)?$')


def parse_keys(text):
    """[(family, number, hm, hall)] of the row-key list, in row order."""
    sec = source.section(text, TITLE)
    start = sec.index("The row keys, in row order")
    rows = []
    for line in sec[start:].split("\n")[1:]:
        m = re.match(r"^- (\w+) \(rows (\d+) to (\d+)\): (.*)$", line)
        if not m:
            if rows:
                break
            continue
        family, first, last, body = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)
        if body.endswith("."):
            body = body[:-1]
        count = 0
        for group in re.split(r"; (?=\d+: )", body):
            g = re.match(r"^(\d+): (.*)$", group)
            if not g:
                raise SystemExit(f"bad key group: {group!r}")
            number = int(g.group(1))
            for item in re.split(r", (?=[A-Z])", g.group(2)):
                k = KEY_ITEM.match(item)
                if not k:
                    raise SystemExit(f"bad key item: {item!r}")
                rows.append((family, number, k.group(1),
                             _hall_text(k.group(2), k.group(3), k.group(5))))
                count += 1
        if count != last - first + 1 or len(rows) != last:
            raise SystemExit(f"{family}: {count} rows, expected rows {first} to {last}")
    if len(rows) != ROWS:
        raise SystemExit(f"{len(rows)} row keys, expected {ROWS}")
    return rows


FULL_HALL = re.compile(r'^`([^`]*)`( double quote)?( `([^`]*)`)?$')


def parse_full_rows(text):
    """{row: (number, hm, hall, laue, pg, box or None, code)} of the telling rows."""
    sec = source.section(text, TITLE)
    start = sec.index("| Row | No. | HM symbol |")
    full = {}
    for line in sec[start:].split("\n")[2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 8:
            raise SystemExit(f"bad full row: {line!r}")
        h = FULL_HALL.match(cells[3])
        if not h:
            raise SystemExit(f"bad Hall cell: {cells[3]!r}")
        box = None
        if not cells[6].startswith("open"):
            box = tuple(int(v) for v in cells[6].split())
            if len(box) != 6:
                raise SystemExit(f"bad box: {cells[6]!r}")
        code = "" if cells[7] == "(blank)" else cells[7]
        full[int(cells[0])] = (int(cells[1]), cells[2], _hall_text(h.group(1), h.group(2), h.group(4)),
                               int(cells[4]), int(cells[5]), box, code)
    return full


def read_derived(path):
    """{row: (laue, pg, box, code)} of the derived columns."""
    cols = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            p = line.rstrip("\n").split("\t")
            if len(p) != 6:
                raise SystemExit(f"bad derived line: {line!r}")
            box = tuple(int(v) for v in p[4].split())
            cols[int(p[0])] = (p[1], int(p[2]), int(p[3]), box, p[5])
    return cols


def merged_rows(text):
    keys = parse_keys(text)
    full = parse_full_rows(text)
    derived = read_derived(DERIVED)
    rows = []
    bad = []
    for i, (_fam, number, hm, hall) in enumerate(keys, start=1):
        if i not in derived:
            raise SystemExit(f"row {i} missing from {DERIVED}")
        dhm, laue, pg, box, code = derived[i]
        if dhm != hm:
            raise SystemExit(f"row {i}: derived columns are for {dhm!r}, the key list has {hm!r}")
        row = (number, hm, hall, laue, pg, box, code)
        if i in full:
            f = full[i]
            want = f if f[5] is not None else f[:5] + (box,) + f[6:]
            if want != row:
                bad.append(f"row {i}: document {f}, merged {row}")
        rows.append(row)
    if len(full) != 158:
        raise SystemExit(f"{len(full)} full rows, expected 158")
    if bad:
        raise SystemExit("merged rows differ from the document's full rows:\n" + "\n".join(bad))
    return rows


def c_text(s, width):
    if len(s) > width:
        raise SystemExit(f"text {s!r} longer than {width}")
    s = s.ljust(width)
    return "{" + ",".join("'" + ("\\'" if c == "'" else "\\\\" if c == "\\" else c) + "'"
                          for c in s) + "}"


def row_literal(i, row):
    number, hm, hall, laue, pg, box, code = row
    return (f"    /* {i:3d} */ {{{number}, {c_text(hm, 12)}, {c_text(hall, 16)}, {laue}, {pg}, "
            f"{{{', '.join(str(v) for v in box)}}}, {c_text(code, 5)}}},  // {hm} | {hall}")


HEADER = """\
// SPDX-License-Identifier: GPL-3.0-or-later
// Generated by tools/spacegroup_tables/make_setting_table.py from the row keys
// of the tables' source document (section "Space-group setting table") and
// tools/spacegroup_tables/derived/setting_columns.tsv. Do not edit.
// Regenerate: python3 tools/spacegroup_tables/make_setting_table.py
// Check:      python3 tools/spacegroup_tables/make_setting_table.py --check
"""


def data_file(rows):
    out = [HEADER.rstrip("\n"),
           '#include "kestrel/symmetry/setting_table.hpp"', "",
           "namespace kestrel::symmetry {", "",
           "// Row n (1-based) is element n - 1: number, HM symbol, Hall symbol, Laue index,",
           "// point-group index, box xmin ymin zmin xmax ymax zmax in 24ths, setting code.",
           f"constexpr Spgr_Table_Row spgr_rows[{len(rows)}] = {{"]
    for i, row in enumerate(rows, start=1):
        out.append(row_literal(i, row))
    out.append("};")
    out.append("")
    out.append(f"static_assert(sizeof(spgr_rows) / sizeof(spgr_rows[0]) == {ROWS});")
    for i in (1, 283, 526, 612):
        r = rows[i - 1]
        out.append(f"static_assert(spgr_rows[{i - 1}].Number == {r[0]} && "
                   f"spgr_rows[{i - 1}].HM_Symbol[{len(r[1]) - 1}] == '{r[1][-1]}' && "
                   f"spgr_rows[{i - 1}].Asu_Bounds[5] == {r[5][5]});")
    out.append("")
    out.append("}  // namespace kestrel::symmetry")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--search", default=os.path.join(os.path.dirname(ROOT), "shared"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    text = source.read_source(args.search)
    rows = merged_rows(text)
    ok = source.write_or_check(OUT, data_file(rows), args.check)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
