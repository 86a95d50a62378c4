#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The example of mergix: a simulated single-crystal data set to reduce, and
the refinement of its merged intensities by kesref.

    /usr/bin/python3 tools/apps/mergix_simulate.py [OUT_DIR | --check]

writes into OUT_DIR (default examples/mergix):

- fepso.hkl: the reflection file, free format (mergix's kind 1: h k l I
  sigma per line). A made-up centrosymmetric monoclinic crystal, three atoms
  Fe, P and O on general positions 4e of P 1 21/c 1 (a 5.12, b 6.35,
  c 7.08 A, beta 103.5 degrees). F^2 from cctbx (direct summation, neutron
  scattering lengths of cctbx's Neutron News 1992 table, in 1e-12 cm, so
  F^2 in (1e-12 cm)^2 as the refinement program takes them), I = Scale F^2
  without extinction, lambda 1 A, the unique reflections of the Laue class
  2/m to d_min 0.8 A with I/sigma(I) > 5. Each unique reflection is
  measured 2 to 4 times, each time as a different one of its four
  equivalents (h k l, -h k -l, -h -k -l, h -k l) with its own noise:
  sigma = sqrt((0.03 I)^2 + 1), I + N(0, sigma), seeded. Twelve
  systematically absent reflections (h 0 l with l odd, 0 k 0 with k odd)
  are measured as noise about zero: mergix rejects them to fepso.rej. The
  file ends with a line starting with "!" that names the command and the
  cctbx version (a reflection file of kind 1 can have no head: its first
  line is read as a reflection; a line starting with "!" is a comment).
- fepso.red: mergix's control file (the title, input file and output code,
  CELL, SPGR, WAVE, HKL_T 1, "!" lines naming the command and versions).
- fepso_refine.pcr: kesref's control file for a single-crystal refinement
  of the merged file fepso.int (integrated intensities, Irf 4, neutrons):
  the scale, every coordinate and every B start off the truth and are
  refined; the extinction is fixed at 0. The title names the command and
  the versions.
- fepso_truth.txt: the parameters the data were made from.

With --check it writes nothing and tells whether examples/mergix holds
what it makes (exit 0, 1 when a file differs, 77 without cctbx or numpy).

Run "mergix fepso" then "kesref fepso_refine fepso" in a copy of the
directory; tools/apps/mergix_end_to_end.py --check does that and compares.
"""
import math
import os
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
COMMAND = "/usr/bin/python3 tools/apps/mergix_simulate.py"

NAME = "fepso"
CELL = (5.12, 6.35, 7.08, 90.0, 103.5, 90.0)
SYMBOL = "P 1 21/c 1"
LAMBDA = 1.0
D_MIN = 0.8
SEED = 20261230
# label, element, table label of the refinement program
ATOMS = [("Fe", "Fe", "FE"), ("P", "P", "P"), ("O", "O", "O")]
TRUTH = {"Scale": 20.0,
         "Fe.x": 0.2150, "Fe.y": 0.1120, "Fe.z": 0.3310, "Fe.B": 0.45,
         "P.x": 0.7040, "P.y": 0.3630, "P.z": 0.1180, "P.B": 0.55,
         "O.x": 0.0520, "O.y": 0.6210, "O.z": 0.2090, "O.B": 0.80}
START = dict(TRUTH, **{"Scale": 18.0,
                       "Fe.x": 0.2180, "Fe.y": 0.1090, "Fe.z": 0.3280, "Fe.B": 0.65,
                       "P.x": 0.7000, "P.y": 0.3670, "P.z": 0.1210, "P.B": 0.75,
                       "O.x": 0.0560, "O.y": 0.6170, "O.z": 0.2120, "O.B": 1.00})
REFINED = ["Scale"] + ["%s.%s" % (a[0], f) for a in ATOMS for f in ("x", "y", "z", "B")]


def cctbx_version():
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "python3-cctbx"],
                             capture_output=True, text=True)
        return out.stdout.strip() or "unknown"
    except OSError:
        return "unknown"


def provenance():
    import numpy as np
    return "made by %s; cctbx %s (direct F^2, neutron lengths), numpy %s; seed %d" % (
        COMMAND, cctbx_version(), np.__version__, SEED)


def structure(p):
    from cctbx import crystal, xray
    from cctbx.eltbx import neutron, xray_scattering
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol=SYMBOL)
    xs = xray.structure(crystal_symmetry=cs)
    for label, el, _ in ATOMS:
        sc = xray.scatterer(label=label, site=(p[label + ".x"], p[label + ".y"], p[label + ".z"]),
                            u=p[label + ".B"] / (8.0 * math.pi ** 2), occupancy=1.0, scattering_type=el)
        xs.add_scatterer(sc)
    # Neutron lengths in fm; F^2 is divided by 100 below to give (1e-12 cm)^2.
    xs.scattering_type_registry(custom_dict={
        el: xray_scattering.gaussian(neutron.neutron_news_1992_table(el, True).bound_coh_scatt_length().real)
        for _, el, _ in ATOMS})
    return xs


def squared_structure_factors(p, indices):
    from cctbx import miller
    from cctbx.array_family import flex
    xs = structure(p)
    ms = miller.set(xs.crystal_symmetry(), flex.miller_index(indices), anomalous_flag=False)
    f = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    return [abs(v) ** 2 / 100.0 for v in f.data()]


def unique_indices():
    from cctbx import crystal, miller
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol=SYMBOL)
    ms = miller.build_set(cs, anomalous_flag=False, d_min=D_MIN)
    return [tuple(h) for h in ms.indices()]


def absent_indices(count):
    from cctbx import sgtbx
    g = sgtbx.space_group_info(SYMBOL).group()
    out = []
    for k in range(1, 8, 2):
        out.append((0, k, 0))
    for h in range(-3, 4):
        for l in (1, 3, -1):
            if len(out) < count and (h, 0, l) not in out:
                out.append((h, 0, l))
    assert all(g.is_sys_absent(h) for h in out)
    return out[:count]


def observations():
    """(h, k, l, I, sigma) in the order of the file."""
    import numpy as np
    rng = np.random.default_rng(SEED)
    uniq = unique_indices()
    f2 = squared_structure_factors(TRUTH, uniq)
    rows = []
    for h, v in zip(uniq, f2):
        clean = TRUTH["Scale"] * v
        sigma = math.sqrt((0.03 * clean) ** 2 + 1.0)
        if clean / sigma <= 5.0:
            continue
        x, y, z = h
        images = [(x, y, z), (-x, y, -z), (-x, -y, -z), (x, -y, z)]
        for e in rng.permutation(4)[: int(rng.integers(2, 5))]:
            rows.append((images[e], clean + rng.normal(0.0, sigma), sigma))
    for h in absent_indices(12):
        rows.append((h, rng.normal(0.0, 1.0), 1.0))
    order = rng.permutation(len(rows))
    return [rows[i] for i in order]


def hkl_text(rows):
    lines = ["%4d %4d %4d %12.4f %10.4f" % (h[0], h[1], h[2], i, s) for h, i, s in rows]
    lines.append("! %s.hkl: h k l I sigma of a simulated P 1 21/c 1 crystal; %s" % (NAME, provenance()))
    return "\n".join(lines) + "\n"


def red_text():
    return "\n".join([
        "TITLE FePO-like crystal in P 1 21/c 1, simulated neutron intensities",
        "INPFIL %s.hkl" % NAME,
        "OUTFIL %s" % NAME,
        # Lines are read to column 132: the provenance on two of them.
        "! %s" % provenance().split("; ", 1)[0],
        "! %s" % provenance().split("; ", 1)[1],
        "! Reduced by: mergix %s   (writes %s.out, %s.int, %s.rej)" % (NAME, NAME, NAME, NAME),
        "CELL %.4f %.4f %.4f %.3f %.3f %.3f" % CELL,
        "SPGR %s" % SYMBOL,
        "WAVE %.5f" % LAMBDA,
        "HKL_T 1",
    ]) + "\n"


def code(n):
    return "%.2f" % (10.0 * n + 1.0) if n else "0.00"


def pcr_text(p):
    num = {name: i + 1 for i, name in enumerate(REFINED)}
    c = lambda name: code(num.get(name, 0))
    out = []
    w = out.append
    w("FePO-like P 1 21/c 1, merged by mergix; %s" % provenance())
    w("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut")
    w("   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0")
    w("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana")
    w("   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0")
    w("!NCY  Eps  R_at  R_an  R_pr  R_gl")
    w(" 20  0.01  1.00  1.00  1.00  1.00")
    w("!")
    w("  %2d    !Number of refined parameters" % len(REFINED))
    w("!-------------------------------------------------------------------------------")
    w(NAME)
    w("!")
    w("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More")
    w("  %2d   0   0 0.0 0.0 1.0   0   4   0   0   0        0.00   0   0   0" % len(ATOMS))
    w("!")
    w("%-25s<--Space group symbol" % SYMBOL)
    w("!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes")
    for label, _, typ in ATOMS:
        # General positions: the occupancy is the site's multiplicity over
        # the general one, 1.
        w("%-6s %-4s %10.6f %10.6f %10.6f %9.5f %11.8f   0   0   0    0"
          % (label, typ, p[label + ".x"], p[label + ".y"], p[label + ".z"], p[label + ".B"], 1.0))
        w("            %8s %8s %8s %8s     0.00"
          % (c(label + ".x"), c(label + ".y"), c(label + ".z"), c(label + ".B")))
    w("!-------> Parameters of the integrated intensities of Pattern #  1")
    w("!  Scale1     Scale2     Scale3     Scale4     Scale5     Scale6   Nscale")
    w(" %12.6f  0.000000  0.000000  0.000000  0.000000  0.000000    1" % p["Scale"])
    w("   %8s     0.00     0.00     0.00     0.00     0.00" % c("Scale"))
    w("!  Ext1       Ext2       Ext3       Ext4       Ext5       Ext6       Ext7  Ext-Model")
    w("     0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000    1")
    w("      0.00     0.00     0.00     0.00     0.00     0.00     0.00")
    w("!     a          b         c        alpha      beta       gamma      #Cell Info")
    w(" %10.6f %10.6f %10.6f %10.6f %10.6f %10.6f" % CELL)
    w("     0.00     0.00     0.00     0.00     0.00     0.00")
    w("! x-Lambda/2   Scale      Scale      Scale    Chiral")
    w("  0.00000  0.00000  0.00000  0.00000  0.00000")
    w("     0.00     0.00     0.00     0.00     0.00")
    return "\n".join(out) + "\n"


def truth_text():
    lines = ["# %s: the parameters the simulated data were made from; %s" % (NAME, provenance()),
             "# name truth start"]
    lines += ["%-6s %.6f %.6f" % (n, TRUTH[n], START[n]) for n in REFINED]
    return "\n".join(lines) + "\n"


def files():
    """The example's files as {name: text}."""
    return {NAME + ".hkl": hkl_text(observations()), NAME + ".red": red_text(),
            NAME + "_refine.pcr": pcr_text(START), NAME + "_truth.txt": truth_text()}


def check():
    """The example as committed is what this script makes: 0 when every file
    agrees, 1 otherwise, 77 without cctbx or numpy."""
    try:
        import numpy  # noqa: F401
        import cctbx  # noqa: F401
    except ImportError:
        print("skipped: cctbx or numpy missing")
        return 77
    bad = 0
    for name, text in files().items():
        path = os.path.join(ROOT, "examples", "mergix", name)
        try:
            with open(path) as f:
                # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
                same = text_difference(f.read(), text, rel=1e-12) is None
        except OSError:
            same = False
        if not same:
            print("differs from what %s makes: %s" % (COMMAND, path))
            bad += 1
    print("%d of %d example files as made" % (len(files()) - bad, len(files())))
    return 1 if bad else 0


def main():
    if "--check" in sys.argv:
        sys.exit(check())
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "examples", "mergix")
    os.makedirs(out_dir, exist_ok=True)
    for name, text in files().items():
        with open(os.path.join(out_dir, name), "w") as f:
            f.write(text)
        print("wrote", os.path.join(out_dir, name))


if __name__ == "__main__":
    main()
