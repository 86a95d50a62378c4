#!/usr/bin/python3
# The peer of bench/symsift_bench.cpp: Symsift's test of the settings of a
# crystal system with cctbx's absences. Reads the benchmark's list (SHELX
# layout 3i4,2f8.2) and its rows (row|number|Hall symbol per line), flags the
# good reflections (I > nsig * sigma) and takes the minimum for observed as
# threshold % of the largest intensity, as a Run does; then, for each row in
# order, skipping the rows of a space-group number already accepted:
# sgtbx.space_group(hall), and over the reflections is_sys_absent(h): an
# absent one counts when it is not good or is under the minimum, and rejects
# the row when it is good and over it. Accepted rows are ranked by decreasing
# absence count.
# The loop is timed twice (the best of `repeats` runs each): once per
# reflection (is_sys_absent on a tuple, stopping at the first rejection, as the
# program does) and once on a flex.miller_index (one call per group).
# Prints "key value" lines: the times, the candidate count, row_i and
# absences_i of the ranking, and whether both loops agree.
#   /usr/bin/python3 bench/symsift_cctbx_loop.py list.hkl rows.txt threshold nsig [repeats]
import sys
import time

from cctbx import sgtbx
from cctbx.array_family import flex


def read_list(path, nsig):
    refs = []
    with open(path) as f:
        for line in f:
            h, k, l = int(line[0:4]), int(line[4:8]), int(line[8:12])
            inten, sigma = float(line[12:20]), float(line[20:28])
            refs.append(((h, k, l), inten, inten > nsig * sigma))
    return refs


def read_rows(path):
    rows = []
    with open(path) as f:
        for line in f:
            r, number, hall = line.rstrip("\n").split("|")
            rows.append((int(r), int(number), hall.strip()))
    return rows


def rank(accepted):
    return sorted(accepted, key=lambda c: -c[1])


def loop_per_reflection(refs, rows, minimum):
    accepted, numbers = [], set()
    for r, number, hall in rows:
        if number in numbers:
            continue
        group = sgtbx.space_group(hall)
        count, rejected = 0, False
        for h, inten, good in refs:
            if not group.is_sys_absent(h):
                continue
            if not good:
                count += 1
            elif inten > minimum:
                rejected = True
                break
            elif inten < minimum:
                count += 1
        if not rejected:
            accepted.append((r, count))
            numbers.add(number)
    return rank(accepted)


def loop_flex(indices, good, over, under, rows):
    # good, over, under: flex.bool of the reflections; a row is rejected by an
    # absent good reflection over the minimum.
    accepted, numbers = [], set()
    counted = ~good | under
    rejecting = good & over
    for r, number, hall in rows:
        if number in numbers:
            continue
        absent = sgtbx.space_group(hall).is_sys_absent(indices)
        if (absent & rejecting).count(True):
            continue
        accepted.append((r, (absent & counted).count(True)))
        numbers.add(number)
    return rank(accepted)


def best_of(repeats, f):
    best, result = None, None
    for _ in range(repeats):
        t0 = time.perf_counter()
        result = f()
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    return best, result


def main(list_path, rows_path, threshold, nsig, repeats):
    t0 = time.perf_counter()
    refs = read_list(list_path, nsig)
    read_seconds = time.perf_counter() - t0
    rows = read_rows(rows_path)
    minimum = max(i for _, i, _ in refs) * 0.01 * threshold
    loop_seconds, ranked = best_of(repeats, lambda: loop_per_reflection(refs, rows, minimum))
    indices = flex.miller_index([h for h, _, _ in refs])
    good = flex.bool([g for _, _, g in refs])
    inten = flex.double([i for _, i, _ in refs])
    flex_seconds, ranked_flex = best_of(repeats, lambda: loop_flex(indices, good, inten > minimum, inten < minimum, rows))
    print("read_seconds", read_seconds)
    print("loop_seconds", loop_seconds)
    print("flex_seconds", flex_seconds)
    print("minimum", minimum)
    print("rows", len(rows))
    print("reflections", len(refs))
    print("candidates", len(ranked))
    for i, (r, a) in enumerate(ranked, 1):
        print(f"row_{i}", r)
        print(f"absences_{i}", a)
    print("flex_agrees", 1 if sorted(ranked) == sorted(ranked_flex) else 0)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]),
         int(sys.argv[5]) if len(sys.argv) > 5 else 3)
