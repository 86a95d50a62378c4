#!/usr/bin/python3
# Expected atoms of the SHELX fixtures as cctbx reads them, for the SHELX
# reader tests. Run by hand from the repository root:
#   /usr/bin/python3 tools/formats/shelx_cctbx_oracle.py
# writes lib/formats/tests/data/shelx/<name>.cctbx.txt for thpp.ins and
# sucrose_p1.res. Occupancy is cctbx's occupancy times the site multiplicity
# over the group order (the convention of the atom records); betas are
# adptbx.u_star_as_beta of the scatterer's u_star (0 for isotropic atoms).
import os
import cctbx
from cctbx import xray, adptbx

DATA = "lib/formats/tests/data/shelx"
for name in ("thpp.ins", "sucrose_p1.res"):
    xs = xray.structure.from_shelx(filename=os.path.join(DATA, name))
    uc = xs.unit_cell()
    order = xs.space_group().order_z()
    out = []
    out.append("# cctbx.xray.structure.from_shelx(filename='%s'), cctbx %s" %
               (name, getattr(cctbx, "__version__", "2022.9 (Debian python3-cctbx)")))
    out.append("# command: /usr/bin/python3 tools/formats/shelx_cctbx_oracle.py")
    out.append("# group %s order %d" % (xs.space_group_info().type().lookup_symbol(), order))
    out.append("# label x y z occ*m/order u_iso_or_equiv aniso mult b11 b22 b33 b12 b13 b23")
    out.append("%d" % len(xs.scatterers()))
    for s in xs.scatterers():
        m = s.multiplicity()
        if s.flags.use_u_aniso():
            b = adptbx.u_star_as_beta(s.u_star)
        else:
            b = (0.0,) * 6
        out.append("%-6s %.6f %.6f %.6f %.6f %.8f %d %d %s" % (
            s.label, s.site[0], s.site[1], s.site[2], s.occupancy * m / order,
            s.u_iso_or_equiv(uc), int(s.flags.use_u_aniso()), m,
            " ".join("%.8e" % v for v in b)))
    with open(os.path.join(DATA, name.replace(".", "_") + ".cctbx.txt"), "w") as f:
        f.write("\n".join(out) + "\n")
