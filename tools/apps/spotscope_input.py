#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Spotscope's generated reflections and their |F| against cctbx.

    /usr/bin/python3 tools/apps/spotscope_input.py --check [--binary SPOTSCOPE_TESTS]

For a few structures (NaCl in F m -3 m with X-rays and with neutrons, a
monoclinic P 1 21/c 1 and an acentric P 21 21 21 structure with atoms in
general positions, and a hexagonal P 63/m m c one with a 6_3 screw and a c
glide), a gni file is written and read by the input reader through the test
binary's probe (InputProbe.WritesTheCrystalReflections, given the file by
$SPOTSCOPE_INPUT_PROBE), which prints the crystal reflections the reader
generated with their calculated values.

The reader lists every reflection with s = sin(theta)/lambda between 1e-4
and 1/d_min, that is every node down to the spacing d_min/2, absences left
out, without reduction by symmetry. So the list must equal, as a set,

    miller.build_set(crystal.symmetry(uc, s), anomalous_flag=True,
                     d_min=d_min/2).expand_to_p1().indices()

and |F| of each must equal, within 1e-3,

    xs.structure_factors(anomalous_flag=True, d_min=d_min/2,
                         algorithm="direct").f_calc().expand_to_p1().amplitudes()

with the scattering_type_registry table "it1992" for X-rays (no f', f'':
the reader passes no wavelength to the list calculation) and "neutron" for
neutrons. For electrons the library takes the Mott-Bethe form factor
0.023934 (Z - f_x(s)) / s^2 of the same X-ray table, so the reference is
that sum written out here over cctbx's P1 expansion of the sites (Z from
cctbx's tiny_pse) rather than cctbx's own electron table, a different
parametrisation. cctbx gives scattering lengths in fm, the library in 1e-12 cm, so
the neutron |F| of cctbx are divided by 10 first. The gni atoms carry no
occupancy: the reader gives each its site multiplicity over the general
multiplicity, which is the full site as cctbx has it with occupancy 1.

No reflection of these cases lies within 1e-4 A of the d_min/2 limit
(checked), so float rounding at the boundary cannot change the sets.

Exit 0 when everything agrees, 1 on a disagreement, 77 (skipped) without
cctbx or the test binary.
"""
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

from program_finder import find_test_binary  # noqa: E402

try:
    from cctbx import crystal, miller, xray
    from cctbx.array_family import flex
    from cctbx import adptbx
    from cctbx.eltbx import tiny_pse
except ImportError:
    print("cctbx not available")
    sys.exit(77)

# name, cell, space group, atoms (label, type, x, y, z, B), d_min, radiation
CASES = [
    ("nacl_xray", (5.64, 5.64, 5.64, 90, 90, 90), "F m -3 m",
     [("Na1", "Na", 0, 0, 0, 1.0), ("Cl1", "Cl", 0.5, 0.5, 0.5, 1.0)], 1.0, None),
    ("nacl_neutron", (5.64, 5.64, 5.64, 90, 90, 90), "F m -3 m",
     [("Na1", "Na", 0, 0, 0, 1.0), ("Cl1", "Cl", 0.5, 0.5, 0.5, 1.0)], 1.0, "neutrons"),
    ("mono_xray", (5.1, 6.2, 7.3, 90, 95.5, 90), "P 1 21/c 1",
     [("Fe1", "Fe", 0.1234, 0.2345, 0.3456, 0.6), ("O1", "O", 0.4321, 0.1111, 0.2222, 1.1),
      ("C1", "C", 0.7777, 0.6543, 0.0555, 1.5)], 1.4, None),
    ("ortho_neutron", (6.3, 7.1, 8.4, 90, 90, 90), "P 21 21 21",
     [("Si1", "Si", 0.111, 0.222, 0.333, 0.5), ("O1", "O", 0.321, 0.654, 0.987, 0.9)], 1.5, "neutron"),
    ("hex_xray", (3.2, 3.2, 5.2, 90, 90, 120), "P 63/m m c",
     [("Zn1", "Zn", 1 / 3., 2 / 3., 0.25, 0.7)], 0.9, None),
    ("mono_electron", (5.1, 6.2, 7.3, 90, 95.5, 90), "P 1 21/c 1",
     [("Fe1", "Fe", 0.1234, 0.2345, 0.3456, 0.6), ("O1", "O", 0.4321, 0.1111, 0.2222, 1.1)], 1.4,
     "electrons"),
]


def gni_text(cell, group, atoms, d_min, radiation):
    lines = ["Title probe", "Cell " + " ".join("%.6f" % v for v in cell), "Spgr " + group]
    for label, kind, x, y, z, b in atoms:
        lines.append("Atom %s %s %.6f %.6f %.6f %.4f" % (label, kind, x, y, z, b))
    lines.append("D_MIN %.4f" % d_min)
    if radiation:
        lines.append("RADIATION " + radiation)
    return "\n".join(lines) + "\n"


def probe(binary, gni, out):
    env = dict(os.environ, SPOTSCOPE_INPUT_PROBE=gni, SPOTSCOPE_INPUT_PROBE_OUT=out)
    subprocess.run([binary, "--gtest_filter=InputProbe.*"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = {}
    with open(out) as f:
        head = f.readline().split()
        for line in f:
            w = line.split()
            if w[0] == "box":
                raise RuntimeError("the reader refused the file: " + line.strip())
            rows[(int(w[0]), int(w[1]), int(w[2]))] = float(w[4])
    return head, rows


def reference(cell, group, atoms, d_min, radiation):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
    indices = miller.build_set(cs, anomalous_flag=True, d_min=d_min / 2).expand_to_p1().indices()
    scatterers = flex.xray_scatterer()
    for label, kind, x, y, z, b in atoms:
        scatterers.append(xray.scatterer(label=label, site=(x, y, z), u=adptbx.b_as_u(b),
                                         occupancy=1.0, scattering_type=kind))
    xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
    neutron = radiation is not None and "neu" in radiation
    xs.scattering_type_registry(table="neutron" if neutron else "it1992")
    fc = xs.structure_factors(anomalous_flag=True, d_min=d_min / 2, algorithm="direct").f_calc()
    amplitudes = fc.expand_to_p1().amplitudes()
    scale = 0.1 if neutron else 1.0
    f = {tuple(h): a * scale for h, a in zip(amplitudes.indices(), amplitudes.data())}
    if radiation is not None and "elec" in radiation:
        f = electron_amplitudes(xs, indices)
    uc = cs.unit_cell()
    near = [h for h in indices if abs(uc.d(h) - d_min / 2) < 1e-4]
    return set(tuple(h) for h in indices), f, near


def electron_amplitudes(xs, indices):
    """|F| with Mott-Bethe form factors from the it1992 X-ray gaussians."""
    registry = xs.scattering_type_registry(table="it1992")
    p1 = xs.expand_to_p1()
    uc = xs.unit_cell()
    out = {}
    for h in indices:
        s2 = uc.d_star_sq(h) / 4.0
        re = im = 0.0
        for sc in p1.scatterers():
            fx = registry.gaussian(sc.scattering_type).at_d_star_sq(4.0 * s2)
            z = tiny_pse.table(sc.scattering_type).atomic_number()
            fe = 0.023934 * (z - fx) / s2 * math.exp(-adptbx.u_as_b(sc.u_iso) * s2) * sc.occupancy
            phase = 2 * math.pi * (h[0] * sc.site[0] + h[1] * sc.site[1] + h[2] * sc.site[2])
            re += fe * math.cos(phase)
            im += fe * math.sin(phase)
        out[tuple(h)] = math.hypot(re, im)
    return out


def main():
    binary = find_test_binary("spotscope_tests", os.path.join("apps", "spotscope"), ROOT,
                              "SPOTSCOPE_TESTS_BINARY")
    if binary is None:
        print("spotscope_tests not built")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory(prefix="spotscope_input_") as tmp:
        for name, cell, group, atoms, d_min, radiation in CASES:
            gni = os.path.join(tmp, name + ".gni")
            with open(gni, "w") as f:
                f.write(gni_text(cell, group, atoms, d_min, radiation))
            head, rows = probe(binary, gni, os.path.join(tmp, name + ".out"))
            want, f_ref, near = reference(cell, group, atoms, d_min, radiation)
            got = set(rows)
            worst = 0.0
            for h in got & want:
                worst = max(worst, abs(rows[h] - f_ref[h]))
            ok = got == want and worst < 1e-3 and not near
            print("%-14s %-11s n=%5d (cctbx %5d) missing %d extra %d max|dF| %.2e  %s" %
                  (name, group, len(got), len(want), len(want - got), len(got - want), worst,
                   "ok" if ok else "FAIL"))
            if near:
                print("   reflections at the d_min/2 limit:", near[:5])
            if not ok:
                failures += 1
                for h in sorted(want - got)[:5]:
                    print("   missing", h)
                for h in sorted(got - want)[:5]:
                    print("   extra", h)
    return 1 if failures else 0


if __name__ == "__main__":
    if "--check" not in sys.argv:
        print(__doc__)
    sys.exit(main())
