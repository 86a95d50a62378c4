#!/usr/bin/python3
# Writes lib/crystal/tests/data/reflection_conditions_cctbx.txt: for every row
# of the setting table (its Hall symbol, lib/symmetry/tests/data/
# setting_groups.txt), the catalogued reflection conditions that hold by
# cctbx's absences: each condition's trial reflections (every letter of its
# trial plane from -6 to 6, those that break the condition) all
# sys_absent. The catalogue is restated here from its trial planes, rules
# and scopes, apart from the library's table. Scopes use cctbx's crystal
# system; the hexagonal family is Trigonal and Hexagonal; rows 55-58 need a
# Laue group beginning with "6/m".
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/reflection_conditions_oracle.py > lib/crystal/tests/data/reflection_conditions_cctbx.txt
import itertools
import re
import subprocess
import cctbx
from cctbx import sgtbx

MOTC = "Monoclinic Orthorhombic Tetragonal Cubic"
# row: trial plane, broken when, tried for
CATALOGUE = {
    1: ("(h, k, l)", "h+k odd", "every"),
    2: ("(h, k, l)", "k+l odd", "every"),
    3: ("(h, k, l)", "h+l odd", "every"),
    4: ("(h, k, l)", "h+k+l odd", "every"),
    5: ("(h, k, l)", "mixed parity", "every"),
    6: ("(h, k, l)", "-h+k+l not 3n", "every"),
    7: ("(0, k, l)", "k odd", MOTC),
    8: ("(0, k, l)", "l odd", MOTC),
    9: ("(0, k, l)", "k+l odd", MOTC),
    10: ("(0, k, l)", "k+l not 4n", "Orthorhombic Cubic"),
    11: ("(h, 0, l)", "h odd", MOTC),
    12: ("(h, 0, l)", "l odd", MOTC),
    13: ("(h, 0, l)", "h+l odd", MOTC),
    14: ("(h, 0, l)", "h+l not 4n", "Orthorhombic Cubic"),
    15: ("(h, k, 0)", "h odd", MOTC),
    16: ("(h, k, 0)", "k odd", MOTC),
    17: ("(h, k, 0)", "h+k odd", MOTC),
    18: ("(h, k, 0)", "h+k not 4n", "Orthorhombic Cubic"),
    19: ("(h, -h, l)", "l odd", "hex"),
    20: ("(0, k, l)", "l odd", "hex"),
    21: ("(-h, 0, l)", "l odd", "hex"),
    22: ("(h, h, l)", "l odd", "hex"),
    23: ("(-2h, h, l)", "l odd", "hex"),
    24: ("(h, -2h, l)", "l odd", "hex"),
    25: ("(h, h, l)", "l odd", "every"),
    26: ("(h, k, k)", "h odd", "every"),
    27: ("(h, k, h)", "k odd", "every"),
    28: ("(h, h, l)", "l odd", "Tetragonal Cubic"),
    29: ("(h, h, l)", "2h+l not 4n", "Tetragonal Cubic"),
    30: ("(h, -h, l)", "l odd", "Tetragonal Cubic"),
    31: ("(h, -h, l)", "2h+l not 4n", "Tetragonal Cubic"),
    32: ("(h, k, k)", "h odd", "Cubic"),
    33: ("(h, k, k)", "h+2k not 4n", "Cubic"),
    34: ("(h, k, -k)", "h odd", "Cubic"),
    35: ("(h, k, -k)", "h+2k not 4n", "Cubic"),
    36: ("(h, k, h)", "k odd", "Cubic"),
    37: ("(h, k, h)", "2h+k not 4n", "Cubic"),
    38: ("(-h, k, h)", "k odd", "Cubic"),
    39: ("(-h, k, h)", "2h+k not 4n", "Cubic"),
    40: ("(h, 0, 0)", "h odd", MOTC),
    41: ("(h, 0, 0)", "h odd", "Cubic"),
    42: ("(h, 0, 0)", "h not 4n", "Cubic"),
    43: ("(h, 0, 0)", "h not 4n", "Cubic"),
    44: ("(0, k, 0)", "k odd", MOTC),
    45: ("(0, k, 0)", "k odd", "Cubic"),
    46: ("(0, k, 0)", "k not 4n", "Cubic"),
    47: ("(0, k, 0)", "k not 4n", "Cubic"),
    48: ("(0, 0, l)", "l odd", "Monoclinic Orthorhombic Cubic"),
    49: ("(0, 0, l)", "l odd", "Tetragonal Cubic"),
    50: ("(0, 0, l)", "l not 4n", "Tetragonal Cubic"),
    51: ("(0, 0, l)", "l not 4n", "Tetragonal Cubic"),
    52: ("(0, 0, l)", "l odd", "hex"),
    53: ("(0, 0, l)", "l not 3n", "hex"),
    54: ("(0, 0, l)", "l not 3n", "hex"),
    55: ("(0, 0, l)", "l not 3n", "hex 6/m"),
    56: ("(0, 0, l)", "l not 3n", "hex 6/m"),
    57: ("(0, 0, l)", "l not 6n", "hex 6/m"),
    58: ("(0, 0, l)", "l not 6n", "hex 6/m"),
}


def linear(expr):
    """Coefficients of h, k, l in a form such as -2h, h+2k, -h+k+l."""
    c = {"h": 0, "k": 0, "l": 0}
    for sign, coef, var in re.findall(r"([+-]?)(\d*)([hkl])", expr):
        c[var] += (-1 if sign == "-" else 1) * (int(coef) if coef else 1)
    return c


def trials(plane, when):
    comps = [x.strip() for x in plane.strip("()").split(",")]
    forms = [linear(x) if x != "0" else {"h": 0, "k": 0, "l": 0} for x in comps]
    free = [v for v in "hkl" if any(f[v] for f in forms)]
    r = range(-6, 7)
    for vals in itertools.product(*[r] * len(free)):
        letters = dict(zip(free, vals))
        for v in "hkl":
            letters.setdefault(v, 0)
        h = tuple(sum(f[v] * letters[v] for v in "hkl") for f in forms)
        if when == "mixed parity":
            parities = {x % 2 for x in h}
            broken = len(parities) > 1
        else:
            m = re.match(r"(.*) (odd|not (\d)n)$", when)
            c = linear(m.group(1))
            x = sum(c[v] * letters[v] for v in "hkl")
            broken = x % (2 if m.group(2) == "odd" else int(m.group(3))) != 0
        if broken:
            yield h


def rows():
    with open("lib/symmetry/tests/data/setting_groups.txt") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            row, head, _ = line.rstrip("\n").split("\t")
            yield int(row), head.split("|")[1].strip()


def debian_version():
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                              capture_output=True, text=True).stdout.strip()
    except OSError:
        return "unknown"


print("# cctbx %s (Debian python3-cctbx %s); command: /usr/bin/python3"
      " tools/crystal/reflection_conditions_oracle.py > lib/crystal/tests/data/reflection_conditions_cctbx.txt"
      % (getattr(cctbx, "__version__", "(Debian)"), debian_version()))
print("# row <setting row> <group number>; holds <condition rows holding by sg.is_sys_absent>")
for row, hall in rows():
    sg = sgtbx.space_group_info(symbol="Hall: " + hall).group()
    system = sg.crystal_system()
    laue = sg.laue_group_type()
    cache = {}

    def absent(h):
        if h not in cache:
            cache[h] = sg.is_sys_absent(h)
        return cache[h]

    held = []
    for n, (plane, when, scope) in CATALOGUE.items():
        words = scope.split()
        if "6/m" in words and not laue.startswith("6/m"):
            continue
        ok = ("every" in words or system in words
              or ("hex" in words and system in ("Trigonal", "Hexagonal")))
        if not ok:
            continue
        if all(absent(h) for h in trials(plane, when)):
            held.append(n)
    print("row", row, sgtbx.space_group_info(group=sg).type().number())
    print("holds", " ".join(str(n) for n in held))
