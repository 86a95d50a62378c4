#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the powder numor fixtures of lib/instrument and what a reader must
make of each of them.

Plain python3, sharing nothing with the C++ readers: the block layout and the
per-instrument field positions below are a transcription of their own.

    python3 tools/instrument/numor_fixtures.py

writes lib/instrument/tests/data/numor/*.dat, their expectations in
lib/instrument/tests/data/numor/expected.txt, and copies the valid numors
into fuzz/corpus/powder_numor/ as seeds.

expected.txt holds one record per fixture:
    fixture <file name>
    instrument <name given to Read_Powder_Numor>
    mode full | header
    message <the exact Numor_Error_Message; empty when none>
    <field> <value>        (any number of these)
    end
"{path}" in a message stands for the fixture's full path. Field names are the
record's; Counts(i,j) and PFV(i,j) are 1-based elements of Counts and
Per_Frame_Values, "shape" values are "rows cols" or "none".
"""

import os
import shutil

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "lib", "instrument", "tests", "data", "numor")
SEEDS = os.path.join(ROOT, "fuzz", "corpus", "powder_numor")


# ---- Block writers: each returns a list of lines --------------------------

def sep(letter):
    return letter * 10 + " " * 70


def i8(values):
    return "".join("%8d" % v for v in values)


def lines_of(values, per_line, fmt):
    out = []
    for k in range(0, len(values), per_line):
        out.append("".join(fmt % v for v in values[k:k + per_line]))
    return out


def block_r(numor, comments=(), value3=0):
    return [sep("R"), i8([numor, len(comments), value3])] + list(comments)


def block_a(text, comments=(), nc=None):
    nc = len(text) if nc is None else nc
    body = []
    for k in range(0, len(text), 80):
        body.append(text[k:k + 80].ljust(80))
    return [sep("A"), i8([nc, len(comments)])] + list(comments) + body


def block_s(v=(1, 0, 0, 0), v6=0, comments=()):
    return [sep("S"), i8(list(v) + [len(comments), v6])] + list(comments)


def block_f(values, comments=(), nv=None):
    nv = len(values) if nv is None else nv
    return [sep("F"), i8([nv, len(comments)])] + list(comments) + \
        lines_of(values, 5, "%16.8E")


def block_i(values, comments=(), nv=None):
    nv = len(values) if nv is None else nv
    return [sep("I"), i8([nv, len(comments)])] + list(comments) + lines_of(values, 10, "%8d")


def block_j(values, comments=(), nv=None):
    nv = len(values) if nv is None else nv
    return [sep("J"), i8([nv, len(comments)])] + list(comments) + lines_of(values, 8, "%10d")


def put(values, position, value):
    """Sets 1-based position of a list of values."""
    values[position - 1] = value


# ---- Valid numors ---------------------------------------------------------

def a1_text(instrument):
    # Characters 1-4 the instrument, 5-14 and 15-32 the two header parts.
    return (instrument.ljust(4) + "USER-LOCAL" + "27-Dec-26 10:15:00").ljust(80)


def header_of(a1):
    return (a1[4:14] + "   " + a1[14:32]).rstrip()


def k7r(numor=1234, n_points=3, n_pixels=25, n_angles=2):
    a1 = a1_text("K7R")
    i1 = [0] * 31
    put(i1, 4, 2)          # principal angle
    put(i1, 5, n_angles)
    put(i1, 7, n_points)
    put(i1, 24, n_pixels)
    f1 = [0.5 * k for k in range(1, 51)]
    put(f1, 18, 2.5)       # wavelength
    for c, v in enumerate([300.0, 299.5, 298.25, 1.5, 0.75]):
        put(f1, 46 + c, v)  # conditions 1-5
    i2 = []
    for j in range(n_points):
        i2 += [100000 + j, 60000 + 500 * j, 10000 + 50 * j, 0]
        i2 += [10 * j + c for c in range(1, n_pixels + 1)]
    lines = (block_r(numor) + block_a(a1) + block_a("K7R test title for the fixtures") +
             block_i(i1) + block_f(f1) + block_s() + block_i(i2))
    expect = {
        "Numor": numor, "Instrument": "K7R", "Header": header_of(a1),
        "Title": "K7R test title for the fixtures", "Scan_Type": "2theta",
        "Principal_Angle": 2, "N_Angles": n_angles, "N_Frames": n_points, "N_Pixels": n_pixels,
        "Wavelength": 2.5, "Conditions1": 300.0, "Conditions2": 299.5, "Conditions3": 298.25,
        "Conditions4": 1.5, "Conditions5": 0.75,
        # Times 60, 60.5 and 61 s; monitors 100000..100002.
        "Time": 181.5, "Monitor": 100001.0,
        "Counts_shape": "%d %d" % (n_pixels, n_points), "PFV_shape": "%d %d" % (n_angles + 2, n_points),
        "Counts(1,1)": 1, "Counts(25,3)": 45, "PFV(1,2)": 60.5, "PFV(2,3)": 100002,
        "PFV(3,2)": 10.05, "PFV(4,1)": 0, "Counts_sum": sum(
            10 * j + c for j in range(n_points) for c in range(1, n_pixels + 1)),
    }
    return lines, expect


def k5m(layout, numor):
    a1 = a1_text("K5M")
    lines = block_r(numor) + block_a(a1) + block_a("K5M layout " + layout) + block_s()
    expect = {"Numor": numor, "Instrument": "K5M", "Header": header_of(a1),
              "Title": "K5M layout " + layout, "Scan_Type": "2theta", "N_Frames": 1,
              # The step follows the numor: 0.2 below 102577.
              "Scans2": 0.2 if numor < 102577 else 0.1}
    f1 = [0.25 * k for k in range(1, 51)]
    put(f1, 18, 1.25)
    i1 = [0] * 31
    if layout == "A":
        n_pixels = 12
        put(i1, 4, 3)
        put(i1, 5, 0)       # N_Angles: Per_Frame_Values has 4 rows
        put(i1, 9, 7)
        put(i1, 24, n_pixels)
        for d in range(7):
            put(i1, 25 + d, 11 + d)
        put(f1, 7, 4.5)     # scan start
        f2 = [90000.0, 5000.0, 321.0, 12500.0]  # time ms, monitor, counts, angle 0.001 deg
        i2 = [7 * c for c in range(1, n_pixels + 1)]
        lines += block_f(f1) + block_f(f2) + block_i(i1) + block_i(i2)
        expect.update({"Principal_Angle": 3, "Angle_Calc_Type": 7, "N_Angles": 0,
                       "N_Pixels": n_pixels, "Int_Descriptors1": 11, "Int_Descriptors7": 17,
                       "Scans1": 4.5, "Wavelength": 1.25, "Conditions1": 11.5,
                       "Conditions5": 12.5, "Time": 90.0, "Monitor": 5000.0,
                       "Counts_shape": "12 1", "PFV_shape": "4 1", "PFV(1,1)": 90.0,
                       "PFV(2,1)": 5000.0, "PFV(3,1)": 321.0, "PFV(4,1)": 12.5,
                       "Counts(1,1)": 7, "Counts(12,1)": 84})
    elif layout == "B":
        put(i1, 8, 5)
        i2 = [4000, 30000, 2750] + [3 * c for c in range(1, 21)]  # monitor, ms, 0.001 deg
        lines += block_f(f1) + block_i(i1) + block_i(i2)
        expect.update({"Int_Descriptors1": 5, "Wavelength": 1.25, "Conditions1": 11.5,
                       "Conditions3": 12.0, "Conditions4": 0, "N_Pixels": 20,
                       "Monitor": 4000, "Time": 30.0, "Scans1": 2.75,
                       "Counts_shape": "20 1", "PFV_shape": "none",
                       "Counts(1,1)": 3, "Counts(20,1)": 60})
    else:
        put(i1, 8, 6)
        put(f1, 1, 2500.0)   # monitor
        put(f1, 2, 45.0)     # time
        put(f1, 3, 8.0)      # scan start
        put(f1, 15, 4.0)
        put(f1, 16, 4.5)
        put(f1, 17, 5.0)
        f2 = [0.5 * c for c in range(1, 16)]
        lines += block_f(f1) + block_f(f2) + block_i(i1)
        expect.update({"Int_Descriptors1": 6, "Wavelength": 1.25, "Monitor": 2500.0,
                       "Time": 45.0, "Scans1": 8.0, "Conditions1": 4.0, "Conditions2": 4.5,
                       "Conditions3": 5.0, "N_Pixels": 15, "Counts_shape": "15 1",
                       "PFV_shape": "none", "Counts(15,1)": 7.5})
    return lines, expect


def k8h_parts(numor=5678, n_frames=3, n_pixels=16, n_angles=2, short_frame=None):
    a1 = a1_text("K8H")
    a2 = "K8H frames title".ljust(72) + "omega"
    i1 = [0] * 31
    put(i1, 4, 1)
    put(i1, 5, n_angles)
    put(i1, 7, n_frames)
    put(i1, 9, 2)
    put(i1, 24, n_pixels)
    for d in range(7):
        put(i1, 25 + d, 21 + d)
    f1 = [1.0 * k for k in range(1, 51)]
    put(f1, 18, 0.8)
    put(f1, 36, 10.0)
    put(f1, 37, 0.05)
    put(f1, 38, 2.0)
    head = block_r(numor) + block_a(a1) + block_a(a2) + block_f(f1) + block_i(i1)
    frames = []
    for j in range(1, n_frames + 1):
        fv = [1000.0 * j, 200.0 + j, 50.0 * j] + [1500.0 * j + 250.0 * k for k in range(n_angles)]
        if short_frame == j:
            fv = fv[:-1]
        frames.append(block_s((j, 0, 0, 0)) + block_f(fv) + block_i([j * 100 + c for c in range(n_pixels)]))
    expect = {"Numor": numor, "Instrument": "K8H", "Header": header_of(a1),
              "Title": "K8H frames title", "Scan_Type": "omega", "Principal_Angle": 1,
              "Angle_Calc_Type": 2, "N_Angles": n_angles, "N_Frames": n_frames,
              "N_Pixels": n_pixels, "Int_Descriptors1": 21, "Int_Descriptors7": 27,
              "Wavelength": 0.8, "Scans1": 10.0, "Scans2": 0.05, "Scans3": 2.0,
              "Conditions1": 46.0, "Conditions5": 50.0,
              # Times 1, 2, 3 s summed; monitors 201, 202, 203 averaged.
              "Time": 6.0, "Monitor": 202.0,
              "Counts_shape": "%d %d" % (n_pixels, n_frames),
              "PFV_shape": "%d %d" % (n_angles + 3, n_frames),
              "PFV(1,3)": 3.0, "PFV(2,2)": 202.0, "PFV(3,3)": 150.0, "PFV(4,2)": 3.0,
              "PFV(5,2)": 3.25, "Counts(1,1)": 100, "Counts(16,3)": 315}
    return head, frames, expect


def k8h(**kw):
    head, frames, expect = k8h_parts(**kw)
    return head + sum(frames, []), expect


def l6(numor=4242, a2="Title : Zeolite   Subtitle: none", bank_sizes=None):
    a1 = a1_text("l6")  # the instrument is stored in upper case
    f1 = [0.0] * 39
    put(f1, 1, 7000.0)   # monitor
    put(f1, 2, 120.0)    # time
    put(f1, 5, 2.4)      # wavelength
    put(f1, 11, 555.0)
    put(f1, 12, 3.5)     # scan start
    for k in range(9):
        put(f1, 31 + k, 10.0 + k)
    f2 = [4.5, 5.5, 6.5]  # sample, regulation, set-point temperatures
    lines = block_r(numor) + block_a(a1) + block_a(a2) + block_f(f1) + block_f(f2)
    sizes = bank_sizes or [64] * 9
    for j, n in enumerate(sizes, start=1):
        lines += block_i([1000 * j + c for c in range(1, n + 1)])
    expect = {"Numor": numor, "Instrument": "L6", "Header": header_of(a1),
              "Title": " Zeolite", "Scan_Type": "2Theta", "N_Frames": 9, "N_Pixels": 64,
              "Monitor": 7000.0, "Time": 120.0, "Wavelength": 2.4, "Scans1": 3.5,
              "Conditions1": 6.5, "Conditions2": 5.5, "Conditions3": 4.5,
              "Counts_shape": "64 9", "PFV_shape": "9 9",
              "PFV(1,1)": 120.0, "PFV(2,1)": 7000.0, "PFV(3,1)": 555.0,
              # F1.31..39 run down column 1 from row 4 into rows 1-3 of column 2.
              "PFV(4,1)": 10.0, "PFV(9,1)": 15.0, "PFV(1,2)": 16.0, "PFV(3,2)": 18.0,
              "PFV(4,2)": 0.0, "Counts(1,1)": 1001, "Counts(64,9)": 9064}
    return lines, expect


def k4t(numor=777, n_pixels=1600, a2=None, blocks_f=6):
    a1 = a1_text("K4T")
    if a2 is None:
        a2 = ("Title : Silicon standard Local contact: nobody".ljust(80) +
              "SAMPLE             : Si powder Experimentalist: someone".ljust(80))
    fs = [[0.0] * 10 for _ in range(6)]
    put(fs[0], 4, 1.594)                      # wavelength
    fs[4] = [0.0] * 52
    put(fs[4], 51, 1.0e6)                     # monitor
    put(fs[4], 52, 600.0)                     # time
    fs[5] = [0.0, 10.0, 11.0, 12.0, 5.5]      # set-point, regulation, sample; start
    lines = block_r(numor) + block_a(a1) + block_a(a2) + block_s()
    for f in fs[:blocks_f]:
        lines += block_f(f)
    lines += block_j([c % 997 for c in range(n_pixels)])
    expect = {"Numor": numor, "Instrument": "K4T", "Header": header_of(a1),
              "Title": " Si powder-- Silicon standard", "Scan_Type": "2theta", "N_Frames": 1,
              "Wavelength": 1.594, "Monitor": 1.0e6, "Time": 600.0, "Conditions1": 10.0,
              "Conditions2": 11.0, "Conditions3": 12.0, "Scans1": 5.5,
              "N_Pixels": n_pixels, "Scans2": 160.0 / n_pixels if n_pixels else 0.0,
              "Counts_shape": "%d 1" % n_pixels if n_pixels else "none", "PFV_shape": "none"}
    if n_pixels:
        expect.update({"Counts(1,1)": 0, "Counts(1000,1)": 999 % 997, "Counts(1600,1)": 1599 % 997})
    return lines, expect


# ---- Writing ---------------------------------------------------------------

records = []


def write(name, lines, instrument, expect=None, message="", mode="full", eol="\n", raw=None):
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        if raw is not None:
            f.write(raw)
        else:
            f.write("".join(l + eol for l in lines).encode("latin-1"))
    records.append((name, instrument, mode, message, expect or {}))


def line_of(lines, text, occurrence=1):
    """1-based number of the occurrence-th line equal to text."""
    seen = 0
    for k, l in enumerate(lines, start=1):
        if l == text:
            seen += 1
            if seen == occurrence:
                return k
    raise ValueError(text)


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old != "README.md":
            os.remove(os.path.join(OUT, old))
    valid = []

    lines, e = k7r()
    write("k7r_valid.dat", lines, "K7R", e)
    valid.append(("k7r_valid.dat", lines))
    write("k7r_lower_blanks.dat", lines, "  k7r", e)
    he = {k: v for k, v in e.items() if not k.startswith(("Counts", "PFV"))}
    he.update({"Time": 0, "Monitor": 0, "Counts_shape": "none", "PFV_shape": "none"})
    write("k7r_header_only.dat", lines, "K7R", he, mode="header")
    write("k7r_crlf.dat", lines, "K7R", e, eol="\r\n")
    write("k7r_unknown_name.dat", lines, "K7R1", {},
          " Not Implemented for the Powder Instrument name: K7R1")
    write("k7r_valid.dat.Z", lines, "K7R", {},
          " Numor file is compressed. Please uncompress the numor before to use this routine")

    for layout, numor in (("A", 102576), ("B", 102577), ("C", 102576)):
        lines, e = k5m(layout, numor)
        name = "k5m_layout_%s.dat" % layout.lower()
        write(name, lines, "K5M", e)
        valid.append((name, lines))
    lines, e = k5m("A", 102577)
    he = dict(e, Counts_shape="12 1")
    for k in ("Counts(1,1)", "Counts(12,1)"):
        he[k] = 0
    write("k5m_layout_a_header_only.dat", lines, "K5M", he, mode="header")

    lines, e = k8h()
    write("k8h_valid.dat", lines, "K8H", e)
    valid.append(("k8h_valid.dat", lines))
    he = dict(e, Time=1.0, Monitor=201.0)
    for k in ("PFV(1,3)", "PFV(2,2)", "PFV(3,3)", "PFV(4,2)", "PFV(5,2)", "Counts(1,1)", "Counts(16,3)"):
        he[k] = 0
    write("k8h_header_only.dat", lines, "K8H", he, mode="header")
    long_lines = [l.ljust(80) + "#" * 40 for l in lines]
    write("k8h_long_lines.dat", long_lines, "K8H", e)
    lines, e = k8h(n_frames=0)
    write("k8h_no_frames.dat", lines, "K8H",
          {"N_Frames": 0, "Monitor": 0, "Time": 0, "Counts_shape": "16 0", "PFV_shape": "5 0"})

    lines, e = l6()
    write("l6_valid.dat", lines, "L6", e)
    valid.append(("l6_valid.dat", lines))
    lines, e = l6(a2="Title : Zeolite without the second key")
    write("l6_no_subtitle.dat", lines, "l6", dict(e, Title=""))

    lines, e = k4t()
    write("k4t_valid.dat", lines, "K4T", e)
    valid.append(("k4t_valid.dat", lines))
    lines, e = k4t(a2="SAMPLE             : Si powder Experimentalist: someone")
    write("k4t_sample_only.dat", lines, "K4T", dict(e, Title=" Si powder--"))
    lines, e = k4t(n_pixels=0)
    write("k4t_empty_j1.dat", lines, "K4T", e)

    # ---- Corrupt variants ---------------------------------------------------
    lines, _ = k7r()
    bad = list(lines)
    bad[line_of(bad, sep("F")) - 1] = "FFFFFFFFF-" + " " * 70
    write("k7r_bad_separator.dat", bad, "K7R", {}, "This numor does not correspond with K7R Format")

    # F1 announces 60 values but holds 50: the header block is lost, the rest
    # reads well, and the reading still fails with the block's fault.
    bad = list(lines)
    f_at = line_of(bad, sep("F"))
    bad[f_at] = i8([60, 0])
    write("k7r_f1_count_past_end.dat", bad, "K7R", {"Wavelength": 0, "N_Pixels": 25},
          " Block F-Type at line %d: 60 values announced, room for 50" % f_at)

    lines, _ = k7r()
    bad = list(lines)
    i2_at = line_of(bad, sep("I"), 2)
    bad[i2_at] = i8([86, 0])
    write("k7r_count_mismatch.dat", bad, "K7R", {},
          "Counts problems in Numor format for K7R Instrument")

    # 30 cells: points of 34 values, as announced, but not the 29 of the layout.
    lines, _ = k7r(n_pixels=30)
    write("k7r_stride_mismatch.dat", lines, "K7R", {},
          "Counts problems in Numor format for K7R Instrument: N_Pixels 30 and N_Angles 2"
          " do not fit its points of 29 values")

    lines, _ = k7r()
    bad = list(lines)
    i1_at = line_of(bad, sep("I"), 1)
    # I1.7 (points) and I1.24 (cells) huge: lines i1_at+2 (values 1-10) and
    # i1_at+4 (values 21-30).
    v1 = [0, 0, 0, 2, 2, 0, 99999999, 0, 0, 0]
    v3 = [0, 0, 0, 99999999, 0, 0, 0, 0, 0, 0]
    bad[i1_at + 1] = i8(v1)
    bad[i1_at + 3] = i8(v3)
    write("k7r_huge_counts.dat", bad, "K7R", {},
          " Numor 001234: N_Pixels 99999999, N_Angles 2, N_Frames 99999999 exceed what its"
          " %d lines can hold" % len(bad))

    bad = list(lines)
    data_at = i2_at + 2
    row = bad[data_at - 1]
    bad[data_at - 1] = row[:16] + "    12a4" + row[24:]
    write("k7r_non_numeric.dat", bad, "K7R", {"Counts_shape": "25 3"},
          " Block I-Type at line %d: field 3 is not an integer" % data_at)

    bad = list(lines)
    a1_at = line_of(bad, sep("A"), 1)
    bad[a1_at] = i8([0, 0])
    write("k7r_no_a1_text.dat", bad, "K7R", {}, "This numor does not correspond with K7R Format")

    # The record stays reset.
    write("k7r_missing.dat", None, "K7R", {"Numor": 0, "Counts_shape": "none"},
          " Problems trying to read the Numor for K7R Instrument in file {path}", raw=b"")
    os.remove(os.path.join(OUT, "k7r_missing.dat"))
    write("k7r_empty.dat", None, "K7R", {},
          " Problems trying to read the Numor for K7R Instrument in file {path}", raw=b"")

    lines, _ = k5m("A", 102576)
    bad = list(lines)
    i2_at = line_of(bad, sep("I"), 2)
    bad[i2_at] = i8([11, 0])
    write("k5m_count_mismatch.dat", bad, "K5M", {}, "Problem reading Counts in Numor:102576")
    # Without its S block no layout matches.
    bad = list(lines)
    s_at = line_of(bad, sep("S"))
    del bad[s_at - 1:s_at + 1]
    write("k5m_missing_block.dat", bad, "K5M", {}, "This numor does not correspond with K5M Format")
    bad = list(lines)
    a2_at = line_of(bad, sep("A"), 2)
    bad[a2_at] = i8([13, 5])
    write("k5m_comments_past_end.dat", bad, "K5M", {"Title": "", "Wavelength": 1.25},
          " Impossible to read a line for this block!")

    head, frames, _ = k8h_parts(short_frame=2)
    write("k8h_short_frame.dat", head + sum(frames, []), "K8H", {},
          "Problem reading Time, Monitor, Counts, Angles parameters in Frame: 2 Numor:005678")
    head, frames, _ = k8h_parts()
    del frames[2]
    write("k8h_missing_frame.dat", head + sum(frames, []), "K8H", {},
          "Problem reading Time, Monitor, Counts, Angles parameters in Frame: 3 Numor:005678")
    head, frames, _ = k8h_parts()
    frames[1][-2] = frames[1][-2][:8] + "abcdefgh" + frames[1][-2][16:]
    write("k8h_non_numeric.dat", head + sum(frames, []), "K8H", {},
          "Problem reading Counts in Frame: 2")
    head, frames, _ = k8h_parts()
    # A short but valid separator, and a frame F separator in lower case.
    frames[0][0] = "SSSSSSSSSS"
    frames[1][frames[1].index(sep("F"))] = "ffffffffff" + " " * 70
    write("k8h_bad_separator.dat", head + sum(frames, []), "K8H", {},
          "Problem reading Time, Monitor, Counts, Angles parameters in Frame: 3 Numor:005678")
    lines, _ = k8h()
    bad = [l.replace("K8H ", "K9H ", 1) if l.startswith("K8H") else l for l in lines]
    write("k8h_wrong_instrument.dat", bad, "K8H", {}, "This numor does not correspond to K8H Format")

    lines, _ = l6(bank_sizes=[64, 64, 64, 64, 63, 64, 64, 64, 64])
    write("l6_short_bank.dat", lines, "L6", {"Counts(1,4)": 4001, "Counts(1,5)": 0},
          "Problem reading Counts for Detector 5 for L6 Instrument")
    lines, _ = l6(bank_sizes=[64] * 8)
    write("l6_missing_bank.dat", lines, "L6", {}, "Problem reading Counts for Detector 9 for L6 Instrument")

    lines, _ = k4t(blocks_f=5)
    write("k4t_missing_block.dat", lines, "K4T", {},
          "This numor: {path} does not correspond with K4T Format")
    lines, e = k4t()
    bad = list(lines)
    f1_at = line_of(bad, sep("F"), 1)
    bad[f1_at] = "      1x       0"
    write("k4t_non_numeric_count.dat", bad, "K4T", {"Wavelength": 0, "Monitor": 1.0e6, "N_Pixels": 1600},
          " Block F-Type at line %d: count field 1 is not an integer" % (f1_at + 1))
    bad = list(lines)
    j_at = line_of(bad, sep("J"))
    bad[j_at] = i8([99999999, 0])
    write("k4t_huge_count.dat", bad, "K4T", {"N_Pixels": 0},
          " Block J-Type at line %d: 99999999 values announced, room for 1600" % j_at)

    # ---- Expectations and seeds ------------------------------------------
    with open(os.path.join(OUT, "expected.txt"), "w") as f:
        f.write("# Written by: python3 tools/instrument/numor_fixtures.py\n")
        for name, instrument, mode, message, expect in records:
            f.write("fixture %s\ninstrument %s\nmode %s\nmessage %s\n" % (name, instrument, mode, message))
            for k, v in expect.items():
                f.write("%s %s\n" % (k, v))
            f.write("end\n")
    os.makedirs(SEEDS, exist_ok=True)
    for name, _ in valid:
        shutil.copyfile(os.path.join(OUT, name), os.path.join(SEEDS, name))


if __name__ == "__main__":
    main()
