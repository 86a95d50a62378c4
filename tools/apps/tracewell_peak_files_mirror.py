#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A second, independent writer of the plotter's peak and background files,
written from the file layouts alone, that produces the expected files of the
peak-file tests (apps/tracewell/tests/peak_files_tests.cpp):

  free_listing.aps        the free peak listing of the two test peaks
  background.bgr          two background points, the second too wide for F15.5
  propseek.sat            propagation-vector input: 2theta pattern, x-space
                          "----", short output
  propseek_dspace.sat     d-space pattern (no tolerance line), x-space
                          "Lambda" (no list line), long output, special k only
  propseek_tof.sat        TOF pattern (TOFTOL line), x-space "TOF"
  propseek_cell60.sat     a title holding "CELL:" but no "SPGR:": the cell is
                          the 60 characters after "CELL:"
  bisectix.bsx            indexer input, single peaks, 6 lines used of 2 peaks
  bisectix_cu.bsx         Cu doublets, 1 line used
  bisectix_mo_blank.bsx   Mo doublets, blank title (line 6 one blank)
  bisectix_long.bsx       a 40-character title (cut to 30), Co doublets,
                          every dialog number distinct (their order), the
                          intensities on exact ties of F16.3 and one too wide
  ito.ito                 ITO input with a wavelength: the control line
  ito_nine.ito            ITO input without wavelength ("9"), zero shift -0.02
  ito_tof.ito             ITO input of time-of-flight positions: those of
                          10000 and more do not fit F10.5
  treor.inp               TREOR-90 input with the dialog's starting values
  treor_bare.inp          no peaks, cell edge 0 (becomes 20), no Beta_max,
                          no F.O.M., d-spacing
  treor_ties.inp          volume, cell edge, F.O.M., Beta_max and a position
                          on exact ties of their fields

Numbers are written as the Fortran edit descriptors of the layouts: Fw.d is
the exact binary value (every real is single precision: the peaks, the
pattern's wavelength and the dialogs' real fields) rounded to d decimals,
to nearest with exact ties to the even digit as the Fortran run time does,
a leading "0" dropped only when the field is otherwise too narrow, the
field all asterisks when the number still does not fit; Iw likewise; nX
blanks.
Each line ends with a line feed.

Run by hand (deterministic, no clock: the creation stamp is given):
    /usr/bin/python3 tools/apps/tracewell_peak_files_mirror.py apps/tracewell/tests/data/peak_files
"""
import os
import sys
import numpy as np

COMMAND = "/usr/bin/python3 tools/apps/tracewell_peak_files_mirror.py"


# ---- Fortran edit descriptors ---------------------------------------------

def f32(x):
    """The exact value of x stored in single precision."""
    return float(np.float32(x))


def F(w, d, x):
    """Fw.d. '%.*f' rounds the exact binary value to nearest, exact ties to
    the even digit, which is what the Fortran run time does by default
    (gfortran 12 writes 1000.0625 in F16.3 as 1000.062 and 12.5 in F5.0 as
    "  12."); F with no decimals keeps its point."""
    s = ("%#.*f" if d == 0 else "%.*f") % (d, x)
    if len(s) > w and s.lstrip("-").startswith("0."):
        s = s.replace("0.", ".", 1)       # the optional leading zero
    return "*" * w if len(s) > w else "%*s" % (w, s)


def I(w, n):
    s = "%d" % n
    return "*" * w if len(s) > w else "%*s" % (w, s)


def X(n):
    return " " * n


def trim(s):
    return s.rstrip(" ")


def field(s, n):
    """A text read into n characters (cut, never padded here: it is trimmed
    where written)."""
    return s[:n]


# ---- common parts ----------------------------------------------------------

class Source:
    def __init__(self, directory, file_name, instrument, title, scat_var, lambda1, sep="/"):
        self.directory = directory
        self.file_name = file_name
        self.instrument = instrument
        self.title = title
        self.scat_var = scat_var
        self.lambda1 = f32(lambda1)
        self.sep = sep


def data_file_line(src):
    return "! Data file : " + trim(src.directory) + src.sep + trim(src.file_name)


def peak_lines_f15(peaks):
    return [F(15, 5, x) + F(15, 5, y) + F(15, 5, b) for x, y, b in peaks]


# ---- the layouts -----------------------------------------------------------

def free_listing(src, peaks):
    return ([data_file_line(src), "! Format    : " + trim(src.instrument),
             "! peak_position   peak_intensity    peak_background"] + peak_lines_f15(peaks))


def background_file(src, points):
    return ([data_file_line(src), "! Format    : " + trim(src.instrument),
             "! Position      Background_value"] + [F(15, 5, x) + F(15, 5, v) for x, v in points])


def split_propseek_title(title):
    """Title, space group and cell that the propagation-vector dialog starts
    with (1-based positions as the layout counts them)."""
    work = trim(title)
    group = " P"
    cell = "   5.5000  5.5000  6.0000   90.0   90.0   90.0"
    s = work.find("SPGR:") + 1          # 0 when absent
    if s > 0:
        group = work[s - 1 + 5:]
    c = work.find("CELL:") + 1
    if c > 0:
        start = c - 1 + 5                # character after "CELL:"
        if s > 0:
            cell = work[start:s - 1] if s > c else ""
        else:
            cell = work[start:start + 60]
    else:
        c = len(work) + 1
    return work[:c - 1], trim(group), field(cell, 80)


LIST_KEYWORDS = {"2theta": "2THETA_LIST  ", "----": "2THETA_LIST  ", "TOF": "TOF_LIST  ",
                 "d-space": "D_LIST  ", "q-space": "Q_LIST  ", "s-space": "D*_LIST  "}


def propseek(src, inp, stamp, xspace, peaks):
    t = {k: field(v, 80) for k, v in inp.items() if isinstance(v, str)}
    out = ["! Input file for PROPSEEK",
           "! created by Tracewell-2006:" + trim(stamp),
           data_file_line(src),
           "TITLE " + trim(t["title"]),
           "SPGR    " + trim(t["group"]),
           "CELL    " + trim(t["cell"]),
           ["SHORT-OUTPUT", "LONG-OUTPUT", "NO-OUTPUT"][inp["output"] - 1]]
    if inp["k_commensurate"]:
        out.append("K_COMMENSURATE")
    if trim(src.scat_var) == "2theta":
        out.append("CWTOL " + trim(t["wavelength"]) + "  " + trim(t["tolerance"]))
    elif trim(src.scat_var) == "TOF":
        out.append("TOFTOL " + trim(t["wavelength"]) + "  " + trim(t["tolerance"]))
    out.append("K_RANGE " + trim(t["k_range"]))
    out.append("K_DIV   " + trim(t["k_div"]))
    out.append("! peak_position  peak_intensity  peak_background")
    key = LIST_KEYWORDS.get(trim(xspace))
    if key is not None:
        out.append(key + I(5, len(peaks)))
    return out + peak_lines_f15(peaks)


def propseek_dialog(src, title):
    """The propagation-vector dialog as filled from the pattern, OK pressed."""
    head, group, cell = split_propseek_title(title)
    tol = {"2theta": "  0.300 ", "TOF": " 2000.00 "}.get(src.scat_var, "")
    return {"title": head, "group": group, "cell": cell, "tolerance": tol,
            "k_range": "   0.0  0.5    0.0  0.5    0.0  0.5 ",
            "k_div": "      100         100         100 ",
            "wavelength": F(14, 5, src.lambda1),   # F14.5 trimmed: leading blanks stay
            "output": 1, "k_commensurate": False}


def bisectix_wavelengths(peak_type, lambda1):
    return {1: (lambda1, lambda1, 1.0), 2: (1.540599, 1.54439, 0.5),
            3: (0.70926, 0.71354, 0.5), 4: (1.78892, 1.79285, 0.5)}[peak_type]


def bisectix(src, inp, peak_type, stamp, peaks):
    w1, w2, ratio = (f32(v) for v in bisectix_wavelengths(peak_type, src.lambda1))
    inp = {k: f32(v) if isinstance(v, float) else v for k, v in inp.items()}
    n = min(len(peaks), inp["lines_used"])
    line7 = "".join(" " + I(3, v) for v in [n, inp["spacing"]] + list(inp["systems"]))
    line8 = (F(6, 1, inp["amax"]) + F(6, 1, inp["bmax"]) + F(6, 1, inp["cmax"]) +
             F(9, 1, inp["volmin"]) + F(9, 1, inp["volmax"]) +
             F(6, 1, inp["bemin"]) + F(6, 1, inp["bemax"]))
    line9 = " " + F(8, 5, inp["wave"]) + "".join(" " + F(8, 3, inp[k]) for k in ("poimol", "dens", "delden"))
    line10 = (" " + F(8, 3, inp["eps"]) + " " + F(8, 3, inp["fom"]) +
              "".join(I(4, v) for v in (inp["n_imp"], inp["zero_search"], inp["zero_refinement"],
                                        inp["bisectix06_option"], 2)))
    out = ["# Input file for WBisectix06",
           "# created by Tracewell-2006:" + trim(stamp),
           "! DATA FILE: " + trim(src.file_name),
           "! INSTRM: " + trim(src.instrument),
           "! WAVE: " + "".join(" " + F(8, 5, v) for v in (w1, w2, ratio)),
           " " + trim(field(inp["title"], 30)),
           line7 + X(22) + "! N,ITYPE,JC,JT,JH,JO,JM,JTR",
           line8 + X(6) + "! AMAX,BMAX,CMAX,VOLMIN,VOLMAX,BEMIN,BEMAX",
           line9 + X(18) + "! WAVE,POIMOL,DENS,DELDEN",
           line10 + X(16) + "! EPS,FOM, N_IMP, ZERO_search, ZERO_refinement, BISECTIX06_OPTION, ISUP"]
    for k in range(6, 10):
        assert out[k].index("!") == 54, out[k]
    return out + [F(14, 5, x) + F(16, 3, y) + F(16, 3, b) for x, y, b in peaks]


def bisectix_dialog(**changes):
    """Dialog 150 with its starting values, then the given changes."""
    d = {"title": "", "lines_used": 0, "spacing": 2, "systems": (1, 1, 1, 1, 0, 0),
         "amax": 25.0, "bmax": 25.0, "cmax": 25.0, "volmin": 0.0, "volmax": 2500.0,
         "bemin": 90.0, "bemax": 125.0, "wave": 0.0, "poimol": 0.0, "dens": 0.0, "delden": 0.0,
         "eps": 0.03, "fom": 10.0, "n_imp": 0, "zero_search": 0, "zero_refinement": 1,
         "bisectix06_option": 0}
    d.update(changes)
    return d


def ito(title, wavelength, zero, peaks):
    title = trim(field(title, 30)) or "ITO input parameters"
    wavelength, zero = f32(wavelength), f32(zero)
    if wavelength < f32(0.001):
        control = "9"
    else:
        control = (I(1, 0) + "0" + " " + I(1, 4) + I(2, 0) * 3 + F(5, 2, 3.0) + F(5, 2, 4.5) +
                   F(10, 5, wavelength) + I(2, 0) + I(1, 0) * 2 +
                   "".join(I(2, v) for v in (3, 6, 6, 6, 0)))
        assert len(control) == 44
    return ([title, control, F(10, 5, zero) + F(10, 5, 4.0) + F(10, 5, 14.0) + F(10, 5, 0.0)] +
            [F(10, 5, x) for x, _, _ in peaks] + ["0.0 ", "END"])


def treor(title, spacing, cem, vol, beta, wave, fom, peaks):
    title = trim(field(title, 30)) or "Treor input parameters"
    cem, vol, beta, wave, fom = (f32(v) for v in (cem, vol, beta, wave, fom))
    out = [title] + ["".join("  " + F(12, 5, v) for v in p) for p in peaks] + [" "]
    out.append("  CHOICE=" + I(1, spacing + 1) + ",")
    out.append("  WAVE=" + F(8, 5, wave) + ",")
    if beta > 0:
        out.append("  MONO=" + F(6, 2, beta) + ",")
    out.append("  VOL=" + F(7, 0, vol) + ",")
    out.append("  CEM=" + F(5, 0, cem if cem > f32(0.001) else 20.0) + ",")
    if fom > f32(0.001):
        out.append("  MERIT=" + F(5, 0, fom) + ",")
    return out + ["  END*"]


# ---- the test cases --------------------------------------------------------

def peaks32(rows):
    return [tuple(f32(v) for v in r) for r in rows]


SOURCE = Source("/data", "run12.dat", "D1B", "Silicon test", "2theta", 1.5406)
PEAKS = peaks32([(28.44, 1000.5, 50.25), (47.3, 600.0, 40.0)])
STAMP = " 5/ 3/2026 at  9: 7: 3"

PROPSEEK_SILICON = {"title": "Silicon ", "group": " F d -3 m", "cell": " 5.43 5.43 5.43 90 90 90 ",
                    "tolerance": "  0.300 ", "k_range": "   0.0  0.5    0.0  0.5    0.0  0.5 ",
                    "k_div": "      100         100         100 ", "wavelength": "       1.54060",
                    "output": 1, "k_commensurate": False}


def with_scat(src, scat_var, title=None):
    return Source(src.directory, src.file_name, src.instrument, src.title if title is None else title,
                  scat_var, src.lambda1, src.sep)


def cases():
    long_peaks = peaks32([(28.44, 1000.0625, 50.1875), (47.3, 1.0e13, -0.0625)])
    cell60_title = ("Cut CELL:" + "  10.1234  11.1234  12.1234   90.000  100.500   90.000"
                    + " 1.0 2.0 3.0 4.0 5.0")
    tof = with_scat(SOURCE, "TOF")
    tof_peaks = peaks32([(9999.99, 20.0, 1.0), (10000.0, 30.0, 1.0), (12345.678, 40.0, 1.0)])
    yield "free_listing.aps", free_listing(SOURCE, PEAKS)
    yield "background.bgr", background_file(SOURCE, [(f32(30.0), f32(120.0)), (f32(1.0e10), f32(-5.5))])
    yield "propseek.sat", propseek(SOURCE, PROPSEEK_SILICON, STAMP, "----", PEAKS)
    yield "propseek_dspace.sat", propseek(with_scat(SOURCE, "d-space"),
                                          dict(PROPSEEK_SILICON, output=2, k_commensurate=True),
                                          "s", "Lambda", PEAKS)
    yield "propseek_tof.sat", propseek(tof, dict(PROPSEEK_SILICON, tolerance=" 2000.00 ", output=3),
                                       "s", "TOF", PEAKS)
    src60 = with_scat(SOURCE, "2theta", cell60_title)
    yield "propseek_cell60.sat", propseek(src60, propseek_dialog(src60, src60.title), STAMP, "2theta", PEAKS)
    yield "bisectix.bsx", bisectix(SOURCE, bisectix_dialog(title="Silicon test", lines_used=6, wave=1.5406),
                                   1, STAMP, PEAKS)
    yield "bisectix_cu.bsx", bisectix(SOURCE, bisectix_dialog(title="Silicon test", lines_used=1, wave=1.5406),
                                      2, "x", PEAKS)
    yield "bisectix_mo_blank.bsx", bisectix(SOURCE, bisectix_dialog(lines_used=1, wave=1.5406), 3, "x", PEAKS)
    yield "bisectix_long.bsx", bisectix(
        SOURCE, bisectix_dialog(title="A forty character title for the indexer", lines_used=15,
                                spacing=3, systems=(0, 0, 0, 0, 1, 1), amax=11.1, bmax=12.2, cmax=13.3,
                                volmin=100.0, volmax=2000.0, bemin=91.0, bemax=120.0, wave=1.78892,
                                poimol=250.5, dens=3.25, delden=0.05, eps=0.02, fom=12.0, n_imp=-3,
                                zero_search=1, zero_refinement=0, bisectix06_option=1),
        4, STAMP, long_peaks)
    yield "ito.ito", ito("Si", 1.5406, 0.0, PEAKS)
    yield "ito_nine.ito", ito("ITO input parameters", 0.0, -0.02, PEAKS)
    yield "ito_tof.ito", ito("TOF peaks", 0.0, 0.0, tof_peaks)
    yield "treor.inp", treor("Si", 2, 20.0, 1500.0, 125.0, 1.5406, 10.0, PEAKS)
    yield "treor_bare.inp", treor("Si", 3, 0.0, 1500.0, 0.0, 1.5406, 0.0, [])
    yield "treor_ties.inp", treor("Ties", 1, 12.5, 1500.5, 97.125, 1.540599, 2.5,
                                  peaks32([(10.015625, 100.0, 5.0)]))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: %s <output directory>" % COMMAND)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, lines in cases():
        with open(os.path.join(out_dir, name), "w", encoding="ascii", newline="\n") as f:
            f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
