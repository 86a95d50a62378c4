"""Helpers shared by the oracle scripts of this folder (run with /usr/bin/python3)."""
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
