# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the structure a structure-factor benchmark (bench/sf_bench.cpp,
# bench/engine_strf_bench.cpp) writes to the temporary directory into cctbx:
# the group symbol, a, the atom count, "element x y z B" lines, the
# reflection count and "h k l" lines. Imported by the cctbx timing scripts
# in tools/optim and tools/engine; run with /usr/bin/python3.
import math
import os
import tempfile

from cctbx import crystal, miller, xray
from cctbx.array_family import flex


def read_bench_structure(file_name, gradients=False):
    """The crystal symmetry, the structure (it1992 form factors, isotropic B)
    and the Miller set; with gradients, every scatterer's site, u_iso and
    occupancy flagged for gradients."""
    path = os.path.join(tempfile.gettempdir(), file_name)
    with open(path) as f:
        lines = f.read().split("\n")
    symbol = lines[0]
    a = float(lines[1])
    n_atoms = int(lines[2])
    cs = crystal.symmetry(unit_cell=(a, a, a, 90, 90, 90), space_group_symbol=symbol)
    scatterers = flex.xray_scatterer()
    for k in range(n_atoms):
        el, x, y, z, b = lines[3 + k].split()
        sc = xray.scatterer(label="%s%d" % (el, k), site=(float(x), float(y), float(z)),
                            u=float(b) / (8 * math.pi ** 2), occupancy=1.0, scattering_type=el)
        if gradients:
            sc.flags.set_grad_site(True)
            sc.flags.set_grad_u_iso(True)
            sc.flags.set_grad_occupancy(True)
        scatterers.append(sc)
    xs = xray.structure(crystal.special_position_settings(cs, min_distance_sym_equiv=0.0), scatterers)
    xs.scattering_type_registry(table="it1992")
    n_refs = int(lines[3 + n_atoms])
    idx = flex.miller_index([tuple(int(v) for v in lines[4 + n_atoms + i].split()) for i in range(n_refs)])
    ms = miller.set(cs, idx, anomalous_flag=False)
    return cs, xs, ms
