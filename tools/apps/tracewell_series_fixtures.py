#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A temperature series of 20 powder patterns in the free two-column layout
(a title line, comment lines, then "2theta counts" pairs), and the buffer file
that lists them, for the plotter's Qt test of a series loaded from a buffer
file and drawn together.

Pattern i (i = 1..20) is taken at T = 10 + 15 (i - 1) K, from 10 to 50
degrees 2theta in steps of 0.2: a sloping background (120 - 0.5 (2theta - 10)
counts), three nuclear peaks near 38.0, 44.2 and 47.6 degrees (heights 800,
500 and 350 counts, weakened by exp(-T / 2000) and moved down by
4e-4 (T - 10) degrees), and one magnetic satellite at 14 + (i - 1) degrees,
of height 1500 (1 - T / 320)^0.7 counts. Every peak is a Gaussian of
standard deviation 0.15 degrees; the counts carry seeded Poisson noise. The
satellite moves by one degree a step, so that each pattern's satellite stands
alone: no other pattern of the series has a peak within a degree of it, and
the satellites all lie below 34 degrees, the nuclear peaks above 37. The
satellite's centre is a point of the grid, its top one of the file's points.

Run by hand (deterministic):
    /usr/bin/python3 tools/apps/tracewell_series_fixtures.py apps/tracewell/tests/data/series
"""
import os
import sys

import numpy as np

COMMAND = "/usr/bin/python3 tools/apps/tracewell_series_fixtures.py apps/tracewell/tests/data/series"
COUNT = 20


def temperature(i):
    return 10.0 + 15.0 * (i - 1)


def satellite_position(i):
    return 14.0 + (i - 1)


def file_name(i):
    return "series_%03dK.xy" % round(temperature(i))


def gaussian(x, centre, height, sigma=0.15):
    return height * np.exp(-0.5 * ((x - centre) / sigma) ** 2)


def pattern(i, rng):
    t = temperature(i)
    x = np.round(np.arange(10.0, 50.0 + 1e-9, 0.2), 2)
    y = 120.0 - 0.5 * (x - 10.0)
    shift = -4e-4 * (t - 10.0)
    dw = np.exp(-t / 2000.0)
    for centre, height in ((38.0, 800.0), (44.2, 500.0), (47.6, 350.0)):
        y += gaussian(x, centre + shift, height * dw)
    y += gaussian(x, satellite_position(i), 1500.0 * (1.0 - t / 320.0) ** 0.7)
    return x, rng.poisson(y).astype(float)


def main(out):
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(20261229)
    for i in range(1, COUNT + 1):
        x, y = pattern(i, rng)
        t = temperature(i)
        with open(os.path.join(out, file_name(i)), "w") as f:
            f.write("Temperature series, scan %d of %d: T = %.1f K\n" % (i, COUNT, t))
            f.write("! made by %s\n" % COMMAND)
            f.write("! satellite at %.2f degrees 2theta\n" % satellite_position(i))
            for xv, yv in zip(x, y):
                f.write("%8.2f %8.1f\n" % (xv, yv))
    with open(os.path.join(out, "series.buf"), "w") as f:
        f.write("! made by %s\n" % COMMAND)
        f.write("COMMENT Temperature series 10-295 K\n")
        for i in range(1, COUNT + 1):
            f.write(file_name(i) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: tracewell_series_fixtures.py OUTPUT_DIRECTORY")
    main(sys.argv[1])
