#!/usr/bin/python3
# The peer of bench/spinsym_load_bench.cpp: pymatgen's magnetic space groups
# (python3-pymatgen, its symm_data_magnetic.sqlite). Times the import of the
# module, the construction of MagneticSpaceGroup for all 1651 groups (each
# reads its row from the sqlite file and parses operators, lattice and
# Wyckoff sites, BNS and OG), and the bare fetch of all rows of the table
# (unparsed). Prints "key value" lines: the times, the number of groups and
# the counts of types 1-4; "missing 1" when pymatgen is not installed.
#   /usr/bin/python3 bench/spinsym_pymatgen_load.py
import os
import sqlite3
import time

t0 = time.perf_counter()
try:
    import pymatgen.core  # noqa: F401  (maggroups must come after pymatgen.core)
    import pymatgen.symmetry.maggroups as magnetic_groups
    from pymatgen.symmetry.maggroups import MagneticSpaceGroup
except ImportError:
    print("missing", 1)
    raise SystemExit(0)
import_seconds = time.perf_counter() - t0

t0 = time.perf_counter()
groups = [MagneticSpaceGroup(i) for i in range(1, 1652)]
objects_seconds = time.perf_counter() - t0

t0 = time.perf_counter()
# The table file ships beside the module.
table = os.path.join(os.path.dirname(magnetic_groups.__file__), "symm_data_magnetic.sqlite")
db = sqlite3.connect(table)
rows = db.execute("SELECT * FROM space_groups;").fetchall()
db.close()
sqlite_seconds = time.perf_counter() - t0

print("missing", 0)
print("import_seconds", import_seconds)
print("objects_seconds", objects_seconds)
print("sqlite_seconds", sqlite_seconds)
print("groups", len(groups))
print("sqlite_rows", len(rows))
for t in range(1, 5):
    print(f"type{t}", sum(1 for g in groups if g._data["magtype"] == t))
