#!/usr/bin/python3
# Line lists of known structures for the whole-run checks of bisectix06: for
# every structure below cctbx builds the reflections of its cell and space
# group (miller.build_set, two_theta at 1.540598 A); lines closer than 0.02 deg
# are merged, the first LINES kept and rounded to 0.01 deg. Variants: a zero
# shift put on every line ("_z", +0.04 deg, the run detects it: ZERO_search 1,
# zero refined) and an impurity line ("_i", a line half-way between two lines
# of the list, with one unindexed line tolerated). Every list searches all six
# crystal systems with option 0. Writes one .bsx per case and the truth table
# structures.txt (case, system word of the highest metric symmetry, the cell,
# its Niggli cell) into the directory given. Run by hand:
#   /usr/bin/python3 tools/apps/bisectix06_structures.py apps/bisectix06/tests/data/structures
import os
import sys

import cctbx
from cctbx import crystal, miller, sgtbx, uctbx
import cctbx.sgtbx.lattice_symmetry

WAVE = 1.540598
WORDS = {"Cubic": "Cubic", "Tetragonal": "Tetrag.", "Hexagonal": "Hexag.", "Trigonal": "Hexag.",
         "Orthorhombic": "Orthorh.", "Monoclinic": "Monocl.", "Triclinic": "Tricl."}

# name, cell, space group, number of lines, source of the cell
STRUCTURES = [
    ("nacl", (5.6402, 5.6402, 5.6402, 90, 90, 90), "F m -3 m", 20, "halite NaCl (Walker et al. 2004)"),
    ("fluorite", (5.4626, 5.4626, 5.4626, 90, 90, 90), "F m -3 m", 20, "fluorite CaF2 (Batchelder 1964)"),
    ("spinel", (8.0832, 8.0832, 8.0832, 90, 90, 90), "F d -3 m", 25, "spinel MgAl2O4 (Finger 1986)"),
    ("cscl", (4.123, 4.123, 4.123, 90, 90, 90), "P m -3 m", 20, "CsCl (Wyckoff)"),
    ("rutile", (4.5937, 4.5937, 2.9587, 90, 90, 90), "P 42/m n m", 25, "rutile TiO2 (Baur 1956)"),
    ("anatase", (3.7845, 3.7845, 9.5143, 90, 90, 90), "I 41/a m d :1", 25, "anatase TiO2 (Horn 1972)"),
    ("zircon", (6.607, 6.607, 5.982, 90, 90, 90), "I 41/a m d :1", 25, "zircon ZrSiO4 (Hazen 1979)"),
    ("zincite", (3.24982, 3.24982, 5.20661, 90, 90, 120), "P 63 m c", 25, "zincite ZnO (Kisi 1989)"),
    ("corundum", (4.7589, 4.7589, 12.991, 90, 90, 120), "R -3 c :H", 25, "corundum Al2O3 (Lewis 1982)"),
    ("quartz", (4.9134, 4.9134, 5.4052, 90, 90, 120), "P 32 2 1", 25, "alpha quartz SiO2 (Levien 1980)"),
    ("barite", (8.884, 5.457, 7.157, 90, 90, 90), "P n m a", 30, "barite BaSO4 (Hill 1977)"),
    ("forsterite", (4.7535, 10.1943, 5.9807, 90, 90, 90), "P b n m", 30, "forsterite Mg2SiO4 (Hazen 1976)"),
    ("anhydrite", (6.993, 6.995, 6.245, 90, 90, 90), "A m m a", 25, "anhydrite CaSO4 (Hawthorne 1975)"),
    ("baddeleyite", (5.1505, 5.2116, 5.3173, 90, 99.23, 90), "P 1 21/c 1", 30,
     "baddeleyite ZrO2 (Howard 1988)"),
    ("azurite", (5.0109, 5.8485, 10.345, 90, 92.43, 90), "P 1 21/c 1", 30, "azurite Cu3(CO3)2(OH)2 (Zigan 1977)"),
    ("gypsum", (5.679, 15.202, 6.522, 90, 118.43, 90), "C 1 2/c 1", 30, "gypsum CaSO4.2H2O (Pedersen 1982)"),
    ("monazite", (6.7902, 7.0203, 6.4674, 90, 103.38, 90), "P 1 21/n 1", 30, "monazite CePO4 (Ni 1995)"),
    ("kyanite", (7.1262, 7.852, 5.5724, 89.99, 101.11, 106.03), "P -1", 30, "kyanite Al2SiO5 (Yang 1997)"),
    ("chalcanthite", (6.1224, 10.7223, 5.9681, 82.35, 107.33, 102.60), "P -1", 30,
     "chalcanthite CuSO4.5H2O (Bacon 1975)"),
    ("wollastonite", (7.925, 7.320, 7.065, 99.53, 100.56, 83.43), "P -1", 30, "wollastonite CaSiO3 (Ohashi 1984)"),
]
# Variants: (suffix, zero shift put on the lines, impurity line)
VARIANTS = {
    "nacl": ["", "_z", "_i"], "spinel": ["", "_z"], "rutile": ["", "_z", "_i"], "anatase": ["", "_i"],
    "zincite": ["", "_z"], "corundum": ["", "_i"], "barite": ["", "_z", "_i"], "forsterite": ["", "_i"],
    "baddeleyite": ["", "_z", "_i"], "azurite": ["", "_i"], "monazite": ["", "_z"],
    "kyanite": ["", "_z", "_i"], "chalcanthite": ["", "_i"],
}


def two_thetas(cell, sg, merge=0.02):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sg)
    ms = miller.build_set(cs, anomalous_flag=False, d_min=WAVE / 2 / 0.9999)
    out = []
    for t in sorted(ms.two_theta(wavelength=WAVE, deg=True).data()):
        if out and t - out[-1][-1] < merge:
            out[-1].append(t)
        else:
            out.append([t])
    return [sum(g) / len(g) for g in out]


def system_word(uc):
    cs = crystal.symmetry(unit_cell=uc, space_group_symbol="P 1")
    top = sgtbx.lattice_symmetry.metric_subgroups(cs, max_delta=0.1).result_groups[0]
    return WORDS[top["ref_subsym"].space_group().crystal_system()]


def write_case(outdir, case, title, source, cell, sg, tt, zero, impurity):
    n_imp = 1 if impurity else 0
    with open(os.path.join(outdir, case + ".bsx"), "w") as f:
        f.write("# %s: cell %s, space group %s\n" % (title, " ".join("%g" % x for x in cell), sg))
        f.write("# lines: cctbx %s miller.build_set(...).two_theta(1.540598, deg=True), merged below 0.02 deg,\n"
                % getattr(cctbx, "__version__", "python3-cctbx"))
        f.write("#   %d lines rounded to 0.01 deg, zero shift %+.3f deg%s\n"
                % (len(tt), zero, ", one impurity line" if impurity else ""))
        f.write("# command: /usr/bin/python3 tools/apps/bisectix06_structures.py DIR\n")
        f.write("! DATA FILE: %s.xy\n" % case)
        f.write("! INSTRM:  0\n")
        f.write("! WAVE: %.6f %.6f 1.0\n" % (WAVE, WAVE))
        f.write("%s (%s)\n" % (title, source))
        f.write("  %d  2  1  1  1  1  1  1\n" % len(tt))
        f.write("  25.00 25.00 25.00 0.0 1500.0 90.0 125.0\n")
        f.write("  %.6f 0.0 0.0 0.0\n" % WAVE)
        f.write("  0.030 10.0 %d %d %d   ! EPS FOM N_IMP ZERO_search ZERO_refinement\n"
                % (n_imp, 1 if zero else 0, 1 if zero else 0))
        for t in tt:
            f.write("  %8.3f\n" % t)


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    rows = []
    for name, cell, sg, n, source in STRUCTURES:
        uc = uctbx.unit_cell(cell)
        base = [round(t, 2) for t in two_thetas(cell, sg)[:n]]
        word = system_word(uc)
        nig = uc.niggli_cell().parameters()
        for suffix in VARIANTS.get(name, [""]):
            tt = list(base)
            zero = 0.04 if suffix == "_z" else 0.0
            impurity = suffix == "_i"
            if impurity:
                # half-way between lines 6 and 7: no line of the cell lies there
                tt.insert(6, round((tt[5] + tt[6]) / 2, 2))
                tt = tt[:n]
            tt = [t + zero for t in tt]
            case = name + suffix
            write_case(outdir, case, name, source, cell, sg, tt, zero, impurity)
            rows.append("%s %s %s %s" % (case, word, " ".join("%.5f" % x for x in uc.parameters()),
                                         " ".join("%.5f" % x for x in nig)))
    with open(os.path.join(outdir, "structures.txt"), "w") as f:
        f.write("# bisectix06 whole runs: case system a b c alpha beta gamma niggli(6)\n")
        f.write("# /usr/bin/python3 tools/apps/bisectix06_structures.py DIR\n")
        f.write("# cctbx %s (miller.build_set, sgtbx.lattice_symmetry.metric_subgroups, uctbx.niggli_cell)\n"
                % getattr(cctbx, "__version__", "python3-cctbx"))
        for r in rows:
            f.write(r + "\n")


main(sys.argv[1])
