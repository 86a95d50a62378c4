#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes spinsym's magnetic space-group database "magnetic_data.txt".

The point operators are the library's (lib/symmetry/src/standard_rotations_data.cpp:
the 48 non-hexagonal and 24 hexagonal database operators, their labels and
texts, the matrices read from the texts). The 1651 groups, in BNS order, come
from the magnetic tables of pymatgen (symm_data_magnetic.sqlite of the Debian
package python3-pymatgen, the version pinned below); each group's operators
must use the library's point operators with pymatgen's own matrices.

Usage: spinsym_magnetic_data.py [output]   (default: Docs/magnetic_data.txt)
Exits 1 when python3-pymatgen is not installed, 77 (skipped) when another
version than the pinned one is.
"""
import os
import re
import sqlite3
import subprocess
import sys
from array import array

PYMATGEN_VERSION = "2022.11.7+dfsg1-11+deb12u2"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SQLITE = "/usr/lib/python3/dist-packages/pymatgen/symmetry/symm_data_magnetic.sqlite"


def installed_version():
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "python3-pymatgen"],
                             capture_output=True, text=True)
    except OSError:
        return None
    return out.stdout.strip() if out.returncode == 0 else None


def library_table(source, name):
    m = re.search(name + r"\s*=\s*\{(.*?)\};", source, re.S)
    if not m:
        sys.exit("table %s not found in the library" % name)
    return re.findall(r'"([^"]*)"', m.group(1))


def text_matrix(text):
    """"x-y,x,z" as its 3x3 integer matrix, row i from item i."""
    rows = []
    for item in text.strip().split(","):
        row = [0, 0, 0]
        for sign, axis in re.findall(r"([+-]?)([xyz])", item):
            row["xyz".index(axis)] += -1 if sign == "-" else 1
        rows.append(row)
    if len(rows) != 3:
        sys.exit("bad point operator text %r" % text)
    return rows


def quoted(text):
    if '"' in text:
        sys.exit("text with a quotation mark: %r" % text)
    return '"%s"' % text


def ints(values):
    return " ".join(str(int(v)) for v in values)


def letter(index):
    # Sites are lettered a..z from the last; the 27th (alpha) is written "A".
    return chr(97 + index) if index <= 25 else "A"


def main():
    version = installed_version()
    if version is None or not os.path.exists(SQLITE):
        # scripts/packages.sh installs it: missing, the rerun check fails.
        print("python3-pymatgen is not installed (scripts/packages.sh installs it)")
        return 1
    if version != PYMATGEN_VERSION:
        # The one skip: another release's tables may differ, and the pinned
        # one cannot be had on this machine.
        print("python3-pymatgen %s found, %s needed: skipped" % (version, PYMATGEN_VERSION))
        return 77
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "Docs", "magnetic_data.txt")

    with open(os.path.join(ROOT, "lib/symmetry/src/standard_rotations_data.cpp")) as f:
        source = f.read()
    tables = {}
    for hexagonal, kind in ((0, "Cubic"), (1, "Hexagonal")):
        texts = library_table(source, "Point_Op_Texts_" + kind)
        labels = library_table(source, "Point_Op_Labels_" + kind)
        tables[hexagonal] = [(labels[i].strip(), texts[i].strip(), text_matrix(texts[i])) for i in range(len(texts))]
    assert len(tables[0]) == 48 and len(tables[1]) == 24

    db = sqlite3.connect(SQLITE)
    c = db.cursor()
    # The library's operators must be pymatgen's, label and matrix.
    for idx, hexagonal, symbol, matrix in c.execute("SELECT idx, hex, symbol, matrix FROM point_operators"):
        label, _, m = tables[hexagonal][idx]
        flat = [int(float(v)) for v in matrix.split(",")]
        if label != symbol or [v for row in m for v in row] != flat:
            sys.exit("point operator %d (hex %d) differs: %s %s / %s %s" % (idx + 1, hexagonal, label, m, symbol, flat))

    lines = []
    for hexagonal in (0, 1):
        for i, (label, text, m) in enumerate(tables[hexagonal], 1):
            lines.append("%d %s %s %s" % (i, quoted(label), quoted(text), ints(v for row in m for v in row)))

    rows = list(c.execute("SELECT * FROM space_groups ORDER BY BNS1, BNS2"))
    if len(rows) != 1651:
        sys.exit("%d groups in the tables, 1651 expected" % len(rows))
    for row in rows:
        magtype, bns1, bns2, bns_symbol, og1, og2, og3, og_symbol = row[:8]
        blobs = [array("b", b) for b in row[8:15]]
        transform, bns_ops, bns_lattice, bns_wyckoff, og_ops, og_lattice, og_wyckoff = blobs
        bns_label = "%d.%d" % (bns1, bns2)
        og_label = "%d.%d.%d" % (og1, og2, og3)
        lines.append("%d %d %s %s %d %d %d %s %s" % (bns1, bns2, quoted(bns_label), quoted(bns_symbol),
                                                    og1, og2, og3, quoted(og_label), quoted(og_symbol)))
        lines.append(str(magtype))
        if magtype == 4:
            assert len(transform) == 13
            lines.append(ints(transform))

        def description(ops, lattice, wyckoff):
            assert len(ops) % 6 == 0 and len(lattice) % 4 == 0
            lines.append(str(len(ops) // 6))
            lines.append(" ".join(ints(ops[i:i + 6]) for i in range(0, len(ops), 6)))
            lines.append(str(len(lattice) // 4))
            lines.append(" ".join(ints(lattice[i:i + 4]) for i in range(0, len(lattice), 4)))
            sites = wyckoff[0]
            lines.append(str(sites))
            o = 0
            for n in range(1, sites + 1):
                count, factor = wyckoff[1 + o], wyckoff[2 + o]
                lines.append("%d %d %s" % (count, count * factor, letter(sites - n)))
                for j in range(count):
                    s = wyckoff[3 + o + 22 * j:3 + o + 22 * j + 22]
                    lines.append(ints(s))
                o += count * 22 + 2

        description(bns_ops, bns_lattice, bns_wyckoff)
        if magtype == 4:
            if len(og_ops) != len(bns_ops):
                sys.exit("group %s: OG and BNS operator counts differ" % bns_label)
            description(og_ops, og_lattice, og_wyckoff)
    db.close()

    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temp = output + ".tmp"
    with open(temp, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temp, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
