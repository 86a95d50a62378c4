#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads back the .vts grid written by lib/formats/tests/tools/export_check_writer
with VTK's own reader (Debian python3-vtk9 9.1, vtkXMLStructuredGridReader):

    /usr/bin/python3 tools/formats/vtk_read_check.py <directory>/grid.vts

The writer's grid: 4 x 3 x 2 points, value i + 10 j + 100 k at point (i, j, k),
in the cell 5 6 7 80 100 110 with x along a and y in the ab plane, over the
fractional box x 0..1, y 0..1, z 0.25..0.75 divided into 4, 3, 2 steps (far
edges excluded). Checked: the dimensions, every point against gemmi's
orthogonalisation (UnitCell.orthogonalize, the same Cartesian frame) and every
value of the "density" array. Exit 0 when all agree, 1 on a difference, 77 when
vtk or gemmi is not installed.
"""
import sys

try:
    import gemmi
    from vtkmodules.vtkIOXML import vtkXMLStructuredGridReader
    from vtkmodules.vtkCommonCore import vtkVersion
except ImportError as e:
    print("skipped:", e)
    sys.exit(77)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    reader = vtkXMLStructuredGridReader()
    reader.SetFileName(sys.argv[1])
    reader.Update()
    grid = reader.GetOutput()
    failures = []
    n1, n2, n3 = 4, 3, 2
    if tuple(grid.GetDimensions()) != (n1, n2, n3):
        failures.append("dimensions %s, expected %s" % (grid.GetDimensions(), (n1, n2, n3)))
    else:
        cell = gemmi.UnitCell(5, 6, 7, 80, 100, 110)
        density = grid.GetPointData().GetArray("density")
        if density is None or density.GetNumberOfTuples() != n1 * n2 * n3:
            failures.append("no density array of %d values" % (n1 * n2 * n3))
        for k in range(n3):
            for j in range(n2):
                for i in range(n1):
                    p = i + n1 * (j + n2 * k)
                    f = gemmi.Fractional(i / n1, j / n2, 0.25 + k * 0.5 / n3)
                    want = cell.orthogonalize(f)
                    got = grid.GetPoint(p)
                    if max(abs(got[0] - want.x), abs(got[1] - want.y), abs(got[2] - want.z)) > 2e-5:
                        failures.append("point %d %d %d: %s, expected %s" % (i, j, k, got, want))
                    if density is not None and density.GetValue(p) != i + 10 * j + 100 * k:
                        failures.append("value %d %d %d: %s" % (i, j, k, density.GetValue(p)))
    for f in failures:
        print("FAIL", f)
    print("grid read by VTK %s, %d failures" % (vtkVersion.GetVTKVersion(), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
