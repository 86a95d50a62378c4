# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the checks of tools/apps find a built program of the suite.

find_program(name, root): the path given by --program PATH, else the
environment variable <NAME>_PROGRAM, else bin/<name> in the working
directory or one of its parents (ctest runs the checks in the build tree),
else build/asan/bin/<name> or build/release/bin/<name> under root; None
when none is executable. Run by tools/run_check.py (as ctest runs every
check, in a build that holds them all), a program or test binary that is not
found ends the check as failed instead: a skip would hide a check that no
longer runs.
"""
import os
import sys


def not_found(name):
    """None, or under tools/run_check.py the end of the check (status 1)."""
    if os.environ.get("KESTREL_CHECK_STRICT") == "1":
        print("FAIL %s: %s is not built in this tree (the check needs it)" % (os.path.basename(sys.argv[0]), name))
        sys.exit(1)
    return None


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
    return not_found(name)


def find_test_binary(name, app_dir, root, variable):
    """A test binary of the suite: --binary PATH, else $variable, else
    name in the working directory, its parent or <cwd>/<app_dir> (ctest runs
    the checks in the build tree), else build/asan or build/release/<app_dir>
    under root; None when none is executable."""
    if "--binary" in sys.argv:
        return sys.argv[sys.argv.index("--binary") + 1]
    if os.environ.get(variable):
        return os.environ[variable]
    cwd = os.getcwd()
    candidates = [os.path.join(cwd, name), os.path.join(cwd, "..", name), os.path.join(cwd, app_dir, name)]
    for kind in ("asan", "release"):
        candidates.append(os.path.join(root, "build", kind, app_dir, name))
    for c in candidates:
        if os.path.isfile(c) and os.access(c, os.X_OK):
            return os.path.normpath(c)
    return not_found(name)
