#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of Coolsearch's write-back of parameter vectors into a
molecule given in Cartesian, spherical or Z-matrix coordinates, followed by
lib/crystal's conversions, against numpy.

    /usr/bin/python3 tools/apps/coolsearch_molecule_write_back.py [--binary PATH]

Random molecules of five atoms (codes 0 to P on the atoms' coordinates, the
centre and the orientation angles, some shared, multipliers of both signs)
are written to a scratch file with a mode, "V" (values) or "S" (shifts).
The test binary's case writer (coolsearch_codes_tests
--gtest_filter=MoleculeWriteBackCheck.WritesTheCasesOfTheIndependentCheck
with COOLSEARCH_MOLECULE_WRITE_BACK_IN / _OUT set) applies
State_To_Molecule, converts the molecule to Cartesian coordinates
(Spherical_to_Cartesian, Zmatrix_to_Cartesian) and places it in an
orthorhombic cell (Cartesian_to_Fractional), and writes every stage. numpy
computes in float32 what each coded field must hold (v[c] m, or f + d[c] m),
then the conversions from their definitions:
  spherical (d, theta from +z, phi from +x): d (sin t cos p, sin t sin p, cos t);
  Z-matrix: atom 1 at the origin, atom 2 on +x, atom 3 in the xy plane with
    y >= 0; every atom at its distance from N1, bond angle at N1 towards N2
    and torsion about N1-N2 from N3, positive towards (N2 - N1) x (N3 - N2)
    (measured on the program's Cartesian atoms);
  fractional: Centre + diag(1/a, 1/b, 1/c) R x, R = Rz(phi) Ry(theta) Rz(chi)
    of the written-back polar angles.

The binary is $COOLSEARCH_CODES_TESTS_BINARY, --binary, or
coolsearch_codes_tests in the build tree. Exit 0 when all agree, 1 on a
difference, 77 (skipped) without numpy or the binary.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    np = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASE_FILTER = "MoleculeWriteBackCheck.WritesTheCasesOfTheIndependentCheck"
NA = 5
# Z-matrix links (N1, N2, N3) of atoms 1 to 5.
LINKS = [(0, 0, 0), (1, 0, 0), (2, 1, 0), (3, 2, 1), (1, 2, 3)]


def find_binary():
    if "--binary" in sys.argv:
        return sys.argv[sys.argv.index("--binary") + 1]
    sys.path.insert(0, HERE)
    from program_finder import find_test_binary
    return find_test_binary("coolsearch_codes_tests", "apps/coolsearch", ROOT, "COOLSEARCH_CODES_TESTS_BINARY")


def atom_ranges(kind, j):
    """Value range of each of the three stored coordinates of atom j (0-based),
    and whether a code may be shared with a multiplier other than 1."""
    if kind == "C":
        return [(-2.0, 2.0, True)] * 3
    if kind == "S":
        return [(1.0, 2.0, False), (20.0, 160.0, False), (-170.0, 170.0, True)]
    # Z-matrix: the parts the placement does not use stay 0 and uncoded.
    d = (1.1, 1.7, False)
    a = (100.0, 125.0, False)
    t = (-170.0, 170.0, True)
    return [[None, None, None], [d, None, None], [d, a, None], [d, a, t], [d, a, t]][j]


def make_case(rng, kind, mode):
    """Fields: centre (fractional), polar angles (degrees), then the atoms'
    stored coordinates. A ranged field (distance, bond angle, spherical
    theta) never shares its parameter, so that it stays in its range; the
    others share codes with multipliers of both signs."""
    ranges = [(-0.5, 0.5, True)] * 3 + [(-170.0, 170.0, True), (10.0, 170.0, True), (-170.0, 170.0, True)]
    for j in range(NA):
        ranges += atom_ranges(kind, j)
    np_ = int(rng.integers(3, 12))
    par = np.zeros((np_, 2), dtype=np.float32)
    par[:, 0] = rng.uniform(-1, 1, size=np_)
    par[:, 1] = rng.uniform(-0.02, 0.02, size=np_)
    owner = {}  # code -> whether its first field was a free one
    values, codes, mults = [], [], []
    for r in ranges:
        if r is None:
            values.append(0.0), codes.append(0), mults.append(0.0)
            continue
        lo, hi, free = r
        target = float(np.float32(rng.uniform(lo, hi)))
        m = float(rng.choice([1.0, -1.0, 0.5, 2.0] if free else [1.0, 0.5, 2.0]))
        c = int(rng.integers(1, np_ + 1)) if rng.uniform() < 0.7 else 0
        if c in owner:
            if not (free and owner[c]):
                c = 0
        elif c:
            owner[c] = free
            par[c - 1, 0] = np.float32(target / m)
        values.append(target), codes.append(c), mults.append(m)
    return dict(kind=kind, mode=mode, par=par, v=np.array(values, dtype=np.float32),
                c=np.array(codes), m=np.array(mults, dtype=np.float32),
                cell=np.array(rng.uniform(5, 12, size=3), dtype=np.float32))


def written_back(case):
    v, c, m, par = case["v"], case["c"], case["m"], case["par"]
    out = v.copy()
    coded = c > 0
    k = np.where(coded, c - 1, 0)
    if case["mode"] == "V":
        out = np.where(coded, (par[k, 0] * m).astype(np.float32), v)
    else:
        out = np.where(coded, (v + (par[k, 1] * m).astype(np.float32)).astype(np.float32), v)
    return out


def rz(a):
    c, s = np.cos(np.radians(a)), np.sin(np.radians(a))
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def ry(a):
    c, s = np.cos(np.radians(a)), np.sin(np.radians(a))
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def angle(a, b, c):
    u, w = a - b, c - b
    return np.degrees(np.arccos(np.clip(u @ w / np.linalg.norm(u) / np.linalg.norm(w), -1, 1)))


def library_torsion(x, p1, p2, p3):
    """Torsion of x about p1-p2 from p3 as lib/crystal defines it: the angle
    between the parts of x - p1 and p3 - p2 normal to the axis p2 - p1 (0
    cis), positive when x lies towards (p2 - p1) x (p3 - p2). (This is the
    opposite sign of the IUPAC torsion x-p1-p2-p3 that cctbx and gemmi give.)"""
    axis = (p2 - p1) / np.linalg.norm(p2 - p1)
    u = (x - p1) - ((x - p1) @ axis) * axis
    w = (p3 - p2) - ((p3 - p2) @ axis) * axis
    magnitude = angle(u, np.zeros(3), w)
    return magnitude if (x - p1) @ np.cross(p2 - p1, p3 - p2) >= 0 else -magnitude


def wrap(x):
    return (x + 180.0) % 360.0 - 180.0


def main():
    if np is None:
        print("coolsearch_molecule_write_back: numpy missing, skipped")
        return 77
    binary = find_binary()
    if binary is None:
        print("coolsearch_molecule_write_back: coolsearch_codes_tests not found, skipped")
        return 77
    rng = np.random.default_rng(35222)
    cases = []
    for kind in ("C", "S", "Z"):
        for mode in ("V", "S"):
            for _ in range(8):
                cases.append(make_case(rng, kind, mode))
    with tempfile.TemporaryDirectory() as scratch:
        in_name = os.path.join(scratch, "cases.txt")
        out_name = os.path.join(scratch, "molecules.txt")
        with open(in_name, "w") as f:
            for case in cases:
                a, b, cc = case["cell"]
                f.write(f"{case['kind']} {case['mode']} {len(case['par'])} {NA} {a:.9g} {b:.9g} {cc:.9g}\n")
                for row in case["par"]:
                    f.write(f"{row[0]:.9g} {row[1]:.9g}\n")
                fields = [f"{case['v'][i]:.9g} {case['c'][i]} {case['m'][i]:.9g}" for i in range(len(case["v"]))]
                f.write(" ".join(fields[0:3]) + "\n" + " ".join(fields[3:6]) + "\n")
                for j in range(NA):
                    links = LINKS[j] if case["kind"] == "Z" else (0, 0, 0)
                    f.write(" ".join(fields[6 + 3 * j:9 + 3 * j]) + " " + " ".join(map(str, links)) + "\n")
        env = dict(os.environ, COOLSEARCH_MOLECULE_WRITE_BACK_IN=in_name,
                   COOLSEARCH_MOLECULE_WRITE_BACK_OUT=out_name)
        run = subprocess.run([binary, f"--gtest_filter={CASE_FILTER}"], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print("coolsearch_molecule_write_back: the case writer failed")
            return 1
        with open(out_name) as f:
            rows = [r for r in f.read().split("\n")]
    failures = []
    pos = 0

    def take(n):
        nonlocal pos
        block = np.array([rows[pos + i].split() for i in range(n)], dtype=np.float64)
        pos += n
        return block

    for k, case in enumerate(cases):
        tag = f"case {k} ({case['kind']}, {case['mode']})"
        if int(rows[pos]):
            failures.append(f"{tag}: the write-back reported an error")
        pos += 1
        want = written_back(case).astype(np.float64)
        centre, angles = take(1)[0], take(1)[0]
        own = take(NA)
        cart = take(NA)
        frac = take(NA)
        if int(rows[pos]):
            failures.append(f"{tag}: a conversion reported an error")
        pos += 1
        got = np.concatenate([centre, angles, own.ravel()])
        # Fields the placement does not use may be anything; they are uncoded.
        if not np.allclose(got, want, rtol=2e-6, atol=1e-6):
            failures.append(f"{tag}: written back {got} against {want}")
        x_own = want[6:].reshape(NA, 3)
        if case["kind"] == "C":
            x_cart = x_own
        elif case["kind"] == "S":
            d, t, p = x_own[:, 0], np.radians(x_own[:, 1]), np.radians(x_own[:, 2])
            x_cart = np.stack([d * np.sin(t) * np.cos(p), d * np.sin(t) * np.sin(p), d * np.cos(t)], axis=1)
        else:
            x_cart = cart
            bad = []
            if np.abs(cart[0]).max() > 1e-6 or np.abs(cart[1, 1:]).max() > 1e-5 or abs(cart[2, 2]) > 1e-5 \
                    or cart[2, 1] < -1e-6:
                bad.append("frame")
            for j in range(1, NA):
                n1, n2, n3 = LINKS[j]
                if abs(np.linalg.norm(cart[j] - cart[n1 - 1]) - x_own[j, 0]) > 2e-5:
                    bad.append(f"distance of atom {j + 1}")
                if j >= 2 and abs(angle(cart[j], cart[n1 - 1], cart[n2 - 1]) - x_own[j, 1]) > 5e-3:
                    bad.append(f"angle of atom {j + 1}")
                # lib/crystal places the out-of-plane part with the sign of T
                # (T = 270 places like 90): the torsion placed is
                # sign(T) arccos(cos T).
                t = x_own[j, 2]
                placed = np.sign(t) * np.degrees(np.arccos(np.cos(np.radians(t))))
                if j >= 3 and abs(wrap(library_torsion(cart[j], cart[n1 - 1], cart[n2 - 1], cart[n3 - 1]) - placed)) > 5e-3:
                    bad.append(f"torsion of atom {j + 1}: "
                               f"{library_torsion(cart[j], cart[n1 - 1], cart[n2 - 1], cart[n3 - 1])} against {placed}")
            if bad:
                failures.append(f"{tag}: Z-matrix placement: {', '.join(bad)}")
        if not np.allclose(cart, x_cart, atol=2e-5 * max(1.0, np.abs(x_cart).max())):
            failures.append(f"{tag}: Cartesian {cart} against {x_cart}")
        r = rz(want[3]) @ ry(want[4]) @ rz(want[5])
        orth_cr = np.diag(1.0 / case["cell"].astype(np.float64))
        want_frac = centre + (orth_cr @ (r @ x_cart.T)).T
        if not np.allclose(frac, want_frac, atol=2e-5):
            failures.append(f"{tag}: fractional {frac} against {want_frac}")
    for line in failures:
        print(line)
    print(f"coolsearch_molecule_write_back: {len(cases)} cases, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
