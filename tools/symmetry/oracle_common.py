"""Helpers shared by the oracle scripts of this folder (run with /usr/bin/python3)."""
import os
import subprocess
from importlib import metadata


def library_version():
    """cctbx's version as Python sees it, with the Debian package version."""
    try:
        version = metadata.version("cctbx")
    except metadata.PackageNotFoundError:
        version = "unknown"
    debian = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "python3-cctbx"],
                            capture_output=True, text=True).stdout.strip()
    return "%s (Debian python3-cctbx %s)" % (version, debian or "unknown")


SETTINGS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                         "lib", "symmetry", "tests", "data", "setting_groups.txt"))


def setting_rows():
    """(row, Hall symbol) of each of the 612 rows of the settings fixture."""
    rows = []
    with open(SETTINGS) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            row, key, _ops = line.rstrip("\n").split("\t")
            rows.append((int(row), key.split("|", 1)[1].strip()))
    if len(rows) != 612:
        raise SystemExit("expected 612 rows in %s, read %d" % (SETTINGS, len(rows)))
    return rows
