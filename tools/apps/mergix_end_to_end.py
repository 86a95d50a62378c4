#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end check of mergix: reduce the example, refine the merged file.

    /usr/bin/python3 tools/apps/mergix_end_to_end.py --check [--keep DIR]

Copies examples/mergix (made by tools/apps/mergix_simulate.py: a simulated
P 1 21/c 1 crystal, several equivalents of each reflection with seeded
noise, twelve absences) into a scratch directory and there

1. runs "mergix fepso" (standard input at its end, so the final wait ends
   at once): status 0, and fepso.int, fepso.out and fepso.rej written;
2. checks fepso.int against numpy and cctbx, from nothing of the program:
   its head (the control file's title, the format line, the wavelength
   1.00000 followed by "   0   0"); one record per class of equivalent
   observations (cctbx map_to_asu of the non-absent indices of the
   reflection file, Laue class 2/m), each record's indices in its class;
   the mean the weighted mean sum(I/s^2)/sum(1/s^2) of the class and the
   sigma the larger of the mean sigma and the weighted spread
   sqrt(sum w (mean - I)^2) with w = (1/s^2)/sum(1/s^2), within the
   rounding of F14.4 (and single precision); the twelve absences
   (cctbx is_sys_absent) listed in fepso.rej and in no record;
3. runs "kesref fepso_refine fepso" on the merged file (single-crystal
   integrated intensities): status 0;
4. reads the refined values and their standard deviations from
   fepso_refine.sum and requires the scale, every coordinate and every B
   within 3 sigma of the values the data were made from.

The programs are found as tools/apps/program_finder.py says ($MERGIX_PROGRAM
and $KESREF_PROGRAM, bin/ of the build tree, build/asan or build/release).
Exit 0 when everything agrees, 1 on a disagreement (what is missing or
wrong is printed), 77 (skipped) without numpy, cctbx or the programs.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
EXAMPLE = os.path.join(ROOT, "examples", "mergix")
sys.path.insert(0, HERE)

from program_finder import find_program  # noqa: E402

try:
    import numpy as np
    from cctbx import crystal, miller, sgtbx
    from cctbx.array_family import flex
    import mergix_simulate as sim
except ImportError as e:
    np = None
    IMPORT_ERROR = str(e)


def find(name):
    # --program names one program only: each is found by its variable or
    # in the build tree.
    variable = name.upper() + "_PROGRAM"
    if os.environ.get(variable):
        return os.path.abspath(os.environ[variable])
    saved = sys.argv
    sys.argv = [a for a in sys.argv if a != "--program"]
    try:
        return find_program(name, ROOT)
    finally:
        sys.argv = saved


class Failures:
    def __init__(self):
        self.lines = []

    def __call__(self, text):
        self.lines.append(text)
        print("FAIL: " + text)


def read(path):
    with open(path) as f:
        return f.read()


def observations(hkl_text):
    rows = []
    for line in hkl_text.splitlines():
        if line.startswith("!"):
            break
        h, k, l, i, s = line.split()
        # The floors of the free-format kind: an intensity of at least
        # 0.0001, a sigma below 0.00001 replaced by the root of it.
        i = max(float(i), 0.0001)
        s = float(s) if float(s) >= 0.00001 else math.sqrt(i)
        rows.append(((int(h), int(k), int(l)), i, s))
    return rows


def check_merged(work, fail):
    """The merged file and the rejected file against numpy and cctbx."""
    cs = crystal.symmetry(unit_cell=sim.CELL, space_group_symbol=sim.SYMBOL)
    group = sgtbx.space_group_info(sim.SYMBOL).group()
    rows = observations(read(os.path.join(work, "fepso.hkl")))
    absent = [r for r in rows if group.is_sys_absent(r[0])]
    present = [r for r in rows if not group.is_sys_absent(r[0])]
    asu = miller.set(cs, flex.miller_index([r[0] for r in present]), anomalous_flag=False).map_to_asu().indices()
    classes = {}
    for key, (_, i, s) in zip(asu, present):
        classes.setdefault(tuple(key), []).append((i, s))

    lines = read(os.path.join(work, "fepso.int")).splitlines()
    title = read(os.path.join(work, "fepso.red")).splitlines()[0]
    if len(lines) < 3:
        fail("fepso.int holds %d lines, not even its head" % len(lines))
        return
    if lines[0].rstrip() != title.rstrip():
        fail("fepso.int line 1 is %r, not the control file's title %r" % (lines[0], title))
    if lines[1].strip().lower() != "(3i4,2f14.4,i5,4f8.2)":
        fail("fepso.int line 2 is %r, not the plain layout's format (3i4,2F14.4,i5,4f8.2)" % lines[1])
    if not lines[2].startswith("  1.00000   0   0"):
        fail("fepso.int line 3 is %r, not the wavelength 1.00000 and '   0   0'" % lines[2])
    records = lines[3:]
    if len(records) != len(classes):
        fail("fepso.int holds %d reflections; the reflection file has %d classes of equivalents (cctbx)"
             % (len(records), len(classes)))
    seen = set()
    worst = 0.0
    for rec in records:
        try:
            hkl = (int(rec[0:4]), int(rec[4:8]), int(rec[8:12]))
            mean, sigma = float(rec[12:26]), float(rec[26:40])
        except ValueError:
            fail("fepso.int record %r cannot be read with (3i4,2F14.4,...)" % rec)
            continue
        key = tuple(miller.set(cs, flex.miller_index([hkl]), anomalous_flag=False).map_to_asu().indices()[0])
        if key not in classes:
            fail("fepso.int record %s matches no class of the reflection file" % (hkl,))
            continue
        if key in seen:
            fail("fepso.int holds the class of %s twice" % (key,))
        seen.add(key)
        members = classes[key]
        i = np.array([m[0] for m in members])
        s = np.array([m[1] for m in members])
        w = (1.0 / s ** 2) / np.sum(1.0 / s ** 2)
        ref_mean = float(np.sum(w * i))
        ref_sigma = max(float(np.mean(s)), math.sqrt(float(np.sum(w * (ref_mean - i) ** 2))))
        for what, got, ref in (("mean", mean, ref_mean), ("sigma", sigma, ref_sigma)):
            tol = 1.5e-4 + 2e-6 * abs(ref)
            worst = max(worst, abs(got - ref) / tol)
            if abs(got - ref) > tol:
                fail("fepso.int %s %s: %.4f, numpy gives %.4f over its %d equivalents"
                     % (what, hkl, got, ref, len(members)))
    print("merged file: %d records, %d classes (cctbx); worst mean/sigma difference %.2f of its tolerance"
          % (len(records), len(classes), worst))

    rejected = read(os.path.join(work, "fepso.rej"))
    listed = set()
    for line in rejected.splitlines():
        if len(line) >= 12:
            try:
                listed.add((int(line[0:4]), int(line[4:8]), int(line[8:12])))
            except ValueError:
                pass
    missing = [r[0] for r in absent if r[0] not in listed]
    if missing:
        fail("fepso.rej lacks %d of the %d absences (cctbx is_sys_absent), e.g. %s"
             % (len(missing), len(absent), missing[0]))
    else:
        print("rejected file: all %d absences listed" % len(absent))


def refined_values(sum_text):
    """{name: (value, sigma)} from the summary: atom rows and the first scale."""
    out = {}
    number = r"(-?\d+\.(\d+))\(\s*(\d+)\)"
    in_atoms = False
    for line in sum_text.splitlines():
        if "ATOM PARAMETERS" in line:
            in_atoms = True
            continue
        if in_atoms and line.startswith(" ==>"):
            in_atoms = False
        words = line.split()
        if in_atoms and words and words[0] in [a[0] for a in sim.ATOMS]:
            fields = re.findall(number, line)
            if len(fields) >= 4:
                for name, (v, dec, e) in zip(("x", "y", "z", "B"), fields[:4]):
                    out[words[0] + "." + name] = (float(v), int(e) * 10.0 ** -len(dec))
    m = re.search(r"Scale factors \( 1: 6\):\s*\n\s*(\S+)\s+(\S+)", sum_text)
    if m:
        out["Scale"] = (float(m.group(1)), float(m.group(2)))
    return out


def run(command, work, what, fail, timeout):
    try:
        p = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("%s did not end within %d s" % (what, timeout))
        return None
    if p.returncode != 0:
        fail("%s ended with status %d; its last lines:\n%s" % (what, p.returncode,
                                                              "\n".join((p.stdout + p.stderr).splitlines()[-15:])))
        return None
    return p


def check():
    if np is None:
        print("skipped: %s" % IMPORT_ERROR)
        return 77
    mergix, kesref = find("mergix"), find("kesref")
    if not mergix or not kesref:
        print("skipped: %s not built" % " and ".join(n for n, p in (("mergix", mergix), ("kesref", kesref)) if not p))
        return 77
    fail = Failures()
    keep = sys.argv[sys.argv.index("--keep") + 1] if "--keep" in sys.argv else None
    work = tempfile.mkdtemp(prefix="kestrel_mergix_e2e_")
    try:
        for name in ("fepso.hkl", "fepso.red", "fepso_refine.pcr"):
            shutil.copy(os.path.join(EXAMPLE, name), work)
        if run([mergix, "fepso"], work, "mergix fepso", fail, 300) is not None:
            for ext in (".out", ".int", ".rej"):
                if not os.path.exists(os.path.join(work, "fepso" + ext)):
                    fail("mergix wrote no fepso%s" % ext)
        if not fail.lines:
            check_merged(work, fail)
        if os.path.exists(os.path.join(work, "fepso.int")):
            p = run([kesref, "fepso_refine", "fepso"], work, "kesref fepso_refine fepso", fail, 300)
            sum_path = os.path.join(work, "fepso_refine.sum")
            if p is not None and not os.path.exists(sum_path):
                fail("kesref wrote no fepso_refine.sum")
            elif p is not None:
                got = refined_values(read(sum_path))
                for name in sim.REFINED:
                    if name not in got:
                        fail("fepso_refine.sum gives no refined %s" % name)
                        continue
                    v, s = got[name]
                    truth = sim.TRUTH[name]
                    z = abs(v - truth) / s if s > 0 else float("inf")
                    print("%-6s refined %10.5f (%.5f)  truth %10.5f  %.2f sigma" % (name, v, s, truth, z))
                    if z > 3.0:
                        fail("%s refined to %.5f (sigma %.5f), %.1f sigma off the truth %.5f"
                             % (name, v, s, z, truth))
    finally:
        if keep:
            shutil.rmtree(keep, ignore_errors=True)
            shutil.copytree(work, keep)
        shutil.rmtree(work, ignore_errors=True)
    print("%s" % ("end to end: OK" if not fail.lines else "end to end: %d failure(s)" % len(fail.lines)))
    return 1 if fail.lines else 0


if __name__ == "__main__":
    if "--check" not in sys.argv:
        print(__doc__)
        sys.exit(2)
    sys.exit(check())
