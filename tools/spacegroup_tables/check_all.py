#!/usr/bin/env python3
"""Reruns every make_*.py generator in check mode; non-zero when any differs.

Usage: check_all.py --search DIR   (DIR holds the tables' source document)
Exit 77 (reported as skipped) when the source document is not there.
"""
import glob
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
scripts = sorted(glob.glob(os.path.join(here, "make_*.py")))
if not scripts:
    print("no table generators yet")
    sys.exit(0)
status = 0
for s in scripts:
    r = subprocess.run([sys.executable, s, "--check"] + args)
    print(f"{os.path.basename(s)}: exit {r.returncode}")
    if r.returncode == 77:
        sys.exit(77)
    if r.returncode != 0:
        status = 1
sys.exit(status)
