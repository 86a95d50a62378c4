#!/usr/bin/python3
"""Runs one independent check and holds it to the suite's skip rule.

    /usr/bin/python3 tools/run_check.py SCRIPT [ARGS...]

SCRIPT runs with ARGS under this interpreter, in the current directory, and
its exit status is passed on, except for a skip (77): a check may skip only
where what it needs cannot exist on the machine (a source document kept
outside the repository, a pinned package version another release replaces).
An oracle module it imports that is missing (numpy, scipy, cctbx, gemmi,
spglib, pymatgen, ase, scikit-image, ...) is no such reason: scripts/packages.sh
installs every one of them, so a skip while one is missing is reported as a
failure, naming the module and its Debian package. The check runs with
KESTREL_CHECK_STRICT=1, under which a program or test binary of the build
that it cannot find fails it too (tools/apps/program_finder.py).
"""
import ast
import importlib.util
import os
import subprocess
import sys

SKIP = 77

# The oracle modules the checks import, with the Debian package of each.
ORACLES = {
    "numpy": "python3-numpy",
    "scipy": "python3-scipy",
    "cctbx": "python3-cctbx",
    "libtbx": "python3-cctbx",
    "iotbx": "python3-cctbx",
    "scitbx": "python3-cctbx",
    "mmtbx": "python3-cctbx",
    "gemmi": "python3-gemmi",
    "spglib": "python3-spglib",
    "pymatgen": "python3-pymatgen",
    "ase": "python3-ase",
    "skimage": "python3-skimage",
    "vtkmodules": "python3-vtk9",
    "vtk": "python3-vtk9",
    "mpmath": "python3-mpmath",
    "sympy": "python3-sympy",
    "xrayutilities": "python3-xrayutilities",
    "statsmodels": "python3-statsmodels",
}


def imported_modules(path, seen):
    """Top-level names of every module imported by the script at path and by
    the scripts of tools/ it imports in turn."""
    if path in seen:
        return set()
    seen.add(path)
    try:
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read(), path)
    except (OSError, SyntaxError, ValueError):
        return set()
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            names.update(a.name.split(".")[0] for a in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
            names.add(node.module.split(".")[0])
    here = os.path.dirname(path)
    tools = os.path.dirname(os.path.abspath(__file__))
    folders = [here, tools] + sorted(os.path.join(tools, d) for d in os.listdir(tools)
                                     if os.path.isdir(os.path.join(tools, d)))
    for name in sorted(names - set(ORACLES)):
        for folder in folders:
            local = os.path.join(folder, name + ".py")
            if os.path.isfile(local):
                names |= imported_modules(local, seen)
                break
    return names


def missing_oracles(script):
    missing = []
    for name in sorted(imported_modules(os.path.abspath(script), set()) & set(ORACLES)):
        try:
            found = importlib.util.find_spec(name) is not None
        except (ImportError, ValueError):
            found = False
        if not found:
            missing.append(name)
    return missing


def run(argv):
    script = argv[0]
    env = dict(os.environ, KESTREL_CHECK_STRICT="1")
    status = subprocess.run([sys.executable] + argv, env=env).returncode
    if status != SKIP:
        return status
    missing = missing_oracles(script)
    if missing:
        print("FAIL %s skipped, and the Python modules it imports are missing: %s "
              "(Debian %s; scripts/packages.sh installs the checks' oracles): a missing oracle fails the check"
              % (os.path.basename(script), ", ".join(missing),
                 ", ".join(sorted({ORACLES[m] for m in missing}))))
        return 1
    return SKIP


def self_test():
    """Scripts that pass, fail, skip for a reason of their own and skip for
    a missing oracle (a module name no machine has, taken as an oracle)."""
    import tempfile
    ORACLES["kestrel_no_such_oracle"] = "python3-kestrel-no-such-oracle"
    cases = [
        ("passes", "import sys\nsys.exit(0)\n", 0),
        ("fails", "import sys\nsys.exit(1)\n", 1),
        ("skips", "import sys\nsys.exit(77)\n", SKIP),
        ("oracle", "import sys\ntry:\n    import kestrel_no_such_oracle\nexcept ImportError:\n    sys.exit(77)\n", 1),
        ("local", "import sys, os\nsys.path.insert(0, os.path.dirname(__file__))\nimport helper\nsys.exit(helper.status)\n", 1),
    ]
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "helper.py"), "w") as f:
            f.write("try:\n    import kestrel_no_such_oracle\n    status = 0\nexcept ImportError:\n    status = 77\n")
        for name, text, want in cases:
            path = os.path.join(tmp, name + ".py")
            with open(path, "w") as f:
                f.write(text)
            got = run([path])
            if got != want:
                print("FAIL self-test %s: status %d, %d expected" % (name, got, want))
                bad += 1
    print("self-test: %d of %d cases as expected" % (len(cases) - bad, len(cases)))
    return 1 if bad else 0


def main():
    if len(sys.argv) < 2:
        print("usage: run_check.py SCRIPT [ARGS...] | --self-test", file=sys.stderr)
        return 2
    if sys.argv[1] == "--self-test":
        return self_test()
    return run(sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
