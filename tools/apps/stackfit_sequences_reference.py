#!/usr/bin/python3
# Reference streams of the stacking-fault engine's subtractive generator
# (55-value table, lag 31, modulus 4000000, seed constant 1618033, table step
# 21, four warm-up passes), written here with Python integers and modular
# arithmetic instead of the engine's doubles, as rows "seed index units":
# the index-th value drawn after a restart with the (negative) seed is
# units * 2.5e-7. Writes the committed table:
#   /usr/bin/python3 tools/apps/stackfit_sequences_reference.py \
#       > apps/stackfit/engine/tests/data/layer_random_reference.txt
# It also writes the intensity threshold of the set-up for one model, from
# the seed -1 stream, the acceptance rule and the intensity written out here:
#   /usr/bin/python3 tools/apps/stackfit_sequences_reference.py --threshold \
#       > apps/stackfit/engine/tests/data/threshold_reference.txt
# --check recomputes both tables and compares them with the committed files.
import cmath
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

MODULUS = 4000000
SEEDS = (-1, -2, -12345, -1618033)
COUNT = 400
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine",
                    "tests", "data")
TABLE = os.path.join(DATA, "layer_random_reference.txt")
THRESHOLD = os.path.join(DATA, "threshold_reference.txt")


def stream(seed, count):
    """The first count values (in units of 1/MODULUS) after a restart with seed < 0."""
    assert seed < 0 and 1618033 - abs(seed) >= 0
    table = [0] * 56  # slots 1..55
    mj = (1618033 - abs(seed)) % MODULUS
    table[55] = mj
    mk = 1
    for i in range(1, 55):
        table[(21 * i) % 55] = mk
        mj, mk = mk, (mj - mk) % MODULUS
    for _ in range(4):
        for i in range(1, 56):
            table[i] = (table[i] - table[1 + (i + 30) % 55]) % MODULUS
    cursor, lag = 0, 31
    out = []
    for _ in range(count):
        cursor = cursor % 55 + 1
        lag = lag % 55 + 1
        table[cursor] = (table[cursor] - table[lag]) % MODULUS
        out.append(table[cursor])
    return out


def rows():
    lines = ["# seed index units (value = units * 2.5e-7); written by",
             "#   /usr/bin/python3 tools/apps/stackfit_sequences_reference.py (Python %d.%d)"
             % sys.version_info[:2]]
    for seed in SEEDS:
        for index, units in enumerate(stream(seed, COUNT), start=1):
            lines.append("%d %d %d" % (seed, index, units))
    return lines


def threshold_rows():
    """The threshold of one explicit layer (neutrons, b = 2, B = 0) holding two
    atoms at (0, 0, 0) and (1/2, 1/3, 0.1) on the cell 2.5 x 2.5 x 6, 90
    degrees, at lambda 1.5406. Limits: Q = 2 sin(pi/8); Q / (lambda * 0.4) =
    1.24 < 2, so lambda is halved to 0.7703, giving h and k limits 2 and the l
    limit trunc(Q / (0.7703 / 6)) = 5. A point (h, k, l) is kept when
    2 asin(lambda/2 * |d*|) <= pi/4; its intensity is
    |b (1 + exp(2 pi i (h/2 + k/3 + 0.1 l)))|^2."""
    a = b = 2.5
    c = 6.0
    lam = 1.5406
    q = 2 * math.sin(math.pi / 8)
    while int(q / (lam / a)) < 2 or int(q / (lam / b)) < 2:
        lam /= 2
    h_lim, k_lim = min(int(q / (lam / a)), 10), min(int(q / (lam / b)), 10)
    l_lim = min(10.0, float(int(q / (lam / c))))
    assert (h_lim, k_lim, l_lim, lam) == (2, 2, 5.0, 0.7703)
    units = iter(stream(-1, 10000))
    total, kept, points = 0.0, 0, []
    while kept < 25:
        u1, u2, u3 = (next(units) * 2.5e-7 for _ in range(3))
        h, k, l = int((h_lim + 1) * u1), int((k_lim + 1) * u2), l_lim * u3
        d2 = h * h / a ** 2 + k * k / b ** 2 + l * l / c ** 2
        if 2 * math.asin(0.5 * lam * math.sqrt(d2)) > math.pi / 4:
            continue
        f = 2.0 * (1 + cmath.exp(2j * math.pi * (h / 2 + k / 3 + 0.1 * l)))
        total += abs(f) ** 2
        kept += 1
        points.append("%d,%d,%.4f" % (h, k, l))
    return ["# threshold of the two-atom explicit layer; written by",
            "#   /usr/bin/python3 tools/apps/stackfit_sequences_reference.py --threshold",
            "# points: " + " ".join(points),
            "threshold %.17g" % (1e-5 * total / 25)]


def main():
    # The values the generator is known to start with at seed -1.
    first = [u * 2.5e-7 for u in stream(-1, 3)]
    if [round(x, 8) for x in first] != [0.0335295, 0.23184825, 0.909548]:
        print("seed -1 does not start with 0.0335295, 0.23184825, 0.909548:", first)
        return 1
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        for path, lines in ((TABLE, rows()), (THRESHOLD, threshold_rows())):
            with open(path) as f:
                committed = [l.rstrip("\n") for l in f if not l.startswith("#")]
            fresh = [l for l in lines if not l.startswith("#")]
            # Numbers within 1e-12 relative: their last digits depend on
            # the processor's arithmetic.
            problem = text_difference("\n".join(committed), "\n".join(fresh), rel=1e-12)
            if problem:
                print("%s differs from the recomputed values: %s" % (os.path.basename(path), problem))
                return 1
            print("%s: %d rows agree" % (os.path.basename(path), len(fresh)))
        return 0
    if len(sys.argv) > 1 and sys.argv[1] == "--threshold":
        print("\n".join(threshold_rows()))
        return 0
    print("\n".join(rows()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
