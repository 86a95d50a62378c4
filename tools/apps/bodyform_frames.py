#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Bodyform's frames and rigid-body blocks checked with numpy and scipy.

    /usr/bin/python3 tools/apps/bodyform_frames.py --check [-v]

For every golden output file apps/bodyform/tests/data/<name>.tpcr made from
<name>.gni (and, when the program is found as tools/apps/program_finder.py
says, for a fresh run of it on the same input, which must give the same
file), and for every molecule of it with a frame line:

1. The printed frame F (columns x, y, z of the frame in the cell's Cartesian
   axes, x // a) is orthonormal with det +1, its z axis lies along
   C (P1 - P3) and x . C (P2 - P3) > 0; C is built here from the cell line.
2. scipy's Rotation.from_matrix(F).as_euler('ZYZ') is the (PHI, THETA, CHI)
   of the spherical and Cartesian blocks (F = Rz(phi) Ry(theta) Rz(chi)).
3. The Cartesian internal coordinates are F^T C (x - P3), x the block's
   fractional positions (for a fractional molecule, the input's); the
   spherical ones convert back to them; the Z-matrix distances, bond angles
   and torsions are those of these positions under the block's connectivity,
   and the Z-matrix block's own centre and angles place its atoms 1 and 2
   on x1 and x2.
4. Every block: 86 columns on the atom's first and third lines and on the
   comment lines, every refinement code 0.00, P6 1 / 1 / 4, KIND 0 / 1 / 3.

Exit 0 when all agree, 1 on a disagreement (each printed), 77 without numpy
or scipy.
"""
import os
import re
import subprocess
import sys
import tempfile
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DATA = os.path.join(ROOT, "apps", "bodyform", "tests", "data")
sys.path.insert(0, HERE)
from program_finder import find_program  # noqa: E402

try:
    import numpy as np
    from scipy.spatial.transform import Rotation
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

# A frame with theta 0 or 180 has no unique (phi, chi): the matrix decides.
warnings.filterwarnings("ignore", "Gimbal lock")
VERBOSE = "-v" in sys.argv[1:]
FAILS = []


def fail(text):
    FAILS.append(text)
    print("FAIL:", text)


def cell_matrix(a, b, c, al, be, ga):
    al, be, ga = np.radians([al, be, ga])
    cx = c * np.cos(be)
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    cz = np.sqrt(c * c - cx * cx - cy * cy)
    return np.array([[a, b * np.cos(ga), cx], [0.0, b * np.sin(ga), cy], [0.0, 0.0, cz]])


def read_gni(path):
    """Cell (last cel line), molecules: (name, kind, atoms, frame or None)."""
    cell, mols = None, []
    for raw in open(path):
        line = raw.strip()
        low = line.lower()
        if low.startswith("cel"):
            cell = [float(v) for v in line[4:].replace(",", " ").split()[:6]]
        elif low.startswith("mole"):
            w = line.split()
            mols.append({"name": w[2], "kind": w[3].upper(), "atoms": [], "frame": None, "left": int(w[1])})
        elif low.startswith("xyz_frame") and mols and mols[-1]["frame"] is None:
            v = line[9:].replace(",", " ").split()
            if len(v) >= 9:
                mols[-1]["frame"] = np.array([float(x) for x in v[:9]]).reshape(3, 3)
        elif mols and mols[-1]["left"] > 0 and line and not line.startswith("!"):
            w = line.split()
            mols[-1]["atoms"].append([float(x) for x in w[2:5]])
            mols[-1]["left"] -= 1
    return cell, mols[:10]


def f(line, a, b):
    return float(line[a - 1:b])


def parse_tpcr(text):
    """Per molecule number: the printed frame and the blocks."""
    lines = text.split("\n")
    out = {}
    cur = None
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r" => INPUT MOLECULE #\s*(\d+)", line)
        if m:
            cur = {"frame": None, "blocks": {}}
            out[int(m.group(1))] = cur
        elif line.startswith(" => Euler Matrix (get_euler_from_fract)") and cur is not None:
            cur["frame"] = np.array([[f(lines[i + 1 + r], 11 + 10 * k, 20 + 10 * k) for k in range(3)]
                                     for r in range(3)])
        else:
            for kind, title in (("S", " => Spherical internal coordinates r,the,phi"),
                                ("C", " => Cartesian internal coordinates xc,yc,zc"),
                                ("Z", " => Z-matrix type: distance - bond angle - torsion angle")):
                if line == title and cur is not None:
                    j = i + 2
                    comments = lines[j:j + 2]
                    j += 2
                    atoms = []
                    while j + 3 < len(lines) and lines[j] and not lines[j].startswith(" =>"):
                        atoms.append(lines[j:j + 4])
                        j += 4
                    cur["blocks"][kind] = {"comments": comments, "atoms": atoms}
                    i = j - 1
        i += 1
    return out


def rz(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1.0]])


def ry(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, s], [0, 1.0, 0], [-s, 0, c]])


def polar(phi, theta, chi):
    return rz(np.radians(phi)) @ ry(np.radians(theta)) @ rz(np.radians(chi))


def zmatrix_triple(x, p1, p2, p3):
    d = np.linalg.norm(x - p1)
    u, v = x - p1, p2 - p1
    ang = np.degrees(np.arccos(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v)))
    b1, b2, b3 = p1 - x, p2 - p1, p3 - p2
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    tor = np.degrees(np.arctan2(np.linalg.norm(b2) * np.dot(b1, n2), np.dot(n1, n2)))
    return d, ang, tor


def angle_close(a, b, tol):
    return abs((a - b + 180.0) % 360.0 - 180.0) <= tol


def check_block_layout(tag, kind, blk):
    p6, kindnum = {"S": (1.0, 0), "C": (1.0, 1), "Z": (4.0, 3)}[kind]
    for c in blk["comments"]:
        if len(c) != 86:
            fail("%s %s: comment line of %d columns" % (tag, kind, len(c)))
    for n, (l1, l2, l3, l4) in enumerate(blk["atoms"]):
        if len(l1) != 86:
            fail("%s %s atom %d: first line of %d columns" % (tag, kind, n + 1, len(l1)))
        codes = l2.split() + l4.split()
        if any(c != "0.00" for c in codes) or len(codes) != (15 if n == 0 else 8):
            fail("%s %s atom %d: refinement codes %s" % (tag, kind, n + 1, codes))
        if n == 0:
            if len(l3) != 86:
                fail("%s %s: third line of %d columns" % (tag, kind, len(l3)))
            if abs(f(l1, 57, 65) - p6) > 1e-9 or int(l3[80:86]) != kindnum or int(l3[74:80]) != 1:
                fail("%s %s: P6/DEG/KIND wrong" % (tag, kind))


def check_molecule(tag, cmat, mol, got):
    P = mol["frame"]
    F = got["frame"]
    if F is None:
        fail("%s: no frame printed" % tag)
        return
    if np.abs(F.T @ F - np.eye(3)).max() > 2e-4 or abs(np.linalg.det(F) - 1) > 3e-4:
        fail("%s: frame not orthonormal/direct\n%s" % (tag, F))
    e = cmat @ (P[0] - P[2])
    if np.abs(F[:, 2] - e / np.linalg.norm(e)).max() > 2e-5:
        fail("%s: z axis not along C(P1-P3)" % tag)
    if not np.dot(F[:, 0], cmat @ (P[1] - P[2])) > 0:
        fail("%s: x . C(P2-P3) not positive" % tag)
    phi_s, theta_s, chi_s = Rotation.from_matrix(F).as_euler("ZYZ", degrees=True)
    blocks = got["blocks"]
    for kind in "SC":
        if kind not in blocks:
            continue
        l1, _, l3, _ = blocks[kind]["atoms"][0]
        theta, phi, chi = f(l1, 66, 74), f(l1, 75, 83), f(l3, 57, 65)
        same = (angle_close(phi, phi_s, 2e-3) and angle_close(theta, theta_s, 2e-3) and angle_close(chi, chi_s, 2e-3))
        if not same and np.abs(polar(phi, theta, chi) - F).max() > 5e-5:
            fail("%s %s: angles %s vs scipy %s" % (tag, kind, (phi, theta, chi), (phi_s, theta_s, chi_s)))
        if np.abs([f(l3, 30 + 9 * k, 38 + 9 * k) - P[2][k] for k in range(3)]).max() > 1e-5:
            fail("%s %s: centre is not P3" % (tag, kind))
    ref = blocks.get("C") or blocks.get("S") or blocks.get("Z")
    x = np.array([[f(a[0], 12 + 9 * k, 20 + 9 * k) for k in range(3)] for a in ref["atoms"]])
    if mol["kind"] == "F" and np.abs(x - np.array(mol["atoms"])).max() > 1e-5:
        fail("%s: block positions are not the input's" % tag)
    cart = (F.T @ (cmat @ (x - P[2]).T)).T
    if "C" in blocks:
        c = np.array([[f(a[2], 3, 11), f(a[2], 12, 20), f(a[2], 21, 29)] for a in blocks["C"]["atoms"]])
        if np.abs(c - cart).max() > 2e-3:
            fail("%s C: internal coordinates %s vs F^T C (x - P3) %s" % (tag, c, cart))
    if "S" in blocks:
        s = np.array([[f(a[2], 3, 11), f(a[2], 12, 20), f(a[2], 21, 29)] for a in blocks["S"]["atoms"]])
        r, t, p = s[:, 0], np.radians(s[:, 1]), np.radians(s[:, 2])
        back = np.stack([r * np.sin(t) * np.cos(p), r * np.sin(t) * np.sin(p), r * np.cos(t)], axis=1)
        if np.abs(back - cart).max() > 2e-3:
            fail("%s S: spherical back to Cartesian %s vs %s" % (tag, back, cart))
    if "Z" in blocks:
        atoms = blocks["Z"]["atoms"]
        pos = cmat @ x.T  # any frame: the triples are invariants
        pos = pos.T
        for n, (l1, _, l3, _) in enumerate(atoms):
            if n == 0:
                continue
            conn = [int(l1[64 + 4 * k:68 + 4 * k]) for k in range(3)]
            d, a, t = f(l3, 3, 11), f(l3, 12, 20), f(l3, 21, 29)
            d0 = np.linalg.norm(pos[n] - pos[conn[0] - 1])
            if abs(d - d0) > 2e-4:
                fail("%s Z atom %d: distance %g vs %g" % (tag, n + 1, d, d0))
            if n >= 2:
                _, a0, _ = zmatrix_triple(pos[n], pos[conn[0] - 1], pos[conn[1] - 1], pos[conn[1] - 1])
                if abs(a - a0) > 5e-3:  # x is rounded to 1e-5 (f9.5)
                    fail("%s Z atom %d: bond angle %g vs %g" % (tag, n + 1, a, a0))
            if n >= 3:
                _, _, t0 = zmatrix_triple(pos[n], pos[conn[0] - 1], pos[conn[1] - 1], pos[conn[2] - 1])
                # The suite's torsion is positive towards (P2 - P1) x (P3 - P2):
                # minus the IUPAC dihedral X-P1-P2-P3 computed here.
                if not angle_close(t, -t0, 5e-3):
                    fail("%s Z atom %d: torsion %g vs %g" % (tag, n + 1, t, t0))
        l1, _, l3, _ = atoms[0]
        R = polar(f(l1, 75, 83), f(l1, 66, 74), f(l3, 57, 65))
        x0 = np.array([f(l3, 30 + 9 * k, 38 + 9 * k) for k in range(3)])
        if np.abs(x0 - x[0]).max() > 2e-5:
            fail("%s Z: centre %s is not atom 1 %s" % (tag, x0, x[0]))
        if len(atoms) > 1:
            d12 = f(atoms[1][2], 3, 11)
            x2 = x0 + np.linalg.solve(cmat, R @ np.array([d12, 0, 0]))
            if np.abs(x2 - x[1]).max() > 1e-4:
                fail("%s Z: its angles put atom 2 at %s, not %s" % (tag, x2, x[1]))
    for kind, blk in blocks.items():
        check_block_layout(tag, kind, blk)
    if VERBOSE:
        print("ok %s: blocks %s" % (tag, "".join(sorted(blocks))))


def main():
    if "--check" not in sys.argv[1:]:
        print(__doc__)
        return 2
    program = find_program("bodyform", ROOT)
    names = sorted(n[:-5] for n in os.listdir(DATA) if n.endswith(".tpcr"))
    if not names:
        fail("no golden files")
    for name in names:
        golden = open(os.path.join(DATA, name + ".tpcr")).read()
        if program:
            with tempfile.TemporaryDirectory() as d:
                subprocess.run([program, os.path.join(DATA, name + ".gni"), os.path.join(d, name)],
                               stdout=subprocess.DEVNULL, check=False)
                fresh = open(os.path.join(d, name + ".tpcr")).read()
                if fresh != golden:
                    fail("%s: a fresh run differs from the golden file" % name)
        cell, mols = read_gni(os.path.join(DATA, name + ".gni"))
        cmat = cell_matrix(*cell)
        got = parse_tpcr(golden)
        for n, mol in enumerate(mols, 1):
            if mol["frame"] is None or n not in got:
                continue
            check_molecule("%s #%d" % (name, n), cmat, mol, got[n])
    print("%d disagreements" % len(FAILS))
    return 1 if FAILS else 0


if __name__ == "__main__":
    sys.exit(main())
