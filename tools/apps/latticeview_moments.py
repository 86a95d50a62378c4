#!/usr/bin/python3
"""Truth table of latticeview's magnetic moments: for the magnetic scenes of
apps/latticeview/tests/data/magnetic, a numpy evaluation of the Revavuz sum
over the same components, operators (gemmi's reading of the SYMM and MSYM
texts), centrings and k vectors, at every position and lattice translation
inside the display box:

  m(q, T) = Re[ Rm_q S exp(-2 pi i (k . d_q + theta_q)) exp(-2 pi i (k . T + phi)) ]

with d_q the shift that brings the generated position into the cell and phi
the given phase plus k . s (s the shift of the given site into the cell).
SPHERICAL rows (modulus, phi, theta) are turned into the library cell's
Cartesian frame (z along c, x along a*; the frame of inv(B)^T with B the
Busing-Levy matrix), then into crystal components times the cell lengths.
The drawing frame has x along a, y in the ab plane.

  /usr/bin/python3 tools/apps/latticeview_moments.py
writes moments_oracle.txt and the moments listing of alternate.qsc
(moments_list_alternate.txt, written here with Python's own formatting); with
--check it derives both again and compares them with the committed ones
(exit 77 without numpy or gemmi)."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import numpy as np
    import gemmi
except ImportError:
    print("numpy or gemmi not available")
    sys.exit(77)

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "latticeview", "tests", "data",
                    "magnetic")
CASES = ["alternate", "centro", "helix", "monoclinic", "engine_two_phases"]
CENTRINGS = {"P": [(0, 0, 0)], "I": [(0, 0, 0), (0.5, 0.5, 0.5)], "C": [(0, 0, 0), (0.5, 0.5, 0)],
             "A": [(0, 0, 0), (0, 0.5, 0.5)], "B": [(0, 0, 0), (0.5, 0, 0.5)],
             "F": [(0, 0, 0), (0, 0.5, 0.5), (0.5, 0, 0.5), (0.5, 0.5, 0)]}


def op_of(text):
    op = gemmi.Op(text.strip())
    return np.array(op.rot, float) / op.DEN, np.array(op.tran, float) / op.DEN


def msym_of(text):
    t = text.strip().lower().replace("u", "x").replace("v", "y").replace("w", "z")
    parts = t.split(",")
    theta = float(parts[3]) if len(parts) > 3 else 0.0
    r, _ = op_of(",".join(parts[:3]))
    return r, theta


def floats(text, n):
    return [float(x) for x in text.replace("(", " ").replace(")", " ").split()[:n]]


def cells(p):
    a, b, c, al, be, ga = p
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    sg = math.sin(math.radians(ga))
    # drawing frame: x along a, y in the ab plane
    av = np.array([a, 0, 0])
    bv = np.array([b * cg, b * sg, 0])
    cx = c * cb
    cy = c * (ca - cb * cg) / sg
    cv = np.array([cx, cy, math.sqrt(c * c - cx * cx - cy * cy)])
    draw = np.column_stack([av, bv, cv])
    # library frame: z along c, x along a*
    astar = np.cross(bv, cv)
    e3 = cv / np.linalg.norm(cv)
    e1 = astar / np.linalg.norm(astar)
    e2 = np.cross(e3, e1)
    rot = np.vstack([e1, e2, e3])
    library = rot @ draw
    return draw, library


def read_scene(path):
    scene = {"cell": (10, 10, 10, 90, 90, 90), "box": (-0.15, 1.15) * 3, "blocks": [], "spherical": False}
    scene["box"] = (-0.15, 1.15, -0.15, 1.15, -0.15, 1.15)
    block = None
    for raw in open(path):
        line = raw.strip()
        if not line or line[0] == "!":
            continue
        word = line.split()[0].upper()
        if line == "{":
            block = {"lattice": "P", "centro": False, "k": [], "ops": [], "atoms": []}
            scene["blocks"].append(block)
        elif line == "}":
            block = None
        elif word == "CELL":
            scene["cell"] = tuple(floats(line[4:], 6))
        elif word == "BOX":
            scene["box"] = tuple(floats(line[3:], 6))
        elif word == "SPHERICAL":
            scene["spherical"] = True
        elif block is None:
            continue
        elif word == "LATTICE":
            letter = line.split()[1]
            block["centro"] = letter.startswith("-")
            block["lattice"] = letter.lstrip("-")[0]
        elif word == "K":
            block["k"].append(np.array(floats(line[1:], 3)))
        elif word == "SYMM":
            block["ops"].append([line[4:].strip(), []])
        elif word == "MSYM":
            block["ops"][-1][1].append(line[4:].strip())
        elif word == "MATOM":
            w = line.split()
            u = line.upper().split()
            scale = float(w[u.index("SCALE") + 1]) if "SCALE" in u else 1.0
            block["atoms"].append({"label": w[1], "symbol": w[2], "xyz": np.array([float(x) for x in w[3:6]]),
                                   "scale": scale, "rows": []})
        elif word == "SKP":
            v = floats(line[3:], 9)
            block["atoms"][-1]["rows"].append((int(v[0]), int(v[1]), v[2:8], v[8]))
    return scene


def coefficient(c, spherical, library, lengths):
    if not spherical:
        return np.array(c[0:3]) + 1j * np.array(c[3:6])
    parts = []
    for m, phi, theta in (c[0:3], c[3:6]):
        ph, th = math.radians(phi), math.radians(theta)
        xyz = m * np.array([math.sin(th) * math.cos(ph), math.sin(th) * math.sin(ph), math.cos(th)])
        parts.append(np.linalg.solve(library, xyz) * np.array(lengths))
    return parts[0] + 1j * parts[1]


def evaluate(name):
    scene = read_scene(os.path.join(DATA, name + ".qsc"))
    draw, library = cells(scene["cell"])
    unit = draw / np.linalg.norm(draw, axis=0)
    box = scene["box"]
    out = []
    for b, block in enumerate(scene["blocks"]):
        ops = [(op_of(s), [msym_of(m) for m in ms]) for s, ms in block["ops"]]
        if block["centro"]:
            ops = ops + [((-r, -t), ms) for (r, t), ms in ops]
        for atom in block["atoms"]:
            given = atom["xyz"]
            x = given - np.floor(given)
            s = x - given
            comps = [(k, st, coefficient(c, scene["spherical"], library, scene["cell"][:3]), ph)
                     for k, st, c, ph in atom["rows"]
                     if 1 <= k <= len(block["k"]) and 1 <= st <= len(ops[0][1])]
            positions = []
            for L in CENTRINGS[block["lattice"]]:
                for (r, t), ms in ops:
                    u = r @ x + t
                    p = u + np.array(L)
                    p = p - np.floor(p)
                    d = p - u
                    coeffs = []
                    for k, st, S, ph in comps:
                        kv = block["k"][k - 1]
                        rm, theta = ms[st - 1]
                        coeffs.append(rm @ S * np.exp(-2j * math.pi * (kv @ d + theta)))
                    positions.append((p, coeffs))
            out.append(("ATOM", b + 1, atom["label"], len(positions)))
            for q, (p, coeffs) in enumerate(positions):
                out.append(("POS", q + 1, p))
                rng = [range(int(box[2 * a]) - 1, int(box[2 * a + 1]) + 2) for a in range(3)]
                for i in rng[0]:
                    for j in rng[1]:
                        for kk in rng[2]:
                            T = np.array([i, j, kk])
                            pt = p + T
                            if not all(box[2 * a] <= pt[a] <= box[2 * a + 1] for a in range(3)):
                                continue
                            ms = []
                            for (k, st, S, ph), C in zip(comps, coeffs):
                                kv = block["k"][k - 1]
                                phase = ph + kv @ s
                                ms.append((k, st, (C * np.exp(-2j * math.pi * (kv @ T + phase))).real))
                            total = sum((m for _, _, m in ms), np.zeros(3))
                            out.append(("COPY", q + 1, i, j, kk, ms, total, np.linalg.norm(unit @ total),
                                        atom["scale"]))
                # envelope points (Cartesian, drawing frame, scale/2) at Q = 0, 50, 100, 150
                for Q in (0, 50, 100, 150):
                    v = np.zeros(3)
                    for (k, st, S, ph), C in zip(comps, coeffs):
                        phase = ph + block["k"][k - 1] @ s
                        v += (C * np.exp(-2j * math.pi * (Q / 200 + phase))).real
                    out.append(("ENV", q + 1, Q, atom["scale"] / 2 * (unit @ v)))
    return scene, out


def oracle_text():
    lines = ["# gemmi %s, numpy %s" % (gemmi.__version__, np.__version__),
             "# latticeview moments: CASE name; ATOM block label positions; COPY q i j k m(a) m(b) m(c) |U m| scale;",
             "# ENV q Q x y z (drawing frame, scale/2 applied)"]
    for name in CASES:
        _, rows = evaluate(name)
        lines.append("CASE " + name)
        for r in rows:
            if r[0] == "POS":
                continue
            if r[0] == "ATOM":
                lines.append("ATOM %d %s %d" % r[1:])
            elif r[0] == "COPY":
                _, q, i, j, k, ms, total, length, scale = r
                lines.append("COPY %d %d %d %d %.10f %.10f %.10f %.10f %.6f" % (q, i, j, k, *total, length, scale))
            else:
                _, q, Q, v = r
                lines.append("ENV %d %d %.10f %.10f %.10f" % (q, Q, *v))
    return "\n".join(lines) + "\n"


def f(x, w, d):
    s = "%*.*f" % (w, d, x)
    return s if len(s) <= w else "*" * w


def listing_text(name):
    """The moments listing of a scene of one block without derived operators,
    each value formatted here from numpy's values."""
    scene, rows = evaluate(name)
    block = scene["blocks"][0]
    out = [" Magnetic lattice type : " + block["lattice"], " ", " Magnetic k-vectors :"]
    for k in block["k"]:
        out.append("".join(f(v, 8, 3) for v in k))
    out += [" ", " Symmetry operations :"]
    for s, ms in block["ops"]:
        out.append("SYMM " + s.ljust(80))
        for m in ms:
            out.append(m.ljust(80))
    out.append(" ")
    for r in rows:
        if r[0] == "ATOM":
            atom = next(a for a in block["atoms"] if a["label"] == r[2])
            out.append("Atom : " + atom["label"].ljust(10) + atom["symbol"].ljust(2))
            out.append("-" * 84)
            out.append("        x        y        z        Translation    k MSYM     m(a)     m(b)     m(c)     Mtot")
        elif r[0] == "POS":
            out.append("".join(f(v, 9, 3) for v in r[2]))
        elif r[0] == "COPY":
            _, q, i, j, k, ms, total, length, scale = r
            out.append(" " * 30 + ("(%4d,%4d,%4d)" % (i, j, k)).ljust(80))
            for kn, st, m in ms:
                out.append(" " * 46 + "%5d%5d" % (kn, st) + "".join(f(v, 9, 3) for v in m))
            out.append(" " * 56 + "-" * 36)
            out.append(" " * 56 + "".join(f(v, 9, 3) for v in total) + f(length, 9, 3))
    return "\n".join(out) + "\n"


def main():
    if "--check" not in sys.argv:
        with open(os.path.join(DATA, "moments_oracle.txt"), "w") as fh:
            fh.write(oracle_text())
        with open(os.path.join(DATA, "moments_list_alternate.txt"), "w") as fh:
            fh.write(listing_text("alternate"))
        return 0
    for file, text in (("moments_oracle.txt", oracle_text()), ("moments_list_alternate.txt", listing_text("alternate"))):
        # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
        problem = text_difference(open(os.path.join(DATA, file)).read(), text, rel=1e-12)
        if problem:
            print(file + " differs from the numpy evaluation: " + problem)
            return 1
    print("moments oracle matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
