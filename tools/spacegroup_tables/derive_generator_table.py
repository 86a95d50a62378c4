#!/usr/bin/python3
"""Derives the generator table's rows and its oracle data (run by hand).

Uses Debian's crystallographic packages, seen by /usr/bin/python3 only:
- python3-cctbx: every operator of each group's standard setting (unique
  axis b cell choice 1, origin choice 2 for the 24 groups with two origins,
  hexagonal axes for the rhombohedral groups), written to
  lib/symmetry/tests/data/standard_groups.txt for the tests' closure check;
- python3-xrayutilities: the general positions of International Tables,
  Volume A, in their order, from which the generator rows are picked and
  written to tools/spacegroup_tables/derived/generator_rows.tsv.

Usage: /usr/bin/python3 tools/spacegroup_tables/derive_generator_table.py
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ORACLE = os.path.join(ROOT, "lib", "symmetry", "tests", "data", "standard_groups.txt")
DERIVED = os.path.join(HERE, "derived", "generator_rows.tsv")
COMMAND = "/usr/bin/python3 tools/spacegroup_tables/derive_generator_table.py"

TWO_ORIGINS = (48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134, 137, 138,
               141, 142, 201, 203, 222, 224, 227, 228)
RHOMBOHEDRAL = (146, 148, 155, 160, 161, 166, 167)


def setting_key(n):
    """The setting name of the standard setting of group n (as cctbx reads it)."""
    if n in TWO_ORIGINS:
        return f"{n}:2"
    if n in RHOMBOHEDRAL:
        return f"{n}:H"
    return str(n)


def cctbx_version():
    try:
        import importlib.metadata as md
        version = md.version("cctbx")
    except Exception:
        version = "unknown"
    return f"{version} (Debian python3-cctbx {debian_version('python3-cctbx')})"


def debian_version(package):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                              capture_output=True, text=True, check=True).stdout
    except Exception:
        return "unknown"


def standard_groups():
    """{n: (cctbx symbol, [operator texts])} for n = 1..230."""
    from cctbx import sgtbx
    result = {}
    for n in range(1, 231):
        info = sgtbx.space_group_info(setting_key(n))
        group = info.group()
        assert info.type().number() == n
        ops = [str(op.mod_positive()) for op in group.all_ops()]
        assert len(ops) == group.order_z()
        inversion = sgtbx.rt_mx("-x,-y,-z")
        if n in TWO_ORIGINS:
            # Origin choice 2 puts the origin at a centre of inversion,
            # origin choice 1 does not.
            assert group.contains(inversion), n
            other = sgtbx.space_group_info(f"{n}:1").group()
            assert not other.contains(inversion), n
        if n in RHOMBOHEDRAL:
            assert group.n_ltr() == 3, n
        if 3 <= n <= 15:
            symbol = info.type().universal_hermann_mauguin_symbol()
            assert symbol.split()[1] == "1" and symbol.split()[3] == "1", symbol
        result[n] = (info.type().universal_hermann_mauguin_symbol(), ops)
    return result


def write_oracle(groups):
    lines = [
        "# Every operator (centring translations included) of the standard setting of each space group.",
        f"# Written by: {COMMAND}",
        f"# Library: cctbx {cctbx_version()} (sgtbx.space_group_info(<n>, <n>:2 or <n>:H).group().all_ops())",
        "# Columns: number<TAB>key (the number)<TAB>operators separated by ';', translations in [0,1).",
    ]
    for n in range(1, 231):
        _symbol, ops = groups[n]
        lines.append(f"{n}\t{n}\t" + ";".join(ops))
    with open(ORACLE, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


# International Tables' selection of generators: the positions (1-based, in
# the order of the general position) taken for each point group.
POSITIONS = {
    "1": (1,),
    "-1": (2,), "2": (2,), "m": (2,), "3": (2,),
    "2/m": (2, 3), "222": (2, 3), "mm2": (2, 3), "4": (2, 3), "-4": (2, 3),
    "mmm": (2, 3, 5), "4/m": (2, 3, 5), "422": (2, 3, 5), "4mm": (2, 3, 5), "-42m": (2, 3, 5),
    "23": (2, 3, 5),
    "4/mmm": (2, 3, 5, 9),
    "m-3": (2, 3, 5, 13), "432": (2, 3, 5, 13), "-43m": (2, 3, 5, 13),
    "m-3m": (2, 3, 5, 13, 25),
    "-3": (2, 4), "32": (2, 4), "3m": (2, 4), "6": (2, 4), "-6": (2, 4),
    "-3m": (2, 4, 7), "6/m": (2, 4, 7), "622": (2, 4, 7), "6mm": (2, 4, 7), "-62m": (2, 4, 7),
    "6/mmm": (2, 4, 7, 13),
}

# The centring translations that open a row, by lattice letter.
CENTRINGS = {
    "P": (),
    "A": ("x,y+1/2,z+1/2",),
    "C": ("x+1/2,y+1/2,z",),
    "I": ("x+1/2,y+1/2,z+1/2",),
    "R": ("x+1/3,y+2/3,z+2/3",),
    "F": ("x+1/2,y+1/2,z", "x+1/2,y,z+1/2"),
}
N_CENTRING = {"P": 1, "A": 2, "C": 2, "I": 2, "R": 3, "F": 4}

TRIPLET = re.compile(r"^-?[xyz]([+-][xyz])?(\+(1/2|1/4|3/4|1/3|2/3))?"
                     r"(,-?[xyz]([+-][xyz])?(\+(1/2|1/4|3/4|1/3|2/3))?){2}$")


def xrayutilities_key(n):
    from xrayutilities.materials import wyckpos
    for key in (setting_key(n), f"{n}:b"):
        if key in wyckpos.wp:
            return key
    raise SystemExit(f"no general position for group {n}")


def general_position(n):
    """The triplets of group n's general position, in International Tables' order."""
    from xrayutilities.materials import wyckpos
    entries = wyckpos.wp[xrayutilities_key(n)]
    # The general position is the entry with the most coordinates.
    best = max(entries.values(), key=lambda e: len(e[1]) if e[1] else 0)
    return [t.strip("()").replace(" ", "") for t in best[1]]


def derive_rows():
    """{n: [generator texts]} for n = 1..230, centrings first."""
    from cctbx import sgtbx
    rows = {}
    for n in range(1, 231):
        info = sgtbx.space_group_info(setting_key(n))
        letter = info.type().universal_hermann_mauguin_symbol()[0]
        pg = str(info.group().point_group_type())
        triplets = general_position(n)
        nc = N_CENTRING[letter]
        assert len(triplets) == nc * info.group().order_p(), n
        # Position k stands at item (k - 1) * (number of centrings); its
        # centred copies follow it.
        picked = [triplets[(k - 1) * nc] for k in POSITIONS[pg]]
        if n == 1:
            gens = picked
        else:
            gens = list(CENTRINGS[letter]) + picked
        for t in picked:
            assert TRIPLET.match(t), (n, t)
        # The generators must generate exactly cctbx's group.
        group = sgtbx.space_group()
        for t in gens:
            group.expand_smx(sgtbx.rt_mx(t))
        assert group == info.group(), n
        assert group.order_z() == info.group().order_z(), n
        rows[n] = gens
    return rows


def write_derived(rows):
    lines = [
        "# Generator texts of the 230 space groups, centring translations first (rules 4 and 5).",
        f"# Written by: {COMMAND}",
        "# From: xrayutilities.materials.wyckpos.wp (International Tables' general positions, in their order),"
        " Debian python3-xrayutilities " + debian_version("python3-xrayutilities") + ";",
        "#   point groups and the closure check from cctbx " + cctbx_version() + ".",
        "# Columns: number<TAB>generator texts separated by ';'.",
    ]
    for n in range(1, 231):
        lines.append(f"{n}\t" + ";".join(rows[n]))
    with open(DERIVED, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    groups = standard_groups()
    write_oracle(groups)
    print(f"wrote {ORACLE}")
    write_derived(derive_rows())
    print(f"wrote {DERIVED}")


if __name__ == "__main__":
    sys.exit(main())
