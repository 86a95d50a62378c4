#!/usr/bin/python3
# Writes lib/crystal/tests/data/atom_io_principal_axes.txt: for the three
# anisotropic atoms of the monoclinic test structure of atom_io_tests.cpp, the
# tensor in the U (CIF), B and beta conventions and the principal values of
# the Cartesian U, all by cctbx adptbx.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/atom_io_oracle.py > lib/crystal/tests/data/atom_io_principal_axes.txt
import math
import cctbx
from cctbx import uctbx, adptbx

CELL = (5.1, 6.3, 7.7, 90, 104.5, 90)
# kind: 1 u_ij (U), 2 beta, 3 b_ij (B); tensors (11, 22, 33, 12, 13, 23).
ATOMS = [
    (1, (0.010, 0.024, 0.016, 0.0, -0.002, 0.0)),
    (2, (0.004, 0.003, 0.002, 0.0, 0.0005, 0.0)),
    (3, (0.8, 0.6, -0.4, 0.0, 0.1, 0.0)),  # one negative principal value
]
EIGHT_PI2 = 8 * math.pi ** 2

def fmt(xs):
    return " ".join("%.10g" % x for x in xs)

uc = uctbx.unit_cell(CELL)
print("# cctbx %s; command: /usr/bin/python3 tools/crystal/atom_io_oracle.py" %
      getattr(cctbx, "__version__", "(Debian)"))
print("# 'cell' 6 params; 'orth' cctbx orthogonalization matrix (x // a) row by row.")
print("# per atom: 'atom' kind; 'u_cif', 'b_cif' (8 pi^2 U), 'beta' (adptbx.u_cif_as_beta);")
print("# 'u_cart' (adptbx.u_cif_as_u_cart, 11 22 33 12 13 23); 'eig' adptbx.eigenvalues")
print("# sorted descending; 'uiso' adptbx.u_cart_as_u_iso")
print("cell", fmt(CELL))
print("orth", fmt(uc.orthogonalization_matrix()))
for kind, t in ATOMS:
    if kind == 1:
        u = t
    elif kind == 2:
        u = adptbx.beta_as_u_cif(uc, t)
    else:
        u = tuple(x / EIGHT_PI2 for x in t)
    beta = adptbx.u_cif_as_beta(uc, u)
    if kind == 2:
        assert max(abs(a - b) for a, b in zip(beta, t)) < 1e-12
    u_cart = adptbx.u_cif_as_u_cart(uc, u)
    print("atom", kind)
    print("u_cif", fmt(u))
    print("b_cif", fmt([x * EIGHT_PI2 for x in u]))
    print("beta", fmt(beta))
    print("u_cart", fmt(u_cart))
    print("eig", fmt(sorted(adptbx.eigenvalues(u_cart), reverse=True)))
    print("uiso", fmt([adptbx.u_cart_as_u_iso(u_cart)]))
