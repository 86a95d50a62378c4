#!/usr/bin/env python3
"""Writes the three built-in bond-valence parameter tables.

Usage: bv_tables.py [--search DIR] [--check] [--report]

What the tables must hold (row keys in table order, rows and pairs given in
full, counts, ranges, source lists, cut-off lists and the soft Nc values that
the pair-table examples quote) stands in bv_tables_targets.json beside this
script; the values come from the pinned data files below DIR/data (DIR
defaults to ../shared beside the repository). Exit 77 (reported as skipped)
when a data file is absent.

Tables and where their rows come from:
- BVS_Param_Table (d0, B0, Ref against 14 anions): keys and order from the
  key list, plus the second CF+3 row after CL+7; values from I. D. Brown's
  accumulated table, revision 2006-05-02 (bvparm2006.cif): of each
  cation-anion pair the first line in file order citing a ... af (a=1 ...
  af=32), over the whole file; the lines "N -3 N -3" and "O -2 O -2" read as
  N+3 and O+2; the second CF+3 row is the file's stray "Cf 3 Cl -1" line; the
  file's "Bi 2 Se -2" and "Sn 3 Cl -1" lines stay BI+2 and SN+3, so BI+3 has
  no SE-2 pair. A d0 that all three later revisions (2009, 2011, 2020) give
  otherwise under the same reference and B0 is a misprint they mend (Sm-Cl,
  Sn2+-O) and is taken from them; the later revisions are otherwise
  cross-checks, listed in the generated header. H+1 with F-1, which no
  revision holds, is taken from the rows given in full. The table must meet
  every count of the targets but the two source counts that no revision lets
  it meet (reference 2: 795 pairs for 794, reference 32: none for 1); any
  other count missed stops the generator.
- Soft_BV_Table (R0, B0, Nc, Rcut, Ref against 14 anions): pairs from the He
  et al. BVSE set (bvse.dat; B0 = 1/alpha to 3 decimals, Nc only for O-2),
  other pairs and the non-oxide Nc from the Chen-Adams softBV set
  (database_binary.txt; cn to 3 decimals, 0 where the coordination is only
  estimated); Ref from the source lists. Of bvse.dat's commented-out lines
  only "#Sr 2 I -1 ..." is read (SR+2 with I-1: R0 2.3242, B0 = 1/|alpha|
  0.695, Rcut 7.0).
- BVEL_Oxide_Table: Nc, R0, D0, Rmin (5 decimals) and alpha of the O-2 rows of
  bvse.dat; Rcut from the cut-off lists.
Every row given in full must equal the generated row, or its difference from
the sources is listed in the generated header; the soft Nc values of the
pair-table examples are applied the same way. Decisions the sources leave
open: a BVSE D0/Rmin tie at the 6th decimal rounds down (the two ties of the
oxide rows given in full do); SE-2/TE-2 Nc only for LI+1 and NA+1, no N-3 Nc,
and D+1/HX+1 take H+1's oxide Nc. Values and pairs that the targets fix hold
over the sources': the ends of the soft ranges at the pairs named there (no
other pair at the Nc minimum), NH+1 with O-2 as the oxide table's NH4+1 row,
and no repeated soft pair but the listed ones. What a table holds and lacks
against counts and lists that no source lets it meet is named in its header.

With --check compares instead of writing and exits 1 when a file differs.
Standard library only.
"""
import argparse
import json
import os
import re
import sys
from decimal import ROUND_HALF_DOWN, ROUND_HALF_UP, Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SRC = os.path.join(ROOT, "lib", "tables", "src")
TARGETS = os.path.join(HERE, "bv_tables_targets.json")
NOT_FOUND = 77
ANIONS = ["O-2", "F-1", "CL-1", "BR-1", "I-1", "S-2", "SE-2", "TE-2", "N-3", "P-3",
          "AS-3", "H-1", "O-1", "SE-1"]
DATA = {"bv2006": "demeter-bvparm2006.cif", "bv2009": "libdiffpy-bvparm2009.cif",
        "bv2011": "libdiffpy-bvparm2011.cif", "bv2020": "ions-bvparm2020.cif", "bvse": "ions-bvse.dat",
        "softbv": "aBVff-database_binary.txt"}


def fail(msg):
    raise SystemExit("bv_tables: " + msg)


def locate(search):
    """The pinned data files below search/data, or None when any is absent."""
    data = {k: os.path.join(search, "data", v) for k, v in DATA.items()}
    if not all(os.path.isfile(p) for p in data.values()):
        return None
    return data


def load_targets():
    with open(TARGETS, encoding="utf-8") as f:
        return json.load(f)


def num(text):
    return float(text.replace(",", ".").rstrip("*"))


def ref_number(rid):
    n = 0
    for ch in rid:
        n = n * 26 + (ord(ch) - ord("a") + 1)
    return n


def key_of(el, val):
    return el.upper() + "+" + str(val)


def anion_of(el, val):
    a = el.upper() + str(val)
    return a if a in ANIONS else None


def read_lines(path):
    with open(path, "rb") as f:
        raw = f.read().decode("utf-8", "replace")
    return re.split(r"\r\n|\r|\n", raw)


# A line of Brown's parameter loop: cation, its valence (the 2006 file writes the
# N-N and O-O lines with the anion's valence in the cation's place, "N -3 N -3"),
# anion, anion valence, R0, B, reference id.
BROWN_LINE = re.compile(r"^([A-Z][A-Za-z]?)\s+(-?\d+)\s+([A-Z][a-z]?)\s+(-\d+)\s+(\S+)\s+(\S+)\s+([a-z]+)\b")


def brown_lines(path):
    """Every parameter line of one of Brown's files, in file order:
    [(key, anion or None, d0, B0, ref, line number)]; a negative cation valence
    reads as its magnitude (N -3 N -3 is N+3 with N-3)."""
    out = []
    for no, line in enumerate(read_lines(path), 1):
        m = BROWN_LINE.match(line[1:] if line.startswith("#") else line)
        if m:
            el, v, an, av, r0, b, rid = m.groups()
            out.append((key_of(el, abs(int(v))), anion_of(an, av), num(r0), num(b),
                        ref_number(rid), no))
    return out


def brown_pair_lines(path):
    """{(key, anion): [(d0, B0, ref, line), ...]}, every line of each pair in file order."""
    out = {}
    for key, anion, d0, b0, ref, no in brown_lines(path):
        if anion:
            out.setdefault((key, anion), []).append((d0, b0, ref, no))
    return out


def brown_notice(path):
    """Brown's copyright notice as the file gives it, trailing blanks removed."""
    lines = [l.rstrip() for l in read_lines(path)]
    i = next(i for i, l in enumerate(lines) if l.startswith("# COPYRIGHT NOTICE"))
    j = next(j for j in range(i, len(lines)) if "idbrown@mcmaster.ca" in lines[j])
    return "\n".join(l[2:] if l.startswith("# ") else l.lstrip("#") for l in lines[i:j + 1])


def f32(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def same(a, b):
    return f32(a) == f32(b)


def round_dp(x, dp):
    return float(Decimal(str(x)).quantize(Decimal(1).scaleb(-dp), rounding=ROUND_HALF_UP))


def round_tie_down(text, dp):
    """A 6-decimal value of bvse.dat to dp decimals; a tie (last digit 5) goes down,
    as the two ties of the oxide rows given in full show (MN+7 D0 4.916305 -> 4.9163, NA+1 Rmin 2.374335 ->
    2.37433): the file's 6 decimals are themselves rounded from values below the tie."""
    return float(Decimal(text).quantize(Decimal(1).scaleb(-dp), rounding=ROUND_HALF_DOWN))


# The table predates Brown's references ag onwards (added 2006): of each pair the
# first line citing a ... af (1 ... 32) is taken.
BROWN_MAX_REF = 32
LATER = ("bv2009", "bv2011", "bv2020")


# Rows and pairs set otherwise than the sources give them, with the reason; the
# generated headers list them.
DEVIATIONS = []


def build_bvs(targets, data):
    """Rows of the classic table from Brown's 2006 file: of each cation-anion pair
    the first line in file order citing a ... af, over the whole file (the file
    splits the Bi 3 and Sn 2 lines in two runs). The second run of Cf 3 lines (the
    stray "Cf 3 Cl -1" after Cl 7) is the second CF+3 row, kept after CL+7.
    Returns (rows, corrected, cross): rows [(key, {anion: (d0, B0, ref)}, origin)],
    the pairs whose 2006 value every later revision corrects under the same
    reference and B0, and the cross-check notes."""
    keys = targets["classic"]["keys"]
    if len(keys) != 246:
        fail("BVS key list has %d keys" % len(keys))
    full = {k: {a: tuple(v) for a, v in p.items()} for k, p in targets["classic"]["rows_in_full"].items()}
    first, stray, runs, line_of = {}, {}, [], {}
    for key, anion, d0, b0, ref, no in brown_lines(data["bv2006"]):
        if not runs or runs[-1] != key:
            runs.append(key)
        if anion is None or ref > BROWN_MAX_REF:
            continue
        if key == "CF+3" and runs.count("CF+3") > 1:
            stray.setdefault(anion, (d0, b0, ref))
            continue
        if (key, anion) not in line_of:
            first.setdefault(key, {})[anion] = (d0, b0, ref)
            line_of[(key, anion)] = no
    if len(stray) != 1 or list(stray) != ["CL-1"]:
        fail("expected the stray Cf 3 Cl -1 line in the 2006 file")
    extra = sorted(set(first) - set(keys))
    if extra:
        fail("2006 file keys outside the key list: %s" % extra)
    # Where every later revision gives the line of the same reference with the same
    # B0 but another d0, the 2006 value is a misprint the later files mend
    # (Sm 3 Cl -1 1.977 b, Brese and O'Keeffe's 2.466; Sn 2 O -2 1.94 b, 1.984).
    later = {name: brown_pair_lines(data[name]) for name in LATER}
    corrected = []
    for key, pairs in first.items():
        for a, (d0, b0, ref) in list(pairs.items()):
            fixes = []
            for name in LATER:
                same_ref = [l for l in later[name].get((key, a), []) if l[2] == ref]
                if not same_ref or any(same(l[0], d0) for l in same_ref):
                    break
                fixes.append(same_ref[0])
            else:
                if all(same(f[0], fixes[0][0]) and same(f[1], b0) for f in fixes):
                    pairs[a] = (fixes[0][0], b0, ref)
                    corrected.append("%s %s: bvparm2006 line %d gives d0 %s; bvparm2009 line %d, "
                                     "bvparm2011 line %d and bvparm2020 line %d give %s under the "
                                     "same reference" % (key, a, line_of[(key, a)], d0, fixes[0][3],
                                                         fixes[1][3], fixes[2][3], fixes[0][0]))
    rows = []
    for key in keys:
        pairs = dict(first.get(key, {}))
        if key in full:
            for a, v in full[key].items():
                g = pairs.get(a)
                if g is None or not (same(g[0], v[0]) and same(g[1], v[1]) and g[2] == v[2]):
                    DEVIATIONS.append("BVS %s %s: %s, %s" % (
                        key, a, v, "a pair no line of bvparm2006 gives" if g is None else
                        "where bvparm2006 line %d gives %s" % (line_of[(key, a)], g)))
            for a in pairs:
                if a not in full[key]:
                    DEVIATIONS.append("BVS %s %s: left absent; bvparm2006 line %d gives %s"
                                      % (key, a, line_of[(key, a)], pairs[a]))
            pairs = dict(full[key])
        if not pairs:
            fail("BVS %s: no line of the 2006 file" % key)
        rows.append((key, pairs, "given in full" if key in full else "bvparm2006"))
    rows.insert(keys.index("CL+7") + 1, ("CF+3", stray, "bvparm2006 stray line"))
    for k, pairs, _ in rows:
        for a, (d0, b0, ref) in pairs.items():
            if not (1 <= ref <= 35):
                fail("BVS %s %s: reference %d outside 1..35" % (k, a, ref))
    # Cross-checks against the later revisions (reported, not used): pairs whose
    # value a later revision gives otherwise under the same reference, and pairs
    # whose every line the 2020 revision drops.
    cross, dropped = [], []
    for k, pairs, src in rows:
        if src != "bvparm2006":
            continue
        for a, v in pairs.items():
            for name in LATER:
                same_ref = [l for l in later[name].get((k, a), []) if l[2] == v[2]]
                if same_ref and not any(same(l[0], v[0]) and same(l[1], v[1]) for l in same_ref):
                    cross.append("%s %s %s: %s line %d gives %s, %s" % (
                        k, a, v, DATA[name], same_ref[0][3], same_ref[0][0], same_ref[0][1]))
            if not any(l[2] == v[2] for l in later["bv2020"].get((k, a), [])):
                dropped.append("%s %s %s (bvparm2006 line %d)" % (k, a, v, line_of[(k, a)]))
    return rows, corrected, cross, dropped


# The one commented line of bvse.dat that the soft table reads: "#Sr 2 I -1 9.4
# 2.3242 7 ... -1.438849" (R0 2.3242, Rcut 7, B0 = 1/|alpha| = 0.695).
BVSE_COMMENTED = {("SR+2", "I-1")}


def parse_bvse(path, commented=()):
    """{(key, anion): [Nc, R0, Rcut, D0, Rmin, alpha, texts]} of the lines of
    bvse.dat; a line commented out with "#" only for the pairs in commented, its
    alpha (negative there) as its magnitude."""
    out = {}
    for line in read_lines(path)[1:]:
        hidden = line.startswith("#")
        f = (line[1:] if hidden else line).split("\t")
        if len(f) != 10:
            continue
        anion = anion_of(f[2], f[3])
        if not anion or (hidden and (key_of(f[0], f[1]), anion) not in commented):
            continue
        v = [float(x) for x in f[4:]]
        if hidden:
            v[5] = abs(v[5])
        out.setdefault((key_of(f[0], f[1]), anion), v + [f[4:]])
    return out


def parse_softbv(path):
    out = {}
    for line in read_lines(path)[1:]:
        body, _, flag = line.partition("!")
        f = body.split()
        if len(f) != 8:
            continue
        anion = anion_of(f[2], f[3])
        if anion:
            out.setdefault((key_of(f[0], f[1]), anion),
                           (float(f[4]), float(f[5]), float(f[6]), float(f[7]), flag.strip()))
    return out


def build_soft(targets, data):
    t = targets["soft"]
    keys = t["keys"]
    if len(keys) != 168:
        fail("soft key list has %d keys" % len(keys))
    ref34_oxide = set(t["reference_34_O-2_rows"])
    n3 = set(t["N-3_rows"])
    if len(ref34_oxide) != 34 or len(n3) != 21:
        fail("soft source or N-3 lists misread")
    ref35 = {tuple(p) for p in t["reference_35_pairs"]}
    ref33_other = {tuple(p) for p in t["reference_33_pairs_off_O-2"]}
    bvse, softbv = parse_bvse(data["bvse"], BVSE_COMMENTED), parse_softbv(data["softbv"])
    # O-2 cut-offs are the oxide table's (the same pairs there).
    oxide_rcut = bvel_cutoffs(targets)
    oxide_rcut["NH+1"] = oxide_rcut["NH4+1"]
    alias = {"HX+1": "HX+1", "D+1": "D+1", "NH+1": "NH+1"}
    rows = []
    for key in keys:
        pairs = {}
        for a in ANIONS[:9]:
            e = bvse.get((key, a))
            s = softbv.get((alias.get(key, key), a))
            if a == "N-3" and key not in n3:
                continue
            if e is not None:
                r0, b, rcut = e[1], round_dp(1.0 / e[5], 3), e[2]
                nc = e[0] if a == "O-2" else None
                src = "bvse"
            elif s is not None:
                r0, b, rcut = s[0], s[1], s[3]
                nc = None
                src = "softbv"
            else:
                continue
            if a == "O-2" and key in oxide_rcut:
                rcut = oxide_rcut[key]
            if nc is None:
                nc = 0.0 if (s is None or "RCN estimated" in s[4]) else round_dp(s[2], 3)
            # The table gives no N-3 coordination, and SE-2/TE-2 ones for Li and Na only.
            if a == "N-3" or (a in ("SE-2", "TE-2") and key not in ("LI+1", "NA+1")):
                nc = 0.0
            if a == "O-2":
                ref = 34 if key in ref34_oxide else 33
            elif (key, a) in ref35:
                ref = 35
            elif (key, a) in ref33_other:
                ref = 33
            else:
                ref = 34
            pairs[a] = (r0, b, nc, rcut, ref, src)
        rows.append((key, pairs))
    for key in sorted(n3):
        if "N-3" not in dict(rows)[key]:
            DEVIATIONS.append("SOFT %s N-3: in the N-3 list, but no source holds the pair; absent" % key)
    return rows


def bvel_cutoffs(targets):
    """{5-character key without its blank: Rcut} from the oxide table's lists."""
    t = targets["oxide"]
    rcut = {k: t["Rcut_default"] for k in t["keys"]}
    for value, keys in t["Rcut_other"].items():
        for k in keys:
            rcut[k] = float(value)
    return rcut


def build_bvel(targets, data, soft_rows):
    keys = targets["oxide"]["keys"]
    if len(keys) != 132:
        fail("BVEL key list has %d keys" % len(keys))
    rcut = bvel_cutoffs(targets)
    printed = {k: list(v) for k, v in targets["oxide"]["rows_in_full"].items()}
    bvse = parse_bvse(data["bvse"])
    rows = []
    for i, key in enumerate(keys, 1):
        e = bvse.get((key, "O-2"))
        if key == "RE+3":
            e = bvse.get((key, "S-2"))
        if e is not None:
            row = [e[0], e[1], rcut[key], round_tie_down(e[6][3], 5), round_tie_down(e[6][4], 5),
                   e[5], 33]
        elif key in printed:
            row = printed[key]
        else:
            fail("no source for BVEL row " + key)
        if key in printed:
            p = printed[key]
            for name, x, y in zip(("Nc", "R0", "Rcut", "D0", "Rmin", "alpha", "Ref"), row, p):
                if not same(x, y):
                    DEVIATIONS.append("BVEL %s %s: %s as the row given in full; bvse.dat gives %s"
                                      % (key, name, y, x))
            row = p
        rows.append((key, row))
    return rows, printed


def check_soft_printed(targets, soft_rows):
    by = dict(soft_rows)
    shown = {}
    for key, a, *values in targets["soft"]["rows_in_full"]:
        p = tuple(values)
        g = by[key].get(a)
        if g is None:
            DEVIATIONS.append("SOFT %s %s: %s as the row given in full; no source holds the pair"
                              % (key, a, p))
        elif not all(same(x, y) for x, y in zip(g[:5], p)):
            DEVIATIONS.append("SOFT %s %s: %s as the row given in full; %s gives %s" % (
                key, a, p, g[5], g[:5]))
        by[key][a] = p + ("given in full",)
        shown.setdefault(key, set()).add(a)
    # Every pair of a row given in full that it does not show is absent.
    for key, anions in shown.items():
        for a in [a for a in by[key] if a not in anions]:
            DEVIATIONS.append("SOFT %s %s: absent from the row given in full, %s gives %s" % (
                key, a, by[key][a][5], by[key][a][:5]))
            del by[key][a]
    # SR+2 with I-1, read from the commented bvse.dat line, repeats CA+2 with I-1.
    if by["SR+2"]["I-1"][:5] != by["CA+2"]["I-1"][:5]:
        fail("SR+2 with I-1 %s differs from CA+2 with I-1 %s" % (by["SR+2"]["I-1"][:5],
                                                                by["CA+2"]["I-1"][:5]))
    # Deuterium and the H pseudo-ion take hydrogen's oxide coordination (their own is
    # only estimated in the softBV set).
    for key in ("D+1", "HX+1"):
        p = list(by[key]["O-2"])
        p[2] = by["H+1"]["O-2"][2]
        by[key]["O-2"] = tuple(p)


def apply_soft_statements(targets, soft, bvel_printed):
    """Values and pairs that the table's ranges and lists decide, over the sources':
    the ends of the ranges at their named pairs, the ammonium O-2 pair from the
    oxide table's NH4+1 row, and no repeated pair but the listed ones."""
    by = dict(soft)
    field = {"R0": 0, "B0": 1, "Nc": 2}
    for r in targets["soft"]["ranges"]:
        name = r["field"]
        i = field[name]
        for value, at in ((r["lowest"], r["lowest_at"]), (r["highest"], r["highest_at"])):
            names = [tuple(p) for p in at]
            for key, a in names:
                v = by[key].get(a)
                if v is None:
                    fail("range end %s %s not listed" % (key, a))
                if not same(v[i], value):
                    DEVIATIONS.append("SOFT %s %s: %s %s, the end of the table's range; %s gives %s"
                                      % (key, a, name, value, v[5], v[i]))
                    by[key][a] = v[:i] + (value,) + v[i + 1:]
            # The named pairs are the only ones at the end. A non-zero Nc that the
            # sources put there at another pair (HX+1 with S-2, cn 1 in the softBV
            # set) is read as no coordination given: Nc 0.
            names = set(names)
            for key, pairs in soft:
                for a, v in pairs.items():
                    if (key, a) in names or not same(v[i], value):
                        continue
                    if name != "Nc":
                        fail("%s %s %s at the end of the range, not named there" % (key, a, name))
                    DEVIATIONS.append("SOFT %s %s: Nc 0, as the end of the Nc range (%s) "
                                      "names other pairs; %s gives %s" % (key, a, value, v[5], v[2]))
                    pairs[a] = v[:2] + (0.0,) + v[3:]
    # NH+1 with O-2 holds the oxide table's NH4+1 values (B0 = 1/alpha to 3 decimals).
    nc, r0, rcut, _, _, alpha, _ = bvel_printed["NH4+1"]
    v = by["NH+1"]["O-2"]
    want = (r0, round_dp(1.0 / alpha, 3), nc, rcut)
    for name, i in (("R0", 0), ("B0", 1), ("Nc", 2), ("Rcut", 3)):
        if not same(v[i], want[i]):
            DEVIATIONS.append("SOFT NH+1 O-2: %s %s as the oxide table's NH4+1 row; %s gives %s"
                              % (name, want[i], v[5], v[i]))
    by["NH+1"]["O-2"] = want + v[4:]
    # A pair equal in all five fields to a pair of another row, where the table lists
    # no such repeat: the copy that only the softBV set holds (a line appended
    # after its sorted list, SB+5 with I-1 = SB+3 with I-1) is left out.
    listed = {tuple(sorted(p)) for p in targets["soft"]["repeated_rows"]}
    groups = {}
    for key, pairs in soft:
        for a, v in pairs.items():
            groups.setdefault((a,) + tuple(f32(x) for x in v[:4]) + (v[4],), []).append(key)
    for g, keys in groups.items():
        if len(keys) < 2 or tuple(sorted(keys)) in listed:
            continue
        a = g[0]
        extra = [k for k in keys if by[k][a][5] == "softbv"]
        if len(extra) != len(keys) - 1:
            fail("unlisted repeat of %s with %s" % (keys, a))
        for k in extra:
            DEVIATIONS.append("SOFT %s %s: repeats %s with %s in all five fields, a repeat the "
                              "table is not to hold; the softBV line %s is left out" % (
                                  k, a, [x for x in keys if x not in extra][0], a, by[k][a][:5]))
            del by[k][a]


def soft_counts(targets):
    """The soft table's counts: per column (listed, Nc zero, Ref 33, 34, 35), the
    rows per number of pairs and the pairs per cut-off."""
    t = targets["soft"]
    cols = {a: v for a, v in t["per_anion"].items() if not a.startswith("_")}
    rows = {int(n): v for n, v in t["rows_per_pair_count"].items()}
    rcut = {float(x): v for x, v in t["pairs_per_Rcut"].items()}
    return cols, rows, rcut


def soft_unmet(targets, soft):
    """What the built soft table holds and lacks against its counts and lists,
    as lines of the generated header: each count built, with the count wanted
    in parentheses."""
    cols, rows_want, rcut_want = soft_counts(targets)
    by = dict(soft)
    lacking = [k for k in targets["soft"]["N-3_rows"] if "N-3" not in by[k]]
    out = ["It has no %s with N-3 pair: no source holds %s." % (
        " or ".join(lacking), "it" if len(lacking) == 1 else "them")] if lacking else []
    names = ("pairs", "pairs with Nc 0", "pairs of Ref 33", "pairs of Ref 34", "pairs of Ref 35")
    per = {n: [] for n in names}
    total = [0, 0]
    for a, want in cols.items():
        got = [sum(1 for k, p in soft if a in p),
               sum(1 for k, p in soft if a in p and p[a][2] == 0),
               sum(1 for k, p in soft if a in p and p[a][4] == 33),
               sum(1 for k, p in soft if a in p and p[a][4] == 34),
               sum(1 for k, p in soft if a in p and p[a][4] == 35)]
        total[0] += got[0]
        total[1] += want[0]
        for n, g, w in zip(names, got, want):
            if g != w:
                per[n].append("%s %d (%d)" % (a, g, w))
    out.append("It lists every pair that either published set holds, %d pairs (%d wanted)," % tuple(total))
    out.append("as no list names which of them to leave out; and the sources give a")
    out.append("coordination (Nc) for more F-1 to I-1 pairs. Built (wanted):")
    for n in names:
        if per[n]:
            out.append("  %s: %s" % (n, ", ".join(per[n])))
    got = {}
    for k, p in soft:
        got[len(p)] = got.get(len(p), 0) + 1
    if got != rows_want:
        out.append("  rows with 1 to 9 pairs: %s" % ", ".join(
            "%d (%d)" % (got.get(n, 0), rows_want[n]) for n in sorted(rows_want)))
    got = {}
    for k, p in soft:
        for v in p.values():
            got[v[3]] = got.get(v[3], 0) + 1
    if got != rcut_want:
        out.append("  pairs per Rcut: %s" % ", ".join(
            "%s %d (%d)" % (x, got.get(x, 0), rcut_want[x]) for x in sorted(rcut_want)))
    return out


def bvs_mismatches(targets, rows):
    """Each count of the classic table that the built rows miss, as
    {what: (built, wanted)}."""
    t = targets["classic"]
    rows = [(k, p) for k, p, src in rows if src != "bvparm2006 stray line"]
    out = {}

    def compare(what, got, want):
        if got != want:
            out[what] = (got, want)

    for a, want in t["pairs_per_anion"].items():
        compare("%s pairs" % a, sum(1 for k, p in rows if a in p), want)
    compare("present pairs", sum(len(p) for k, p in rows), t["present_pairs"])
    hist = {int(n): v for n, v in t["rows_per_pair_count"].items()}
    for n in range(15):
        compare("rows with %d pairs" % n, sum(1 for k, p in rows if len(p) == n), hist.get(n, 0))
    compare("rows without O-2", sum(1 for k, p in rows if "O-2" not in p), t["rows_without_O-2"])
    b0 = {float(x): v for x, v in t["pairs_per_B0"].items()}
    got = {}
    for k, p in rows:
        for v in p.values():
            got[round(v[1], 3)] = got.get(round(v[1], 3), 0) + 1
    for x in sorted(set(b0) | set(got)):
        compare("pairs with B0 %s" % x, got.get(x, 0), b0.get(x, 0))
    refs = {int(i): v for i, v in t["pairs_per_reference"].items()}
    got = {}
    for k, p in rows:
        for v in p.values():
            got[v[2]] = got.get(v[2], 0) + 1
    for r in sorted(set(refs) | set(got)):
        compare("pairs citing reference %d" % r, got.get(r, 0), refs.get(r, 0))
    return out


# What the classic table lacks, in the generated header; any other wanted count
# that the built table missed stops the generator.
BVS_SHORT = {"pairs citing reference 2": (795, 794), "pairs citing reference 32": (0, 1)}
BVS_SHORT_TEXT = [
    "Sources: 795 pairs cite reference 2 (Brese and O'Keeffe 1991) and none cites",
    "reference 32 (Locock and Burns 2004), which no line of the file cites; one",
    "pair of reference 32 is lacking in place of one of reference 2, and no",
    "revision of Brown's table says which."]


def bvs_unmet(targets, rows):
    got = bvs_mismatches(targets, rows)
    if got != BVS_SHORT:
        fail("classic table counts: %s" % got)
    return BVS_SHORT_TEXT


UNMET = {}


def fnum(x):
    s = repr(float(x))
    return s + "f"


def cchars(key, n):
    k = key.ljust(n)
    return "{" + ", ".join("'%s'" % c for c in k) + "}"


HEADER = """// SPDX-License-Identifier: GPL-3.0-or-later
// Generated by tools/tables/bv_tables.py; do not edit. Regenerate with
//   python3 tools/tables/bv_tables.py --search ../shared
// and check with the same command and --check.
"""


def notice_comment(notice):
    return "".join("// " + l + "\n" if l else "//\n" for l in notice.split("\n"))


def wanted_counts(targets):
    """Pairs per anion column, wanted: (classic, soft)."""
    soft = targets["soft"]["per_anion"]
    return ([targets["classic"]["pairs_per_anion"][a] for a in ANIONS],
            [soft[a][0] if a in soft else 0 for a in ANIONS])


COUNTS = {}


def deviation_comment(prefix):
    lines = [d for d in DEVIATIONS if d.startswith(prefix)]
    return "".join("//   " + d + "\n" for d in lines) if lines else "//   none\n"


def cpp_file(intro, table_decl, rows_text, asserts):
    return "".join([HEADER, intro, '#include "kestrel/tables/bv_parameters.hpp"\n\n',
                    "namespace kestrel::tables {\n\n", table_decl, " = {\n", rows_text, "};\n\n",
                    asserts, "\n}  // namespace kestrel::tables\n"])


def write_bvs(rows, corrected, cross, dropped, notice):
    intro = ("// Bond-valence parameters d0, B0 and source of cation-anion pairs: I. D. Brown's\n"
             "// accumulated table, revision Data_BOND_VALENCE_PARAMETERS_2006-05-02\n"
             "// (bvparm2006.cif as github.com/bruceravel/demeter @06afc8d ships it,\n"
             "// lib/Xray/data/bvparm2006.cif): of each cation-anion pair the first line in\n"
             "// file order citing one of the references a ... af, over the whole file.\n"
             "// Brown's notice, which this extract carries:\n//\n" + notice_comment(notice) +
             "//\n// Changes made here: only the 14 anion columns kept, one value per pair;\n"
             "// reference ids as numbers (a=1 ... z=26, aa=27, ... af=32); the lines\n"
             "// 'N -3 N -3' and 'O -2 O -2' read as N+3 with N-3 and O+2 with O-2; absent\n"
             "// pairs d0 0, B0 0.37, Ref 0; the second CF+3 row (row 43) is the file's\n"
             "// stray 'Cf 3 Cl -1' line after Cl 7. Pairs set otherwise:\n" +
             deviation_comment("BVS") +
             "".join("//   " + c + "\n" for c in corrected) +
             "// The file labels 'Bi 2 Se -2 2.70 0.35 e' (among the Bi 3 lines) and\n"
             "// 'Sn 3 Cl -1 2.36 0.37 b' (among the Sn 2 lines) so, and so they are read:\n"
             "// BI+3 has no SE-2 pair, and a sum over Bi-Se bonds of Bi3+ counts them with\n"
             "// d0 0 (the 2009 and later revisions label the two lines Bi 3 and Sn 2).\n" +
             COUNTS["BVS"] + "".join("// " + u + "\n" for u in UNMET["BVS"]) +
             "// Cross-checks, not used: pairs whose value a later revision (bvparm2009.cif\n"
             "// and bvparm2011.cif of github.com/diffpy/libdiffpy @b2b8d90, bvparm2020.cif of\n"
             "// github.com/dembart/ions @b7ef2a7) gives otherwise under the same reference:\n" +
             "".join("//   " + n + "\n" for n in cross) +
             "// and pairs whose reference the 2020 revision no longer gives for the pair:\n" +
             "".join("//   " + d + "\n" for d in dropped))
    out = []
    for j, (k, pairs, src) in enumerate(rows):
        d0 = [pairs[a][0] if a in pairs else 0.0 for a in ANIONS]
        b0 = [pairs[a][1] if a in pairs else 0.37 for a in ANIONS]
        rf = [pairs[a][2] if a in pairs else 0 for a in ANIONS]
        out.append("    /* %3d */ {%s,\n        {%s},\n        {%s},\n        {%s}},  // %s\n" % (
            j + 1, cchars(k, 4), ", ".join(fnum(x) for x in d0),
            ", ".join(fnum(x) for x in b0), ", ".join(str(x) for x in rf), src))
    ix = {k: i for i, (k, _, _) in reversed(list(enumerate(rows)))}
    asserts = ("static_assert(sizeof(BVS_Param_Table) / sizeof(BVS_Param_Table[0]) == %d);\n"
               "// LI+1 with O-2 and N-3; the last row ZR+4.\n"
               "static_assert(BVS_Param_Table[%d].Symbol[0] == 'L' && BVS_Param_Table[%d].d0[0] == %s &&\n"
               "              BVS_Param_Table[%d].d0[8] == %s);\n"
               "static_assert(BVS_Param_Table[%d].Symbol[0] == 'Z' && BVS_Param_Table[%d].Symbol[3] == '4');\n"
               % (len(rows), ix["LI+1"], ix["LI+1"], fnum(rows[ix["LI+1"]][1]["O-2"][0]),
                  ix["LI+1"], fnum(rows[ix["LI+1"]][1]["N-3"][0]), len(rows) - 1, len(rows) - 1))
    return cpp_file(intro, "constexpr BVS_Param_Entry BVS_Param_Table[bvs_param_table_size]",
                    "".join(out), asserts)


def write_soft(rows):
    intro = ("// Soft bond-valence parameters R0, B0, Nc, Rcut and source of cation-anion\n"
             "// pairs: the BVSE set of He, Chi, Ye et al., Sci. Data 7, 151 (2020) as\n"
             "// ions/data/bvse.dat (github.com/dembart/ions @b7ef2a7, MIT licence, (c) 2025\n"
             "// Artem Dembitskiy; B0 = 1/alpha to 3 decimals, Nc for O-2 only), other pairs\n"
             "// and the non-oxide Nc (cn to 3 decimals, 0 where only estimated) from the\n"
             "// softBV set of Chen and Adams, IUCrJ 4, 614 (2017) as database_binary.txt\n"
             "// (github.com/dembart/aBVff @d269118). Absent pairs are all zero (B0 0 included).\n"
             "// Of the lines that bvse.dat comments out with '#', one is read: SR+2 with I-1\n"
             "// ('#Sr 2 I -1 9.4 2.3242 7 ... -1.438849': R0 2.3242, B0 = 1/|alpha| 0.695,\n"
             "// Rcut 7.0), which holds the values of CA+2 with I-1.\n"
             "// Rows and values given in full (tools/tables/bv_tables_targets.json) hold over\n"
             "// the sources'; pairs set otherwise than the sources give them:\n" +
             deviation_comment("SOFT") + COUNTS["SOFT"] +
             "// What the table holds and lacks against its counts and lists:\n" +
             "".join("//   " + u + "\n" for u in UNMET["SOFT"]))
    out = []
    for j, (k, pairs) in enumerate(rows):
        col = lambda i: [pairs[a][i] if a in pairs else 0.0 for a in ANIONS]
        out.append("    /* %3d */ {%s,\n" % (j + 1, cchars(k, 4)))
        for i in range(4):
            out.append("        {%s},\n" % ", ".join(fnum(x) for x in col(i)))
        out.append("        {%s}},\n" % ", ".join(str(int(x)) for x in col(4)))
    asserts = ("static_assert(sizeof(Soft_BV_Table) / sizeof(Soft_BV_Table[0]) == %d);\n"
               "// AG+1 with O-2 first, ZR+4 last; columns 10 to 14 empty.\n"
               "static_assert(Soft_BV_Table[0].Symbol[0] == 'A' && Soft_BV_Table[0].R0[0] == 1.78239f);\n"
               "static_assert(Soft_BV_Table[%d].Symbol[0] == 'Z' && Soft_BV_Table[%d].B0[9] == 0.0f);\n"
               % (len(rows), len(rows) - 1, len(rows) - 1))
    return cpp_file(intro, "constexpr Soft_BV_Entry Soft_BV_Table[soft_bv_table_size]",
                    "".join(out), asserts)


def write_bvel(rows):
    intro = ("// Bond-valence-energy (Morse) parameters of cation-oxygen pairs: the BVSE set of\n"
             "// He, Chi, Ye et al., Sci. Data 7, 151 (2020) as ions/data/bvse.dat\n"
             "// (github.com/dembart/ions @b7ef2a7, MIT licence, (c) 2025 Artem Dembitskiy),\n"
             "// its O-2 lines (RE+3: its S-2 line); D0 and Rmin to 5 decimals; Rcut from the\n"
             "// table's cut-off lists (tools/tables/bv_tables_targets.json). Rows set\n"
             "// otherwise than bvse.dat gives them (the rows given in full there):\n" +
             deviation_comment("BVEL"))
    out = []
    for j, (k, r) in enumerate(rows):
        out.append("    /* %3d */ {%s, %s, %d},\n" % (j + 1, cchars(k, 5),
                                                    ", ".join(fnum(x) for x in r[:6]), r[6]))
    asserts = ("static_assert(sizeof(BVEL_Oxide_Table) / sizeof(BVEL_Oxide_Table[0]) == %d);\n"
               "// H+1 first, W+6 last.\n"
               "static_assert(BVEL_Oxide_Table[0].Symbol[0] == 'H' && BVEL_Oxide_Table[0].R0 == 0.87045f);\n"
               "static_assert(BVEL_Oxide_Table[%d].Symbol[0] == 'W' && BVEL_Oxide_Table[%d].Nc == 5.688f);\n"
               % (len(rows), len(rows) - 1, len(rows) - 1))
    return cpp_file(intro, "constexpr BVEL_Oxide_Entry BVEL_Oxide_Table[bvel_oxide_table_size]",
                    "".join(out), asserts)


def write_or_check(path, content, check):
    if check:
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == content:
                    return True
        except OSError:
            pass
        print("bv_tables: %s differs from the generated text" % os.path.relpath(path, ROOT))
        return False
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--search", default=os.path.join(ROOT, "..", "shared"))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--report", action="store_true", help="also print deviations and counts")
    args = ap.parse_args()
    data = locate(args.search)
    if data is None:
        print("bv_tables: the pinned data files are absent below %s; skipped"
              % os.path.join(args.search, "data"))
        return NOT_FOUND
    targets = load_targets()
    bvs, corrected, cross, dropped = build_bvs(targets, data)
    soft = build_soft(targets, data)
    check_soft_printed(targets, soft)
    # The pair-table examples quote soft Nc values too (AL+3 with F-1: Nc 0).
    by = dict(soft)
    for key, a, nc in targets["pair_table_examples_soft_Nc"]:
        v = by[key][a]
        if not same(v[2], nc):
            DEVIATIONS.append("SOFT %s %s: Nc %s as the pair-table example gives; the sources give %s" % (
                key, a, nc, v[2]))
            by[key][a] = (v[0], v[1], nc) + v[3:]
    bvel, bvel_printed = build_bvel(targets, data, soft)
    apply_soft_statements(targets, soft, bvel_printed)
    UNMET["SOFT"] = soft_unmet(targets, soft)
    UNMET["BVS"] = bvs_unmet(targets, bvs)
    want_bvs, want_soft = wanted_counts(targets)
    got_bvs = [sum(1 for k, p, _ in bvs if a in p) for a in ANIONS]
    got_bvs[2] -= 1  # the stray CF+3 row is not counted
    got_soft = [sum(1 for k, p in soft if a in p) for a in ANIONS]
    if got_bvs != want_bvs:
        fail("classic pairs per anion column %s" % got_bvs)
    COUNTS["BVS"] = ("// Present pairs per anion column, O-2 to SE-1: %s (%d in all).\n"
                     % (", ".join(map(str, got_bvs)), sum(got_bvs)))
    COUNTS["SOFT"] = ("// Listed pairs per anion column, O-2 to SE-1: %s (%d in all).\n"
                      % (", ".join(map(str, got_soft)), sum(got_soft)))
    if args.report:
        for d in DEVIATIONS:
            print(d)
        for n in corrected + cross:
            print("cross", n)
        cols = [sum(1 for k, p, s in bvs if a in p) for a in ANIONS]
        print("bvs rows", len(bvs), "pairs/col", cols, sum(cols))
        cols = [sum(1 for k, p in soft if a in p) for a in ANIONS]
        print("soft pairs/col", cols, sum(cols))
    ok = write_or_check(os.path.join(SRC, "bv_table.cpp"), write_bvs(bvs, corrected, cross, dropped,
                                                                          brown_notice(data["bv2006"])), args.check)
    ok = write_or_check(os.path.join(SRC, "bvse_table.cpp"), write_soft(soft), args.check) and ok
    ok = write_or_check(os.path.join(SRC, "bvel_table.cpp"), write_bvel(bvel), args.check) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
