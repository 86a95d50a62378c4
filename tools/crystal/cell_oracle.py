#!/usr/bin/python3
# Writes lib/crystal/tests/data/cell_metrics.txt: for a table of cells, the
# volume, reciprocal parameters, both metric tensors and the Cartesian and
# Busing-Levy matrices of cctbx (uctbx.unit_cell), cross-checked against gemmi.
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/cell_oracle.py > lib/crystal/tests/data/cell_metrics.txt
import numpy as np
import gemmi
from cctbx import uctbx
import cctbx

CELLS = [
    (10, 10, 10, 90, 90, 90),
    (4.9134, 4.9134, 5.4052, 90, 90, 120),      # hexagonal (quartz)
    (5.4, 5.4, 5.4, 60, 60, 60),                # rhombohedral, fcc-primitive
    (6.2, 6.2, 6.2, 97.3, 97.3, 97.3),          # rhombohedral, obtuse
    (7.1, 8.3, 9.5, 90, 90.02, 90),             # monoclinic, beta near 90
    (7.1, 8.3, 9.5, 90, 120.0, 90),             # monoclinic, beta 120
    (5.2, 9.1, 6.7, 90, 104.5, 90),
    (5.1, 6.3, 7.7, 78.4, 85.2, 69.9),          # triclinic
    (11.2, 13.7, 4.3, 101.2, 95.6, 113.4),      # triclinic, obtuse
    (3.0, 12.0, 25.0, 90, 90, 90),              # orthorhombic, elongated
    (8.123, 8.123, 15.31, 90, 90, 90),          # tetragonal
    (4.0, 5.0, 6.0, 89.5, 91.2, 118.7),
]

def fmt(xs):
    return " ".join("%.10g" % x for x in xs)

print("# cctbx %s, gemmi %s; command: /usr/bin/python3 tools/crystal/cell_oracle.py" % (
    getattr(cctbx, "__version__", "(Debian)"), gemmi.__version__))
print("# per cell: 'cell' 6 params; 'vol' V 1/V; 'recip' a* b* c* al* be* ga*;")
print("# 'gd' 9 and 'gr' 9 row by row; 'orthA' frame x//a row by row (cctbx orthogonalization_matrix);")
print("# 'bl' Busing-Levy B = cholesky(G*)^T row by row; 'orthC' frame z//c = inv(B)^T row by row")
for p in CELLS:
    uc = uctbx.unit_cell(p)
    g = gemmi.UnitCell(*p)
    orth_a = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
    gorth = np.array(g.orth.mat.tolist())
    assert np.allclose(orth_a, gorth, atol=1e-9), (p, orth_a, gorth)
    assert abs(uc.volume() - g.volume) < 1e-9 * uc.volume()
    gd = np.array(uc.metrical_matrix())  # (aa, bb, cc, ab, ac, bc)
    GD = np.array([[gd[0], gd[3], gd[4]], [gd[3], gd[1], gd[5]], [gd[4], gd[5], gd[2]]])
    gr = np.array(uc.reciprocal_metrical_matrix())
    GR = np.array([[gr[0], gr[3], gr[4]], [gr[3], gr[1], gr[5]], [gr[4], gr[5], gr[2]]])
    assert np.allclose(GR @ GD, np.eye(3), atol=1e-9)
    B = np.linalg.cholesky(GR).T
    orth_c = np.linalg.inv(B).T
    print("cell", fmt(p))
    print("vol", fmt([uc.volume(), 1.0 / uc.volume()]))
    print("recip", fmt(uc.reciprocal_parameters()))
    print("gd", fmt(GD.ravel()))
    print("gr", fmt(GR.ravel()))
    print("orthA", fmt(orth_a.ravel()))
    print("bl", fmt(B.ravel()))
    print("orthC", fmt(orth_c.ravel()))
