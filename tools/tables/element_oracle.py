#!/usr/bin/python3
"""Writes cctbx's neutron and weight data for every element-table symbol.

For each of the 108 symbols of the element table: the cctbx label, the bound
coherent scattering length (real part, fm) and the absorption cross-section
at 2200 m/s (barns) of eltbx.neutron.neutron_news_1992_table (Sears, Neutron
News 3 (1992) 26), and the atomic weight of eltbx.tiny_pse. "-" where cctbx
has no entry. The element-table generator takes the absorption column from
this file; the tests compare the table with it.

Usage: /usr/bin/python3 tools/tables/element_oracle.py
Writes lib/tables/tests/data/element_sears1992.txt.
"""
import os
import subprocess

from cctbx.eltbx import neutron, tiny_pse

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "lib", "tables", "tests", "data", "element_sears1992.txt")

# Atomic numbers 1 to 103 in table order, then KU, HA and the three extras.
SYMBOLS = """H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu
Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd
Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa
U Np Pu Am Cm Bk Cf Es Fm Md No Lr Ku Ha Bs Ze D""".split()
assert len(SYMBOLS) == 108


def neutron_row(sym):
    if sym in ("Ku", "Ha", "Bs", "Ze"):
        return "-", "-", "-"
    try:
        t = neutron.neutron_news_1992_table(sym, True)
    except (RuntimeError, ValueError):
        return "-", "-", "-"
    return t.label(), "%.7g" % t.bound_coh_scatt_length().real, "%.7g" % t.abs_cross_sect()


def weight(sym, z):
    if sym in ("Ku", "Ha", "Bs", "Ze"):
        return "-"
    p = tiny_pse.table(sym, True)
    if p.atomic_number() != z and sym != "D":
        return "-"
    return "%.7g" % p.weight()


def main():
    lines = [
        "# cctbx neutron_news_1992_table and tiny_pse for the element-table symbols",
        "# Written by: /usr/bin/python3 tools/tables/element_oracle.py",
        "# Debian python3-cctbx %s" % subprocess.run(
            ["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
            capture_output=True, text=True).stdout,
        "# position symbol cctbx_label b_coh_real_fm sigma_abs_barn tiny_pse_weight",
    ]
    for i, sym in enumerate(SYMBOLS, start=1):
        z = i if i <= 105 else 0
        label, b, a = neutron_row(sym)
        lines.append("%d %s %s %s %s %s" % (i, sym.upper(), label, b, a, weight(sym, z)))
    with open(OUT, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
