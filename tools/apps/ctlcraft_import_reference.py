#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The structures of the editor's import fixtures as cctbx reads them, written
as the reference table of the import tests (apps/ctlcraft/tests/data/
import_cctbx.txt).

    /usr/bin/python3 tools/apps/ctlcraft_import_reference.py           # writes the table
    /usr/bin/python3 tools/apps/ctlcraft_import_reference.py --check   # compares with it

The check compares the rows (not the header naming the version) and exits 1
on any difference, 77 (skipped) when cctbx cannot be imported.

- CIF: iotbx.cif.reader(file_path=f).build_crystal_structures();
  SHELX: cctbx.xray.structure.from_shelx(filename=f) (iotbx's SHELX builder).
- Occupancy on the control file's scale: occupancy times the site
  multiplicity (site_symmetry_table().get(i).multiplicity()) over order_z().
- Isotropic atoms: B = adptbx.u_as_b(u_iso); anisotropic atoms: the betas
  adptbx.u_star_as_beta(u_star), B 0.
- Groups: cctbx's symbol, order_z() and every operator of all_ops() as
  "r11,...,r33/t1,t2,t3" with the translations in 24ths (0..23), sorted.
- LATT n with SYMM -x,y+1/2,-z+1/2: iotbx's SHELX symmetry parser
  (crystal_symmetry_parser) on a generated instruction text, for n = +-1..+-7.
- ubeta: adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uctbx.unit_cell(
  (5,6,7,90,100,90)), (0.01,0.02,0.03,0.001,0.002,0.003))).
- gemmi (when present) reads the CIF again: its occupancy rule
  order / (1 + cell.is_special_position(site.fract, 0.01)) must give the same
  occupancies, or the script fails.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "apps", "ctlcraft", "tests", "data")
TABLE = os.path.join(DATA, "import_cctbx.txt")
CIFS = ["fe_oxide.cif"]
SHELX = ["fe_oxide.ins"]


def operator_keys(group):
    """Every operator of the group as "r11,...,r33/t1,t2,t3", the
    translations in 24ths reduced to 0..23, sorted and joined by ";"."""
    keys = []
    for op in group.all_ops():
        r = [int(round(v)) for v in op.r().as_double()]
        t = [int(round(v * 24)) % 24 for v in op.t().as_double()]
        keys.append("%s/%s" % (",".join(str(v) for v in r), ",".join(str(v) for v in t)))
    return ";".join(sorted(keys))


def structure_rows(tag, name, xs):
    from cctbx import adptbx
    rows = []
    uc = xs.unit_cell().parameters()
    rows.append("cell\t%s\t%s" % (name, "\t".join("%.6f" % v for v in uc)))
    rows.append("group\t%s\t%s\t%d\t%s" % (name, xs.space_group_info().type().lookup_symbol(),
                                          xs.space_group().order_z(), operator_keys(xs.space_group())))
    sst = xs.site_symmetry_table()
    order_z = xs.space_group().order_z()
    for i, sc in enumerate(xs.scatterers()):
        occ = sc.occupancy * sst.get(i).multiplicity() / order_z
        if sc.flags.use_u_aniso():
            b = 0.0
            beta = adptbx.u_star_as_beta(sc.u_star)
        else:
            b = adptbx.u_as_b(sc.u_iso)
            beta = (0.0,) * 6
        rows.append("atom\t%s\t%s\t%s\t%s\t%.6f\t%.6f\t%s" % (
            name, sc.label, "\t".join("%.6f" % v for v in sc.site), "aniso" if sc.flags.use_u_aniso() else "iso",
            occ, b, "\t".join("%.8f" % v for v in beta)))
    return rows


def gemmi_check(path, xs):
    try:
        import gemmi
    except ImportError:
        return
    st = gemmi.read_small_structure(path)
    sst = xs.site_symmetry_table()
    for i, (site, sc) in enumerate(zip(st.sites, xs.scatterers())):
        c = sc.occupancy * sst.get(i).multiplicity() / xs.space_group().order_z()
        # gemmi counts the images of the site on itself, cctbx its orbit:
        # the same occupancy on the control file's scale.
        g = site.occ / (1 + st.cell.is_special_position(site.fract, 0.01))
        if abs(g - c) > 1e-6:
            raise SystemExit("gemmi and cctbx disagree on the occupancy of %s in %s" % (sc.label, path))


def latt_rows():
    from iotbx import builders, shelx
    from iotbx.shelx import parsers
    rows = []
    for n in [1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7]:
        text = "TITL t\nCELL 1 5 6 7 90 100 90\nLATT %d\nSYMM -X,Y+1/2,-Z+1/2\nSFAC C\nEND\n" % n
        builder = builders.crystal_symmetry_builder()
        stream = shelx.command_stream(file=text.splitlines())
        parsers.crystal_symmetry_parser(stream, builder).parse()
        cs = builder.crystal_symmetry
        g = cs.space_group()
        rows.append("latt\t%d\t%s\t%d\t%s" % (n, cs.space_group_info().type().lookup_symbol(), g.order_z(),
                                            operator_keys(g)))
    return rows


def table_text():
    import iotbx.cif
    from cctbx import xray, adptbx, uctbx
    import libtbx.version
    rows = []
    for name in CIFS:
        path = os.path.join(DATA, name)
        xs = list(iotbx.cif.reader(file_path=path).build_crystal_structures().values())[0]
        gemmi_check(path, xs)
        rows += structure_rows("cif", name, xs)
    for name in SHELX:
        xs = xray.structure.from_shelx(filename=os.path.join(DATA, name), strictly_shelxl=False)
        rows += structure_rows("shelx", name, xs)
    rows += latt_rows()
    beta = adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uctbx.unit_cell((5, 6, 7, 90, 100, 90)),
                                                        (0.01, 0.02, 0.03, 0.001, 0.002, 0.003)))
    rows.append("ubeta\t5 6 7 90 100 90\t%s" % "\t".join("%.8f" % v for v in beta))
    header = [
        "# The import fixtures as cctbx %s reads them." % libtbx.version.get_version(),
        "# Written by: /usr/bin/python3 tools/apps/ctlcraft_import_reference.py",
        "# cell FILE a b c alpha beta gamma | group FILE SYMBOL ORDER OPERATORS | atom FILE LABEL x y z iso|aniso OCC B "
        "BETA11 BETA22 BETA33 BETA12 BETA13 BETA23 | latt N SYMBOL ORDER OPERATORS | ubeta CELL BETAS (tab-separated)",
    ]
    return "\n".join(header + rows) + "\n"


def main():
    try:
        text = table_text()
    except ImportError as e:
        print("cctbx is not available (%s): skipped" % e)
        return 77
    if "--check" in sys.argv[1:]:
        with open(TABLE) as f:
            old = f.read()

        def rows(t):
            return [l for l in t.splitlines() if l and not l.startswith("#")]
        # The rows' numbers within 1e-12 relative: their last digits depend on the BLAS and the processor.
        problem = text_difference("\n".join(rows(old)), "\n".join(rows(text)), rel=1e-12)
        if problem:
            print("%s differs from what cctbx gives: %s" % (TABLE, problem))
            return 1
        print("%s agrees with cctbx" % TABLE)
        return 0
    with open(TABLE, "w") as f:
        f.write(text)
    print("wrote " + TABLE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
