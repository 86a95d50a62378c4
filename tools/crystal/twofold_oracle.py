#!/usr/bin/python3
# Writes lib/crystal/tests/data/twofold_lattices.txt: primitive cells of the 14
# Bravais types, each as its Niggli cell and in up to three skewed bases (the
# Niggli cell multiplied by a signed permutation and one or two elementary
# shears), with the two-fold axes of the lattice, the Bravais type and
# conventional cell of cctbx's best metric subgroup (max_delta 3), and the
# type and conventional volume of spglib's symmetry dataset of the lattice
# with one atom at the origin as a second opinion.
# A skewed basis is kept only when its two-fold axes, direct and reciprocal,
# lie within the index range -2..2 of the search, and the rhombohedral c and
# the monoclinic a and c within -3..3. gemmi's axes come from a fixed table of
# direct and reciprocal rows meant for reduced cells, which misses axes of
# most skewed bases (a sheared cubic cell keeps at most 7 of its 9 there), so
# gemmi checks the Niggli cells and spglib, which finds the lattice rotations
# in any basis, gives the axes of the skewed ones.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/twofold_oracle.py > lib/crystal/tests/data/twofold_lattices.txt
import numpy as np
import gemmi
import spglib
import cctbx
from cctbx import crystal, uctbx
from cctbx.sgtbx import lattice_symmetry, bravais_types

# (Bravais type, space group of its holohedry, conventional cell[, a
# permutation of the Niggli axes to list as well])
CONVENTIONAL = [
    ("cP", "P m -3 m", (4.1, 4.1, 4.1, 90, 90, 90)),
    ("cI", "I m -3 m", (5.3, 5.3, 5.3, 90, 90, 90)),
    ("cF", "F m -3 m", (6.2, 6.2, 6.2, 90, 90, 90)),
    ("tP", "P 4/m m m", (4.2, 4.2, 6.7, 90, 90, 90)),
    ("tP", "P 4/m m m", (6.3, 6.3, 3.1, 90, 90, 90)),
    ("tI", "I 4/m m m", (3.9, 3.9, 9.6, 90, 90, 90)),   # c > a sqrt(2)
    ("tI", "I 4/m m m", (6.6, 6.6, 4.7, 90, 90, 90)),   # c < a sqrt(2)
    ("oP", "P m m m", (4.3, 5.6, 7.1, 90, 90, 90)),
    ("oC", "C m m m", (4.4, 5.8, 6.9, 90, 90, 90)),     # centred face on the two shortest
    ("oC", "C m m m", (6.9, 4.4, 5.8, 90, 90, 90)),     # on the shortest and longest
    ("oC", "C m m m", (5.8, 6.9, 4.4, 90, 90, 90)),     # on the two longest
    ("oI", "I m m m", (4.6, 5.7, 8.3, 90, 90, 90)),
    ("oF", "F m m m", (5.1, 6.8, 9.2, 90, 90, 90)),
    ("hP", "P 6/m m m", (4.9, 4.9, 5.4, 90, 90, 120)),
    ("hP", "P 6/m m m", (3.2, 3.2, 2.6, 90, 90, 120)),
    ("hR", "R -3 m :H", (5.2, 5.2, 13.7, 90, 90, 120)),  # acute rhombohedron
    ("hR", "R -3 m :H", (7.4, 7.4, 4.1, 90, 90, 120)),   # obtuse rhombohedron
    # long c (the cell of SiC 15R): rows a fraction of c long lie within 3
    # degrees of the normal to a and b
    ("hR", "R -3 m :H", (3.08, 3.08, 37.7, 90, 90, 120)),
    ("mP", "P 1 2/m 1", (5.3, 6.9, 7.7, 90, 103.4, 90)),
    ("mC", "C 1 2/m 1", (9.8, 5.6, 6.4, 90, 108.2, 90)),
    ("mC", "C 1 2/m 1", (12.1, 3.9, 8.3, 90, 96.5, 90)),
    # the shortest rows across b carry the centring on a (C), on c (A, the
    # two cells above) or on a + c (I)
    ("mC", "C 1 2/m 1", (5.2, 7.1, 9.3, 90, 101.5, 90)),
    ("mC", "I 1 2/m 1", (6.0, 7.0, 8.0, 90, 95.0, 90)),
    # long a, short b: centred rows (a + b)/2 lie within 3 degrees of the
    # plane perpendicular to b, and the axis meets a reciprocal row within 3
    # degrees before its own one (listed also with the Niggli axes in the
    # order b, c, a, where the search meets them in that order)
    ("mC", "C 1 2/m 1", (60.0, 3.0, 7.0, 90, 100.0, 90), (1, 2, 0)),
    ("aP", "P -1", (5.1, 6.3, 7.7, 78.4, 85.2, 69.9)),
]
COUNT = {"c": 9, "h": 7, "t": 5, "o": 3, "m": 1, "a": 0}
SKEWED_PER_CELL = 3
TOLERANCE = 3.0

rng = np.random.default_rng(20261227)


def metric_of(p):
    aa, bb, cc, ab, ac, bc = uctbx.unit_cell(p).metrical_matrix()
    return np.array([[aa, ab, ac], [ab, bb, bc], [ac, bc, cc]])


def params_of(g):
    a, b, c = np.sqrt(np.diag(g))
    al = np.degrees(np.arccos(g[1, 2] / (b * c)))
    be = np.degrees(np.arccos(g[0, 2] / (a * c)))
    ga = np.degrees(np.arccos(g[0, 1] / (a * b)))
    return (a, b, c, al, be, ga)


def primitive_row(v):
    v = np.rint(v).astype(int)
    v = v // np.gcd.reduce(v)
    return v if v[np.nonzero(v)[0][0]] > 0 else -v


def gemmi_axes(p):
    """Two-fold axes of gemmi as primitive rows [u v w], first non-zero > 0."""
    out = []
    for op, _ in gemmi.find_lattice_2fold_ops(gemmi.UnitCell(*p), TOLERANCE):
        r = np.array(op.rot) // gemmi.Op.DEN
        m = r + np.eye(3, dtype=int)  # rank 1: its columns lie on the axis
        out.append(tuple(primitive_row(m[:, np.argmax(np.abs(m).sum(axis=0))])))
    return sorted(set(out))  # one axis may pair with several reciprocal rows


def spglib_axes(p):
    """Two-fold rotations of the lattice point group (spglib, one atom at the
    origin) in the basis of p: direct axes [u v w] and reciprocal axes (h k l)
    as primitive rows, first non-zero > 0."""
    orth = np.array(uctbx.unit_cell(p).orthogonalization_matrix()).reshape(3, 3)
    d = spglib.get_symmetry_dataset((orth.T, [[0, 0, 0]], [1]), symprec=1e-4)
    direct, recip = [], []
    for r in d["rotations"]:
        if round(np.linalg.det(r)) == 1 and np.trace(r) == -1:
            m = r + np.eye(3, dtype=int)       # R u = u: u on the columns
            direct.append(tuple(primitive_row(m[:, np.argmax(np.abs(m).sum(axis=0))])))
            mt = m.T                           # h R = h: h on the rows
            recip.append(tuple(primitive_row(mt[:, np.argmax(np.abs(mt).sum(axis=0))])))
    return sorted(direct), recip


def bravais_cctbx(p):
    cs = crystal.symmetry(uctbx.unit_cell(p), "P1")
    g = lattice_symmetry.metric_subgroups(cs, max_delta=TOLERANCE).result_groups[0]
    best = g["best_subsym"]
    kind = str(bravais_types.bravais_lattice(group=best.space_group()))
    # one symbol per Bravais type: mA and mI are settings of mC, oA and oB of oC
    if kind in ("mA", "mI"):
        kind = "mC"
    if kind in ("oA", "oB"):
        kind = "oC"
    # columns: the conventional basis in the input basis (x' = R x for coordinates)
    r = np.array(g["cb_op_inp_best"].c().r().as_double()).reshape(3, 3)
    basis = np.linalg.inv(r)
    return kind, best.unit_cell().parameters(), basis


def bravais_spglib(p):
    orth = np.array(uctbx.unit_cell(p).orthogonalization_matrix()).reshape(3, 3)
    d = spglib.get_symmetry_dataset((orth.T, [[0, 0, 0]], [1]), symprec=1e-4)
    n, sym = d["number"], d["international"]
    letter = sym[0]
    if n <= 2:
        kind = "aP"
    elif n <= 15:
        kind = "m" + ("P" if letter == "P" else "C")
    elif n <= 74:
        kind = "o" + ("C" if letter in "ABC" else letter)
    elif n <= 142:
        kind = "t" + letter
    elif n <= 194:
        kind = "hR" if letter == "R" else "hP"
    else:
        kind = "c" + letter
    std = np.array(d["std_lattice"])
    return kind, sym, abs(np.linalg.det(std)), sorted(np.linalg.norm(std, axis=1))


def gauss_reduced(g2):
    """Shortest two non-parallel vectors of a 2-D lattice with metric g2:
    lengths and the obtuse angle between them."""
    u, v = np.array([1, 0]), np.array([0, 1])
    n = lambda x: x @ g2 @ x
    while True:
        if n(u) > n(v):
            u, v = v, u
        k = np.round((u @ g2 @ v) / n(u))
        if k == 0:
            break
        v = v - k * u
    cosang = -abs(u @ g2 @ v) / np.sqrt(n(u) * n(v))
    return np.sqrt(n(u)), np.sqrt(n(v)), np.degrees(np.arccos(cosang)), u, v


def random_unimodular():
    """A signed permutation times one or two elementary shears (I + s e_ij)."""
    m = np.eye(3, dtype=int)[rng.permutation(3)] * rng.choice([-1, 1], size=3)[:, None]
    for _ in range(rng.integers(1, 3)):
        i, j = rng.choice(3, size=2, replace=False)
        e = np.eye(3, dtype=int)
        e[i, j] = rng.choice([-1, 1])
        m = m @ e
    return m


def fmt(xs):
    return " ".join("%.10g" % x for x in xs)


def in_range(v, lim):
    return np.all(np.abs(np.round(v)) <= lim)


print("# gemmi %s, spglib %s, cctbx %s; command:" % (
    gemmi.__version__, spglib.__version__, getattr(cctbx, "__version__", "(Debian)")))
print("#   /usr/bin/python3 tools/crystal/twofold_oracle.py > lib/crystal/tests/data/twofold_lattices.txt")
print("# per cell: 'cell' 6 params of a primitive cell; 'type' index into TYPES of the")
print("# Bravais type (cctbx best metric subgroup, max_delta 3 = spglib);")
print("# TYPES = cP cI cF tP tI oP oC oI oF hP hR mP mC aP;")
print("# 'axes' the two-fold axes [u v w] of spglib's lattice rotations (gemmi's")
print("# find_lattice_2fold_ops, tolerance 3, agrees in the Niggli cells), first")
print("# non-zero positive, 3 numbers per axis;")
print("# 'conv' cctbx's conventional cell; 'mult' V_conv / V_prim;")
print("# 'mono' (monoclinic only) b, then the shortest two rows perpendicular to b:")
print("# lengths a <= c and the obtuse angle beta between them")
TYPES = "cP cI cF tP tI oP oC oI oF hP hR mP mC aP".split()
for kind, symbol, p, *permutation in CONVENTIONAL:
    cs = crystal.symmetry(uctbx.unit_cell(p), symbol)
    niggli = cs.primitive_setting().niggli_cell().unit_cell().parameters()
    g0 = metric_of(niggli)
    cells = [niggli]
    for perm in permutation:
        m = np.eye(3, dtype=int)[list(perm)]
        cells.append(params_of(m @ g0 @ m.T))
    tries = 0
    while len(cells) < 1 + len(permutation) + SKEWED_PER_CELL and tries < 3000:
        tries += 1
        u = random_unimodular()
        g = u @ g0 @ u.T
        q = params_of(g)
        if any(np.allclose(q, c, atol=1e-6) for c in cells):
            continue  # a mere permutation of a cell already listed
        direct, recip = spglib_axes(q)
        if not all(in_range(np.array(x), 2) for x in direct + recip):
            continue  # an axis beyond the search range -2..2
        k2, conv2, basis = bravais_cctbx(q)
        if k2 != kind:
            continue
        if kind == "hR" and not in_range(basis[:, 2], 3):
            continue
        if kind[0] == "m":
            gb = metric_of(q)
            # plane perpendicular to b: the conventional a and c columns
            pa, pc = basis[:, 0], basis[:, 2]
            g2 = np.array([[pa @ gb @ pa, pa @ gb @ pc], [pa @ gb @ pc, pc @ gb @ pc]])
            *_, ru, rv = gauss_reduced(g2)
            if not (in_range(ru[0] * pa + ru[1] * pc, 3) and in_range(rv[0] * pa + rv[1] * pc, 3)):
                continue
        cells.append(q)
    assert len(cells) >= 2, (kind, p)
    assert gemmi_axes(niggli) == spglib_axes(niggli)[0], (kind, niggli)
    for q in cells:
        axes = spglib_axes(q)[0]
        assert len(axes) == (3 if kind == "hR" else COUNT[kind[0]]), (kind, q, axes)
        k1, conv, basis = bravais_cctbx(q)
        k2, sym, vstd, lstd = bravais_spglib(q)
        assert k1 == kind and k2 == kind, (kind, k1, k2, q)
        vprim = uctbx.unit_cell(q).volume()
        vconv = uctbx.unit_cell(conv).volume()
        mult = vconv / vprim
        assert abs(mult - round(mult)) < 1e-6 and abs(vstd / vprim - mult) < 1e-4, (q, mult, vstd)
        print("cell", fmt(q))
        print("type", TYPES.index(kind), "# %s, spglib %s" % (kind, sym))
        if axes:
            print("axes", " ".join("%d %d %d" % a for a in axes))
        print("conv", fmt(conv))
        print("mult", round(mult))
        if kind[0] == "m":
            a, b, c, al, be, ga = conv
            g2 = np.array([[a * a, a * c * np.cos(np.radians(be))],
                           [a * c * np.cos(np.radians(be)), c * c]])
            ra, rc, rbeta, _, _ = gauss_reduced(g2)
            print("mono", fmt([b, ra, rc, rbeta]))
