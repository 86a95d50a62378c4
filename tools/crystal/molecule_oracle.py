#!/usr/bin/python3
# Writes lib/crystal/tests/data/molecule_euler.txt: the rotation matrices of
# orientation angles (degrees) from scipy.spatial.transform.Rotation, for
# polar angles (PHI, THE, CHI) as the intrinsic rotation "ZYZ", Rz(phi)
# Ry(the) Rz(chi), and for Euler angles (alp, bet, gam) as the intrinsic
# rotation "ZXZ" with the middle angle negated, Rz(alp) Rx(-bet) Rz(gam).
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/molecule_oracle.py > lib/crystal/tests/data/molecule_euler.txt
import numpy as np
import scipy
from scipy.spatial.transform import Rotation

ANGLES = [
    (0, 0, 0),
    (90, 0, 0),
    (0, 90, 0),
    (30, 40, 50),
    (-120, 135, 75),
    (200, 10, -30),
    (45, 179, 300),
    (12.5, 87.25, -163.75),
    (-90, 60, 90),
    (359, 1, 721),
    (0, 180, 45),
    (170, -35, 20),
]

print("# scipy %s, numpy %s; command: /usr/bin/python3 tools/crystal/molecule_oracle.py" % (
    scipy.__version__, np.__version__))
print("# per case: 'kind' 0 polar (letter P) or 1 Euler (letter E); 'angles' 3 degrees;"
      " 'matrix' 9 row by row")
for a in ANGLES:
    for kind in (0, 1):
        if kind == 0:
            r = Rotation.from_euler("ZYZ", [a[0], a[1], a[2]], degrees=True)
        else:
            r = Rotation.from_euler("ZXZ", [a[0], -a[1], a[2]], degrees=True)
        m = r.as_matrix()
        print("kind %d" % kind)
        print("angles " + " ".join("%.10g" % x for x in a))
        print("matrix " + " ".join("%.10f" % x for x in m.reshape(9)))
