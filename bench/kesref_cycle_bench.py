#!/usr/bin/env python3
# The time of one least-squares cycle of kesref on a job of the size of the
# PbSO4 neutron round robin: the PbSO4 example (examples/kesref) with the
# TCH pseudo-Voigt and axial asymmetry over the whole range (Npr 7, S_L
# refined, and SyCos and the Lorentzian Y), 2theta 10 to 155.9 degrees in
# steps of 0.05 (2,919 points), 32 refined parameters. The counts are the
# first kesref's calculated pattern of the example's model after one
# cycle, with seeded Poisson-like noise; the timed runs start from the
# example's values. A cycle's time is the difference of a run of 11 cycles
# and a run of 1, over 10, so that reading the job and writing its files
# cancel. Each kesref given is timed in turn, repeatedly (REPS, 5), in the
# same run; the best of each is shown and its ratio to the first's.
#   bench/kesref_cycle_bench.py /tmp/old/kesref build/release/bin/kesref
# KESTREL_THREADS is passed on as set (unset: the machine's count).
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "kesref")


def job_pcr(ncy, prf=0):
    lines = open(os.path.join(EXAMPLE, "pbso4.pcr")).read().split("\n")
    out = []
    i = 0
    while i < len(lines):
        l = lines[i]
        if l.startswith("   0.000000  11.00  0.00000  0.00") and not prf:
            l = "   0.000000  11.00 0.00000 321.00" + l[len("   0.000000  11.00  0.00000  0.00"):]
        elif l.startswith("   1   5   1  -5"):
            l = "   1   7" + l[8:]
        elif l.startswith("   0   0   1   1   1   0"):
            l = "   0   0   0   0   0   0   0   0   0   %d  10   0   0   0   0   0   0" % prf
        elif l.startswith(" 1.500000 1.500000"):
            l = " 1.500000 1.500000  0.00000   70.000  8.0000  0.0000  0.0000  160.00    0.0000  0.0000"
        elif l.startswith(" 20  0.01"):
            l = "%3d 0.001  1.00  1.00  1.00  1.00     10.0000   0.050000    155.9000   0.000   0.000" % ncy
        elif l.startswith("  20    !Number"):
            l = "  32    !Number of refined parameters"
        elif l.startswith("   5   0   0 0.0 0.0 1.0"):
            l = l[: l.rfind("5   0")] + "7   0"
        elif l.startswith("O1 "):
            out.append(l)
            i += 1
            out.append("              231.00     0.00   241.00   271.00     0.00")
            i += 1
            continue
        elif l.startswith("O2 "):
            out.append(l)
            i += 1
            out.append("              251.00     0.00   261.00   281.00     0.00")
            i += 1
            continue
        elif l.startswith("O3 "):
            out.append(l)
            i += 1
            out.append("              181.00   191.00   201.00   291.00     0.00")
            i += 1
            continue
        elif l.startswith("S      S"):
            out.append(l)
            i += 1
            out.append("              161.00     0.00   171.00   301.00     0.00")
            i += 1
            continue
        elif l.startswith("   0.060000  -0.045000"):
            out.append(l)
            i += 1
            out.append("      71.00    81.00    91.00   311.00   %s     0.00     0.00" % ("321.00" if prf else "221.00"))
            i += 1
            continue
        elif l.startswith("!  Pref1"):
            out.append("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L")
            out.append("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.02000  0.01000")
            out.append("     0.00     0.00     0.00     0.00     0.00     0.00   211.00   %s" % ("221.00" if prf else "  0.00"))
            i += 3
            continue
        out.append(l)
        i += 1
    return "\n".join(out)


def job_data():
    lines = open(os.path.join(EXAMPLE, "pbso4.dat")).read().split("\n")
    head = lines[:6]
    pts = [l.split() for l in lines[6:] if l.strip()]
    first, last = pts[0], pts[-1]
    rows = []
    for k in range(2919):
        x = 10.0 + 0.05 * k
        if x < 15.0 - 1e-6:
            y, s = first[1], first[2]
        elif x > 120.0 + 1e-6:
            y, s = last[1], last[2]
        else:
            p = pts[int(round((x - 15.0) / 0.05))]
            y, s = p[1], p[2]
        rows.append("%.4f %s %s" % (x, y, s))
    return "\n".join(head + rows) + "\n"


def simulated_data(exe, work):
    """The calculated pattern of one cycle from the padded counts, with noise."""
    import random
    d = tempfile.mkdtemp(dir=work)
    open(os.path.join(d, "rr.pcr"), "w").write(job_pcr(1, prf=3))
    open(os.path.join(d, "rr_data.dat"), "w").write(job_data())
    subprocess.run([os.path.abspath(exe), "rr", "rr_data"], cwd=d, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, check=True)
    lines = open(os.path.join(d, "rr.prf")).read().split("\n")
    shutil.rmtree(d)
    rng = random.Random(4719)
    rows = []
    for l in lines[4:4 + 2919]:
        f = l.split()
        x, yc = float(f[0]), max(1.0, float(f[2]))
        y = max(0.0, round(yc + rng.gauss(0.0, yc ** 0.5)))
        rows.append("%.4f %.1f %.6f" % (x, y, max(1.0, y) ** 0.5))
    head = open(os.path.join(EXAMPLE, "pbso4.dat")).read().split("\n")[:6]
    return "\n".join(head + rows) + "\n"


def run(exe, ncy, work, data):
    d = tempfile.mkdtemp(dir=work)
    open(os.path.join(d, "rr.pcr"), "w").write(job_pcr(ncy))
    open(os.path.join(d, "rr_data.dat"), "w").write(data)
    open(os.path.join(d, "stdin.txt"), "w").write("")
    t0 = time.perf_counter()
    with open(os.path.join(d, "stdin.txt")) as inp, open(os.path.join(d, "screen.txt"), "w") as scr:
        r = subprocess.run([os.path.abspath(exe), "rr", "rr_data"], cwd=d, stdin=inp, stdout=scr, stderr=subprocess.STDOUT)
    t = time.perf_counter() - t0
    screen = open(os.path.join(d, "screen.txt")).read()
    cycles = screen.count("CYCLE:")
    shutil.rmtree(d)
    # A run that stops early (a singular matrix ends with status 0) would
    # time fewer cycles.
    if r.returncode != 0 or cycles != ncy:
        sys.exit("%s ended with status %d after %d of %d cycles" % (exe, r.returncode, cycles, ncy))
    return t, cycles


def main():
    exes = sys.argv[1:]
    if not exes:
        sys.exit(__doc__ or "usage: kesref_cycle_bench.py kesref [kesref ...]")
    work = tempfile.mkdtemp(prefix="kesref_cycle_")
    reps = int(os.environ.get("REPS", "5"))
    best = {e: float("inf") for e in exes}
    seen = {}
    try:
        data = simulated_data(exes[0], work)
        for _ in range(reps):
            for e in exes:
                t1, c1 = run(e, 1, work, data)
                t11, c11 = run(e, 11, work, data)
                seen[e] = (c1, c11)
                best[e] = min(best[e], (t11 - t1) / 10.0)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    base = best[exes[0]]
    for e in exes:
        print("%-60s %8.2f ms/cycle  ratio %.3f  (cycles seen %d, %d)" % (e, 1e3 * best[e], best[e] / base, *seen[e]))


if __name__ == "__main__":
    main()
