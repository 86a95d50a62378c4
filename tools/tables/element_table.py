#!/usr/bin/env python3
"""Generates lib/tables/src/element_table.cpp, the 108-entry element table.

Sources (standard library only):
- the element table's source document (the Markdown file below --search
  whose heading names the element table): the entry table (symbol, name,
  atomic number, weight, covalent and van der Waals radii, atomic volume,
  scattering length), the oxidation-state/ionic-radius list and the fully
  listed entries (their cross-sections win over the compilations below);
- lib/tables/tests/data/element_sears1992.txt (committed; written by
  tools/tables/element_oracle.py from cctbx neutron_news_1992_table): the
  absorption cross-sections;
- data/neutronpy-scattering_lengths.json below --search (Sears 1992 as the
  NIST NCNR table gives it): the incoherent cross-sections, and the
  absorption cross-section of the entries cctbx lacks (element or the
  isotope whose coherent length is the entry's).
Correction: samarium's coherent length 0.8 becomes 0.080 (Sears: 0.80 fm).

Usage: element_table.py [--search DIR] [--check]
Exit 77 when the source document or the JSON file is not below DIR.
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "lib", "tables", "src", "element_table.cpp")
ORACLE = os.path.join(ROOT, "lib", "tables", "tests", "data", "element_sears1992.txt")
TITLE = ": Element table"  # the end of the heading of the table's section
JSON_NAME = "neutronpy-scattering_lengths.json"
NOT_FOUND = 77

# Coherent lengths (1e-12 cm) replaced, with the reason printed in the output.
CORRECTIONS = {"SM": ("0.080", "source text 0.8, ten times Sears' 0.80 fm")}


def find_file(search, want):
    for root, _dirs, files in os.walk(search):
        for name in sorted(files):
            path = os.path.join(root, name)
            if want(name, path):
                return path
    return None


def is_heading(line):
    return line.startswith("# ") and line.rstrip("\n").endswith(TITLE)


def has_marker(name, path):
    if not name.endswith(".md"):
        return False
    try:
        with open(path, encoding="utf-8") as f:
            return any(is_heading(line) for line in f)
    except (OSError, UnicodeDecodeError):
        return False


def section(text):
    lines = text.split("\n")
    start = next(i for i, line in enumerate(lines) if is_heading(line))
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("# "))
    return lines[start:end]


def parse(lines):
    entries = []
    for line in lines:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 9 and cells[0].isdigit():
            n, sym, name, z, w, cov, vdw, vol, b = cells
            if int(n) != len(entries) + 1:
                raise SystemExit(f"entry {n} out of order")
            entries.append({"sym": sym, "name": "" if name == "(blank)" else name,
                            "z": z, "w": w, "cov": cov, "vdw": vdw, "vol": vol, "b": b})
    if len(entries) != 108:
        raise SystemExit(f"{len(entries)} entries, 108 expected")
    by_sym = {e["sym"]: e for e in entries}
    if len(by_sym) != 108:
        raise SystemExit("a symbol occurs twice")

    ox_line = next(l for l in lines if l.startswith("H -1/2.08"))
    items = [s.strip() for s in ox_line.rstrip(".").split(";")]
    if len(items) != 108:
        raise SystemExit(f"{len(items)} oxidation items")
    for e, item in zip(entries, items):
        words = item.split()
        if words[0] != e["sym"]:
            raise SystemExit(f"oxidation item {item!r} for {e['sym']}")
        slots = [] if words[1:] == ["(none)"] else [w.split("/") for w in words[1:]]
        states = [int(s) for s, _ in slots]
        if len(slots) > 5 or len(set(states)) != len(states):
            raise SystemExit(f"bad oxidation slots for {e['sym']}")
        e["ox"] = [str(s) for s in states] + ["0"] * (5 - len(slots))
        e["rad"] = [r for _, r in slots] + ["0"] * (5 - len(slots))

    full = {}
    for line in lines:
        m = re.match(r"\| (\d+) ([A-Z]+) \| ([^|]+)\| ([^|]+)\| ([^|]+)\| ([^|]+)\|", line)
        if m:
            full[m.group(2)] = m
    if len(full) != 10:
        raise SystemExit(f"{len(full)} fully listed entries, 10 expected")
    for sym, m in full.items():
        e = by_sym[sym]
        ox = [s.strip() for s in m.group(3).split(",")]
        rad = [s.strip() for s in m.group(4).split(",")]
        if ox != e["ox"] or rad != e["rad"]:
            raise SystemExit(f"{sym}: full listing disagrees with the oxidation list")
        e["inc_listed"], e["abs_listed"] = m.group(5).strip(), m.group(6).strip()
    return entries


def read_oracle():
    rows = {}
    with open(ORACLE, encoding="ascii") as f:
        for line in f:
            if line.startswith("#"):
                continue
            pos, sym, label, b, a, w = line.split()
            rows[sym] = (label, b, a)
    return rows


def num(x):
    if x is None:
        return None
    if isinstance(x, list):
        x = x[0]
    return float(x)


def fmt(x):
    return "%.6g" % x


def cross_sections(entries, sears, neutronpy):
    for e in entries:
        sym = e["sym"]
        if "abs_listed" in e:
            e["inc"], e["abs"], e["src"] = e["inc_listed"], e["abs_listed"], "listed"
            continue
        if float(e["b"]) == 0.0:
            e["inc"], e["abs"], e["src"] = "0", "0", "no length"
            continue
        key = sym.capitalize()
        cand = [neutronpy.get(key)] + [v for k, v in sorted(neutronpy.items())
                                       if re.fullmatch(r"\d+" + key, k)]
        want_b = 10.0 * float(e["b"])
        src = next((c for c in cand if c and num(c["Coh b"]) is not None
                    and abs(num(c["Coh b"]) - want_b) < 1e-6), None)
        iso = next(k for k, v in neutronpy.items() if v is src) if src else None
        label, _b, a = sears.get(sym, ("-", "-", "-"))
        if a != "-":
            e["abs"], where = fmt(float(a)), "abs cctbx"
        elif src and src["Abs xs"] is not None:
            e["abs"], where = fmt(num(src["Abs xs"])), f"abs neutronpy {iso}"
        else:
            raise SystemExit(f"{sym}: no absorption cross-section")
        el = neutronpy.get(key)
        inc = num(el["Inc xs"]) if el else None
        if inc is None and src is not None:
            inc, iso_inc = num(src["Inc xs"]), iso
        else:
            iso_inc = key
        if inc is None:
            raise SystemExit(f"{sym}: no incoherent cross-section")
        e["inc"], e["src"] = fmt(inc), f"{where}, inc {iso_inc}"


def chars(text, n):
    text = text.ljust(n)
    if len(text) != n:
        raise SystemExit(f"text {text!r} longer than {n}")
    return "{" + ",".join(f"'{c}'" for c in text) + "}"


def flt(x):
    f = x if ("." in x or "e" in x) else x + ".0"
    return f + "f"


def data_file(entries):
    out = [
        "// SPDX-License-Identifier: GPL-3.0-or-later",
        "// Generated by tools/tables/element_table.py from the element table's source",
        "// document (entries, oxidation states and ionic radii, fully listed entries),",
        "// lib/tables/tests/data/element_sears1992.txt (absorption cross-sections of",
        "// cctbx eltbx.neutron.neutron_news_1992_table: V. F. Sears, Neutron News 3",
        "// (1992) 26) and data/neutronpy-scattering_lengths.json (incoherent",
        "// cross-sections, Sears 1992 as the NIST NCNR table gives them). Do not edit.",
        "// Regenerate: python3 tools/tables/element_table.py --search ../shared",
        "// Check:      python3 tools/tables/element_table.py --search ../shared --check",
        "//",
        "// Known deviations from the current compilations, kept as the suite uses them:",
        "// older IUPAC atomic weights (largest difference 0.04, Ge 72.59); deuterium",
        "// weight 2.00797 (2.0141); Gd and O incoherent 0 (Sears 151 b and 0.0008 b);",
        "// deuterium cross-sections 0 (Sears 2.05 b and 0.000519 b); boron-11 has",
        "// boron's cross-sections (11B: 0.21 b and 0.0055 b); Hf length 0.777 (0.77).",
    ]
    for sym, (value, why) in CORRECTIONS.items():
        out.append(f"// Corrected: {sym} coherent length {value} ({why}).")
    out += [
        '#include "kestrel/tables/element_table.hpp"',
        "",
        "namespace kestrel::tables {",
        "",
        "// Symbol, name, Z, weight, covalent radius, van der Waals radius, atomic",
        "// volume, oxidation states, ionic radii, coherent length, incoherent and",
        "// absorption cross-sections.",
        "constexpr Element_Info Element_Table[108] = {",
    ]
    for i, e in enumerate(entries, start=1):
        b = CORRECTIONS[e["sym"]][0] if e["sym"] in CORRECTIONS else e["b"]
        fields = [chars(e["sym"], 2), chars(e["name"], 12), e["z"], flt(e["w"]), flt(e["cov"]),
                  flt(e["vdw"]), flt(e["vol"]), "{" + ", ".join(e["ox"]) + "}",
                  "{" + ", ".join(flt(r) for r in e["rad"]) + "}", flt(b), flt(e["inc"]),
                  flt(e["abs"])]
        out.append(f"    /* {i:3d} */ {{{', '.join(fields)}}},  // {e['src']}")
    out += [
        "};",
        "",
        "static_assert(sizeof Element_Table / sizeof Element_Table[0] == element_table_size);",
        "static_assert(Element_Table[25].Symbol[0] == 'F' && Element_Table[25].Symbol[1] == 'E');",
        "static_assert(Element_Table[107].Symbol[0] == 'D' && Element_Table[107].Symbol[1] == ' ');",
        "static_assert(Element_Table[63].Absorption_Cross_Section == 49700.0f);",
        "static_assert(Element_Table[24].Oxidation_States[4] == 7);",
        "",
        "}  // namespace kestrel::tables",
        "",
    ]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--search", default=os.path.join(ROOT, "..", "shared"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    doc = find_file(args.search, has_marker) if os.path.isdir(args.search) else None
    js = find_file(args.search, lambda n, p: n == JSON_NAME) if doc else None
    if doc is None or js is None:
        print(f"element table sources not found below {args.search}", file=sys.stderr)
        return NOT_FOUND
    with open(doc, encoding="utf-8") as f:
        entries = parse(section(f.read()))
    with open(js, encoding="utf-8") as f:
        neutronpy = json.load(f)
    cross_sections(entries, read_oracle(), neutronpy)
    content = data_file(entries)
    if args.check:
        with open(OUT, encoding="utf-8") as f:
            if f.read() != content:
                print(f"{OUT} differs from its sources; rerun without --check", file=sys.stderr)
                return 1
        print("element_table.cpp is up to date")
        return 0
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
