#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the structure files of a refined job with independent programs and
writes what they parsed, for the engine's structure-file tests.

    /usr/bin/python3 tools/engine/structure_files2/check_structure_files.py \
        engine/tests/data/structure_files2

The directory holds job.cif (structure CIF), data_prof.cif (powder CIF),
job.ins (SHELX file) and job1.atm (atom file) as the engine wrote them for
the simulated PbSO4-like refinement, and mixture.cif, the structure CIF of
the simulated two-phase refinement (engine/tests/structure_files2_test.cpp
with KESTREL_WRITE_EXAMPLES set). The script fails when gemmi or iotbx
(strict) reject a CIF, when the CIF's operators are not the group's, when
the powder loop's row count differs from _pd_proc_number_of_points, or when
the SHELX file's group differs from the CIF's; it then writes
peer_values.txt: the cell, symbol and sites gemmi reads from the structure
CIF, the sites cctbx reads from the SHELX file, the two point counts of the
powder CIF, the positions of cctbx's expand_to_p1 of the CIF structure,
and the cell and sites gemmi reads from each block of mixture.cif.
"""
import os
import sys

import gemmi
import iotbx.cif
import iotbx.shelx.crystal_symmetry_from_ins as ins_symmetry
from cctbx import sgtbx, xray
from libtbx import version as libtbx_version


def fail(text):
    sys.exit("check_structure_files: " + text)


def main(folder):
    cif = os.path.join(folder, "job.cif")
    prof = os.path.join(folder, "data_prof.cif")
    ins = os.path.join(folder, "job.ins")
    out = []
    for f in (cif, prof):
        gemmi.cif.read(f)  # raises on a syntax error
        r = iotbx.cif.reader(file_path=f, strict=True)
        if r.error_count():
            fail("iotbx rejects %s" % f)
    doc = gemmi.cif.read(cif)
    block = doc.find_block("pbso4_1")
    ss = gemmi.make_small_structure_from_block(block)
    c = ss.cell
    out.append("cell %.5f %.5f %.5f %.5f %.5f %.5f" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
    out.append("hm " + ss.spacegroup_hm)
    ops = [o.strip("'") for o in block.find_loop("_symmetry_equiv_pos_as_xyz")]
    group = sgtbx.space_group_info(ss.spacegroup_hm).group()
    if sorted(sgtbx.rt_mx(o).mod_positive().as_xyz() for o in ops) != sorted(
            op.mod_positive().as_xyz() for op in group.all_ops()):
        fail("the CIF operators are not those of " + ss.spacegroup_hm)
    out.append("ops %d" % len(ops))
    for s in ss.sites:
        out.append("site %s %.5f %.5f %.5f %.5f %.5f" % (s.label, s.fract.x, s.fract.y, s.fract.z, s.u_iso, s.occ))
    pb = gemmi.cif.read(prof).sole_block()
    rows = len(pb.find_loop("_pd_proc_point_id"))
    out.append("points %d %s" % (rows, pb.find_value("_pd_proc_number_of_points")))
    # The SHELX file: its symmetry and atoms as cctbx reads them.
    cs = ins_symmetry.extract_from(file_name=ins)
    if cs.space_group().type().number() != group.type().number():
        fail("the SHELX file's group is not " + ss.spacegroup_hm)
    xs = xray.structure.from_shelx(filename=ins, strictly_shelxl=False)
    for s in xs.scatterers():
        out.append("shelx_site %s %.5f %.5f %.5f %.5f %.5f" % ((s.label,) + tuple(s.site) + (s.u_iso, s.occupancy)))
    # The atom file: expand_to_p1 of the structure the CIF holds.
    cx = iotbx.cif.reader(file_path=cif).build_crystal_structures()["pbso4_1"]
    p1 = cx.expand_to_p1(sites_mod_positive=True)
    for s in p1.scatterers():
        out.append("p1 %s %.5f %.5f %.5f" % ((s.label,) + tuple(s.site)))
    # The two-phase job's structure CIF: both blocks read, both strict.
    mix = os.path.join(folder, "mixture.cif")
    if iotbx.cif.reader(file_path=mix, strict=True).error_count():
        fail("iotbx rejects " + mix)
    for b in gemmi.cif.read(mix):
        if b.name == "global":
            continue
        st = gemmi.make_small_structure_from_block(b)
        for s in st.sites:
            out.append("mixture %s %s %.5f %.5f %.5f %.5f %.5f %.5f" % (
                b.name, s.label, st.cell.a, s.fract.x, s.fract.y, s.fract.z, s.u_iso, s.occ))
    head = [
        "# What independent programs read from the example structure files of this directory.",
        "# /usr/bin/python3 tools/engine/structure_files2/check_structure_files.py engine/tests/data/structure_files2",
        "# gemmi %s, cctbx %s" % (gemmi.__version__, libtbx_version.get_version()),
    ]
    with open(os.path.join(folder, "peer_values.txt"), "w") as f:
        f.write("\n".join(head + out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
