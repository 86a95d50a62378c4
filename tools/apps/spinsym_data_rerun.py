#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The committed Docs/magnetic_data.txt is what tools/spinsym_magnetic_data.py
writes: rerun into a temporary file and compare byte by byte. Fails where
python3-pymatgen is missing; exits 77 (the generator's own skip) only where
another release than the pinned one is installed, whose tables may differ."""
import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "magnetic_data.txt")
        rc = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "spinsym_magnetic_data.py"), out]).returncode
        if rc != 0:
            return rc
        if not filecmp.cmp(out, os.path.join(ROOT, "Docs", "magnetic_data.txt"), shallow=False):
            print("the generated database differs from Docs/magnetic_data.txt")
            return 1
    print("rerun gives the committed file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
