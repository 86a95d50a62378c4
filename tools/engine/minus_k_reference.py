#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference answers: is a propagation vector k equivalent to -k in a lattice?

k and -k are equivalent when 2k is a vector of the reciprocal lattice of the
centred lattice: 2k integral and (h k l) = 2k not extinguished by the
centring, which cctbx tells by space_group("<letter> 1").is_sys_absent(2k)
(R on hexagonal axes, obverse).

Columns: kx ky kz | lattice letter | 1 when k ~ -k, else 0

Run by hand:
    /usr/bin/python3 tools/engine/minus_k_reference.py > engine/tests/data/minus_k.txt
"""
import subprocess
from fractions import Fraction

from cctbx import sgtbx

VECTORS = [
    ("0", "0", "0"), ("1/2", "0", "0"), ("0", "1/2", "0"), ("0", "0", "1/2"), ("1/2", "1/2", "0"),
    ("1/2", "0", "1/2"), ("0", "1/2", "1/2"), ("1/2", "1/2", "1/2"), ("1", "0", "0"), ("1", "1", "0"),
    ("1/3", "1/3", "0"), ("1/4", "0", "0"), ("1/3", "1/3", "1/2"), ("2/3", "1/3", "1/2"), ("0", "0", "3/2"),
    ("1", "1/2", "1/2"), ("0", "1", "0"), ("0", "0", "1"), ("1/2", "1", "1/2"), ("1/3", "2/3", "1/3"),
]
LETTERS = "PABCIRF"

VERSION = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                         capture_output=True, text=True).stdout or "(version unknown)"
print("# k ~ -k by lattice letter: kx ky kz | letter | equivalent (1/0)")
print("# by /usr/bin/python3 tools/engine/minus_k_reference.py, python3-cctbx %s" % VERSION)
for v in VECTORS:
    k = [Fraction(x) for x in v]
    two_k = [2 * x for x in k]
    for letter in LETTERS:
        group = sgtbx.space_group_info("Hall: %s 1" % letter).group()
        integral = all(x.denominator == 1 for x in two_k)
        equivalent = integral and not group.is_sys_absent(tuple(int(x) for x in two_k))
        print("%9.6f %9.6f %9.6f | %s | %d" % (float(k[0]), float(k[1]), float(k[2]), letter, int(equivalent)))
