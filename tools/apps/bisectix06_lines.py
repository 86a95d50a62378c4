#!/usr/bin/python3
# Writes a bisectix06 input file (.bsx) with the powder lines of a known cell:
# cctbx builds the reflections (miller.build_set, two_theta at --wave, Cu K-alpha1
# 1.540598 A unless given),
# lines closer than 0.02 deg are merged, the first --lines are kept, rounded to
# 0.01 deg, optionally shifted by --zero deg. Run by hand:
#   /usr/bin/python3 tools/apps/bisectix06_lines.py --cell 5.43088 --sg "F d -3 m" \
#       --title "Silicon" --out examples/bisectix06/silicon.bsx
import argparse
import sys

import cctbx
from cctbx import crystal, miller


def lines(cell, sg, wavelength, dmin, merge):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sg)
    ms = miller.build_set(cs, anomalous_flag=False, d_min=dmin)
    tt = sorted(ms.two_theta(wavelength=wavelength, deg=True).data())
    out = []
    for t in tt:
        if out and t - out[-1][-1] < merge:
            out[-1].append(t)
        else:
            out.append([t])
    return [sum(g) / len(g) for g in out]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cell", required=True, help="a[,b,c,alpha,beta,gamma]")
    ap.add_argument("--sg", required=True)
    ap.add_argument("--title", required=True)
    ap.add_argument("--source", default="")
    ap.add_argument("--lines", type=int, default=25)
    ap.add_argument("--zero", type=float, default=0.0)
    ap.add_argument("--zero-search", type=float, default=0.0)
    ap.add_argument("--zero-refinement", type=int, default=0)
    ap.add_argument("--eps", type=float, default=0.03)
    ap.add_argument("--amax", type=float, default=25.0)
    ap.add_argument("--systems", default="1 0 0 0 0 0", help="JC JT JH JO JM JTR")
    ap.add_argument("--volmax", type=float, default=2500.0)
    ap.add_argument("--wave", type=float, default=1.540598, help="wavelength, A (Mo K-alpha1: 0.7093)")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    wavelength = a.wave
    if not 0.1 <= wavelength <= 5.0:
        sys.exit("bisectix06_lines.py: --wave %g A is not an X-ray or neutron wavelength (0.1 to 5 A)" % wavelength)
    cell = tuple(float(x) for x in a.cell.split(","))
    if len(cell) == 1:
        cell = (cell[0], cell[0], cell[0], 90, 90, 90)
    tt = lines(cell, a.sg, wavelength, wavelength / 2 / 0.9999, 0.02)[: a.lines]
    tt = [round(t, 2) + a.zero for t in tt]
    with open(a.out, "w") as f:
        f.write("# %s: cell %s, space group %s\n" % (a.title, " ".join("%g" % x for x in cell), a.sg))
        if a.source:
            f.write("# %s\n" % a.source)
        version = " " + cctbx.__version__ if hasattr(cctbx, "__version__") else ""
        f.write("# lines: cctbx%s miller.build_set(...).two_theta(%.6f, deg=True), merged below 0.02 deg,\n"
                % (version, wavelength))
        f.write("#   first %d kept, rounded to 0.01 deg, zero shift %+.3f deg\n" % (len(tt), a.zero))
        f.write("# command: /usr/bin/python3 %s\n" % " ".join(sys.argv))
        f.write("! DATA FILE: %s\n" % a.out)
        f.write("! INSTRM:  0\n")
        f.write("! WAVE: %.6f %.6f 1.0\n" % (wavelength, wavelength))
        f.write("%s\n" % a.title)
        f.write("  %d  2  %s\n" % (len(tt), "  ".join(a.systems.split())))
        f.write("  %.2f %.2f %.2f 0.0 %.1f 90.0 125.0\n" % (a.amax, a.amax, a.amax, a.volmax))
        f.write("  %.6f 0.0 0.0 0.0\n" % wavelength)
        f.write("  %.3f 10.0 0 %g %d   ! EPS FOM N_IMP ZERO_search ZERO_refinement\n"
                % (a.eps, a.zero_search, a.zero_refinement))
        for t in tt:
            f.write("  %8.3f\n" % t)


main()
