#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reference correlation report of a variance-covariance matrix: a seeded
# symmetric positive matrix (A A^T) with chosen correlations put in by hand
# (near 95 %, -95 %, around the 50 % threshold), one parameter whose
# variance is negative (the sign of the diagonal product flips the
# correlation) and one without variance (no correlation can be formed). The
# elements are rounded to single precision, as the engine holds them; the
# correlation matrix is numpy's sign(d) C / sqrt(|outer(diag, diag)|) in
# double, its values rounded to the nearest percent (halves away from zero),
# and every pair above 50 % is written as the listing line the report makes.
# Run: /usr/bin/python3 tools/engine/correlation_reference.py > engine/tests/data/correlation_reference.txt
import numpy as np

rng = np.random.default_rng(20261228)
n = 8
A = rng.normal(size=(n, n))
C = A @ A.T / n
C = C * 0.02  # correlations of the random part stay mostly below 50 %
np.fill_diagonal(C, np.abs(rng.normal(size=n)) + 0.5)
sd = np.sqrt(np.diag(C))
for (i, j, r) in [(0, 1, 0.951), (0, 2, -0.95), (1, 3, 0.5051), (2, 3, 0.5049),
                  (3, 4, 0.50), (4, 5, 0.8), (0, 6, -0.7), (5, 6, 0.6), (1, 7, 0.9)]:
    C[i, j] = C[j, i] = r * sd[i] * sd[j]
C[6, 6] = -C[6, 6]  # an indefinite matrix
C[7, 7] = 0.0        # a parameter without variance
C = C.astype(np.float32).astype(np.float64)

names = ["Scale_ph1_pat1", "Cell_A_ph1_pat1", "Zero_pat1", "X_Pb", "Biso_O1_longname_12",
         "Bck_0_pat1", "U-Cagl_ph1_pat1", "Occ_S"]

d = np.outer(np.diag(C), np.diag(C))
with np.errstate(divide="ignore", invalid="ignore"):
    R = 100.0 * np.sign(d) * C / np.sqrt(np.abs(d))

def nearest(c):
    return int(np.trunc(c + 0.5)) if c >= 0 else int(np.trunc(c - 0.5))

lines = []
for i in range(n - 1):
    for j in range(i + 1, n):
        if d[i, j] == 0:
            continue
        p = nearest(R[i, j])
        if p > 50:
            lines.append(" -> Correlation of parameter: " + names[i].rjust(20) + "      with: " +
                         names[j].rjust(20) + "  -> " + "%4d" % p + "%")

print("# Correlation report of a given covariance matrix; numpy %s" % np.__version__)
print("# /usr/bin/python3 tools/engine/correlation_reference.py")
print("n %d" % n)
for i, nm in enumerate(names):
    print("name %d %s" % (i + 1, nm))
for i in range(n):
    print("row %d %s" % (i + 1, " ".join("%.9g" % C[i, j] for j in range(n))))
print("lines %d" % len(lines))
for l in lines:
    print("line|%s|" % l)
