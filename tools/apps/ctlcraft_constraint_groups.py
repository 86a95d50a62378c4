#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A 500-atom control file whose atom codes share parameter numbers, and
numpy's group-by of those codes, for the editor's constraints tests and
benchmark.

    /usr/bin/python3 tools/apps/ctlcraft_constraint_groups.py           # writes both files
    /usr/bin/python3 tools/apps/ctlcraft_constraint_groups.py --check   # compares with them

The codes (seeded): 1800 of the 2500 slots x, y, z, Biso, Occ of 500 atoms
are refined; each takes a parameter number from 1 to 480 (every number
used) and a multiplier from {1, 0.5, -1, 2}: code = sign(m) (10 n + |m|).
The group-by: np.unique(numbers, return_inverse=True, return_counts=True);
each number held by two or more slots is one group, listed by its slots
(atom, slot; 1-based) in the order of the atoms and slots. The check exits
1 on a difference, 77 (skipped) when numpy cannot be imported.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

try:
    import numpy as np
except ImportError:
    np = None

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "ctlcraft", "tests", "data")
PCR = os.path.join(DATA, "constraints_500.pcr")
GROUPS = os.path.join(DATA, "constraints_500_groups.txt")
ATOMS, SLOTS, REFINED, NUMBERS = 500, 5, 1800, 480


def codes():
    rng = np.random.default_rng(83141)
    flat = np.zeros(ATOMS * SLOTS)
    chosen = np.sort(rng.choice(ATOMS * SLOTS, REFINED, replace=False))
    numbers = np.concatenate([np.arange(1, NUMBERS + 1), rng.integers(1, NUMBERS + 1, REFINED - NUMBERS)])
    rng.shuffle(numbers)
    mult = rng.choice(np.array([1.0, 0.5, -1.0, 2.0]), REFINED)
    flat[chosen] = np.sign(mult) * (10 * numbers + np.abs(mult))
    return flat.reshape(ATOMS, SLOTS), chosen, numbers


def pcr_text(c):
    head = """COMM 500 atoms with shared codes, written by tools/apps/ctlcraft_constraint_groups.py
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   5   1  -5   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   0   0   1   0   0   0   0   0  10   0   0   0   0   0   0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.594000 1.594000  0.00000   70.000  9.0000  0.0000  0.0000    0.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
 10  0.10  1.00  1.00  1.00  1.00     10.0000   0.100000    150.0000   0.000   0.000
!
%4d    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
   0.000000   0.00  0.00000  0.00  0.00000  0.00 1.594000  0.00   0
!   Background coefficients/codes  for Pattern#  1
   250.000000     0.000000     0.000000     0.000000     0.000000     0.000000
     0.00     0.00     0.00     0.00     0.00     0.00
     0.000000     0.000000     0.000000     0.000000     0.000000     0.000000
     0.00     0.00     0.00     0.00     0.00     0.00
     0.000000     0.000000     0.000000     0.000000     0.000000     0.000000
     0.00     0.00     0.00     0.00     0.00     0.00
     0.000000     0.000000     0.000000     0.000000     0.000000     0.000000
     0.00     0.00     0.00     0.00     0.00     0.00
!-------------------------------------------------------------------------------
Big
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
 %3d   0   0 0.0 0.0 1.0   0   0   0   0   0        0.00   0   5   0
!
P 1                      <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
""" % (NUMBERS, ATOMS)
    out = [head]
    for a in range(ATOMS):
        x, y, z = ((a * 0.013) % 1, (a * 0.029) % 1, (a * 0.047) % 1)
        out.append("C%-4d  C      %9.6f  %9.6f  %9.6f   0.50000   1.00000000   0   0   0    0\n" % (a + 1, x, y, z))
        out.append("              " + "".join(" %9.2f" % v for v in c[a]) + "\n")
    out.append("""!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
     1.000000   0.20000  0.00000  0.00000  0.00000  0.00000       0
       0.00     0.00     0.00     0.00     0.00     0.00
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
   0.120000  -0.200000   0.150000   0.000000   0.00000   0.00000   0.00000    0
       0.00     0.00     0.00     0.00     0.00     0.00     0.00
!     a          b         c        alpha      beta       gamma      #Cell Info
  20.000000  21.000000  22.000000  90.000000  90.000000  90.000000
       0.00     0.00     0.00     0.00     0.00     0.00
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000
     0.00     0.00     0.00     0.00     0.00     0.00
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
    10.000   150.000  1
""")
    return "".join(out)


def groups_text(chosen, numbers):
    uniq, inverse, counts = np.unique(numbers, return_inverse=True, return_counts=True)
    lines = ["# numpy's group-by of the atom codes of constraints_500.pcr (numpy %s):" % np.__version__,
             "# np.unique(numbers, return_inverse=True, return_counts=True); groups of two or more slots.",
             "# Written by: /usr/bin/python3 tools/apps/ctlcraft_constraint_groups.py",
             "# Columns: slots of the group as atom:slot (1-based), in atom then slot order"]
    for g in np.flatnonzero(counts >= 2):
        members = chosen[inverse == g]  # chosen is sorted: atom then slot order
        lines.append(" ".join("%d:%d" % (m // SLOTS + 1, m % SLOTS + 1) for m in members))
    lines.sort(key=lambda l: (l.startswith("#") is False, [int(x) for x in l.replace(":", " ").split()]
                              if not l.startswith("#") else []))
    return "\n".join(lines) + "\n"


def main():
    if np is None:
        print("numpy is not available: skipped")
        return 77
    c, chosen, numbers = codes()
    texts = {PCR: pcr_text(c), GROUPS: groups_text(chosen, numbers)}
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        for path, text in texts.items():
            with open(path) as f:
                # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
                if text_difference(f.read(), text, rel=1e-12):
                    print("differs: " + path)
                    return 1
        return 0
    for path, text in texts.items():
        with open(path, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
