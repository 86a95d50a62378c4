#!/usr/bin/python3
# Reference streams of the stacking-fault engine's subtractive generator
# (55-value table, lag 31, modulus 4000000, seed constant 1618033, table step
# 21, four warm-up passes), written here with Python integers and modular
# arithmetic instead of the engine's doubles, as rows "seed index units":
# the index-th value drawn after a restart with the (negative) seed is
# units * 2.5e-7. Writes the committed table:
#   /usr/bin/python3 tools/apps/stackfit_sequences_reference.py \
#       > apps/stackfit/engine/tests/data/layer_random_reference.txt
# --check recomputes the table and compares it with the committed file.
import os
import sys

MODULUS = 4000000
SEEDS = (-1, -2, -12345, -1618033)
COUNT = 400
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine",
                     "tests", "data", "layer_random_reference.txt")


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


def main():
    # The values the generator is known to start with at seed -1.
    first = [u * 2.5e-7 for u in stream(-1, 3)]
    if [round(x, 8) for x in first] != [0.0335295, 0.23184825, 0.909548]:
        print("seed -1 does not start with 0.0335295, 0.23184825, 0.909548:", first)
        return 1
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        with open(TABLE) as f:
            committed = [l.rstrip("\n") for l in f if not l.startswith("#")]
        fresh = [l for l in rows() if not l.startswith("#")]
        if committed != fresh:
            print("layer_random_reference.txt differs from the recomputed streams")
            return 1
        print("layer_random_reference.txt: %d rows agree" % len(fresh))
        return 0
    print("\n".join(rows()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
