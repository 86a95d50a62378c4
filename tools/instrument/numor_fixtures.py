#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the numor and calibration fixtures of lib/instrument and what a
reader must make of each of them.

Plain python3, sharing nothing with the C++ readers: the block layout and the
per-instrument field positions below are a transcription of their own.

    python3 tools/instrument/numor_fixtures.py

writes lib/instrument/tests/data/numor/*.dat, their expectations in
lib/instrument/tests/data/numor/expected.txt (powder numors),
sxtal_expected.txt (single-crystal numors, S8N included),
calibration_expected.txt (detector calibration files) and
k4t_info_expected.txt (the labelled K4T header), and copies the valid numors
and calibration files into fuzz/corpus/powder_numor/ and
fuzz/corpus/sxtal_numor/ as seeds.

expected.txt holds one record per fixture:
    fixture <file name>
    instrument <name given to Read_Powder_Numor>
    mode full | header
    message <the exact Numor_Error_Message; empty when none>
    <field> <value>        (any number of these)
    end
The other three files use the same form ("frames" lines give an S8N frame
selection; texts in them write a line feed as \\n and a TAB as \\t).
"{path}" in a message stands for the fixture's full path. Field names are the
record's; Counts(i,j) and PFV(i,j) are 1-based elements of Counts and
Per_Frame_Values, "shape" values are "rows cols" or "none".
"""

import os
import shutil

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "lib", "instrument", "tests", "data", "numor")
SEEDS = os.path.join(ROOT, "fuzz", "corpus", "powder_numor")
SX_SEEDS = os.path.join(ROOT, "fuzz", "corpus", "sxtal_numor")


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


# ---- Single-crystal numors --------------------------------------------------
# Header: R1, A1 (instrument in 1-4, header parts 5-14 and 15-32), A2 (title
# in 1-32, scan type in 73-80), F1 (50 reals), I1 (31 integers); then per
# frame an S block, an F block (time ms, monitor, counts, angles in 0.001
# deg) and an I block of the cells' counts.

def sx_f1():
    f1 = [0.0] * 50
    for k, v in enumerate([-2.0, -3.0, -4.0]):
        put(f1, 1 + k, v)                      # hkl min
    for k, v in enumerate([10.0, 20.0, 30.0, 40.0, 50.0]):
        put(f1, 4 + k, v)                      # phi chi omega gamma psi
    ub = [0.11, 0.12, 0.13, 0.21, 0.22, 0.23, 0.31, 0.32, 0.33]
    for k, v in enumerate(ub):
        put(f1, 9 + k, v)                      # UB row after row
    put(f1, 18, 1.54)                          # wavelength
    for k, v in enumerate([2.0, 3.0, 4.0]):
        put(f1, 22 + k, v)                     # hkl max
    for k, v in enumerate([0.1, 0.2, 0.3]):
        put(f1, 25 + k, v)                     # delta hkl
    put(f1, 30, 7.5)                           # aux value
    for k, v in enumerate([5.0, 0.1, 2.0]):
        put(f1, 36 + k, v)                     # scan start, step, width
    put(f1, 39, 1000.0)                        # preset
    put(f1, 43, 0.5)                           # coupling factor
    for k, v in enumerate([300.0, 299.5, 298.0, 1.25, 0.5]):
        put(f1, 46 + k, v)                     # conditions
    for k in (19, 20, 21, 28, 29, 31, 32, 33, 34, 35, 40, 41, 42):
        put(f1, k, 99.0)                       # not stored
    return f1


SX_F1_EXPECT = {
    "Hkl_Min1": -2.0, "Hkl_Min3": -4.0, "Angles1": 10.0, "Angles5": 50.0,
    "UB(1,1)": 0.11, "UB(1,3)": 0.13, "UB(2,1)": 0.21, "UB(3,2)": 0.32,
    "Wavelength": 1.54, "Hkl_Max2": 3.0, "Delta_Hkl3": 0.3, "Aux_Value": 7.5,
    "Scans1": 5.0, "Scans2": 0.1, "Scans3": 2.0, "Preset": 1000.0,
    "Coupling_Factor": 0.5, "Conditions1": 300.0, "Conditions5": 0.5,
}


def sx_frame(j, n_pixels, n_values):
    # Time j s, monitor 500 + j, counts 40 j, angles 10 + j and 2 + j/4 deg.
    fv = [1000.0 * j, 500.0 + j, 40.0 * j, 1000.0 * (10 + j), 2000.0 + 250.0 * j,
          3000.0, 4000.0][:n_values]
    return block_s((j, 0, 0, 0)) + block_f(fv) + block_i([100 * j + c for c in range(n_pixels)])


def sxtal_parts(instrument="S5", numor=4711, n_frames=3, n_pixels=24, n_angles=2,
                detector=2, scan="omega", frame_values=None, a1_name=None):
    a1 = a1_text(a1_name if a1_name is not None else instrument)
    a2 = "%s frames title" % instrument
    a2 = a2.ljust(72) + scan.ljust(8)
    i1 = [0] * 31
    put(i1, 2, detector)
    put(i1, 4, 3)
    put(i1, 5, n_angles)
    put(i1, 7, n_frames)
    put(i1, 9, 1)
    put(i1, 24, n_pixels)
    for d in range(7):
        put(i1, 25 + d, 31 + d)
    head = block_r(numor) + block_a(a1) + block_a(a2) + block_f(sx_f1()) + block_i(i1)
    frames = []
    for j in range(1, n_frames + 1):
        nv = (frame_values or {}).get(j, n_angles + 3)
        frames.append(sx_frame(j, n_pixels, nv))
    expect = {"Numor": numor, "Instrument": instrument, "Header": header_of(a1),
              "Title": "%s frames title" % instrument, "Scan_Type": scan.strip() or "q-scan",
              "Principal_Angle": 3, "N_Angles": n_angles, "N_Frames": n_frames,
              "Angle_Calc_Type": 1, "N_Pixels": n_pixels, "Int_Descriptors1": 31,
              "Int_Descriptors7": 37}
    expect.update(SX_F1_EXPECT)
    rows = n_angles + 3
    expect.update({"Counts_shape": "%d %d" % (n_pixels, n_frames),
                   "PFV_shape": "%d %d" % (rows, n_frames)})
    if n_frames >= 3:
        # Frame 2: time 2 s, monitor 502, counts 80, angles 12 and 2.5 deg.
        expect.update({"PFV(1,2)": 2.0, "PFV(2,2)": 502.0, "PFV(3,2)": 80.0,
                       "PFV(4,2)": 12.0, "PFV(5,2)": 2.5, "Counts(1,1)": 100,
                       "Counts(24,3)": 323})
    return head, frames, expect


def sxtal(**kw):
    head, frames, expect = sxtal_parts(**kw)
    return head + sum(frames, []), expect


def header_only(expect):
    e = {k: v for k, v in expect.items() if not k.startswith(("Counts", "PFV"))}
    e.update({"Counts_shape": "none", "PFV_shape": "none"})
    return e


# ---- Calibration files ------------------------------------------------------

def numbers_line(values, fmt="%.4f"):
    return " ".join(fmt % v for v in values)


def k7r_cal(n_pos=25, n_eff=25, lines=3):
    pos = [-3.0 + 6.0 * d for d in range(n_pos)]
    eff = [1.0 + 0.01 * d for d in range(n_eff)]
    if n_eff >= 7:
        eff[4] = -1.0   # detector 5 unusable
        eff[6] = 0.0    # detector 7 stays usable
    out = ["K7R detector calibration", numbers_line(pos), numbers_line(eff)][:lines]
    return out, pos, eff


def k8h_eff(d, j):
    # Efficiency of cell j (1-based) as given in the file's order for detector d.
    return 0.5 + 0.001 * j + 0.01 * (d % 7)


def k8h_cal(n_angles=128, zones=None, n_detectors=128, bad_eff_line=False):
    lines = ["K8H calibration", "angles"]
    pos = [0.5 * k for k in range(1, n_angles + 1)]
    for k in range(0, n_angles, 6):
        lines.append(numbers_line(pos[k:k + 6]))
    lines.append("zones")
    if zones is None:
        zones = [(1, 128, 129, 256), (5, 4, 200, 256)] + [(10, 100, 150, 250)] * 62
    for z in zones:
        lines.append(" ".join("%d" % v for v in z))
    lines.append("efficiencies")
    for d in range(1, n_detectors + 1):
        vals = [k8h_eff(d, j) for j in range(1, 129)]
        if d == 3:
            vals[9] = -1.0   # cell 10 of the file order of detector 3
        for k in range(0, 126, 6):
            lines.append(numbers_line(vals[k:k + 6]))
        lines.append(numbers_line(vals[126:128]))
    if bad_eff_line:
        lines[lines.index("efficiencies") + 3] = "1.0 1.0 1.0 1.0 1.0"
    return lines


def l6_cal(angle_extra=None, eff_lines=None):
    lines = ["# L6 calibration", "angles"]
    for d in range(1, 10):
        lines.append("  %d   %.3f" % (d, 20.0 + 10.0 * d))
        if d == 3:
            lines += ["", "   # a comment inside the section"]
    if angle_extra is not None:
        lines[4] = angle_extra
    lines.append("efficiencies")
    lines += eff_lines if eff_lines is not None else [
        "2 17 0.95", "# overwritten next", "3 5 -1.0", "2 17 0.90", "9 64 1.25"]
    return lines


def k4t_cal_positions(n):
    # Not in order: descending in the first half, ascending in the second.
    return [100.0 - 0.05 * i if i < n // 2 else 0.1 * i for i in range(n)]


def k4t_cal(first="K4T calibration ( 1600 ) cells", n=1600, n_pos=None, bad_eff=False):
    pos = k4t_cal_positions(n)[:n if n_pos is None else n_pos]
    eff = [1.0] * n
    eff[0] = 0.5
    eff[1] = 0.0
    eff[2] = -1.0
    eff[3] = 4.0
    lines = [first]
    for k in range(0, len(pos), 7):
        lines.append(", ".join("%.3f" % v for v in pos[k:k + 7]))
    for k in range(0, n, 9):
        lines.append(" ".join("%.2f" % v for v in eff[k:k + 9]))
    if bad_eff:
        lines[-1] = lines[-1] + " 1.0x"
        lines[-2] = "1.0x " + lines[-2]
    return lines


# ---- K4T labelled header ------------------------------------------------------

def a_text(text, nc):
    """The text the block layer gives for an A block: each of its
    ceil(nc / 80) lines whole, followed by a line feed, cut to 1024."""
    out = ""
    for k in range(0, max(nc, 0), 80):
        out += text[k:k + 80].ljust(80) + "\n"
    return out[:1024]


def k4t_info(a2, f_blocks=None, n_counts=1600, extra=(), a1=None, n_f=6):
    a1 = a1_text("K4T") if a1 is None else a1
    if f_blocks is None:
        f_blocks = []
        for k in range(6):
            vals = [10.0 * (k + 1) + 0.5 * v for v in range(12)]
            comments = ["unused first comment line",
                        "".join(("lab%d.%d" % (k + 1, v + 1)).ljust(16) for v in range(5)),
                        "".join(("lab%d.%d" % (k + 1, v + 6)).ljust(16) for v in range(5))]
            f_blocks.append((vals, comments))
    lines = block_r(8520) + block_a(a1) + a2 + block_s()
    for vals, comments in f_blocks[:n_f]:
        lines += block_f(vals, comments)
    lines += block_j([3 * c for c in range(n_counts)]) + list(extra)
    return lines


def esc(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def info_expect_sample(text, nc):
    e = {}
    t = a_text(text, nc)
    if nc <= 0:
        e["Sample_N"] = 0
        return e
    if nc <= 80:
        labels = ["Name", "Local Contact", "Experimentalist", "Proposal Number"]
        values = [t[:80], "", "", ""]
        e["Title"] = t[:80]
    else:
        k_items = (nc + 79) // 80
        labels, values = [], []
        for _ in range(k_items):
            if "\t" not in t:
                labels.append("")
                values.append("")
                continue
            tab = t.index("\t")
            item = t[:tab][:80].ljust(80)
            t = t[tab + 1:]
            if ":" in item:
                c = item.index(":")
                labels.append(item[:c][:40])
                values.append(item[c + 1:80])
            else:
                labels.append("")
                values.append(item)
    e["Sample_N"] = len(labels)
    for i, (l, v) in enumerate(zip(labels, values), start=1):
        e["Sample_Label(%d)" % i] = esc(l.rstrip())
        e["Sample_Value(%d)" % i] = esc(v.rstrip())
    return e


# ---- Writing ---------------------------------------------------------------

records = []
sx_records = []
cal_records = []
info_records = []


def write_file(name, lines, eol="\n", raw=None):
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        if raw is not None:
            f.write(raw)
        else:
            f.write("".join(l + eol for l in lines).encode("latin-1"))


def write(name, lines, instrument, expect=None, message="", mode="full", eol="\n", raw=None):
    write_file(name, lines, eol, raw)
    records.append((name, instrument, mode, message, expect or {}))


def write_sx(name, lines, instrument, expect=None, message="", mode="full", frames=None,
             eol="\n", raw=None):
    if lines is not None or raw is not None:
        write_file(name, lines, eol, raw)
    e = dict(expect or {})
    if frames is not None:
        e = dict([("frames", " ".join(str(f) for f in frames))] + list(e.items()))
    sx_records.append((name, instrument, mode, message, e))


def write_cal(name, lines, instrument, expect=None, message="", eol="\n"):
    if lines is not None:
        write_file(name, lines, eol)
    cal_records.append((name, instrument, "full", message, expect or {}))


def write_info(name, lines, expect=None, message="", eol="\n"):
    if lines is not None:
        write_file(name, lines, eol)
    info_records.append((name, "K4T", "full", message, expect or {}))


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
          "Problem reading Counts in Frame: 2: Block I-Type at line 43: field 2 is not an integer")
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


    # ---- Single-crystal numors ------------------------------------------------
    sx_valid = []
    lines, e = sxtal()
    write_sx("s5_valid.dat", lines, "S5", e)
    sx_valid.append("s5_valid.dat")
    write_sx("s5_valid.dat", None, "S5", header_only(e), mode="header")
    write_sx("s5_crlf.dat", lines, "S5", e, eol="\r\n")
    write_sx("s5_long_lines.dat", [l.ljust(80) + "9" * 45 for l in lines], "S5", e)
    # Two blanks and further text after the name are ignored; one blank and a
    # letter are not.
    write_sx("s5_valid.dat", None, "S5  extra", e)
    write_sx("s5_valid.dat", None, "S5 A", {}, " Not Implemented for the SXTAL Instrument name: S5 A")
    write_sx("s5_valid.dat", None, "S7WX", {}, " Not Implemented for the SXTAL Instrument name: S7WX")
    write_sx("s5_valid.dat.Z", lines, "S5", {},
             " Numor file is compressed. Please uncompress the numor before to use this routine")
    # The name after a blank in A1 1-4 is found; in lower case it is not.
    lines, e = sxtal(a1_name=" S5")
    write_sx("s5_blank_name.dat", lines, "S5", dict(e, Instrument=" S5"))
    lines, _ = sxtal(a1_name="s5")
    write_sx("s5_lower_name.dat", lines, "S5", {}, "This numor does not correspond with S5 Format")
    lines, e = sxtal(scan="")
    write_sx("s5_blank_scan.dat", lines, "S5", dict(e, Scan_Type="q-scan"))
    # A frame F block of 6 values marks a q-scan; values beyond the 5 rows drop.
    lines, e = sxtal(frame_values={2: 6})
    write_sx("s5_qscan.dat", lines, "S5", dict(e, Scan_Type="q-scan"))
    lines, e = sxtal(frame_values={2: 0})
    e = dict(e)
    for k in ("PFV(1,2)", "PFV(2,2)", "PFV(3,2)", "PFV(4,2)", "PFV(5,2)"):
        e[k] = 0
    write_sx("s5_empty_frame_values.dat", lines, "S5", e)
    lines, _ = sxtal(frame_values={2: 3})
    write_sx("s5_short_frame_values.dat", lines, "S5", {"Counts(1,1)": 100, "Counts(1,2)": 0},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 2, Numor:004711")
    head, frames, _ = sxtal_parts()
    i_at = frames[2].index(sep("I"))
    frames[2][i_at + 1] = i8([23, 0])
    write_sx("s5_count_mismatch.dat", head + sum(frames, []), "S5",
             {"PFV(1,3)": 3.0, "Counts(1,3)": 0, "Counts(24,2)": 223},
             "Problem reading Counts in the Frame: 3")
    head, frames, _ = sxtal_parts()
    write_sx("s5_missing_frame.dat", head + sum(frames[:2], []), "S5", {"Counts(1,2)": 200},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 3, Numor:004711")
    # No cells, no angle rows and a huge frame count: the reading ends at the
    # first frame the file lacks instead of running through the count.
    bad = list(head)
    i1_at = line_of(bad, sep("I"), 1)
    bad[i1_at + 1] = i8([0, 2, 0, 3, -3, 0, 99999999, 0, 1, 0])
    bad[i1_at + 3] = i8([0, 0, 0, 0, 31, 32, 33, 34, 35, 36])
    write_sx("s5_huge_frame_count.dat", bad, "S5", {"N_Frames": 99999999, "Counts_shape": "0 99999999"},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 1, Numor:004711")
    # A header block announcing more values than it holds: the header is
    # lost, every frame reads, and the reading reports the header's fault.
    lines, _ = sxtal()
    bad = list(lines)
    f_at = line_of(bad, sep("F"))
    bad[f_at] = i8([60, 0])
    write_sx("s5_f1_count_past_end.dat", bad, "S5",
             {"Wavelength": 0, "UB(1,1)": 0, "N_Pixels": 24, "Counts(24,3)": 323},
             " Block F-Type at line %d: 60 values announced, room for 50" % f_at)
    bad = list(lines)
    row = bad[f_at + 3]
    bad[f_at + 3] = row[:16] + "  1.5400000E+0x " + row[32:]
    write_sx("s5_non_numeric.dat", bad, "S5", {"Wavelength": 0, "Counts(24,3)": 323},
             " Block F-Type at line %d: field 2 is not a number" % (f_at + 4))
    bad = list(lines)
    bad[line_of(bad, sep("A"), 2) - 1] = "AAAAAAAAA-" + " " * 70
    write_sx("s5_bad_separator.dat", bad, "S5", {"Title": "", "Scan_Type": "", "Counts(24,3)": 323},
             " A bad Block A-Type has been found")
    bad = list(lines)
    i1_at = line_of(bad, sep("I"), 1)
    bad[i1_at + 1] = i8([0, 2, 0, 3, 2, 0, 99999999, 0, 1, 0])
    bad[i1_at + 3] = i8([0, 0, 0, 99999999, 31, 32, 33, 34, 35, 36])
    write_sx("s5_huge_counts.dat", bad, "S5", {"Counts_shape": "none"},
             " Numor 004711: N_Pixels 99999999, N_Angles 2, N_Frames 99999999 exceed what its"
             " %d lines can hold" % len(bad))
    write_sx("s5_empty.dat", None, "S5", {},
             " Problems trying to read the Numor for S5 Instrument in file {path}", raw=b"")
    write_sx("s5_missing.dat", None, "S5", {"Numor": 0},
             " Problems trying to read the Numor for S5 Instrument in file {path}")

    lines, e = sxtal(instrument="S7W", numor=5001)
    write_sx("s7w_valid.dat", lines, "S7W and more", dict(e))
    sx_valid.append("s7w_valid.dat")
    lines, _ = sxtal(instrument="S7W", numor=5001, detector=1)
    write_sx("s7w_point_detector.dat", lines, "S7W", {"N_Pixels": 0, "N_Frames": 0, "N_Angles": 0,
                                                      "Counts_shape": "none", "Title": "S7W frames title"},
             "This numor was made using Point detector in the S7W Instrument")
    lines, e = sxtal(instrument="S3V", numor=6001)
    write_sx("s3v_valid.dat", lines, "  s3v", e)
    sx_valid.append("s3v_valid.dat")
    lines, _ = sxtal(instrument="S3V", numor=6001, frame_values={2: 0})
    write_sx("s3v_empty_frame_values.dat", lines, "S3V", {},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 2, Numor:006001")
    lines, _ = sxtal(instrument="S3V", numor=6001, frame_values={1: 6})
    write_sx("s3v_long_frame_values.dat", lines, "S3V", {},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 1, Numor:006001")
    lines, _ = sxtal(instrument="S3V", numor=6001, detector=0)
    write_sx("s3v_point_detector.dat", lines, "S3V", {},
             "This numor was made using Point detector in the S3V Instrument")
    lines, e = sxtal(n_frames=0)
    write_sx("s5_no_frames.dat", lines, "S5", {"N_Frames": 0, "Counts_shape": "24 0", "PFV_shape": "5 0"})
    # N_Angles -3: no rows of frame values; empty frame F blocks are taken.
    lines, e = sxtal(n_angles=-3)
    write_sx("s5_negative_angles.dat", lines, "S5", {"N_Angles": -3, "Counts_shape": "24 3",
                                                     "PFV_shape": "0 3", "Counts(24,3)": 323})

    # S8N: the same header; every frame 10 lines, its separator included.
    lines, e = sxtal(instrument="S8N", numor=8001, n_frames=4, scan="")
    e = dict(e, Scan_Type="")
    e.update({"N_Header_Lines": len(lines) - 40, "N_Frame_Lines": 10,
              "Counts_shape": "24 4", "PFV_shape": "5 4", "Selected_Frames": "1 2 3 4",
              "Counts(1,4)": 400, "PFV(1,4)": 4.0})
    write_sx("s8n_valid.dat", lines, "S8N", e)
    sx_valid.append("s8n_valid.dat")
    he = header_only(e)
    he["Selected_Frames"] = "none"
    write_sx("s8n_valid.dat", None, "S8N", he, mode="header")
    write_sx("s8n_crlf.dat", lines, "S8N", e, eol="\r\n")
    sel = {k: v for k, v in e.items() if not k.startswith(("Counts", "PFV", "Selected"))}
    write_sx("s8n_valid.dat", None, "S8N", dict(sel, Selected_Frames="3 1", Counts_shape="24 2",
             **{"Counts(1,1)": 300, "Counts(1,2)": 100, "PFV(1,1)": 3.0, "PFV(4,2)": 11.0}), frames=[3, 1])
    write_sx("s8n_valid.dat", None, "S8N", dict(sel, Selected_Frames="2 2", Counts_shape="24 2",
             **{"Counts(5,1)": 204, "Counts(5,2)": 204}), frames=[2, 2])
    write_sx("s8n_valid.dat", None, "S8N", dict(sel, Selected_Frames="4", Counts_shape="24 1",
             **{"Counts(24,1)": 423}), frames=[0, 4, 9])
    write_sx("s8n_valid.dat", None, "S8N", dict(sel, Selected_Frames="none"),
             " Invalid frames selection.", frames=[0, 6, -1])
    write_sx("s8n_valid.dat", None, "S8N", dict(sel, Selected_Frames="none"),
             " Invalid frames selection.", frames=[])
    write_sx("s8n_no_header.dat", [sep("S")] + lines, "S8N", {"N_Header_Lines": 0},
             " {path} has no header.")
    write_sx("s8n_no_frame.dat", lines[:len(lines) - 40], "S8N",
             {"N_Header_Lines": len(lines) - 40, "N_Frame_Lines": 1}, " {path} has no frame.")
    lines2, _ = sxtal(instrument="S8N", numor=8001, n_frames=4, a1_name="S5")
    write_sx("s8n_wrong_name.dat", lines2, "S8N", {"N_Frame_Lines": 10},
             "This numor does not match with S8N Format")
    lines2, _ = sxtal(instrument="S8N", numor=8001, n_frames=4, frame_values={2: 4})
    write_sx("s8n_short_frame_values.dat", lines2, "S8N", {"Counts(1,1)": 100},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 2, Numor:008001")
    write_sx("s8n_short_frame_values.dat", None, "S8N", {"Selected_Frames": "2"},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 2, Numor:008001",
             frames=[2])
    head, frames, _ = sxtal_parts(instrument="S8N", numor=8001, n_frames=4)
    i_at = frames[2].index(sep("I"))
    frames[2][i_at + 1] = i8([23, 0])
    write_sx("s8n_count_mismatch.dat", head + sum(frames, []), "S8N", {"PFV(1,3)": 3.0, "Counts(1,3)": 0},
             "Problem reading Counts in the Frame: 3")
    # Four frames announced, three written.
    write_sx("s8n_truncated.dat", head + sum(frames[:2], []) + frames[3], "S8N", {"Counts_shape": "none"},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 4, Numor:008001")
    write_sx("s8n_truncated.dat", None, "S8N", {"Counts(1,1)": 400}, frames=[3])
    write_sx("s8n_truncated.dat", None, "S8N", {},
             "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: 4, Numor:008001",
             frames=[1, 4])
    bad = list(lines)
    i1_at = line_of(bad, sep("I"), 1)
    bad[i1_at + 3] = i8([0, 0, 0, 99999999, 31, 32, 33, 34, 35, 36])
    write_sx("s8n_huge_pixels.dat", bad, "S8N", {"N_Pixels": 99999999, "Counts_shape": "none"},
             " Numor 008001: N_Pixels 99999999, N_Angles 2 exceed what a frame of 10 lines can hold")
    write_sx("s8n_missing.dat", None, "S8N", {}, " The file {path} does not exist.")

    # ---- Calibration files ----------------------------------------------------
    lines, pos, eff = k7r_cal()
    write_cal("cal_k7r_valid.txt", lines, "k7r", {
        "Name": "K7R", "N_Detectors": 25, "N_Cells": 1, "Loaded": 1,
        "Positions(1)": -3.0, "Positions(25)": 141.0, "Eff(1,1)": 1.0, "Eff(1,25)": 1.24,
        "Eff(1,5)": -1.0, "Eff(1,7)": 0.0, "Active(1,5)": 0, "Active(1,7)": 1, "Active_count": 24})
    # A failed dispatch runs no reader: the record is empty and the loaded
    # mark stays as the last reader left it.
    write_cal("cal_k7r_valid.txt", None, " K7R", {"Name": "", "Positions": "none", "Loaded": 1},
              " Problems reading Calibration File for  K7R Instrument")
    write_cal("cal_k7r_valid.txt", None, "K5M", {"Positions": "none"},
              " Problems reading Calibration File for K5M Instrument")
    lines, _, _ = k7r_cal(n_pos=24)
    write_cal("cal_k7r_24_positions.txt", lines, "K7R", {"Loaded": 0},
              " Problems reading Positions of Detectors for K7R Instrument")
    lines, _, _ = k7r_cal(n_pos=26)
    write_cal("cal_k7r_26_positions.txt", lines, "K7R", {},
              " Problems reading Positions of Detectors for K7R Instrument")
    lines, _, _ = k7r_cal(n_eff=26)
    write_cal("cal_k7r_26_efficiencies.txt", lines, "K7R", {"Positions(2)": 3.0},
              " Problems reading Efficiency values for Detectors of K7R Instrument")
    lines, _, _ = k7r_cal(lines=2)
    write_cal("cal_k7r_two_lines.txt", lines, "K7R", {},
              " Problems reading Efficiency values for Detectors of K7R Instrument")
    write_cal("cal_k7r_missing.txt", None, "K7R", {"Positions": "none"},
              " Problems reading Calibration File for K7R Instrument")

    lines = k8h_cal()
    # Zones: pair 1 all cells; pair 2 nothing on detector 3, cells 1..57 on
    # detector 4 (257 - 256 .. 257 - 200); other pairs 10..100 and 7..107.
    # Active cells: 256 + 57 + 62 * (91 + 101) = 12217, less the negative
    # efficiency of detector 3, which has no active cell: 12217.
    write_cal("cal_k8h_valid.txt", lines, "K8H", {
        "Name": "K8H", "N_Detectors": 128, "N_Cells": 128, "Loaded": 1,
        "Positions(1)": 0.5, "Positions(128)": 64.0,
        "Active(1,1)": 1, "Active(128,2)": 1, "Active(1,3)": 0, "Active(57,4)": 1, "Active(58,4)": 0,
        "Active(10,5)": 1, "Active(9,5)": 0, "Active(100,5)": 1, "Active(101,5)": 0,
        "Active(7,6)": 1, "Active(107,6)": 1, "Active(108,6)": 0, "Active_count": 12217,
        # Odd detector 1: cell j takes value j; even detector 2: cell j takes
        # value 129 - j of its lines.
        "Eff(1,1)": k8h_eff(1, 1), "Eff(128,1)": k8h_eff(1, 128),
        "Eff(128,2)": k8h_eff(2, 1), "Eff(1,2)": k8h_eff(2, 128), "Eff(10,3)": -1.0,
        "Eff(5,128)": k8h_eff(128, 124)})
    lines = k8h_cal(n_detectors=3)
    write_cal("cal_k8h_three_detectors.txt", lines, "K8H", {
        "Loaded": 1, "Eff(1,3)": k8h_eff(3, 1), "Eff(1,4)": 1.0, "Eff(128,128)": 1.0})
    lines = k8h_cal(n_angles=126)
    write_cal("cal_k8h_126_angles.txt", lines, "K8H", {"Positions": "none", "Loaded": 0},
              " Problems reading Angles positions for Detectors in K8H Instrument")
    lines = k8h_cal(zones=[(1, 128, 129, 256), (0, 10, 129, 256)] + [(1, 1, 129, 129)] * 62)
    write_cal("cal_k8h_bad_zone.txt", lines, "K8H", {"Positions": "none"},
              " Problems reading active zones for Detectors in K8H Instrument")
    lines = [l for l in k8h_cal() if l != "zones"]
    write_cal("cal_k8h_no_zones.txt", lines, "K8H", {},
              " Problems reading Zones values for Detectors in K8H Instrument")
    lines = k8h_cal()
    lines[1] = "angle list"
    write_cal("cal_k8h_no_angles.txt", lines, "K8H", {},
              " Problems reading Angles positions for Detectors in K8H Instrument")
    lines = k8h_cal(bad_eff_line=True)
    write_cal("cal_k8h_bad_efficiency_line.txt", lines, "K8H", {},
              " Problems reading Efficiencies values for Detectors in K8H Instrument")

    lines = l6_cal()
    write_cal("cal_l6_valid.txt", lines, "L6", {
        "Name": "L6", "N_Detectors": 9, "N_Cells": 64, "Loaded": 1,
        "Positions(1)": 30.0, "Positions(9)": 110.0, "Eff(17,2)": 0.90, "Eff(5,3)": -1.0,
        "Eff(64,9)": 1.25, "Eff(1,1)": 1.0, "Active(5,3)": 0, "Active_count": 575})
    write_cal("cal_l6_crlf.txt", lines, "L6", {"Loaded": 1, "Eff(17,2)": 0.90}, eol="\r\n")
    lines = l6_cal(angle_extra="  3  40.0  1.0")
    write_cal("cal_l6_three_numbers.txt", lines, "L6", {"Positions": "none"},
              " Problems reading Angles positions for Detectors in L6 Instrument")
    lines = l6_cal(eff_lines=["2 65 0.9"])
    write_cal("cal_l6_cell_out_of_range.txt", lines, "L6", {},
              " Problems reading Efficiencies values for Detectors in L6 Instrument")
    lines = l6_cal(eff_lines=["2 17"])
    write_cal("cal_l6_two_numbers.txt", lines, "L6", {},
              " Problems reading Efficiencies values for Detectors in L6 Instrument")

    lines = k4t_cal()
    p4 = k4t_cal_positions(1600)
    write_cal("cal_k4t_valid.txt", lines, "K4T", {
        "Name": "K4T", "N_Detectors": 1600, "N_Cells": 1, "Loaded": 1,
        "Positions(1)": p4[0], "Positions(1600)": p4[1599], "Positions(801)": p4[800],
        # 0.5 is stored as 2.0 and 4.0 as 0.25; 0 and -1 stay and mark the
        # cell unusable.
        "Eff(1,1)": 2.0, "Eff(1,2)": 0.0, "Eff(1,3)": -1.0, "Eff(1,4)": 0.25, "Eff(1,5)": 1.0,
        "Active(1,2)": 0, "Active(1,3)": 0, "Active_count": 1598, "Cell_Order": "ascending",
        # The smallest position is that of cell 800 (100 - 0.05 * 799 =
        # 60.05, the foot of the falling first half); cell 801 has 0.1 * 800 = 80.
        "Cell_Order(1)": 800})
    write_cal("cal_k4t_crlf.txt", lines, "K4T", {"Loaded": 1, "Eff(1,1)": 2.0}, eol="\r\n")
    write_cal("cal_k4t_no_parens.txt", k4t_cal(first="K4T calibration 1600 cells"), "K4T",
              {"Positions": "none", "Loaded": 0},
              " Problem reading the number of points of the K4T detector in calibration file: {path}")
    write_cal("cal_k4t_blank_parens.txt", k4t_cal(first="K4T calibration (    ) cells"), "K4T", {},
              " Problem reading the number of points of the K4T detector in calibration file: {path}")
    write_cal("cal_k4t_short_positions.txt", k4t_cal(n_pos=1500) [:215], "K4T", {"Loaded": 0},
              " Problem reading cell positions of K4T detector in calibration file: {path}")
    write_cal("cal_k4t_bad_efficiency.txt", k4t_cal(bad_eff=True), "K4T", {"Loaded": 0},
              " Problem reading efficiencies of K4T detector in calibration file: {path}")
    write_cal("cal_k4t_huge_count.txt", k4t_cal(first="K4T (99999999)"), "K4T", {"Positions": "none"},
              " Problem reading cell positions of K4T detector in calibration file: {path}")
    write_cal("cal_k4t_missing.txt", None, "K4T", {},
              " Problems reading Calibration File: {path}, for K4T Instrument")

    sx_valid += ["cal_k7r_valid.txt", "cal_k8h_three_detectors.txt", "cal_l6_valid.txt",
                 "cal_k4t_valid.txt"]

    # ---- K4T labelled header ------------------------------------------------------
    items = "Name: Smith\tLocal Contact: Jones\tExperimentalist: Brown\tProposal Number: 531\t"
    a2 = block_a(items.ljust(320), nc=320)
    lines = k4t_info(a2)
    e = {"Numor": 8520, "Instrument": "K4T", "Experiment_Name": "USER-LOCAL",
         "Date": "27-Dec-26 10:15:00", "Title": ""}
    e.update(info_expect_sample(items.ljust(320), 320))
    e.update({"Optics_Reactor_N": 12, "Optics_Reactor_Label(1)": "lab1.1",
              "Optics_Reactor_Label(10)": "lab1.10", "Optics_Reactor_Label(11)": "",
              "Optics_Reactor_Value(12)": 15.5, "Sample_Status_N": 12,
              "Sample_Status_Label(6)": "lab6.6", "Sample_Status_Value(1)": 60.0,
              "Acq_Params_Value(3)": 51.0, "Acq_Flags_N": 0, "Spare_Block_N": 0,
              "Counts_N": 1600, "Counts_Labels": 1, "Counts_Label(1)": " N. of Counts",
              "Counts_Value(1600)": 4797})
    write_info("k4t_info_valid.dat", lines, e)
    sx_valid.append("k4t_info_valid.dat")
    write_info("k4t_info_crlf.dat", lines, e, eol="\r\n")
    one = "Vanadium can, 300 K, proposal 5-31-2600"
    lines = k4t_info(block_a(one))
    write_info("k4t_info_single_line.dat", lines, dict(info_expect_sample(one, len(one)), Title=one))
    part = "Name: Smith\tLocal Contact: Jones\tthe rest without a tab"
    lines = k4t_info(block_a(part.ljust(250), nc=250))
    write_info("k4t_info_250.dat", lines, info_expect_sample(part.ljust(250), 250))
    blocks = [([1.0] * 5, ["c"])] * 6
    blocks = list(blocks)
    blocks[2] = ([], ["first", "a" * 16])
    lines = k4t_info(block_a(one), f_blocks=blocks)
    write_info("k4t_info_empty_f.dat", lines, {"Diffr_Motors_N": 0, "Mono_Motors_N": 5,
                                               "Mono_Motors_Label(1)": ""})
    lines = k4t_info(block_a(one), a1=None)
    lines[line_of(lines, sep("A")) ] = i8([0, 0])
    write_info("k4t_info_no_a1_text.dat", lines, {"Instrument": "", "Experiment_Name": "", "Date": ""})
    write_info("k4t_info_five_f.dat", k4t_info(block_a(one), n_f=5), {"Numor": 0, "Counts_N": 0},
               "This numor: {path} does not correspond with K4T Format")
    write_info("k4t_info_i_block.dat", k4t_info(block_a(one), extra=block_i([1, 2])), {"Numor": 0},
               "This numor: {path} does not correspond with K4T Format")
    lines = k4t_info(a2)
    f1_at = line_of(lines, sep("F"))
    row = lines[f1_at + 4]
    lines[f1_at + 4] = "  ten" + row[5:]
    write_info("k4t_info_non_numeric.dat", lines, {"Optics_Reactor_N": 0, "Counts_N": 1600,
                                                   "Mono_Motors_N": 12},
               " Block F-Type at line %d: field 1 is not a number" % (f1_at + 5))
    lines = k4t_info(a2)
    a2_at = line_of(lines, sep("A"), 2)
    lines[a2_at] = i8([99999999, 0])
    write_info("k4t_info_huge_text.dat", lines, {"Sample_N": 4, "Sample_Label(2)": "Local Contact",
                                                 "Counts_N": 1600},
               " Block A-Type at line %d: 99999999 characters announced, room for 320" % a2_at)
    write_info("k4t_info_missing.dat", None, {"Numor": 0},
               " Problems trying to read the numor for K4T Instrument in file {path}")

    # ---- Expectations and seeds ------------------------------------------
    for file_name, recs in (("expected.txt", records), ("sxtal_expected.txt", sx_records),
                            ("calibration_expected.txt", cal_records),
                            ("k4t_info_expected.txt", info_records)):
        with open(os.path.join(OUT, file_name), "w") as f:
            f.write("# Written by: python3 tools/instrument/numor_fixtures.py\n")
            for name, instrument, mode, message, expect in recs:
                f.write("fixture %s\ninstrument %s\nmode %s\nmessage %s\n" % (name, instrument, mode, message))
                for k, v in expect.items():
                    f.write("%s %s\n" % (k, v))
                f.write("end\n")
    os.makedirs(SEEDS, exist_ok=True)
    for name, _ in valid:
        shutil.copyfile(os.path.join(OUT, name), os.path.join(SEEDS, name))
    os.makedirs(SX_SEEDS, exist_ok=True)
    for name in sx_valid:
        shutil.copyfile(os.path.join(OUT, name), os.path.join(SX_SEEDS, name))


if __name__ == "__main__":
    main()
