#!/usr/bin/env python3
# Timing of whole bisectix06 runs (option 0, every crystal system searched)
# on the line lists of known structures in apps/bisectix06/tests/data/structures
# (made with cctbx by tools/apps/bisectix06_structures.py). Each list runs in
# a scratch directory of its own, four at a time, with a time limit; the
# script prints each run's time, whether it ended (a run still going at the
# limit is stopped by SIGTERM, which keeps its condensed rows), whether a row
# holds the true cell (reduced cell against the structure's Niggli cell), and
# the slowest run. There is no peer indexing program in the machine, so the
# figures are times, not ratios; with --against OLD, each list is run by OLD
# (a previous build) and the program side by side, and the ratio of their
# times is printed. The threads of each run follow KESTREL_THREADS; the bound
# on the boxes of the triclinic stage follows KESTREL_TRICLINIC_BOXES (the
# cubic lists run for hours under the default bound). Plain python3; run by
# hand on the Release build:
#   cmake --build build/release --target bisectix06
#   python3 bench/bisectix06_structures.py build/release/bin/bisectix06 [LIMIT_S] [CASE...] [--against OLD]
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "bisectix06", "tests"))


def main():
    args = sys.argv[1:]
    against = None
    if "--against" in args:
        at = args.index("--against")
        against = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    program = os.path.abspath(args[0])
    limit = int(args[1]) if len(args) > 1 else 300
    only = set(args[2:])
    data = os.path.join(HERE, "..", "apps", "bisectix06", "tests", "data")
    import subprocess
    import tempfile
    import time
    from concurrent.futures import ThreadPoolExecutor
    rows = [l.split() for l in open(os.path.join(data, "structures", "structures.txt"))
            if l.strip() and not l.startswith("#") and (not only or l.split()[0] in only)]
    # the reduced-cell comparison of the console tests
    sys.argv = [sys.argv[0], "", "", "none"]
    import importlib.util
    spec = importlib.util.spec_from_file_location("run_cases_lib", os.path.join(data, "..", "run_cases.py"))
    src = open(spec.origin).read().replace("\nmain()\n", "\n")
    lib = {}
    exec(compile(src, spec.origin, "exec"), lib)

    def one(row, program=program):
        case, word, niggli = row[0], row[1], [float(x) for x in row[8:14]]
        with tempfile.TemporaryDirectory() as w:
            with open(os.path.join(data, "structures", case + ".bsx")) as f, \
                    open(os.path.join(w, case + ".bsx"), "w") as g:
                g.write(f.read())
            t0 = time.time()
            p = subprocess.Popen([program, case + ".bsx"], cwd=w, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                ended = p.wait(timeout=limit) == 0
            except subprocess.TimeoutExpired:
                # SIGTERM: the run keeps the condensed rows found so far
                p.terminate()
                p.wait()
                ended = False
            t = time.time() - t0
            ucp = os.path.join(w, case + ".ucp")
            cells = [[float(x) for x in r.split()[:6]] for r in open(ucp).read().splitlines()[7:]
                     if len(r.split()) == 13] if os.path.exists(ucp) else []
        found = any(lib["similar_reduced"](c, niggli) for c in cells)
        return case, word, t, ended, found

    if against:
        # the two programs on the same list at the same time, one list after another
        with ThreadPoolExecutor(max_workers=2) as pool:
            for row in rows:
                old, new = pool.map(lambda p: one(row, p), (against, program))
                print("%-16s %-9s old %8.2f s  new %8.2f s  new/old %5.2f  %s %s" % (
                    row[0], row[1], old[2], new[2], new[2] / old[2], "ended" if new[3] else "NOT ENDED",
                    "true cell" if new[4] else "no true cell"), flush=True)
        return
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(one, rows))
    for case, word, t, ended, found in results:
        print("%-16s %-9s %8.2f s  %-9s %s" % (case, word, t, "ended" if ended else "NOT ENDED",
                                               "true cell" if found else "no true cell"))
    slow = max(results, key=lambda r: r[2])
    print("slowest: %s %.2f s%s" % (slow[0], slow[2], "" if slow[3] else " (stopped at the %d s limit)" % limit))


main()
