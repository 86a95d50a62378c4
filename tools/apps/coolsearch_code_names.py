#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks Coolsearch's code-name tables (apps/coolsearch/codes/src/code_names.cpp)
against the reference tables kept outside the repository (../shared).

    /usr/bin/python3 tools/apps/coolsearch_code_names.py [--check]

The reference text gives the atom and molecule code names, the magnetic code
names and the two option-key tables twice, in two documents; the non-atomic
names once. Every table is read from each place it is given (names, count,
cell width), the two readings are compared with each other, and each with the
initialisers in code_names.cpp (cells blank-padded to their width, case and
trailing characters kept). Differences are listed.

Exit 0 when all agree, 1 on any difference or a table that cannot be read,
77 (skipped) when the reference directory is absent. Standard library only.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
REFERENCE_DIR = os.path.join(ROOT, "..", "shared", "spec")
SOURCE = os.path.join(ROOT, "apps", "coolsearch", "codes", "src", "code_names.cpp")
HEADER = os.path.join(ROOT, "apps", "coolsearch", "codes", "src", "code_names.hpp")

NUMBER_WORDS = {"four": 4, "eight": 8}
QUOTED = re.compile(r'"([^"]*)"')


class Unreadable(Exception):
    pass


def reference_texts():
    texts = {}
    for name in sorted(os.listdir(REFERENCE_DIR)):
        if name.endswith(".md"):
            with open(os.path.join(REFERENCE_DIR, name), encoding="utf-8") as f:
                texts[name] = f.read()
    return texts


def expand_indices(text):
    """ "7", "1, 2, 3", "14 to 25", "6-11" -> list of ints."""
    text = text.strip()
    m = re.fullmatch(r"(\d+)\s*(?:to|-)\s*(\d+)", text)
    if m:
        return list(range(int(m.group(1)), int(m.group(2)) + 1))
    if re.fullmatch(r"\d+(\s*,\s*\d+)*", text):
        return [int(t) for t in text.split(",")]
    return None


def expand_names(cell, count):
    """The quoted names of a row cell; "C1_" to "C12_" is a numbered range."""
    names = QUOTED.findall(cell)
    if len(names) == 2 and re.search(r'"\s+to\s+"', cell):
        a = re.fullmatch(r"(\D*)(\d+)(\D*)", names[0])
        b = re.fullmatch(r"(\D*)(\d+)(\D*)", names[1])
        if not a or not b or a.group(1) != b.group(1) or a.group(3) != b.group(3):
            raise Unreadable("range %s" % cell.strip())
        names = ["%s%d%s" % (a.group(1), k, a.group(3)) for k in range(int(a.group(2)), int(b.group(2)) + 1)]
    if len(names) != count:
        raise Unreadable("row %s: %d names for %d indices" % (cell.strip(), len(names), count))
    return names


def table_rows(text):
    """Index -> name from the rows of the first Markdown table in text."""
    entries = {}
    started = False
    for line in text.splitlines():
        if not line.startswith("|"):
            if started:
                break
            continue
        started = True
        cols = line.split("|")[1:-1]
        if len(cols) < 2:
            continue
        indices = expand_indices(cols[0])
        if indices is None:
            continue
        for i, n in zip(indices, expand_names(cols[1], len(indices))):
            entries[i] = n
    return entries


def as_list(entries, where):
    n = len(entries)
    if sorted(entries) != list(range(1, n + 1)):
        raise Unreadable("%s: indices %s are not 1..%d" % (where, sorted(entries), n))
    return [entries[i] for i in range(1, n + 1)]


def section(text, start, end_pattern):
    i = text.find(start)
    if i < 0:
        raise Unreadable("no text starting %r" % start)
    m = re.compile(end_pattern, re.M).search(text, i + len(start))
    return text[i:m.start() if m else len(text)]


def read_grouped(texts):
    """The five tables of the section on the code-name tables."""
    found = [(n, t) for n, t in texts.items() if re.search(r"^#.*Code-name tables\s*$", t, re.M)]
    if len(found) != 1:
        raise Unreadable("%d sections on the code-name tables" % len(found))
    doc, text = found[0]
    m = re.search(r"^#.*Code-name tables\s*$", text, re.M)
    body = text[m.end():]
    end = re.search(r"^# ", body, re.M)
    body = body[:end.start() if end else len(body)]
    tables = {}

    def shape(paragraph, what):
        s = re.search(r"(\d+) cells of (\d+) characters", paragraph)
        if not s:
            raise Unreadable("%s: no count and width" % what)
        return int(s.group(1)), int(s.group(2))

    for number, key in ((1, "Atom_Code_Names"), (2, "Mag_Code_Names"), (4, "Option_Key_Table")):
        part = section(body, "Table %d," % number, r"^Table \d+,|^\*\*")
        count, width = shape(part, key)
        tables[key] = (as_list(table_rows(part), key), count, width)

    part = section(body, "Table 3,", r"^Table \d+,|^\*\*")
    count, width = shape(part, "NonAtomic_Param_Names")
    listing = part[part.index("In index order:"):]
    listing = listing[:listing.index('". ') + 1]
    entries = {}
    for i, n in re.findall(r'(\d+) "([^"]*)"', listing):
        if int(i) in entries:
            raise Unreadable("NonAtomic_Param_Names: index %s twice" % i)
        entries[int(i)] = n
    tables["NonAtomic_Param_Names"] = (as_list(entries, "NonAtomic_Param_Names"), count, width)

    part = section(body, "Table 5,", r"^Table \d+,|^\*\*")
    count, width = shape(part, "Mag_Option_Key_Table")
    names = QUOTED.findall(part[:part.index("(indices")])
    tables["Mag_Option_Key_Table"] = (names, count, width)
    return doc, tables


def read_named(texts):
    """The tables given by name, each in a paragraph of its own."""
    tables = {}
    for key in ("Atom_Code_Names", "Mag_Code_Names", "Option_Key_Table", "Mag_Option_Key_Table"):
        start = "`%s`:" % key
        found = [(n, t) for n, t in texts.items() if re.search("^" + re.escape(start), t, re.M)]
        if len(found) != 1:
            raise Unreadable("%s: given in %d places" % (key, len(found)))
        doc, text = found[0]
        m = re.search("^" + re.escape(start), text, re.M)
        part = text[m.start():]
        first = part.split("\n", 1)[0]
        if key.endswith("Code_Names"):
            s = re.search(r"table of (\d+) code names, each (?:stored )?in a (\d+)-character cell", first)
            if not s:
                raise Unreadable("%s: no count and width" % key)
            count, width = int(s.group(1)), int(s.group(2))
            table = part[len(first):]
            names = as_list(table_rows(table), key)
        else:
            s = re.search(r"the (\w+) keys", first)
            count = NUMBER_WORDS.get(s.group(1)) if s else None
            w = re.search(r"Each key is (\w+) characters", first)
            width = NUMBER_WORDS.get(w.group(1)) if w else None
            listed = re.search(r'in this order: ((?:"[^"]*"(?:, )?)+)', first)
            if count is None or not listed:
                raise Unreadable("%s: no count or key list" % key)
            names = QUOTED.findall(listed.group(1))
        tables[key] = (names, count, width)
    return doc, tables


def read_source():
    with open(SOURCE, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"//[^\n]*", "", text)
    tables = {}
    for size, key, body in re.findall(
            r"constexpr\s+std::array<std::string_view,\s*(\d+)>\s+(\w+)\s*\{(.*?)\};", text, re.S):
        cells = QUOTED.findall(body)
        tables[key] = (cells, int(size))
    with open(HEADER, encoding="utf-8") as f:
        header = f.read()
    widths = {k: int(v) for k, v in re.findall(r"constexpr\s+std::size_t\s+(\w+)\s*=\s*(\d+);", header)}
    return tables, widths


SOURCE_WIDTH = {
    "Atom_Code_Names": "Code_Name_Width",
    "Mag_Code_Names": "Code_Name_Width",
    "NonAtomic_Param_Names": "NonAtomic_Name_Width",
    "Option_Key_Table": "Option_Key_Width",
    "Mag_Option_Key_Table": "Option_Key_Width",
}


def compare_reference(key, where, ref, problems):
    names, count, width = ref
    if len(names) != count:
        problems.append("%s (%s): %d names listed, %d stated" % (key, where, len(names), count))
    if width is not None:
        for i, n in enumerate(names, 1):
            if len(n) > width:
                problems.append("%s (%s): %d %r is wider than %d" % (key, where, i, n, width))


def main(argv):
    if not os.path.isdir(REFERENCE_DIR):
        print("skipped: no reference tables at %s" % os.path.normpath(REFERENCE_DIR))
        return 77
    problems = []
    try:
        texts = reference_texts()
        grouped_doc, grouped = read_grouped(texts)
        named_doc, named = read_named(texts)
    except (Unreadable, ValueError) as e:
        print("FAIL: reference text not read: %s" % e)
        return 1
    source, widths = read_source()

    for key, ref in grouped.items():
        compare_reference(key, grouped_doc, ref, problems)
    for key, ref in named.items():
        compare_reference(key, named_doc, ref, problems)

    # The two readings of the tables given twice.
    for key in named:
        a, b = grouped[key], named[key]
        if a[0] != b[0]:
            for i in range(max(len(a[0]), len(b[0]))):
                x = a[0][i] if i < len(a[0]) else None
                y = b[0][i] if i < len(b[0]) else None
                if x != y:
                    problems.append("%s %d: %r in %s, %r in %s" % (key, i + 1, x, grouped_doc, y, named_doc))
        if a[1] != b[1]:
            problems.append("%s: %d cells in %s, %d in %s" % (key, a[1], grouped_doc, b[1], named_doc))
        if a[2] is not None and b[2] is not None and a[2] != b[2]:
            problems.append("%s: width %d in %s, %d in %s" % (key, a[2], grouped_doc, b[2], named_doc))

    # The source against each reading.
    for key, width_name in SOURCE_WIDTH.items():
        if key not in source:
            problems.append("%s: no initialiser in %s" % (key, os.path.relpath(SOURCE, ROOT)))
            continue
        cells, size = source[key]
        width = widths.get(width_name)
        if len(cells) != size:
            problems.append("%s: %d cells for an array of %d" % (key, len(cells), size))
        for i, c in enumerate(cells, 1):
            if width is None or len(c) != width:
                problems.append("%s %d: %r is not %s characters" % (key, i, c, width))
        readings = [(grouped_doc, grouped[key])]
        if key in named:
            readings.append((named_doc, named[key]))
        for doc, (names, count, ref_width) in readings:
            if ref_width is not None and width is not None and ref_width != width:
                problems.append("%s: width %s in the source, %d in %s" % (key, width, ref_width, doc))
            if size != count:
                problems.append("%s: %d cells in the source, %d in %s" % (key, size, count, doc))
            for i in range(max(len(cells), len(names))):
                c = cells[i] if i < len(cells) else None
                n = names[i].ljust(width or 0) if i < len(names) else None
                if c != n:
                    problems.append("%s %d: %r in the source, %r in %s" % (key, i + 1, c, n, doc))

    for key in SOURCE_WIDTH:
        places = [grouped_doc] + ([named_doc] if key in named else [])
        n = len(source.get(key, ([], 0))[0])
        print("%-22s %3d cells, read from %s" % (key, n, " and ".join(places)))
    if problems:
        for p in problems:
            print("DIFFERENCE: " + p)
        return 1
    print("all tables agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
