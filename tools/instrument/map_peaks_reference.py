#!/usr/bin/python3
# Symmetry images of two atoms in P 1 21/c 1 for the peak-search test map.
# Run by hand: /usr/bin/python3 tools/instrument/map_peaks_reference.py > lib/instrument/tests/data/maps/map_peaks_p21c.txt
import gemmi

cell = gemmi.UnitCell(7.1, 9.3, 8.2, 90.0, 104.5, 90.0)
sg = gemmi.SpaceGroup("P 1 21/c 1")
atoms = [("A", 10.0, (0.13, 0.21, 0.37)), ("B", 6.0, (0.31, 0.62, 0.08))]
print("# P 1 21/c 1 images of two atoms, reduced to [0, 1)")
print("# command: /usr/bin/python3 tools/instrument/map_peaks_reference.py; gemmi %s" % gemmi.__version__)
print("cell %.4f %.4f %.4f %.4f %.4f %.4f" % (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma))
for name, weight, xyz in atoms:
    for op in sg.operations():
        p = [c % 1.0 for c in op.apply_to_xyz(list(xyz))]
        print("image %s %.1f %.6f %.6f %.6f" % (name, weight, p[0], p[1], p[2]))
