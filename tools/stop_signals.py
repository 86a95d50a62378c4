#!/usr/bin/python3
"""Stops each console program mid-run by a signal, as Ctrl-C, kill or a soft
CPU-time limit does, and compares its folder before and after.

    /usr/bin/python3 tools/stop_signals.py --bin BIN --source DIR [--work DIR]

Each row is one program on a job that runs long enough to be caught: the
job's inputs and a file of each name the run writes (standing for an earlier
run's outputs) are put in a fresh folder, the program is started there with
standard input a pipe kept open, and once the row's moment is reached (a
text on the screen that the program shows when its long part begins, or a
temporary ".kestrel-*" beside the outputs) the signal is sent to the
program's own process at once: no row waits a fixed time, which a fast
build would spend past the end of the job. Each job is long enough after
its moment under every build (seconds in Release, more under the
sanitizers). The run must then end by
itself (not be killed by the signal) with a non-zero status and the row's
message on the screen, leave no temporary, and leave every file of the
folder before the run byte for byte as it was (a row may name files that the
program rewrites from its start by design, such as a run log).
Exit 0 when every row passes, 1 otherwise; each failure is printed.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

WAIT = 120.0  # seconds for a moment to come and for the end after the signal


def nacl_box(n=10, edge=28.2):
    """A P 1 box of n^3 atoms on a grid, Na and Cl alternating (about 4 s
    of pair search under the sanitizer build)."""
    lines = ["PATTERN_1 1.0", "RADIATION X-rays", "PDF_RANGE 0.5 0.01 30.0", "PHASE_1 1.0", "TITLE box",
             "Cell %.2f %.2f %.2f 90 90 90" % (edge, edge, edge), "Spgr P 1"]
    k = 0
    for i in range(n):
        for j in range(n):
            for l in range(n):
                k += 1
                el = "Na" if (i + j + l) % 2 == 0 else "Cl"
                lines.append("Atom %s%d %s %.6f %.6f %.6f 0.8 1.0" % (el, k, el, i / n, j / n, l / n))
    return "\n".join(lines) + "\n"


def rows(source):
    ex = os.path.join(source, "examples")
    # 201^3 grid points after the line that starts the grid search.
    sat = open(os.path.join(ex, "propseek", "example.sat")).read().replace("K_DIV 50 50 50", "K_DIV 200 200 200")
    hkl = os.path.join(source, "apps", "rawpull", "tests", "data", "hkl")
    out = []
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGXCPU):
        # The pair search follows the line.
        out.append(dict(program="radialsum", args=["box"], files={"box.gni": nacl_box()},
                        earlier=["box_pdf.out", "box_pairs.lst", "box.xys", "box.prf"],
                        moment=" => Calculations of PDF for X-rays\n", signal=sig, message=r" => Radialsum stopped by .*: no file of this run is written; the files "
                                            r"of an earlier run are kept as they were"))
    out.append(dict(program="propseek", args=["example.sat"], files={"example.sat": sat}, earlier=["example.kup"],
                    moment=" =>  Total number of points in the grid :", signal=signal.SIGTERM,
                    message=r" => Propseek stopped by .*: the listing of this run is not written; an earlier "
                            r"listing is kept as it was"))
    out.append(dict(program="rawpull", args=["-ins", "s5", "-num", "4001", "4002", "-dir", "data"],
                    copies={"data/004001": os.path.join(hkl, "004001"), "data/004002": os.path.join(hkl, "004002")},
                    earlier=["Z_hkl_004001_004002.bin"], rewritten=["rawpull.log"],
                    moment=" => Enter (h,k,l)min: ", signal=signal.SIGINT,
                    message=r" => Rawpull stopped by SIGINT \(Ctrl-C\): the file in progress is not written"))
    # mergix keeps its results in memory and writes them at the end in a
    # moment: it is stopped while it asks for its input file, with the
    # files of an earlier run beside it.
    out.append(dict(program="mergix", args=[],
                    copies={"fepso.hkl": os.path.join(ex, "mergix", "fepso.hkl")},
                    earlier=["fepso.out", "fepso.int", "fepso.rej"], moment=" => Give the name of the input file: ",
                    signal=signal.SIGINT,
                    message=r" => Mergix stopped by SIGINT \(Ctrl-C\): the files of this run are not written"))
    # The programs of the suite's other stages that pass.
    out.append(dict(program="coolsearch", args=["rutile"],
                    copies={"rutile.gni": os.path.join(ex, "coolsearch", "rutile.gni"),
                            "rutile.hkl": os.path.join(ex, "coolsearch", "rutile.hkl")},
                    earlier=[], moment="temporary", signal=signal.SIGTERM, message=r" => Stopped by a signal"))
    out.append(dict(program="stackfit", args=["cobalt_faults.skf"],
                    copies={"cobalt_faults.skf": os.path.join(ex, "stackfit", "cobalt_faults.skf")},
                    earlier=[], moment="temporary", signal=signal.SIGTERM, message=r"stopped"))
    return out


def snapshot(folder):
    files = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            for sub in os.listdir(path):
                with open(os.path.join(path, sub), "rb") as f:
                    files[name + "/" + sub] = f.read()
        elif name != "screen.txt":
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def temporaries(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(".kestrel-"))


def run_row(binary, work, row):
    name = "%s %s" % (row["program"], signal.Signals(row["signal"]).name)
    folder = os.path.join(work, "%s_%s" % (row["program"], signal.Signals(row["signal"]).name))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for rel, text in row.get("files", {}).items():
        with open(os.path.join(folder, rel), "w") as f:
            f.write(text)
    for rel, src in row.get("copies", {}).items():
        os.makedirs(os.path.dirname(os.path.join(folder, rel)), exist_ok=True)
        shutil.copyfile(src, os.path.join(folder, rel))
    for rel in row["earlier"] + row.get("rewritten", []):
        with open(os.path.join(folder, rel), "wb") as f:
            f.write(("an earlier run's %s\n" % rel).encode())
    before = snapshot(folder)
    screen_path = os.path.join(folder, "screen.txt")
    env = dict(os.environ, STACKFIT_SEED="7", KESTREL_THREADS="1")
    with open(screen_path, "wb") as screen:
        p = subprocess.Popen([os.path.join(binary, row["program"])] + row["args"], cwd=folder,
                             stdin=subprocess.PIPE, stdout=screen, stderr=subprocess.STDOUT, env=env)
    failures = []
    start = time.time()
    reached = False
    while p.poll() is None and time.time() - start < WAIT:
        if row["moment"] == "temporary":
            reached = bool(temporaries(folder))
        else:
            with open(screen_path, "rb") as f:
                reached = row["moment"].encode() in f.read()
        if reached:
            break
        time.sleep(0.001)
    if not reached:
        failures.append("the moment (%s) never came; the program %s" %
                        (row["moment"], "ended first" if p.poll() is not None else "ran too long"))
        p.kill()
        p.wait()
        return name, failures
    if p.poll() is not None:
        return name, ["the program ended before the signal (status %d): the job is too short" % p.returncode]
    os.kill(p.pid, row["signal"])
    try:
        status = p.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return name, ["the program did not end after the signal"]
    p.stdin.close()
    with open(screen_path, "rb") as f:
        screen_text = f.read().decode("latin-1")
    if status < 0:
        failures.append("killed by the signal (no handler): no message, status of a killed process")
    elif status == 0:
        failures.append("status 0 after a stop")
    if not re.search(row["message"], screen_text):
        failures.append("no message /%s/ on the screen; it ends:\n%s" % (row["message"], screen_text[-400:]))
    left = temporaries(folder)
    if left:
        failures.append("temporaries left: %s" % ", ".join(left))
    after = snapshot(folder)
    for rel, data in before.items():
        if rel in row.get("rewritten", []):
            continue
        if rel not in after:
            failures.append("%s is gone" % rel)
        elif after[rel] != data:
            failures.append("%s changed (%d bytes before, %d after)" % (rel, len(data), len(after[rel])))
    return name, failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--work", default=None)
    ap.add_argument("--only", default=None, help="run the rows of this program only")
    a = ap.parse_args()
    a.bin = os.path.abspath(a.bin)
    work = a.work or os.path.join(os.getcwd(), "stop_signals")
    os.makedirs(work, exist_ok=True)
    failed = 0
    for row in rows(a.source):
        if a.only and row["program"] != a.only:
            continue
        if not os.path.exists(os.path.join(a.bin, row["program"])):
            print("FAIL %s: not built in %s" % (row["program"], a.bin))
            failed += 1
            continue
        name, failures = run_row(a.bin, work, row)
        print(("ok   " if not failures else "FAIL ") + name)
        for f in failures:
            print("     " + f)
        failed += bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
