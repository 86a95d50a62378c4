#!/usr/bin/python3
# A numpy brute force of Symcon's plane and zone searches, written as
# fixtures of the C++ tests (apps/symcon/tests/data/planes):
#   zone_*.txt       planes (hkl) meeting a plane along a zone axis: the
#                    whole box h = 0..Nh, k = Nk..-Nk, l = Nl..-Nl in that
#                    order, Nx = nint(edge/dmin + 1); primitive triplets whose
#                    np.cross with the plane is parallel to the zone; the
#                    angle 180 - acos(p.G*.q / |p||q|) within [ang1, ang2];
#   vectors_*.txt    the primitive vectors i1 a1 + i2 a2 of a plane (i1
#                    outer, i2 inner, |i| <= nint(L/|a|) + 1) no longer than
#                    L, with their lengths sqrt(v.G.v);
#   zonepairs_*.txt  the pairs (i, j), i <= n-3 < j, of the vectors of a zone
#                    with their normal angles and the matches of their face
#                    angles with special angles;
#   trapezoid_*.txt  the edge-pair table (with its scan for pairs already in
#                    the table, as the option describes it) and the closing
#                    into four edges with their R-factors.
# Lengths and angles come from the metric tensor of the cell parameters
# alone (G = a_i . a_j, G* its inverse), never from a Cartesian frame, in
# double precision; every comparison with a tolerance, a limit or an interval
# end is checked to lie at least 1e-3 away from it, so that the single
# precision of the program cannot decide differently.
#   /usr/bin/python3 tools/apps/symcon_planes.py          (rewrite)
#   /usr/bin/python3 tools/apps/symcon_planes.py --check  (regenerate and diff)
#   /usr/bin/python3 tools/apps/symcon_planes.py --bench zone|trapezoid ARGS
#                    (the benchmark's peer: times the brute force, prints
#                    "key value" lines)
# Exit status 77 when numpy is missing.
import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_files import write_or_check

try:
    import numpy as np
except ImportError:
    print("symcon_planes: numpy missing, skipped")
    sys.exit(77)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "apps", "symcon", "tests", "data", "planes")
COMMAND = "/usr/bin/python3 tools/apps/symcon_planes.py"
MARGIN = 1e-3


class Borderline(Exception):
    pass


def away(x, edge, what, exact=False, margin=MARGIN):
    # exact: a value equal to the edge is allowed, for lengths that single
    # precision gives exactly too (4 = sqrt(16) in a cubic cell of edge 4).
    if exact and x == edge:
        return
    if abs(x - edge) < margin:
        raise Borderline("%s: %.6f is within %g of %.6f" % (what, x, margin, edge))


def nint(x):
    return int(math.copysign(math.floor(abs(x) + 0.5), x))


def metric(cell):
    a, b, c, al, be, ga = cell
    ca, cb, cg = (math.cos(math.radians(t)) for t in (al, be, ga))
    G = np.array([[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]])
    return G, np.linalg.inv(G)


def coprime(v):
    g = 0
    for x in v:
        g = math.gcd(g, int(x))
    return g == 1


def angle(u, v, G):
    c = float(u @ G @ v) / math.sqrt(float(u @ G @ u) * float(v @ G @ v))
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def fmt(x):
    return "%.6f" % x


# ---------------------------------------------------------------------------
# Planes at a zone axis


def zone_box(cell, dmin):
    return tuple(nint(e / dmin + 1) for e in cell[:3])


def zone_search(cell, p, z, ang1, ang2, dmin, check=True):
    _, GR = metric(cell)
    nh, nk, nl = zone_box(cell, dmin)
    p = np.array(p)
    z = np.array(z)
    out = []
    for h in range(0, nh + 1):
        for k in range(nk, -nk - 1, -1):
            for l in range(nl, -nl - 1, -1):
                q = np.array([h, k, l])
                if not q.any() or not coprime(q):
                    continue
                c = np.cross(p, q)
                if not c.any() or np.cross(c, z).any():
                    continue
                a = 180.0 - angle(p, q, GR)
                if check:
                    away(a, ang1, "zone angle")
                    away(a, ang2, "zone angle")
                if ang1 <= a <= ang2:
                    out.append((h, k, l, a))
    return out


def zone_box_numpy(cell, p, z, ang1, ang2, dmin):
    """The same search over the same box, vectorised one h at a time."""
    _, GR = metric(cell)
    nh, nk, nl = zone_box(cell, dmin)
    p = np.array(p, dtype=np.int64)
    z = np.array(z, dtype=np.int64)
    K, L = np.meshgrid(np.arange(nk, -nk - 1, -1), np.arange(nl, -nl - 1, -1), indexing="ij")
    K = K.ravel()
    L = L.ravel()
    lp = math.sqrt(float(p @ GR @ p))
    out = []
    for h in range(0, nh + 1):
        q = np.stack([np.full_like(K, h), K, L], axis=1)
        c = np.cross(p, q)
        keep = c.any(axis=1) & ~np.cross(c, z).any(axis=1)
        q = q[keep]
        if len(q) == 0:
            continue
        g = np.gcd.reduce(np.abs(q), axis=1)
        q = q[g == 1]
        if len(q) == 0:
            continue
        dots = q @ (GR @ p)
        lq = np.sqrt(np.einsum("ij,jk,ik->i", q, GR, q))
        a = 180.0 - np.degrees(np.arccos(np.clip(dots / (lp * lq), -1.0, 1.0)))
        sel = (a >= ang1) & (a <= ang2)
        out.extend(zip(q[sel].tolist(), a[sel].tolist()))
    return out


# ---------------------------------------------------------------------------
# Lattice vectors of a plane


def plane_vectors(cell, a1, a2, limit, direct, check=True):
    GD, GR = metric(cell)
    G = GD if direct else GR
    L = limit if direct else 1.0 / limit
    a1 = np.array(a1)
    a2 = np.array(a2)
    n1 = nint(L / math.sqrt(float(a1 @ G @ a1))) + 1
    n2 = nint(L / math.sqrt(float(a2 @ G @ a2))) + 1
    out = []
    for i1 in range(-n1, n1 + 1):
        for i2 in range(-n2, n2 + 1):
            if i1 == 0 and i2 == 0:
                continue
            v = i1 * a1 + i2 * a2
            if not coprime(v):
                continue
            length = math.sqrt(float(v @ G @ v))
            if check:
                away(length, L, "vector length", exact=True)
            if length <= L:
                out.append((v, length))
    return out, G


def list_pairs(n):
    for i in range(0, n - 2):
        for j in range(i + 1, n):
            yield i, j


# ---------------------------------------------------------------------------
# Trapezoid edge indexing, as the option describes it step by step


def trapezoid(vectors, G, angs, tol, check=True):
    n = len(vectors)
    ang = list(angs) + [360.0 - sum(angs)]

    def A(x, y):
        return angle(vectors[x][0], vectors[y][0], G)

    def test(x, c, what):
        if check:
            away(abs(x - c), tol, what)
        return abs(x - c) < tol

    table = []
    for i, j in list_pairs(n):
        a = A(i, j)
        for J in range(4):
            if test(a, ang[J], "pair angle"):
                vi, vj = vectors[i][0], vectors[j][0]
                seen = False
                for (ei, ej, _, _) in table:
                    ui, uj = vectors[ei][0], vectors[ej][0]
                    if ((ui == vi).all() and (uj == vj).all()) or ((ui == vj).all() and (uj == vi).all()):
                        seen = True
                        break
                if not seen:
                    table.append((i, j, a, J + 1))
    best = 999999.0
    num = 0
    q = 0
    improving = []
    for (e1, e2, _, J1) in table:
        if J1 != 1:
            continue
        a12 = A(e1, e2)
        for (e3, e4, _, J3) in table:
            if J3 != 3:
                continue
            a13 = A(e1, e3)
            a23 = A(e2, e3)
            tA = test(a13, ang[1], "closing A")
            tB = test(a13, ang[3], "closing B")
            tC = test(a23, ang[1], "closing C")
            tD = test(a23, ang[3], "closing D")
            if not (tA or tB or tC or tD):
                continue
            a34 = A(e3, e4)
            if tA:
                p2, s2, p4, s4 = (e1, e3), a13, (e2, e4), A(e4, e2)
                ok = test(s4, ang[3], "closing")
            elif tB:
                p2, s2, p4, s4 = (e2, e4), A(e4, e2), (e1, e3), a13
                ok = test(s2, ang[1], "closing")
            elif tC:
                p2, s2, p4, s4 = (e2, e3), a23, (e1, e4), A(e4, e1)
                ok = test(s4, ang[3], "closing")
            else:
                p2, s2, p4, s4 = (e1, e4), A(e4, e1), (e2, e3), a23
                ok = test(s2, ang[1], "closing")
            if not ok:
                continue
            num += 1
            R = (abs(a12 - ang[0]) + abs(a34 - ang[2]) + abs(s2 - ang[1]) + abs(s4 - ang[3])) * 100.0 / 360.0
            if check:
                # R-factors are sums of four deviations: 1e-4 is far beyond
                # their rounding in single precision.
                away(R, best - 0.001, "R against the best", margin=1e-4)
                away(abs(R - best), 0.001, "R equivalence", margin=1e-4)
            if R < best - 0.001:
                best = R
                q = 0
                improving.append((num, R, (e1, e2), p2, (e3, e4), p4, (a12, s2, a34, s4)))
            elif abs(R - best) < 0.001:
                q += 1
    return table, improving, num, q


def trapezoid_numpy(vectors, G, angs, tol):
    """The same search vectorised: the angle matrix of the list, the pair
    table from its upper triangle, and the closing over all entries of angle
    3 at once for each entry of angle 1."""
    n = len(vectors)
    ang = np.array(list(angs) + [360.0 - sum(angs)])
    V = np.array([v for v, _ in vectors], dtype=float)
    lengths = np.sqrt(np.einsum("ij,jk,ik->i", V, G, V))
    M = np.degrees(np.arccos(np.clip((V @ G @ V.T) / np.outer(lengths, lengths), -1.0, 1.0)))
    I, J = np.triu_indices(n, 1)
    keep = I <= n - 3
    I, J = I[keep], J[keep]
    a = M[I, J]
    hit = np.abs(a[:, None] - ang[None, :]) < tol
    anyhit = hit.any(axis=1)
    number = np.argmax(hit, axis=1) + 1
    I, J, number = I[anyhit], J[anyhit], number[anyhit]
    firsts = np.nonzero(number == 1)[0]
    thirds = np.nonzero(number == 3)[0]
    e3, e4 = I[thirds], J[thirds]
    a34 = M[e3, e4]
    best = 999999.0
    found = 0
    q = 0
    best_number = 0
    for P in firsts:
        e1, e2 = I[P], J[P]
        a12 = M[e1, e2]
        a13 = M[e1, e3]
        a23 = M[e2, e3]
        tA = np.abs(a13 - ang[1]) < tol
        tB = np.abs(a13 - ang[3]) < tol
        tC = np.abs(a23 - ang[1]) < tol
        tD = np.abs(a23 - ang[3]) < tol
        s42 = M[e4, e2]
        s41 = M[e4, e1]
        s2 = np.where(tA, a13, np.where(tB, s42, np.where(tC, a23, s41)))
        s4 = np.where(tA, s42, np.where(tB, a13, np.where(tC, s41, a23)))
        closes = np.where(tA | tC, np.abs(s4 - ang[3]) < tol, np.abs(s2 - ang[1]) < tol) & (tA | tB | tC | tD)
        R = (np.abs(a12 - ang[0]) + np.abs(a34 - ang[2]) + np.abs(s2 - ang[1]) + np.abs(s4 - ang[3])) * 100.0 / 360.0
        for r in R[closes]:
            found += 1
            if r < best - 0.001:
                best, q, best_number = r, 0, found
            elif abs(r - best) < 0.001:
                q += 1
    return len(I), found, best_number, best, q


# ---------------------------------------------------------------------------
# Pairs of planes of a zone


def zone_pairs(vectors, G, specials, tol, check=True):
    pairs = []
    matches = []
    for i, j in list_pairs(len(vectors)):
        a = angle(vectors[i][0], vectors[j][0], G)
        pairs.append((i, j, a))
        f = 180.0 - a
        for k, s in enumerate(specials):
            if check:
                away(abs(f - s), tol, "special angle")
            if abs(f - s) < tol:
                matches.append((i, j, k + 1, f))
    return pairs, matches


# ---------------------------------------------------------------------------
# The cases

TRICLINIC = (5.1, 6.3, 7.7, 81.0, 97.0, 103.0)
CUBIC = (4.0, 4.0, 4.0, 90.0, 90.0, 90.0)

ZONE_CASES = [
    ("cubic4", CUBIC, (1, 0, 0), (0, 0, 1), 0.0, 180.0, 2.0),
    ("cubic4_100_120", CUBIC, (1, 0, 0), (0, 0, 1), 100.0, 120.0, 2.0),
    ("cubic4_110_zone_111", CUBIC, (1, -1, 0), (1, 1, 1), 0.0, 180.0, 1.3),
    ("triclinic", TRICLINIC, (1, 1, 0), (1, -1, 2), 30.0, 150.0, 1.1),
    ("orthorhombic_long_a", (12.0, 3.0, 5.0, 90.0, 90.0, 90.0), (0, 0, 1), (1, 0, 0), 0.0, 180.0, 1.3),
]

# name, cell, a1, a2, limit, direct
VECTOR_CASES = [
    ("cubic4_001_4", CUBIC, (1, 0, 0), (0, 1, 0), 4.0, True),
    ("cubic4_001_5.7", CUBIC, (1, 0, 0), (0, 1, 0), 5.7, True),
    ("triclinic_111_direct", TRICLINIC, (1, -1, 0), (0, 1, -1), 17.0, True),
    ("triclinic_110_zone", TRICLINIC, (1, -1, 0), (0, 0, 1), 1.1, False),
    ("cubic4_empty", CUBIC, (1, 0, 0), (0, 1, 0), 5.0, False),
]

# name, cell, face, a1, a2, n_max, three angles, tolerance
TRAPEZOID_CASES = [
    # A right trapezoid of the cubic (001) face: [100] _|_ [010], [010] at
    # 45 degrees to [-1-10]... the exact lattice angles 90, 45, 135, 90.
    ("cubic4_001", CUBIC, (0, 0, 1), (1, 0, 0), (0, 1, 0), 6.0, (90.0, 45.0, 135.0), 1.0),
    # An isosceles one, 45, 135, 135, 45, a little off the lattice angles.
    ("cubic4_001_isosceles", CUBIC, (0, 0, 1), (1, 0, 0), (0, 1, 0), 9.0, (45.4, 134.7, 135.2), 2.0),
    ("triclinic_001", TRICLINIC, (0, 0, 1), (1, 0, 0), (0, 1, 0), 14.0, (70.0, 110.0, 85.0), 3.0),
    # More entries of the third angle than vectors in the list.
    ("triclinic_001_long", TRICLINIC, (0, 0, 1), (1, 0, 0), (0, 1, 0), 31.0, (70.0, 110.0, 85.0), 3.0),
]

# name, cell, zone, h1, h2, d_min, special angles, tolerance
ZONEPAIR_CASES = [
    ("cubic4_001", CUBIC, (0, 0, 1), (1, 0, 0), (0, 1, 0), 1.5, (90.0, 45.0), 1.0),
    ("triclinic_110", TRICLINIC, (1, 1, 0), (0, 0, 1), (-1, 1, 0), 1.6, (60.0, 75.5, 120.0), 2.0),
]


def header(kind, name):
    return "# %s %s: written by %s\n" % (kind, name, COMMAND)


def files():
    out = []
    for name, cell, p, z, a1, a2, dmin in ZONE_CASES:
        text = header("zone", name)
        text += "cell %s\nplane %d %d %d\nzone %d %d %d\nrange %s %s\ndmin %s\n" % (
            " ".join(map(str, cell)), *p, *z, a1, a2, dmin)
        for h, k, l, a in zone_search(cell, p, z, a1, a2, dmin):
            text += "hit %d %d %d %s\n" % (h, k, l, fmt(a))
        out.append((os.path.join(OUT, "zone_%s.txt" % name), text))
    for name, cell, a1, a2, limit, direct in VECTOR_CASES:
        vectors, G = plane_vectors(cell, a1, a2, limit, direct)
        text = header("vectors", name)
        text += "cell %s\nbasis %d %d %d %d %d %d\nlimit %s\ndirect %d\n" % (
            " ".join(map(str, cell)), *a1, *a2, limit, 1 if direct else 0)
        for v, length in vectors:
            text += "vector %d %d %d %s\n" % (*v, fmt(length))
        out.append((os.path.join(OUT, "vectors_%s.txt" % name), text))
    for name, cell, face, a1, a2, nmax, angs, tol in TRAPEZOID_CASES:
        vectors, G = plane_vectors(cell, a1, a2, nmax, True)
        table, improving, found, q = trapezoid(vectors, G, angs, tol)
        text = header("trapezoid", name)
        text += "cell %s\nface %d %d %d\nbasis %d %d %d %d %d %d\nlimit %s\nangles %s %s %s\ntol %s\n" % (
            " ".join(map(str, cell)), *face, *a1, *a2, nmax, *angs, tol)
        text += "vectors %d\n" % len(vectors)
        for i, j, a, J in table:
            text += "entry %d %d %s %d\n" % (i, j, fmt(a), J)
        for num, R, e12, p2, e34, p4, angles in improving:
            text += "solution %d %s %d %d %d %d %d %d %d %d %s\n" % (
                num, fmt(R), *e12, *p2, *e34, *p4, " ".join(fmt(x) for x in angles))
        text += "found %d\nequivalent %d\n" % (found, q)
        out.append((os.path.join(OUT, "trapezoid_%s.txt" % name), text))
    for name, cell, zone, h1, h2, dmin, specials, tol in ZONEPAIR_CASES:
        vectors, G = plane_vectors(cell, h1, h2, dmin, False)
        pairs, matches = zone_pairs(vectors, G, specials, tol)
        text = header("zonepairs", name)
        text += "cell %s\nzone %d %d %d\nbasis %d %d %d %d %d %d\nlimit %s\nspecials %s\ntol %s\n" % (
            " ".join(map(str, cell)), *zone, *h1, *h2, dmin, " ".join(map(str, specials)), tol)
        for v, length in vectors:
            text += "vector %d %d %d %s\n" % (*v, fmt(length))
        for i, j, a in pairs:
            text += "pair %d %d %s\n" % (i, j, fmt(a))
        for i, j, k, f in matches:
            text += "match %d %d %d %s\n" % (i, j, k, fmt(f))
        out.append((os.path.join(OUT, "zonepairs_%s.txt" % name), text))
    return out


def bench(args):
    """The benchmark's peer: the brute force of one search, timed."""
    kind = args[0]
    cell = tuple(float(x) for x in args[1:7])
    if kind == "zone":
        p = tuple(int(x) for x in args[7:10])
        z = tuple(int(x) for x in args[10:13])
        a1, a2, dmin = (float(x) for x in args[13:16])
        t0 = time.perf_counter()
        hits = zone_box_numpy(cell, p, z, a1, a2, dmin)
        seconds = time.perf_counter() - t0
        nh, nk, nl = zone_box(cell, dmin)
        print("seconds", seconds)
        print("planes", len(hits))
        print("triplets", (nh + 1) * (2 * nk + 1) * (2 * nl + 1))
    else:
        a1 = tuple(int(x) for x in args[7:10])
        a2 = tuple(int(x) for x in args[10:13])
        nmax = float(args[13])
        angs = tuple(float(x) for x in args[14:17])
        tol = float(args[17])
        t0 = time.perf_counter()
        vectors, G = plane_vectors(cell, a1, a2, nmax, True, check=False)
        entries, found, best_number, best, q = trapezoid_numpy(vectors, G, angs, tol)
        seconds = time.perf_counter() - t0
        print("seconds", seconds)
        print("vectors", len(vectors))
        print("entries", entries)
        print("found", found)
        print("best_number", best_number)
        print("best_r", best)
        print("equivalent", q)
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--bench":
        sys.exit(bench(sys.argv[2:]))
    try:
        result = files()
    except Borderline as e:
        print("symcon_planes: a case lies on a boundary, choose another: %s" % e)
        sys.exit(1)
    # The vectorised forms agree with the step-by-step ones on every case.
    for name, cell, p, z, a1, a2, dmin in ZONE_CASES:
        slow = [((h, k, l), a) for h, k, l, a in zone_search(cell, p, z, a1, a2, dmin, check=False)]
        fast = [(tuple(q), a) for q, a in zone_box_numpy(cell, p, z, a1, a2, dmin)]
        assert [q for q, _ in slow] == [q for q, _ in fast], name
    for name, cell, face, a1, a2, nmax, angs, tol in TRAPEZOID_CASES:
        vectors, G = plane_vectors(cell, a1, a2, nmax, True, check=False)
        table, improving, found, q = trapezoid(vectors, G, angs, tol, check=False)
        entries, found2, best_number, best, q2 = trapezoid_numpy(vectors, G, angs, tol)
        assert (len(table), found, q) == (entries, found2, q2), name
        assert not improving or (improving[-1][0] == best_number and abs(improving[-1][1] - best) < 1e-9), name
    sys.exit(write_or_check("symcon_planes", result))
