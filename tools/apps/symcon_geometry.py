#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Symcon's geometry options against cctbx, numpy and scipy.

The real program is run with piped answers (found as tools/apps/program_finder
says; ctest runs this check in the build tree as symcon.geometry_check) and
its screens are parsed:

- option 1: the direct and reciprocal metric tensors, the volume and, for the
  frame x // a, the crystal-to-Cartesian matrix agree with
  uctbx.unit_cell(p).metrical_matrix(), .reciprocal_metrical_matrix(),
  .volume() and .orthogonalization_matrix(); for the frame z // c the matrix
  C satisfies C^T C = G with z along c and b in the yz-plane;
- option 8: the new cell's metric tensor is M G M^T;
- options 3, 4, 5: the angles are acos(u.G.v / |u||v|), acos(h.G*.k / ...)
  and acos(h.u / (|h*||u|));
- options 6, 7: the unit vectors on the three bases from G, G* and the
  orthogonalisation matrix;
- option 12: u, v, w are the columns of
  Rotation.from_euler('ZYZ', [phi, theta, chi], degrees=True).as_matrix(), and
  the angles of a direct and a reciprocal direction with them follow from
  the orthogonalisation matrix.

Exit status 0 when everything agrees, 1 otherwise, 77 when cctbx, scipy or
the program is missing. --check is accepted (and is what ctest passes).
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from program_finder import find_program  # noqa: E402

try:
    import numpy as np
    from cctbx import uctbx
    from scipy.spatial.transform import Rotation
except ImportError as e:  # pragma: no cover
    print("symcon_geometry: skipped (%s)" % e)
    sys.exit(77)

PROGRAM = find_program("symcon", ROOT)
if PROGRAM is None:
    print("symcon_geometry: skipped (no symcon program built)")
    sys.exit(77)

CELLS = [
    (5.1, 6.3, 7.7, 81.2, 97.4, 103.9),   # triclinic
    (9.1, 5.3, 11.2, 90.0, 106.5, 90.0),  # monoclinic
    (3.2, 3.2, 5.2, 90.0, 90.0, 120.0),   # hexagonal
]
TRANSFORMATIONS = [
    ("2a+b,c,-b", [[2, 1, 0], [0, 0, 1], [0, -1, 0]]),
    ("a-b,a+b,c", [[1, -1, 0], [1, 1, 0], [0, 0, 1]]),
    ("-a,-b,c+a/2", [[-1, 0, 0], [0, -1, 0], [0.5, 0, 1]]),
]
PAIRS = [((1, 0, 0), (0, 1, 0)), ((1, 2, 3), (-2, 1, 0.5)), ((1, 1, 0), (2, 2, 0)), ((0, 1, -1), (1, -3, 2))]
EULER = [(0.0, 0.0, 0.0), (30.0, 40.0, 50.0), (-75.0, 200.0, 130.0), (12.5, -33.0, 179.0)]

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def close(what, got, want, tol):
    got, want = np.asarray(got, float), np.asarray(want, float)
    if got.shape != want.shape or not np.all(np.abs(got - want) <= tol):
        fail("%s: got %s, expected %s (tolerance %g)" % (what, got.tolist(), want.tolist(), tol))


def symcon(geometry_answers, cell=None, frame="A"):
    """The screen of one run: into the geometry menu, the cell entered
    first when given, the answers, then out of the program."""
    typed = "5\n"
    if cell is not None:
        typed += "1\n1\n%s\n%s\n\n0\n" % (frame, " ".join("%.6g" % x for x in cell))
    typed += geometry_answers + "0\n0\n\n"
    r = subprocess.run([PROGRAM], input=typed, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        fail("symcon ended with status %d for %r" % (r.returncode, typed))
    return r.stdout


def numbers(line):
    return [float(x) for x in re.findall(r"-?\d+\.\d+", line)]


def cell_blocks(screen):
    """The metric tensors, the Cartesian matrix and the volume of every cell
    printout of the screen, in order."""
    lines = screen.split("\n")
    out = []
    for i, line in enumerate(lines):
        if line.strip() == "Metric information:":
            block = {}
            for j in range(i, min(i + 40, len(lines))):
                text = lines[j]
                if "Direct Cell Volume =" in text:
                    block["volume"] = float(text.split("=")[1])
                if text.strip().startswith("GD") and "GR" in text:
                    rows = [numbers(lines[j + k]) for k in (1, 2, 3)]
                    block["GD"] = [r[:3] for r in rows]
                    block["GR"] = [r[3:] for r in rows]
                if text.strip().startswith("Cr_Orth_cel"):
                    block["C"] = [numbers(lines[j + k])[:3] for k in (1, 2, 3)]
            out.append(block)
    return out


def metric(uc):
    g = uc.metrical_matrix()  # a^2, b^2, c^2, ab cos gamma, ac cos beta, bc cos alpha
    return np.array([[g[0], g[3], g[4]], [g[3], g[1], g[5]], [g[4], g[5], g[2]]])


def reciprocal_metric(uc):
    g = uc.reciprocal_metrical_matrix()
    return np.array([[g[0], g[3], g[4]], [g[3], g[1], g[5]], [g[4], g[5], g[2]]])


def angle(cosine):
    return np.degrees(np.arccos(np.clip(cosine, -1.0, 1.0)))


def check_cells():
    for p in CELLS:
        uc = uctbx.unit_cell(p)
        g, gr = metric(uc), reciprocal_metric(uc)
        for frame in ("A", "C"):
            blocks = cell_blocks(symcon("1\n2\n\n0\n", p, frame))
            if len(blocks) != 2:
                fail("cell %s frame %s: %d printouts instead of 2" % (p, frame, len(blocks)))
                continue
            for b in blocks:
                close("GD of %s" % (p,), b["GD"], g, 1e-4 * np.abs(g).max() + 1e-4)
                close("GR of %s" % (p,), b["GR"], gr, 2e-6 + 1e-5 * np.abs(gr).max())
                close("volume of %s" % (p,), b["volume"], uc.volume(), 2e-5 * uc.volume() + 1e-4)
                c = np.array(b["C"])
                if frame == "A":
                    o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
                    close("Cr_Orth_cel (x // a) of %s" % (p,), c, o, 2e-4)
                else:
                    close("C^T C (z // c) of %s" % (p,), c.T @ c, g, 2e-3)
                    close("z // c: c along z, b in yz of %s" % (p,), [c[0, 1], c[0, 2], c[1, 2], c[2, 2]],
                          [0, 0, 0, p[2]], 2e-4)


def check_basis_change():
    for p in CELLS:
        g = metric(uctbx.unit_cell(p))
        answers = "8\n" + "".join(text + "\n\n" for text, _ in TRANSFORMATIONS) + "\n"
        blocks = cell_blocks(symcon(answers, p, "A"))
        if len(blocks) != 1 + len(TRANSFORMATIONS):  # the entered cell, then the new ones
            fail("basis change of %s: %d printouts" % (p, len(blocks)))
            continue
        for (text, m), b in zip(TRANSFORMATIONS, blocks[1:]):
            m = np.array(m, float)
            want = m @ g @ m.T
            close("M GD M^T of %s by %s" % (p, text), b["GD"], want, 2e-4 * np.abs(want).max() + 2e-4)


def angle_lines(screen):
    return [float(line[11:21]) for line in screen.split("\n") if line.startswith("     Angle:")]


def check_angles():
    for p in CELLS:
        uc = uctbx.unit_cell(p)
        g, gr = metric(uc), reciprocal_metric(uc)
        vec = lambda v: " ".join("%g" % x for x in v)  # noqa: E731
        answers = "".join("%s\n%s\n\n" % (vec(a), vec(b)) for a, b in PAIRS) + "\n"
        for option, ga, gb, mixed in (("3", g, g, False), ("4", gr, gr, False), ("5", gr, g, True)):
            got = angle_lines(symcon(option + "\n" + answers, p, "A"))
            want = []
            for a, b in PAIRS:
                a, b = np.array(a, float), np.array(b, float)
                la, lb = np.sqrt(a @ ga @ a), np.sqrt(b @ gb @ b)
                # h.u is the scalar product of a reciprocal and a direct vector.
                want.append(angle((a @ b if mixed else a @ ga @ b) / (la * lb)))
            close("option %s angles in %s" % (option, p), got, want, 5e-4)


def check_unit_vectors():
    for p in CELLS:
        uc = uctbx.unit_cell(p)
        g, gr = metric(uc), reciprocal_metric(uc)
        o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
        directions = [v for pair in PAIRS for v in pair]
        answers = "".join("%s\n\n" % " ".join("%g" % x for x in v) for v in directions) + "\n"
        for option in ("6", "7"):
            screen = symcon(option + "\n" + answers, p, "A")
            results = re.findall(r"(?:\[hkl\]\*|\[uvw\] ): \[(.*)\]  -> Unit vector: \[(.*)\]\n"
                                 r" +Cartesian Unit vector.*: \[(.*)\]\n +\w+ Unit vector.*: \[(.*)\]", screen)
            if len(results) != len(directions):
                fail("option %s in %s: %d results" % (option, p, len(results)))
                continue
            for k, v in enumerate(directions):
                v = np.array(v, float)
                typed, first, cart, other = (numbers(x) for x in results[k])
                close("option %s %s echoed" % (option, v), typed, v, 1e-9)
                if option == "6":  # [uvw]: on a, Cartesian, on a*
                    c = o @ v
                    r = g @ v
                    want = [v / np.linalg.norm(c), c / np.linalg.norm(c), r / np.linalg.norm(o @ gr @ r)]
                else:  # [hkl]*: on a*, Cartesian, on a
                    c = o @ gr @ v
                    d = gr @ v
                    want = [v / np.linalg.norm(c), c / np.linalg.norm(c), d / np.linalg.norm(o @ d)]
                close("option %s %s own basis" % (option, v), first, want[0], 2e-4 * max(1, np.abs(want[0]).max()))
                close("option %s %s Cartesian" % (option, v), cart, want[1], 2e-4)
                close("option %s %s other basis" % (option, v), other, want[2], 2e-4 * max(1, np.abs(want[2]).max()))


def check_euler():
    direct, reciprocal = (1, 2, -1), (0, 1, 3)
    for p in CELLS:
        uc = uctbx.unit_cell(p)
        gr = reciprocal_metric(uc)
        o = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
        answers = "12\n" + "".join("%g %g %g\n%s\n%s\n\n" % (chi, phi, theta, " ".join(map(str, direct)),
                                                             " ".join(map(str, reciprocal)))
                                   for chi, phi, theta in EULER) + "\n"
        screen = symcon(answers, p, "A")
        frames = re.findall(r" => u =\((.*)\)\n => v =\((.*)\)\n => w =\((.*)\)\n", screen)
        angles = [numbers(l)[0] for l in screen.split("\n") if l.startswith("    Angle(")]
        if len(frames) != len(EULER) or len(angles) != 6 * len(EULER):
            fail("Euler option in %s: %d frames, %d angles" % (p, len(frames), len(angles)))
            continue
        e_direct = o @ np.array(direct, float)
        e_recip = o @ gr @ np.array(reciprocal, float)
        for k, ((chi, phi, theta), f) in enumerate(zip(EULER, frames)):
            r = Rotation.from_euler("ZYZ", [phi, theta, chi], degrees=True).as_matrix()
            got = np.array([numbers(x) for x in f]).T  # columns u, v, w
            close("frame of %s" % ((chi, phi, theta),), got, r, 2e-5)
            want = [angle(r[:, j] @ e / np.linalg.norm(e)) for e in (e_direct, e_recip) for j in range(3)]
            close("Euler angles of %s in %s" % ((chi, phi, theta), p), angles[6 * k:6 * k + 6], want, 5e-4)


def main():
    check_cells()
    check_basis_change()
    check_angles()
    check_unit_vectors()
    check_euler()
    if failures:
        print("symcon_geometry: %d disagreements" % len(failures))
        return 1
    print("symcon_geometry: the cells, basis changes, angles, unit vectors and Euler frames agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
