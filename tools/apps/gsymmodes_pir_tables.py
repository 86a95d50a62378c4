#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the constant tables of the PIR module against independent sources.

The initialisers of apps/gsymmodes/pir/pir_constants.cpp are read as text:
- the group symbols against gemmi's Hermann-Mauguin symbols (monoclinic "1"
  axes dropped, the first pair of digits 1-6 of a word split by an
  underscore, blanks removed);
- the record counts sum to 10294 and group 230 starts at record 10259;
- the 17 code values are the float32 values of their defining numbers;
- each centring transform M has det M equal to the centring count, M c is
  integral for every centring vector c, and M (T / den) is unimodular for
  the primitive translations T.

Usage: gsymmodes_pir_tables.py --check   (exit 77 when gemmi or numpy is missing)
"""
import os
import re
import sys

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "gsymmodes", "pir",
                      "pir_constants.cpp")


def block(text, start):
    a = text.index(start)
    b = text.index("};", a)
    return text[a + len(start):b]


def compact(hm):
    words = hm.split()
    if len(words) == 4 and words[1] == "1" and words[3] == "1":
        words = [words[0], words[2]]
    elif len(words) == 4 and words[1] == "1" and words[2] == "1":
        words = [words[0], words[3]]
    elif len(words) == 4 and words[2] == "1" and words[3] == "1":
        words = [words[0], words[1]]
    out = []
    for w in words:
        for g in range(len(w) - 1):
            if w[g] in "123456" and w[g + 1] in "123456":
                w = w[:g + 1] + "_" + w[g + 1:]
                break
        out.append(w)
    return "".join(out)


def main():
    if "--check" not in sys.argv:
        print(__doc__)
        return 2
    try:
        import gemmi
        import numpy as np
    except ImportError:
        return 77
    text = open(SOURCE).read()
    failures = []

    symbols = re.findall(r'"([^"]*)"', block(text, "Pir_Group_Symbols = {"))
    if len(symbols) != 230:
        failures.append("%d symbols" % len(symbols))
    for n, s in enumerate(symbols, 1):
        ref = compact(gemmi.find_spacegroup_by_number(n).hm)
        if s != ref:
            failures.append("group %d: %s, gemmi gives %s" % (n, s, ref))

    counts = [int(x) for x in re.findall(r"-?\d+", block(text, "group_record_counts = {"))]
    if len(counts) != 230 or sum(counts) != 10294 or 1 + sum(counts[:229]) != 10259:
        failures.append("record counts: %d groups, sum %d" % (len(counts), sum(counts)))

    values = [float(x) for x in re.findall(r"-?\d+\.\d+", block(text, "Pir_Constants = {"))]
    s3 = np.sqrt(3.0)
    defining = [0, 1, -1, .5, -.5, .25, -.25, s3 / 2, -s3 / 2, 1 / np.sqrt(2), -1 / np.sqrt(2), s3 / 4, -s3 / 4,
                (1 + s3) / 4, -(1 + s3) / 4, (s3 - 1) / 4, -(s3 - 1) / 4]
    if len(values) != 17 or any(float(np.float32(d)) != v for d, v in zip(defining, values)):
        failures.append("constants %s" % values)

    rows = [[int(x) for x in m] for m in
            re.findall(r"from_rows\(\{\{(-?\d+), (-?\d+), (-?\d+)\}, \{(-?\d+), (-?\d+), (-?\d+)\}, "
                       r"\{(-?\d+), (-?\d+), (-?\d+)\}\}\)", block(text, "Centring_Transform = {"))]
    prim = [[int(x) for x in m] for m in
            re.findall(r"\{(\d), \{\{\{(-?\d+), (-?\d+), (-?\d+)\}, \{(-?\d+), (-?\d+), (-?\d+)\}, "
                       r"\{(-?\d+), (-?\d+), (-?\d+)\}\}\}\}", block(text, "Primitive_Translations = {"))]
    if len(rows) != 7 or len(prim) != 7:
        failures.append("%d transforms, %d translation sets" % (len(rows), len(prim)))
    for letter, r, p in zip("PABCFIR", rows, prim):
        m = np.array(r).reshape(3, 3)
        name = {"P": "P 1", "A": "A m m 2", "B": "P 1", "C": "C 2 2 2",
                "F": "F 2 2 2", "I": "I 2 2 2", "R": "R 3"}[letter]
        vecs = [np.array(v) / 24.0 for v in gemmi.find_spacegroup_by_name(name).operations().cen_ops]
        if letter == "B":  # gemmi has no B table setting: the b axis centring by hand
            vecs = [np.zeros(3), np.array([0.5, 0, 0.5])]
        det = round(np.linalg.det(m))
        if det != len(vecs):
            failures.append("%s: det %d, %d centring vectors" % (letter, det, len(vecs)))
        for c in vecs:
            if not np.allclose(m @ c, np.round(m @ c)):
                failures.append("%s: M c not integral for %s" % (letter, c))
        t = np.array(p[1:]).reshape(3, 3).T / p[0]  # translations as columns
        if abs(abs(np.linalg.det(m @ t)) - 1) > 1e-9 or not np.allclose(m @ t, np.round(m @ t)):
            failures.append("%s: M T not unimodular" % letter)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
