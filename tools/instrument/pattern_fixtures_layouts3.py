#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the vendor-layout fixtures of lib/instrument/tests/data/pattern/layouts3
# and the values an independent reader takes from them:
#   /usr/bin/python3 tools/instrument/pattern_fixtures_layouts3.py
# UXD files are read back by xylib's xyconv (Debian libxy-bin) in its "uxd"
# mode and UDF files in its "philips_udf" mode, which give x and y; the variance is y for counts and |y| / step time
# for counts per second, |y| for UDF. Each *.expected file holds x y sigma per point, its
# first lines the command and versions.
import os
import subprocess

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "..", "lib", "instrument", "tests", "data", "pattern", "layouts3")
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(20261227)
xyconv_version = subprocess.run(["xyconv", "-v"], capture_output=True, text=True).stdout.strip()
versions = f"numpy {np.__version__}, xyconv {xyconv_version}"


def write(name, text):
    with open(os.path.join(out, name), "w", newline="") as f:
        f.write(text)


def xyconv(name, mode):
    cmd = ["xyconv", "-s", "-t", mode, name, "-"]
    res = subprocess.run(cmd, capture_output=True, text=True, check=True, cwd=out)
    rows = [list(map(float, l.split())) for l in res.stdout.splitlines() if l.strip() and not l.startswith("#")]
    return " ".join(cmd), np.array(rows)


def expected(name, cmd, x, y, sigma, note):
    with open(os.path.join(out, name + ".expected"), "w") as f:
        f.write(f"# {cmd}  ({note})\n# {versions}\n")
        for a, b, c in zip(x, y, sigma):
            f.write(f"{a:.9g} {b:.9g} {c:.9g}\n")


def uxd(name, header, mode, lines, step_time, per_second):
    write(name, "".join(h + "\n" for h in header) + mode + "\n" + "".join(l + "\n" for l in lines))
    cmd, xy = xyconv(name, "uxd")
    y = xy[:, 1]
    sigma = np.abs(y) / step_time if per_second else y
    expected(name, cmd, xy[:, 0], y, sigma, "sigma = |y|/steptime" if per_second else "sigma = y")


# Counts, four and three per line, Socabim's own header lines around them.
counts = rng.integers(50, 5000, size=23)
uxd("counts.uxd",
    ["; Socabim UXD file", "_FILEVERSION=1", "_WL1=1.540600", "_WL2=1.544390", "_WLRATIO=0.500000", "",
     "; (Data for Range number 1)", "_DRIVE=COUPLED", "_STEPTIME=1.0", "_STEPSIZE=0.020000",
     "_STEPMODE=C", "_START=20.000000", "_2THETA=20.000000", "_STEPCOUNT=23"],
    "_COUNTS", [" ".join(f"{c:7d}" for c in counts[i:i + 4]) for i in range(0, 23, 4)], 1.0, False)

# Counts per second with a 2theta column and a step time of 2.5 s.
cps = np.round(rng.uniform(-5, 900, size=17), 3)
uxd("cps2theta.uxd",
    ["_FILEVERSION=1", "_DRIVE=COUPLED", "_STEPTIME=2.5", "_STEPSIZE=0.050000", "_START=35.000000",
     "_STEPCOUNT=17"],
    "_2THETACPS", [f"{35 + 0.05 * i:10.4f} {c:12.3f}" for i, c in enumerate(cps)], 2.5, True)

# UDF: 5 to 5.4 by 0.02 gives int(20 + 1.2) = 21 points, two full lines of
# eight and one of five.
udf = rng.integers(20, 9000, size=21)
rows = [",".join(f"{v:8d}" for v in udf[r:r + 8]) + ("/" if r + 8 >= 21 else ",") for r in range(0, 21, 8)]
write("scan.udf", "\n".join(
    ["SampleIdent,Kestrel fixture ,/", "Title1,vendor layout ,/", "LabdaAlpha1,          1.54060,/",
     "LabdaAlpha2,          1.54443,/", "RatioAlpha21,0.50000,/", "DataAngleRange,5.0000,5.4000,/",
     "ScanStepSize,0.020,/", "ScanType,CONTINUOUS,/", "RawScan"] + rows) + "\n")
cmd, xy = xyconv("scan.udf", "philips_udf")
expected("scan.udf", cmd, xy[:, 0], xy[:, 1], np.abs(xy[:, 1]), "sigma = |y|")

# XRDML: two scans summed point by point; read back by xyconv "xrdml" (x, and
# the counts of each scan) and xrayutilities' XRDMLFile.
xr_a = rng.integers(0, 3000, size=11)
xr_b = rng.integers(0, 3000, size=11)
def scan(c):
    return ["   <scan>", '    <dataPoints>', '     <positions axis="2Theta" unit="deg">',
            "      <startPosition>20.000</startPosition>", "      <endPosition>21.000</endPosition>",
            "     </positions>", "     <commonCountingTime unit=\"seconds\">1.0</commonCountingTime>",
            '     <intensities unit="counts">' + " ".join(str(v) for v in c) + "</intensities>",
            "    </dataPoints>", "   </scan>"]
write("two_scans.xrdml", "\n".join(
    ['<?xml version="1.0" encoding="UTF-8"?>',
     '<xrdMeasurements xmlns="http://www.xrdml.com/XRDMeasurement/1.0">',
     ' <xrdMeasurement measurementType="Scan" status="Completed">',
     '  <usedWavelength intended="K-Alpha 1">', '   <kAlpha1 unit="Angstrom">1.5405980</kAlpha1>',
     '   <kAlpha2 unit="Angstrom">1.5444260</kAlpha2>', '   <kBeta unit="Angstrom">1.3922500</kBeta>',
     '   <ratioKAlpha2KAlpha1>0.5000</ratioKAlpha2KAlpha1>', '  </usedWavelength>']
    + scan(xr_a) + scan(xr_b) + [" </xrdMeasurement>", "</xrdMeasurements>"]) + "\n")
cmd, xy = xyconv("two_scans.xrdml", "xrdml")
n = len(xr_a)
# xyconv gives the scans one after the other as blocks of (x, counts).
x = xy[:n, 0]
y = xy[:n, 1] + xy[n:2 * n, 1]
import xrayutilities as xu
xf = xu.io.XRDMLFile(os.path.join(out, "two_scans.xrdml"))
yxu = np.concatenate([np.asarray(s["detector"], dtype=float).reshape(-1, n) for s in xf.scans]).sum(axis=0)
assert np.array_equal(yxu, y), (yxu, y)
expected("two_scans.xrdml", cmd, x, y, np.abs(y),
         f"y = sum of the two blocks, equal to xrayutilities {xu.__version__} XRDMLFile scans summed; sigma = |y|")
