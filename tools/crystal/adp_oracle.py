#!/usr/bin/python3
# Writes lib/crystal/tests/data/adp_conversions.txt: cctbx adptbx conversions
# of displacement tensors (U_cif order 11 22 33 12 13 23) in a table of cells.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/adp_oracle.py > lib/crystal/tests/data/adp_conversions.txt
from cctbx import uctbx, adptbx
import cctbx

CASES = [
    ((10, 10, 10, 90, 90, 90), (0.01, 0.01, 0.01, 0, 0, 0)),
    ((4.9134, 4.9134, 5.4052, 90, 90, 120), (0.012, 0.012, 0.009, 0.006, 0, 0)),
    ((5.2, 9.1, 6.7, 90, 104.5, 90), (0.021, 0.015, 0.030, 0, 0.004, 0)),
    ((5.1, 6.3, 7.7, 78.4, 85.2, 69.9), (0.018, 0.025, 0.011, -0.003, 0.002, 0.005)),
    ((11.2, 13.7, 4.3, 101.2, 95.6, 113.4), (0.05, 0.032, 0.041, 0.011, -0.007, 0.009)),
    ((7.1, 8.3, 9.5, 90, 120.0, 90), (0.0081, 0.0123, 0.0102, 0, 0.0031, 0)),
]

def fmt(xs):
    return " ".join("%.10g" % x for x in xs)

print("# cctbx %s; command: /usr/bin/python3 tools/crystal/adp_oracle.py" %
      getattr(cctbx, "__version__", "(Debian)"))
print("# per case: 'cell' 6; 'ucif' 6; 'beta' u_star_as_beta(u_cif_as_u_star) 6;")
print("# 'b' u_as_b(U) 6; 'ueq' u_cif_as_u_iso; 'eig' eigenvalues of u_cif_as_u_cart, ascending")
for p, u in CASES:
    uc = uctbx.unit_cell(p)
    beta = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uc, u))
    print("cell", fmt(p))
    print("ucif", fmt(u))
    print("beta", fmt(beta))
    print("b", fmt(adptbx.u_as_b(u)))
    print("ueq", fmt([adptbx.u_cif_as_u_iso(uc, u)]))
    print("eig", fmt(sorted(adptbx.eigenvalues(adptbx.u_cif_as_u_cart(uc, u)))))
