#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Expected selected-area image files, built with numpy independently of the
engine, for the engine's image-writer test.

    /usr/bin/python3 tools/apps/stackfit_sadp_reference.py           # writes the table
    /usr/bin/python3 tools/apps/stackfit_sadp_reference.py --check   # compares with it

Each case fills the stored values S(p) = ((37 p) mod 1000) / 1000 for the
1-based positions p = 1 .. (row_max + 1) R (R = 128 half layout, 256 full),
with a0 = 0.25, c0 = 1 (view 1, h0l) and the given reduced bound U, so the
row step is t = 128 / U sqrt(a0 / c0). Pixel = nint(min(max_pixel, S scale)),
max_pixel 32767 (16 bits) or 255 (8 bits). Row g goes to columns 129 +- q,
q = nint(g t), rows with q > 127 left out. Full layout: line j holds
S(g R + R - j) right of the centre and S(g R + j + 1) left of it (the left one
kept in the centre column). Half layout: lines j = 0 .. 127 hold
S(g R + R - j) on both sides, then lines 128 .. 254 hold S(g R + i + 2) for
i = 0 .. 126, then two (16 bits) or one (8 bits) zero lines. The image is
serialised with numpy's ">u2" (16 bits) or "u1" (8 bits) and read back with
numpy.fromfile to check the size and the byte order.

Table: a first line with the command and numpy's version, "# case mirror bits U row_max scale bytes", then "line column value"
for every nonzero pixel (0-based line, 1-based column).
Exit 1 on a difference, 77 (skipped) without numpy.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402
import tempfile

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                     "apps", "stackfit", "engine", "tests", "data", "sadp_reference.txt")
CASES = [  # mirror, bits, U, row_max, scale
    (1, 16, 10.0, 4, 40000.0),
    (0, 16, 10.0, 4, 40000.0),
    (1, 8, 10.0, 4, 256.0),
    (0, 8, 1.5, 4, 256.0),
]


def nint(x):
    import math
    return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))


def image(np, mirror, bits, U, row_max, scale):
    R = 128 if mirror else 256
    S = [0.0] + [((37 * p) % 1000) / 1000.0 for p in range(1, (row_max + 1) * R + 1)]
    maxp = 32767 if bits == 16 else 255
    t = 128.0 / U * np.sqrt(0.25 / 1.0)
    pix = lambda p: nint(min(maxp, S[p] * scale))
    lines = []
    for j in range(R):
        L = np.zeros(257, dtype=np.int64)
        for g in range(row_max + 1):
            q = nint(g * t)
            if q > 127:
                continue
            L[129 + q] = pix(g * R + R - j)
            L[129 - q] = pix(g * R + R - j) if mirror else pix(g * R + j + 1)
        lines.append(L[1:])
    if mirror:
        for i in range(R - 1):
            L = np.zeros(257, dtype=np.int64)
            for g in range(row_max + 1):
                q = nint(g * t)
                if q > 127:
                    continue
                L[129 + q] = L[129 - q] = pix(g * R + i + 2)
            lines.append(L[1:])
        for _ in range(2 if bits == 16 else 1):
            lines.append(np.zeros(256, dtype=np.int64))
    img = np.array(lines)
    with tempfile.TemporaryDirectory() as d:
        f = os.path.join(d, "x.sadp")
        img.astype(">u2" if bits == 16 else "u1").tofile(f)
        size = os.path.getsize(f)
        back = np.fromfile(f, ">u2" if bits == 16 else "u1").reshape(-1, 256)
    assert (back == img).all() and back.max() <= maxp and (back[:, 0] == 0).all()
    if mirror:
        assert (back[128:255] == back[126::-1]).all()
    return img, size


def table(np):
    out = ["# /usr/bin/python3 tools/apps/stackfit_sadp_reference.py ; numpy " + np.__version__]
    for n, c in enumerate(CASES):
        img, size = image(np, *c)
        out.append("# %d %d %d %.17g %d %.17g %d" % ((n,) + c + (size,)))
        for li, col in zip(*np.nonzero(img)):
            out.append("%d %d %d" % (li, col + 1, img[li, col]))
    return "\n".join(out) + "\n"


def main():
    try:
        import numpy as np
    except ImportError:
        print("numpy missing: skipped")
        return 77
    text = table(np)
    if "--check" in sys.argv:
        with open(TABLE) as f:
            old = f.read()
        # The version line aside; numbers within 1e-12 relative (their last
        # digits depend on the BLAS and the processor).
        problem = text_difference(old.split("\n", 1)[1], text.split("\n", 1)[1], rel=1e-12)
        if problem:
            print("sadp reference differs from", TABLE + ":", problem)
            return 1
        print("sadp reference agrees")
        return 0
    with open(TABLE, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
