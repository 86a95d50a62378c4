# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the checks of tools/apps find a built program of the suite.

find_program(name, root): the path given by --program PATH, else the
environment variable <NAME>_PROGRAM, else bin/<name> in the working
directory or one of its parents (ctest runs the checks in the build tree),
else build/asan/bin/<name> or build/release/bin/<name> under root; None
when none is executable.
"""
import os
import sys


def find_program(name, root):
    if "--program" in sys.argv:
        return os.path.abspath(sys.argv[sys.argv.index("--program") + 1])
    variable = name.upper() + "_PROGRAM"
    if os.environ.get(variable):
        return os.path.abspath(os.environ[variable])
    here = os.getcwd()
    while True:
        candidate = os.path.join(here, "bin", name)
        if os.access(candidate, os.X_OK):
            return candidate
        parent = os.path.dirname(here)
        if parent == here:
            break
        here = parent
    for kind in ("asan", "release"):
        candidate = os.path.join(root, "build", kind, "bin", name)
        if os.access(candidate, os.X_OK):
            return candidate
    return None
