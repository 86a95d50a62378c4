#!/usr/bin/python3
# Raw two-axis fixtures of tracewell and their numpy reference. Run by hand
# from the repository's top:
#   /usr/bin/python3 tools/apps/tracewell_raw_two_axis_fixtures.py
# It writes apps/tracewell/tests/data/raw_two_axis/scan.h9zo (20 detectors),
# scan.h9z (50), scan.m4w (70): 12 header lines (line 2 the wavelength after
# "lambda :", line 4 the efficiencies, line 5 the angular offsets), then one
# scan step per line (angle, one count per detector, and for scan.h9z a
# trailing extra number), with a blank line among the steps; and
# expected.txt: per file and detector, per point, x = angle - offset and
# y = count / efficiency (efficiency <= 0 taken as 1) and the raw count,
# computed with numpy in double precision. Every line stays within the
# reader's 575 characters.
import os

import numpy as np

OUT = "apps/tracewell/tests/data/raw_two_axis"
CASES = [("scan.h9zo", 20, 7, 1.5945, False), ("scan.h9z", 50, 5, 1.5943, True), ("scan.m4w", 70, 4, 2.4200, False)]


def numbers(values, fmt):
    return " ".join(fmt % v for v in values)


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(20261229)
    ref = ["# file detector point x y_corrected y_raw (numpy, float64)"]
    for name, nd, steps, lam, extra in CASES:
        eff = rng.uniform(0.80, 1.25, nd)
        if nd == 50:  # a zero and a negative efficiency leave those counts undivided
            eff[6] = 0.0
            eff[31] = -0.5
        offsets = np.arange(nd) * 2.5 + rng.uniform(-0.05, 0.05, nd)
        # The reference uses the values as written.
        eff, offsets = np.round(eff, 5), np.round(offsets, 3)
        angles = np.round(4.0 + 0.05 * np.arange(steps), 3)
        counts = rng.poisson(500.0, size=(steps, nd)).astype(float)
        lines = ["Raw data of the test bank " + name,
                 "wavelength lambda : %.4f Angstrom" % lam,
                 "header line three",
                 numbers(eff, "%.5f"),
                 numbers(offsets, "%.3f"),
                 "alpha1 divergence 10.0",
                 "monitor 100000",
                 "omega 0.0",
                 "temperature 295.0",
                 "owner test",
                 "header line eleven",
                 "2theta " + " ".join("d%d" % (j + 1) for j in range(nd))]
        for i in range(steps):
            row = "%.3f " % angles[i] + numbers(counts[i], "%d")
            if extra:
                row += " 99999"
            lines.append(row)
            if i == 1:
                lines.append("   ")
        with open(os.path.join(OUT, name), "w") as f:
            f.write("\n".join(lines) + "\n")
        use = np.where(eff > 0.0, eff, 1.0)
        for j in range(nd):
            for i in range(steps):
                x = angles[i] - offsets[j]
                ref.append("%s %d %d %.7f %.7f %.1f" % (name, j + 1, i + 1, x, counts[i, j] / use[j], counts[i, j]))
    with open(os.path.join(OUT, "expected.txt"), "w") as f:
        f.write("\n".join(ref) + "\n")


if __name__ == "__main__":
    main()
