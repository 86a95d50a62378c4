#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Cumulative distribution of Beta(a, b) on a logarithmic grid reaching far
# into the lower tail, for the tail test of Draw_Beta in random_test.cpp.
# Run by hand:
#   /usr/bin/python3 tools/random_beta_cdf.py > lib/core/tests/data/random/beta_cdf.txt
# Each line: a b x cdf(x).
import scipy
from scipy import stats

print("# Beta cdf; see tools/random_beta_cdf.py")
print("# Generated with scipy " + scipy.__version__)
for a, b in ((0.3, 3.0), (0.5, 0.8), (2.0, 5.0)):
    for x in (1e-12, 1e-10, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.3, 0.5, 0.9):
        print(a, b, repr(x), repr(float(stats.beta.cdf(x, a, b))))
