#!/usr/bin/python3
"""Hand-run oracle: bond-valence sums of six well-known structures from cctbx.

For each structure (space group, cell, asymmetric unit) cctbx finds every
cation-anion distance within the bond cut the library uses,
  d <= 1.2 (r_cation + r_anion)   (Tolerance 20 %, the configuration's default),
with the radii the library gives its species (the cation's ionic radius of
its charge from lib/tables/src/element_table.cpp, 0.8 below 0.01; the anion's
radius from BV_Anion_Radii of lib/tables/include/kestrel/tables/bv_config.hpp),
and sums s = exp((d0 - d)/B0) with the pair's d0 and B0 read from the
library's generated table lib/tables/src/bv_table.cpp (first row of the
cation's symbol). Distances come from cctbx crystal.pair_asu_table, site
multiplicities from cctbx's site symmetry. The fixture also records the
bond count; the test builds the same chain in the library.

Writes lib/tables/tests/data/bv_sums_cctbx.txt, and the sums of the starting
structure of the example job examples/kesref/pbso4.pcr (distances to 3.2 A, as
the job's distance line gives) to engine/tests/data/pbso4_bvs_cctbx.txt for the
engine's and kesref's tests. With --check it compares the files with what it
would write and exits 1 when they differ, 77 (skip) when
cctbx is not importable.

Usage: /usr/bin/python3 tools/tables/bv_sums_cctbx.py [--check]
"""
import math
import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TABLES = os.path.join(ROOT, "lib", "tables")
FIXTURE = os.path.join(TABLES, "tests", "data", "bv_sums_cctbx.txt")
COMMAND = "/usr/bin/python3 tools/tables/bv_sums_cctbx.py"

# The neighbour limit the test gives Set_Coordination_Tables; every bond cut
# below must lie inside it.
D_MAX = 3.5
BOND_FACTOR = 1.2

# (name, source, space-group symbol, cell, sites: label, element, charge, x, y, z)
STRUCTURES = [
    ("NaCl", "rock salt, a = 5.640 A (R. W. G. Wyckoff, Crystal Structures vol. 1, 1963)",
     "F m -3 m", (5.640, 5.640, 5.640, 90, 90, 90),
     [("Na", "Na", 1, 0.0, 0.0, 0.0), ("Cl", "Cl", -1, 0.5, 0.5, 0.5)]),
    ("rutile", "TiO2 at 298 K: S. C. Abrahams, J. L. Bernstein, J. Chem. Phys. 55 (1971) 3206",
     "P 42/m n m", (4.59373, 4.59373, 2.95812, 90, 90, 90),
     [("Ti", "Ti", 4, 0.0, 0.0, 0.0), ("O", "O", -2, 0.30493, 0.30493, 0.0)]),
    ("corundum", "Al2O3, hexagonal axes: J. Lewis, D. Schwarzenbach, H. D. Flack, Acta Cryst. A38 (1982) 733",
     "R -3 c", (4.7602, 4.7602, 12.9933, 90, 90, 120),
     [("Al", "Al", 3, 0.0, 0.0, 0.35216), ("O", "O", -2, 0.30624, 0.0, 0.25)]),
    ("corundum-rounded", "Al2O3 with rounded room-temperature parameters a 4.759, c 12.991, Al z 0.3523, "
     "O x 0.3064",
     "R -3 c", (4.759, 4.759, 12.991, 90, 90, 120),
     [("Al", "Al", 3, 0.0, 0.0, 0.3523), ("O", "O", -2, 0.3064, 0.0, 0.25)]),
    ("SrTiO3", "cubic perovskite, a = 3.905 A (room temperature)",
     "P m -3 m", (3.905, 3.905, 3.905, 90, 90, 90),
     [("Ti", "Ti", 4, 0.0, 0.0, 0.0), ("Sr", "Sr", 2, 0.5, 0.5, 0.5), ("O", "O", -2, 0.5, 0.0, 0.0)]),
    # The paper's origin lies 2/3 c below that of the standard setting: Si at
    # x 0 0 there is 3a (x 0 2/3) here, O z 0.1191 becomes 0.1191 + 2/3.
    ("quartz", "alpha-quartz at ambient pressure: R. A. Levien, C. T. Prewitt, D. J. Weidner, "
     "Am. Mineral. 65 (1980) 920, z shifted by 2/3 to the standard origin",
     "P 32 2 1", (4.9160, 4.9160, 5.4054, 90, 90, 120),
     [("Si", "Si", 4, 0.4697, 0.0, 2.0 / 3.0), ("O", "O", -2, 0.4135, 0.2669, 0.1191 + 2.0 / 3.0)]),
]


# The example job examples/kesref/pbso4.pcr: its starting structure, whose
# distances and bond-valence sums kesref lists for a job that asks for them
# ("3.2000 2.0000 BVS": distances to 3.2 A, Tolerance 20 %). Its sums go to a
# fixture of the engine's tests.
PBSO4 = ("PbSO4", "anglesite, the starting structure of examples/kesref/pbso4.pcr (after R. J. Hill, "
         "J. Appl. Cryst. 25 (1992) 589)",
         "P n m a", (8.485, 5.397, 6.964, 90, 90, 90),
         [("Pb", "Pb", 2, 0.186, 0.25, 0.17), ("S", "S", 6, 0.068, 0.25, 0.68),
          ("O1", "O", -2, 0.908, 0.25, 0.595), ("O2", "O", -2, 0.194, 0.25, 0.543),
          ("O3", "O", -2, 0.084, 0.03, 0.806)])
PBSO4_D_MAX = 3.2
ENGINE_FIXTURE = os.path.join(ROOT, "engine", "tests", "data", "pbso4_bvs_cctbx.txt")


def read(path):
    with open(path) as f:
        return f.read()


def species_text(element, charge):
    return element.upper() + ("+" if charge > 0 else "-") + str(abs(charge))


def bv_pairs():
    """{(cation, anion column): (d0, B0)} from the first row of each cation."""
    src = read(os.path.join(TABLES, "src", "bv_table.cpp"))
    row = re.compile(r"\{\{'(.)', '(.)', '(.)', '(.)'\},\s*\{([^}]*)\},\s*\{([^}]*)\},\s*\{([^}]*)\}\}")
    table = {}
    for m in row.finditer(src):
        key = "".join(m.group(i) for i in range(1, 5)).strip()
        if key in table:
            continue
        d0 = [float(v.strip().rstrip("f")) for v in m.group(5).split(",")]
        b0 = [float(v.strip().rstrip("f")) for v in m.group(6).split(",")]
        table[key] = (d0, b0)
    return table


def anions():
    """[(text, radius)] of BV_Anion_List and BV_Anion_Radii."""
    par = read(os.path.join(TABLES, "include", "kestrel", "tables", "bv_parameters.hpp"))
    texts = re.search(r"BV_Anion_List = \{([^}]*)\}", par).group(1)
    texts = [t.strip() for t in re.findall(r'"([^"]*)"', texts)]
    cfg = read(os.path.join(TABLES, "include", "kestrel", "tables", "bv_config.hpp"))
    radii = re.search(r"BV_Anion_Radii = \{([^}]*)\}", cfg).group(1)
    radii = [float(v.strip().rstrip("f")) for v in radii.split(",")]
    assert len(texts) == len(radii) == 14, (texts, radii)
    return list(zip(texts, radii))


def ionic_radius(element, charge):
    src = read(os.path.join(TABLES, "src", "element_table.cpp"))
    sym = element.upper().ljust(2)
    m = re.search(r"\{\{'%s','%s'\}, \{[^}]*\}, [^{]*\{([^}]*)\}, \{([^}]*)\}" % (sym[0], sym[1]), src)
    states = [int(v) for v in m.group(1).split(",")]
    radii = [float(v.strip().rstrip("f")) for v in m.group(2).split(",")]
    r = next((radii[k] for k, s in enumerate(states) if s == charge), 0.0)
    return 0.8 if r < 0.01 else r


def cctbx_version():
    try:
        deb = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                             capture_output=True, text=True).stdout
    except OSError:
        deb = ""
    return f"Debian python3-cctbx {deb or 'unknown'}"


def structure_lines(name, source, symbol, cell, sites, pairs, anion_list, d_max=D_MAX):
    from cctbx import crystal, xray
    from cctbx.array_family import flex

    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    scatterers = flex.xray_scatterer(
        [xray.scatterer(label=s[0], site=s[3:6], scattering_type=s[1]) for s in sites])
    xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
    uc = cs.unit_cell()
    radius = {}
    for label, element, charge, *_ in sites:
        text = species_text(element, charge)
        if charge > 0:
            radius[label] = ionic_radius(element, charge)
        else:
            radius[label] = dict(anion_list)[text]
    asu = xs.asu_mappings(buffer_thickness=D_MAX)
    table = crystal.pair_asu_table(asu_mappings=asu)
    table.add_all_pairs(distance_cutoff=D_MAX)
    frac = xs.sites_frac()
    sym = xs.site_symmetry_table()
    lines = [f"structure {name}", f"source {source}", f"group {symbol}",
             "cell " + " ".join(f"{v:g}" for v in cell)]
    for i, (label, element, charge, x, y, z) in enumerate(sites):
        rt_i_inv = asu.get_rt_mx(i, 0).inverse()
        bvs, bonds, dists = 0.0, 0, []
        for j, groups in table.table()[i].items():
            lj, ej, qj = sites[j][0], sites[j][1], sites[j][2]
            if (qj < 0) == (charge < 0):
                continue
            cut = BOND_FACTOR * (radius[label] + radius[lj])
            assert cut < d_max, (name, label, lj, cut)
            cation, anion = ((element, charge), (ej, qj)) if charge > 0 else ((ej, qj), (element, charge))
            column = [t for t, _ in anion_list].index(species_text(*anion))
            d0, b0 = (v[column] for v in pairs[species_text(*cation)])
            for group in groups:
                for j_sym in group:
                    site_j = rt_i_inv.multiply(asu.get_rt_mx(j, j_sym)) * frac[j]
                    d = uc.distance(frac[i], site_j)
                    if d <= cut:
                        bonds += 1
                        bvs += math.exp((d0 - d) / b0)
                        dists.append(d)
        mult = sym.get(i).multiplicity()
        dists.sort()
        lines.append(f"site {label} {element} {charge} {x:g} {y:g} {z:g} {mult} {bonds} {bvs:.6f}")
        lines.append(f"# {label}: bond lengths " + " ".join(f"{d:.4f}" for d in dists))
    return lines


def fixture_text():
    pairs = bv_pairs()
    anion_list = anions()
    out = [f"# Bond-valence sums from {cctbx_version()}: crystal.pair_asu_table distances,",
           f"# d0/B0 of lib/tables/src/bv_table.cpp, bond cut {BOND_FACTOR} (r_cation + r_anion)",
           "# with the library's radii; written by:",
           f"#   {COMMAND}",
           "# site: label element charge x y z multiplicity bonds bond-valence-sum"]
    for s in STRUCTURES:
        out += structure_lines(*s, pairs, anion_list)
    return "\n".join(out) + "\n"


def engine_fixture_text():
    out = [f"# Bond-valence sums from {cctbx_version()}: crystal.pair_asu_table distances,",
           f"# d0/B0 of lib/tables/src/bv_table.cpp, bond cut {BOND_FACTOR} (r_cation + r_anion)",
           f"# with the library's radii, every cut below the job's {PBSO4_D_MAX} A; written by:",
           f"#   {COMMAND}",
           "# site: label element charge x y z multiplicity bonds bond-valence-sum"]
    out += structure_lines(*PBSO4, bv_pairs(), anions(), PBSO4_D_MAX)
    return "\n".join(out) + "\n"


def main():
    check = "--check" in sys.argv[1:]
    try:
        import cctbx  # noqa: F401
    except ImportError:
        print("cctbx is not importable; skipped")
        return 77 if check else 1
    outputs = [(FIXTURE, fixture_text()), (ENGINE_FIXTURE, engine_fixture_text())]
    if check:
        # numbers within 1e-12 relative: their last digits depend on the BLAS and the processor
        status = 0
        for path, text in outputs:
            problem = text_difference(read(path), text, rel=1e-12)
            if problem:
                print(problem)
                print(f"{path} differs from what {COMMAND} writes")
                status = 1
        return status
    for path, text in outputs:
        with open(path, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
