#!/usr/bin/env python3
"""Symsift's core against cctbx: the absences of every tested setting, the
powder positions, and the ranked candidates of a single-crystal and a powder
fixture against a cctbx loop over the same settings.

Run from the build tree with --check (bin/symsift_probe is used)."""
import math
import os
import random
import subprocess
import sys
import tempfile

try:
    from cctbx import crystal, miller, sgtbx, uctbx
except ImportError:
    print("cctbx not available")
    sys.exit(77)

PROBE = os.path.abspath(os.path.join("bin", "symsift_probe"))
ROWS = {"M": (15, 162), "O": (163, 409), "T": (410, 494), "R": (495, 526), "H": (527, 553), "C": (554, 612)}
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def probe(*args, cwd=None):
    return subprocess.run([PROBE, *map(str, args)], check=True, capture_output=True, text=True, cwd=cwd).stdout


# The table rows as the program sees them: row -> (number, hall).
rows = {}
box = [(h, k, l) for h in range(-3, 4) for k in range(-3, 4) for l in range(-3, 4)]
for line in probe("absences").splitlines():
    head, hall, flags = line.split("|")
    r, number = map(int, head.split())
    rows[r] = (number, hall.strip(), hall)
    group = sgtbx.space_group(hall.strip())
    if group.type().number() != number:
        fail(f"row {r}: {hall!r} is number {group.type().number()}, table says {number}")
    ref = "".join("1" if group.is_sys_absent(h) else "0" for h in box)
    if ref != flags:
        bad = [box[i] for i in range(len(box)) if ref[i] != flags[i]][:5]
        fail(f"row {r} {hall.strip()}: absences differ at {bad}")
print(f"absences: {len(rows)} rows compared")


def positions_cctbx(cell, hall, s_max):
    sym = crystal.symmetry(unit_cell=uctbx.unit_cell(cell), space_group=sgtbx.space_group(hall))
    ms = miller.build_set(sym, anomalous_flag=False, d_min=1.0 / (2.0 * s_max) * 0.999)
    s = sorted(math.sqrt(x) / 2 for x in ms.d_star_sq().data() if 0.01 <= math.sqrt(x) / 2 <= s_max)
    if len(s) < 2:
        return 1
    return 1 + sum(1 for a, b in zip(s, s[1:]) if b - a >= 1e-4)


def check_positions(cell, s_max, halls):
    out = probe("positions", *cell, s_max, *halls)
    for line in out.splitlines():
        hall, n = line.split("|")
        ref = positions_cctbx(cell, hall, s_max)
        if int(n) != ref:
            fail(f"positions {hall} {cell}: {n}, cctbx {ref}")


check_positions((5.1, 6.3, 7.7, 90, 103.5, 90), 0.45, ["P 2yb", "-P 2ybc", "C 2y", "-C 2yc"])
check_positions((5.3, 7.1, 9.9, 90, 90, 90), 0.45, ["-P 2ac 2n", "P 2ac 2ab", "-F 2 2", "I 2 -2", "-C 2c 2"])
check_positions((4.05, 4.05, 4.05, 90, 90, 90), 0.6, ["-F 4 2 3", "-P 4 2 3", "-I 4 2 3", "F 4d 2 3 -1d"])
# s_max off the (2 2 0) position at exactly 0.4, which float and double
# arithmetic put on either side of the limit.
check_positions((5.0, 5.0, 13.2, 90, 90, 120), 0.41, ["P 6c", "-R 3 2\"", "P 3 2\"", "-P 6c 2c"])
print("positions compared")


def cctbx_candidates(refs, powder, minimum, first, last):
    """The program's test over rows first..last, with cctbx's absences: one
    entry per space-group number, at the place of its first accepted row,
    holding its accepted row with the most absences (the first of equals)."""
    accepted = []
    slot = {}
    for r in range(first, last + 1):
        number, hall, _ = rows[r]
        group = sgtbx.space_group(hall)
        count, rejected = 0, False
        for (h, inten, good) in refs:
            if powder and not good:
                continue
            if not group.is_sys_absent(h):
                continue
            if not powder and not good:
                count += 1
            elif inten > minimum:
                rejected = True
                break
            elif inten < minimum:
                count += 1
        if rejected:
            continue
        if number not in slot:
            slot[number] = len(accepted)
            accepted.append((r, count))
        elif count > accepted[slot[number]][1]:
            accepted[slot[number]] = (r, count)
    return accepted


def run(system, powder, name, wavelength, angm, dfwh, cell, cwd):
    out = probe("run", system, 1 if powder else 0, name, wavelength, angm, dfwh, 3, 3, *cell, cwd=cwd)
    ranked = []
    for line in out.splitlines():
        if line.startswith("box|"):
            fail(f"{name}: box {line}")
        elif line.startswith("minimum|"):
            pass
        else:
            ranked.append(tuple(map(int, line.split())))
    return ranked


rng = random.Random(31)
with tempfile.TemporaryDirectory() as tmp:
    # Single crystal: a P 21/c crystal (-P 2ybc); absent reflections weak and
    # not good, the others strong.
    cell = (5.1, 6.3, 7.7, 90, 103.5, 90)
    truth = sgtbx.space_group("-P 2ybc")
    refs, lines = [], []
    for h in range(-4, 5):
        for k in range(0, 5):
            for l in range(0, 6):
                if (h, k, l) == (0, 0, 0):
                    continue
                absent = truth.is_sys_absent((h, k, l))
                inten = 0.5 if absent else round(rng.uniform(50, 1000), 2)
                lines.append("%4d%4d%4d%8.2f%8.2f" % (h, k, l, inten, 1.0))
                refs.append(((h, k, l), inten, inten > 3.0))
    with open(os.path.join(tmp, "mono.hkl"), "w") as f:
        f.write("\n".join(lines) + "\n")
    minimum = max(r[1] for r in refs) * 0.01 * 3
    ref = cctbx_candidates(refs, False, minimum, *ROWS["M"])
    got = run("M", False, "mono.hkl", 0, 40, 1.5, cell, tmp)
    if sorted((r, a) for r, _, a, _ in got) != sorted(ref):
        fail(f"single crystal candidates: {got} vs cctbx {ref}")
    if [a for _, _, a, _ in got] != sorted((a for _, a in ref), reverse=True):
        fail("single crystal order is not by decreasing absences")
    if not any(n == 14 for _, n, _, _ in got):
        fail("P 21/c is not among the candidates")
    print(f"single crystal: {len(got)} candidates compared")

    # Powder: an F m -3 m pattern of a 4.05 A cell, CuKa1, to 120 degrees;
    # reflections of one position merged, sharp peaks.
    lam, angm, dfwh = 1.5406, 120.0, 1.5
    pcell = (4.05, 4.05, 4.05, 90, 90, 90)
    sym = crystal.symmetry(unit_cell=uctbx.unit_cell(pcell), space_group=sgtbx.space_group("-F 4 2 3"))
    ms = miller.build_set(sym, anomalous_flag=False, d_min=lam / 2 / math.sin(math.radians(angm / 2 + 4)))
    peaks = sorted((2 * math.degrees(math.asin(lam / 2 / d)), h) for h, d in zip(ms.indices(), ms.d_spacings().data()))
    lines = ["Pattern of Al  Lambda: 1.5406 CELL: 4.05 4.05 4.05 90 90 90", "%d" % len(peaks)]
    plist = []
    for tt, h in peaks:
        inten = round(rng.uniform(100, 1000), 3)
        lines.append("%d %d %d 1 %.3f 1.0 %.4f 0.08" % (h[0], h[1], h[2], inten, tt))
        plist.append((h, inten, tt, 0.08))
    with open(os.path.join(tmp, "al.hkl"), "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    kept = [p for p in plist]
    cut = next((i for i, p in enumerate(kept) if p[2] > angm + dfwh * p[3]), len(kept))
    kept = kept[:cut]
    maxi = max(p[1] for p in plist[: cut + 1])
    good = [False] * len(kept)
    good[0] = True
    for i in range(1, len(kept) - 1):
        w = dfwh * (kept[i - 1][3] + kept[i][3] + kept[i + 1][3]) / 3
        good[i] = kept[i - 1][2] < kept[i][2] - w and kept[i][2] < kept[i + 1][2] - w
    refs = [(p[0], p[1], g) for p, g in zip(kept, good)]
    ref = cctbx_candidates(refs, True, maxi * 0.03, *ROWS["C"])
    s_max = math.sin(math.radians(angm / 2)) / lam
    ref_pos = sorted((positions_cctbx(pcell, rows[r][1], s_max), r) for r, _ in ref)
    got = run("C", True, "al.hkl", lam, angm, dfwh, pcell, tmp)
    if sorted((r, p) for r, _, _, p in got) != sorted((r, p) for p, r in ref_pos):
        fail(f"powder candidates: {got} vs cctbx {ref_pos}")
    if [p for _, _, _, p in got] != sorted(p for p, _ in ref_pos):
        fail("powder order is not by increasing positions")
    if got and got[-1][1] != 225 and not any(n == 225 for _, n, _, _ in got):
        fail("F m -3 m is not among the candidates")
    print(f"powder: {len(got)} candidates compared")

sys.exit(1 if failures else 0)
