#!/usr/bin/python3
# Intensities with sigmas for mergix's averaging, with the results the walk
# must give, derived here independently of the program:
#  - merge_walk.txt: P 1 21/c 1 observations (some classes spread over more
#    than the 0.2 window on the key, so they split; absences; one dubious
#    class). Expected groups, means, sigmas (both sigma rules) and the
#    statistics re-derived in numpy from the averaging rules, with the
#    equivalence classes and absences taken from cctbx (asu index of
#    miller.set(...).map_to_asu(), space_group.is_sys_absent).
#  - merge_cctbx.txt: observations whose classes lie within one window and
#    whose sigmas are equal within each class, with cctbx's
#    merge_equivalents(use_internal_variance=False): its mean is the
#    1/sigma^2-weighted mean, its sigma 1/sqrt(sum 1/sigma^2), which equals
#    the statistical-sigma rule sqrt(sum s^2)/n when the sigmas of a class
#    are equal (and every rule's s for a class of one); its r_int is
#    sum |I - mean| / sum I over classes of two or more, the R-internal / 100.
# Key = 2 asin(lambda / (2d)) in degrees plus a seeded jitter. Values are
# taken through single precision where the program holds them in single
# precision (the store: indices, intensities, sigmas, keys; the means).
# Run by hand from the top of the tree:
#   /usr/bin/python3 tools/apps/mergix_merge.py          (rewrite the fixtures)
#   /usr/bin/python3 tools/apps/mergix_merge.py --check  (regenerate and diff)
# Exit status 77 when cctbx or numpy is missing.
import math
import os
import sys

from fixture_files import write_or_check

try:
    import numpy as np
    import cctbx
    from cctbx import crystal, miller
    from cctbx.array_family import flex
except ImportError:
    print("mergix_merge: cctbx or numpy missing, skipped")
    sys.exit(77)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "apps", "mergix", "tests", "data", "averaging")
COMMAND = "/usr/bin/python3 tools/apps/mergix_merge.py"
SYMBOL = "P 1 21/c 1"
CELL = (5.1, 7.3, 9.2, 90, 104.5, 90)
LAMBDA = 0.9
WARN = 0.25
f32 = np.float32


def orbit(sg, h):
    out = []
    for e in miller.sym_equiv_indices(sg, h).indices():
        for v in (e.h(), tuple(-x for x in e.h())):
            if v not in out:
                out.append(v)
    return out


def observations(seed, nclass, spread_every, equal_sigmas, absent):
    """Rows (h, I, sigma, key) sorted by key, keys distinct in 4 decimals."""
    rng = np.random.default_rng(seed)
    cs = crystal.symmetry(CELL, SYMBOL)
    sg, uc = cs.space_group(), cs.unit_cell()
    pool = [h for h in miller.build_set(cs, anomalous_flag=False, d_min=1.2).indices()
            if not sg.is_sys_absent(h)]
    picks = [pool[i] for i in sorted(rng.choice(len(pool), size=nclass, replace=False))]
    rows, used = [], set()

    def add(h, inten, sig, key):
        k4 = int(round(key * 10000))
        while k4 in used:
            k4 += 1
        used.add(k4)
        rows.append((h, round(float(inten), 3), round(float(sig), 3), k4 / 10000.0))

    for c, h in enumerate(picks):
        base = 2.0 * math.degrees(math.asin(LAMBDA / (2.0 * uc.d(h))))
        eq = orbit(sg, h)
        nobs = int(rng.integers(1, 6))
        true_i = float(rng.exponential(1000.0)) + 20.0
        sig_class = 0.04 * true_i + 2.0
        width = 0.45 if spread_every and c % spread_every == 0 else 0.1
        for j in range(nobs):
            sig = sig_class if equal_sigmas else sig_class * float(rng.uniform(0.5, 2.0))
            inten = true_i + float(rng.normal(0.0, sig))
            if c == 3 and j == 1:
                inten = 1.7 * true_i  # a dubious class
            add(eq[int(rng.integers(len(eq)))], inten, sig, base + float(rng.uniform(0.0, width)))
    for h in absent:
        assert sg.is_sys_absent(h)
        add(h, 30.0, 5.0, 2.0 * math.degrees(math.asin(LAMBDA / (2.0 * uc.d(h)))))
    rows.sort(key=lambda r: r[3])
    idx = flex.miller_index([r[0] for r in rows])
    asu = list(miller.set(cs, idx, anomalous_flag=False).map_to_asu().indices())
    absent_flags = [bool(sg.is_sys_absent(r[0])) for r in rows]
    return cs, rows, asu, absent_flags


def walk(rows, asu, absent, stati):
    """The averaging walk in numpy: windows on the key in single precision,
    equivalence by cctbx's asu index, absences by cctbx."""
    n = len(rows)
    key = np.array([r[3] for r in rows], dtype=f32)
    inten = np.array([r[1] for r in rows], dtype=f32).astype(np.float64)
    sig = np.array([r[2] for r in rows], dtype=f32).astype(np.float64)
    mark = [-1] * n
    groups = []
    sigma_sum = 0.0
    for e in range(n):
        if mark[e] >= 0 or absent[e]:
            continue
        mark[e] = e
        members = [e]
        for l in range(e + 1, n):
            if abs(f32(key[e] - key[l])) > f32(0.2):
                break
            if asu[l] == asu[e]:
                mark[l] = e
                members.append(l)
        m = np.array(members)
        w = (1.0 / sig[m] ** 2) / np.sum(1.0 / sig[m] ** 2)
        mean = float(np.sum(w * inten[m]))
        dubious = int(np.any(np.abs(mean - inten[m]) / mean > WARN))
        sigma_w = math.sqrt(float(np.sum(w * (mean - inten[m]) ** 2)))
        sigma_p = math.sqrt(float(np.sum(sig[m] ** 2))) / len(m)
        sigma_a = float(np.sum(sig[m])) / len(m)
        sigma = sigma_p if stati else max(sigma_a, sigma_w)
        sigma = float(f32(sigma))
        sigma_sum += sigma
        groups.append(dict(first=e, neqv=len(m), mean=float(f32(mean)), sigma=sigma, dubious=dubious))
    a = b = c = d = 0.0
    count = 0
    for g in groups:
        if g["neqv"] < 2:
            continue
        m = np.array([p for p in range(g["first"], n) if mark[p] == g["first"]])
        wsum = np.sum(1.0 / sig[m] ** 2)
        dev = g["mean"] - inten[m]
        a += float(np.sum(np.abs(dev)))
        b += float(np.sum(inten[m]))
        c += float(np.sum(dev ** 2 / (sig[m] ** 2 * wsum)))
        d += float(np.sum(inten[m] ** 2 / (sig[m] ** 2 * wsum)))
        count += len(m)
    stats = dict(count=count, r_int=100.0 * a / max(b, 1.0), r_w=100.0 * math.sqrt(c / max(d, 1.0)),
                 avg_i=b / len(groups), avg_sigma=sigma_sum / len(groups), absences=int(sum(absent)))
    return groups, stats


def head(title):
    return [
        "# mergix averaging fixture: " + title,
        "# made by: " + COMMAND,
        "# cctbx " + str(cctbx.__version__) + ", numpy " + np.__version__ + ", python " + sys.version.split()[0],
        "symbol " + SYMBOL,
        "friedel 1",
        "warn %.2f" % WARN,
        "# refl h k l intensity sigma key asu_h asu_k asu_l",
    ]


def refl_lines(rows, asu):
    return ["refl %4d%4d%4d%12.3f%12.3f%10.4f%4d%4d%4d" % (r[0] + r[1:] + tuple(a)) for r, a in zip(rows, asu)]


def walk_fixture():
    _, rows, asu, absent = observations(21, 60, 6, False, [(0, 1, 0), (1, 0, 1), (0, 3, 0)])
    lines = head("observations with the numpy walk's groups and statistics (window 0.2, WARN 0.25)")
    lines += refl_lines(rows, asu)
    g0, s0 = walk(rows, asu, absent, False)
    g1, s1 = walk(rows, asu, absent, True)
    assert sum(g["dubious"] for g in g0) >= 1
    assert len(g0) > len(set(a for a, ab in zip(asu, absent) if not ab)), "no class split by the window"
    lines.append("# group first(1-based) neqv mean sigma sigma_stati dubious")
    for a, b in zip(g0, g1):
        lines.append("group %d %d %.9g %.9g %.9g %d" % (a["first"] + 1, a["neqv"], a["mean"], a["sigma"],
                                                       b["sigma"], a["dubious"]))
    lines.append("# stats count absences r_int r_w avg_i avg_sigma avg_sigma_stati")
    lines.append("stats %d %d %.9g %.9g %.9g %.9g %.9g" % (s0["count"], s0["absences"], s0["r_int"], s0["r_w"],
                                                          s0["avg_i"], s0["avg_sigma"], s1["avg_sigma"]))
    return "\n".join(lines) + "\n"


def cctbx_fixture():
    cs, rows, asu, absent = observations(22, 50, 0, True, [])
    ma = miller.array(miller.set(cs, flex.miller_index([r[0] for r in rows]), anomalous_flag=False),
                      data=flex.double([float(f32(r[1])) for r in rows]),
                      sigmas=flex.double([float(f32(r[2])) for r in rows]))
    merged = ma.merge_equivalents(use_internal_variance=False)
    arr = merged.array()
    lines = head("observations with cctbx merge_equivalents(use_internal_variance=False), equal sigmas per class")
    lines += refl_lines(rows, asu)
    lines.append("# cctbx asu_h asu_k asu_l mean sigma")
    for h, m, s in zip(arr.indices(), arr.data(), arr.sigmas()):
        lines.append("cctbx %4d%4d%4d %.9g %.9g" % (tuple(h) + (m, s)))
    lines.append("r_int %.9g" % merged.r_int())
    return "\n".join(lines) + "\n"


def main():
    files = [(os.path.join(OUT, name), text)
             for name, text in (("merge_walk.txt", walk_fixture()), ("merge_cctbx.txt", cctbx_fixture()))]
    return write_or_check("mergix_merge", files)


if __name__ == "__main__":
    sys.exit(main())
