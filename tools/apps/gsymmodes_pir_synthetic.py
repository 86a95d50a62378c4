#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A synthetic full-size PIR table in the layout "PIR_data.txt" is read in.

The values mean nothing physically; the table only has the size of the
published one (10294 records, about 11 million values) so that its loading
can be timed:
- every record 12 operators with 8 x 8 matrices and two k entries;
- every tenth record has a parameter in its first k entry, so its operators
  carry extra translations;
- matrix values cycle through the 17 constants, written as the table writes
  them (0, 1, -1 or f10.5 without blanks).

Usage:
  gsymmodes_pir_synthetic.py --write DIR [--records N]   writes DIR/PIR_data.txt
  gsymmodes_pir_synthetic.py --time-numpy FILE           seconds numpy takes to parse its numbers
  gsymmodes_pir_synthetic.py --check                     writes a small table and counts its values
"""
import os
import re
import sys
import tempfile
import time

CONSTANTS = ["0", "1", "-1", "0.50000", "-0.50000", "0.25000", "-0.25000", "0.86603", "-0.86603", "0.70711",
             "-0.70711", "0.43301", "-0.43301", "0.68301", "-0.68301", "0.18301", "-0.18301"]
OPS = 12
DIM = 8
K_COUNT = 2


def ints(values, width):
    return "".join("%*d" % (width, v) for v in values)


def matrix_lines(seed):
    text = "".join(" " + CONSTANTS[(seed + i * 7) % 17] for i in range(DIM * DIM))
    out = []
    start = 0
    while start < len(text):
        e = min(start + 80, len(text))
        b = e if e == len(text) else text.rfind(" ", start + 1, e + 1)
        out.append(text[start:b])
        start = b
    return out


def write(directory, records=10294):
    # The operator lines of one record: rotations of small integers.
    op_lines = [ints([(g + i) % 3 - 1 if i % 4 != 3 else (g % 2) for i in range(12)] + [0, 0, 0, 1], 4)
                for g in range(OPS)]
    matrices = [matrix_lines(s) for s in range(17)]
    path = os.path.join(directory, "PIR_data.txt")
    with open(path, "w") as f:
        f.write("Physically Irreducible Representations of the 230 Crystallographic Space Groups\n")
        f.write("2011 Version\nA synthetic table of the published size\n")
        for n in range(1, records + 1):
            fixed = n % 10 != 0
            f.write("%5d%4d \"%-10s\" \"%-8s\"%3d%3d%3d%3d%3d\n" % (n, n % 100, "P1", "GM1", DIM, 1, 1, K_COUNT, OPS))
            k = [0, 0, 0, 1] + [0] * 12 + [1, 0, 0, 2] + [0] * 12
            if not fixed:
                k[4:8] = [1, 0, 0, 1]
            f.write(ints(k[:24], 3) + "\n" + ints(k[24:], 3) + "\n")
            for g in range(OPS):
                f.write(op_lines[g] + "\n")
                if not fixed:
                    f.write(ints([0, 0, g % 2, 2], 3) + "\n")
                f.write("\n".join(matrices[(n + g) % 17]) + "\n")
    return path


def numbers_of(path):
    with open(path) as f:
        text = f.read()
    body = text.split("\n", 3)[3]
    return re.sub(r'"[^"]*"', " ", body)


def time_numpy(path):
    import numpy as np
    t0 = time.perf_counter()
    values = np.array(numbers_of(path).split(), dtype=np.float64)
    return time.perf_counter() - t0, values.size


def main():
    args = sys.argv[1:]
    if "--write" in args:
        directory = args[args.index("--write") + 1]
        records = int(args[args.index("--records") + 1]) if "--records" in args else 10294
        print(write(directory, records))
        return 0
    if "--time-numpy" in args:
        seconds, count = time_numpy(args[args.index("--time-numpy") + 1])
        print("numpy_seconds %.6f\nnumpy_values %d" % (seconds, count))
        return 0
    if "--check" in args:
        try:
            import numpy  # noqa: F401
        except ImportError:
            return 77
        with tempfile.TemporaryDirectory() as d:
            path = write(d, 20)
            _, count = time_numpy(path)
            # Per record: 7 numbers in the header, 32 k values, 12 x 16
            # operator values and 12 x 64 matrix entries; record 10 and 20
            # also 12 x 4 extra translation values.
            expected = 20 * (7 + 32 + OPS * 16 + OPS * DIM * DIM) + 2 * OPS * 4
            if count != expected:
                print("FAIL: %d numbers, expected %d" % (count, expected))
                return 1
            for line in open(path):
                if len(line.rstrip("\n")) > 81:
                    print("FAIL: a line longer than 80 characters")
                    return 1
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
