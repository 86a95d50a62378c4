#!/usr/bin/python3
"""Runs the console examples of the README as a newcomer types them.

    /usr/bin/python3 tools/readme_examples.py --bin BIN [--source DIR] [--work DIR]

The shell blocks of "Running the programs" that run console programs are
taken as written and run in order, each in a new bash started in a private
HOME (DIR/home, emptied first) that holds the clone as ~/kestrel and has BIN
(the build's programs, standing for the Release bin the README puts on PATH)
first on PATH, with KESTREL unset and standard input from /dev/null. A block
fails on a non-zero status; after it, every file of the "| file | holds |"
tables that follow it in its section (before the next block) must exist in
the folder the block ended in, except the rows the README makes conditional
("with ...", "when ...") and the rows naming families of files ("a, b, ...").
Each block run must also give one result value of its own (RESULTS below),
checked against an independent truth where there is one (the values a
simulated example was made from, a cell identity, a hand calculation) and
otherwise against the value the README prints; a block without such a check
fails, so that a new example gets one. The bundled examples must be left as
they were (the blocks work on copies).

Left out, with the reason:
- synopsis blocks (`[optional]` or `<placeholder>` words): no command to run;
- blocks that start windowed programs (latticeview, spotscope, mapforge,
  tracewell, ctlcraft, gmergix, kestool, gsymmodes, opcalc, symsift,
  wkesref): the README starts them on a display and works them by hand, and
  none of their sections gives a headless way to run them on the example;
  their windows are tested by the headless scripts and Qt tests of each
  program.
Exit 0 when every block ran, wrote what the README names and gave its result,
1 otherwise.
"""
import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time

CONSOLE = {"kesref", "bisectix06", "propseek", "stackfit", "coolsearch", "radialsum", "mergix",
           "rawpull", "symcon", "bodyform", "spinsym"}
WINDOWED = {"wkesref", "latticeview", "spotscope", "mapforge", "tracewell", "ctlcraft", "gmergix",
            "kestool", "gsymmodes", "opcalc", "symsift"}
SHELL = {"mkdir", "cd", "cp", "printf", "export"}
BLOCK_TIMEOUT = 900  # seconds; the slowest example (coolsearch) takes about a minute sanitised


def running_section(text):
    start = text.index("\n## Running the programs\n")
    end = text.index("\n## ", start + 1)
    return text[start:end]


def sections(part):
    """(heading, lines) of every ### section."""
    out = []
    for chunk in re.split(r"\n(?=### )", part):
        lines = chunk.split("\n")
        out.append((lines[0], lines))
    return out


def code_blocks(lines):
    """(first line index, last line index + 1, text) of every indented block."""
    blocks = []
    i = 0
    while i < len(lines):
        if lines[i].startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            j = i
            while j < len(lines) and lines[j].startswith("    "):
                j += 1
            blocks.append((i, j, "\n".join(l[4:] for l in lines[i:j])))
            i = j
        else:
            i += 1
    return blocks


def command_words(block):
    """The first word of every command of the block (after &&, |, ;, and
    leading variable settings)."""
    words = []
    for line in block.split("\n"):
        for part in re.split(r"&&|\|\||[|;]", line):
            tokens = part.split()
            while tokens and re.match(r"^[A-Z_][A-Z0-9_]*=", tokens[0]):
                tokens = tokens[1:]
            if tokens:
                words.append(tokens[0])
    return words


def is_shell_block(block):
    words = command_words(block.split("\n")[0])
    return bool(words) and (words[0] in SHELL or words[0] in CONSOLE or words[0] in WINDOWED)


def named_outputs(lines, begin, end, heading_lines):
    """Files of the | file | holds | tables between begin and end."""
    text = "\n".join(heading_lines)
    m = re.search(r"`sample` standing for\s+`([^`]+)`", text)
    sample = m.group(1) if m else None
    files = []
    in_table = False
    for line in lines[begin:end]:
        if re.match(r"^\| *file *\| *holds *\|", line):
            in_table = True
            continue
        if not line.startswith("|"):
            in_table = False
            continue
        if not in_table or line.startswith("|---"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        name, holds = cells[0].replace("`", ""), cells[1] if len(cells) > 1 else ""
        if re.match(r"^(with|when)\b", holds) or any(c in name for c in ", <>") or "..." in name:
            continue
        if sample:
            name = name.replace("sample", sample)
        files.append(name)
    return files


def read(folder, name):
    with open(os.path.join(folder, name), encoding="latin-1") as f:
        return f.read()


def numbers_in(text):
    return [float(x) for x in re.findall(r"[-+]?\d+\.\d*(?:[eE][-+]?\d+)?|[-+]?\d+", text)]


def near(what, got, want, tol):
    return None if abs(got - want) <= tol else "%s is %g, not %g (+/- %g)" % (what, got, want, tol)


def pcr_cell(text):
    """The six numbers of the line after the control file's cell heading."""
    lines = text.split("\n")
    k = next(i for i, l in enumerate(lines) if "#Cell Info" in l)
    return numbers_in(lines[k + 1])[:6]


def kesref_pbso4(folder, output):
    # tools/engine/refine_sim/refine_sim.py made the pattern with a, b, c =
    # 8.48, 5.40, 6.96 A and starts the control file at 8.485, 5.397, 6.964:
    # the rewritten control file (its Pcr is 1) holds the refined cell.
    cell = pcr_cell(read(folder, "pbso4.pcr"))
    for name, got, want in zip("abc", cell, (8.48, 5.40, 6.96)):
        bad = near("the refined " + name, got, want, 0.002)
        if bad:
            return bad
    return wkesref_pbso4_twice(folder) or kesref_pbso4_interrupted(folder)


def wkesref_pbso4_twice(folder):
    # The table's "wkesref pbso4 pbso4 ... as kesref": run twice in one
    # folder (headless, Exit after the job), the second run on the control
    # file the first rewrote. The rewritten file names its data file as
    # kesref does, bare from its own folder, never by an absolute path.
    wk = os.path.join(os.path.dirname(folder), "pb_wkesref")
    shutil.rmtree(wk, ignore_errors=True)
    os.makedirs(wk)
    for name in ("pbso4.pcr", "pbso4.dat"):
        shutil.copy(os.path.join(SOURCE, "examples/kesref", name), wk)
    with open(os.path.join(wk, "script.txt"), "w") as f:
        f.write("menu 40004\n")
    env = dict(ENV, KESTREL_GUI="headless", KESTREL_GUI_SCRIPT="script.txt", KESTREL_GUI_LOG="record.jsonl")
    for run in (1, 2):
        r = subprocess.run(["wkesref", "pbso4", "pbso4"], cwd=wk, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=BLOCK_TIMEOUT)
        if r.returncode != 0:
            return "wkesref run %d ended with status %d: %s" % (run, r.returncode,
                                                               r.stdout.decode("utf-8", "replace")[-1000:])
    lines = [l.strip() for l in read(wk, "pbso4.pcr").split("\n")]
    names = [l for l in lines if l.endswith("pbso4.dat")]
    if names != ["pbso4.dat"]:
        return "after a second wkesref run pbso4.pcr names its data file as %s, not pbso4.dat" % names
    return near("the cell a after two wkesref runs", pcr_cell(read(wk, "pbso4.pcr"))[0], 8.48, 0.002)


def kesref_pbso4_interrupted(folder):
    # "A first Ctrl-C ... ends the refinement after its current cycle: the
    # final files are written and marked as interrupted, the control file is
    # left as it was (the cycle's values go to code.new) and the exit status
    # is 128 + the signal". The job is made endless (500 cycles that never
    # converge) and signalled once it shows a cycle's results; its summary
    # holds that cycle's R factors, which its listing gives too.
    import signal
    wk = os.path.join(os.path.dirname(folder), "pb_interrupted")
    shutil.rmtree(wk, ignore_errors=True)
    os.makedirs(wk)
    shutil.copy(os.path.join(SOURCE, "examples/kesref/pbso4.dat"), wk)
    lines = read(os.path.join(SOURCE, "examples/kesref"), "pbso4.pcr").split("\n")
    k = next(i for i, l in enumerate(lines) if l.startswith("!NCY")) + 1
    words = lines[k].split()
    lines[k] = "500  0.00 " + " ".join(words[2:])
    pcr = "\n".join(lines)
    with open(os.path.join(wk, "pbso4.pcr"), "w", encoding="latin-1") as f:
        f.write(pcr)
    p = subprocess.Popen(["kesref", "pbso4", "pbso4"], cwd=wk, env=ENV, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = False
    for raw in p.stdout:
        if b" Writing results for cycle" in raw:
            p.send_signal(signal.SIGINT)
            seen = True
            break
    p.stdout.read()
    status = p.wait(timeout=BLOCK_TIMEOUT)
    if not seen:
        return "the endless pbso4 job ended (status %d) before a cycle's results" % status
    if status != 128 + signal.SIGINT:
        return "kesref stopped by Ctrl-C ended with status %d, not %d" % (status, 128 + signal.SIGINT)
    if read(wk, "pbso4.pcr") != pcr or not os.path.exists(os.path.join(wk, "pbso4.new")):
        return "the interrupted run changed pbso4.pcr or wrote no pbso4.new"
    sum_text = read(wk, "pbso4.sum")
    m = re.search(r" => Run interrupted by SIGINT after cycle\s+(\d+)", sum_text)
    r = re.search(r"\n => Rp:\s*([0-9.]+)\s+Rwp:\s*([0-9.]+)\s+Rexp:\s*([0-9.]+)\s+Chi2:\s*([0-9.]+)", sum_text)
    if not m or not r:
        return "the interrupted run's pbso4.sum is not marked so or holds no R factors"
    out = read(wk, "pbso4.out")
    at = out.find(" => CYCLE No.: %4d\n" % int(m.group(1)))
    listed = re.search(r" => R-Factors:\s*([0-9.]+)\s+([0-9.]+)", out[at:]) if at >= 0 else None
    if not listed:
        return "pbso4.out lists no R factors for the interrupted cycle %s" % m.group(1)
    return (near("the interrupted run's Rp", float(r.group(1)), float(listed.group(1)), 1e-9) or
            near("the interrupted run's Rwp", float(r.group(2)), float(listed.group(2)), 1e-9))


def bisectix_silicon(folder, output):
    # Silicon's cubic cell, a = 5.43088 A (the example's lines are silicon's).
    for line in read(folder, "silicon.ucp").split("\n"):
        if line.rstrip().endswith("Cubic") or " Cubic " in line:
            v = numbers_in(line)
            return near("the first cubic solution's a", v[0], 5.43088, 0.002)
    return "silicon.ucp holds no cubic solution"


def propseek_k(folder, output):
    # The satellites were made for k = (0, 0.3, 0) (the example's header).
    text = read(folder, "example.kup")
    at = text.find("R-factor", text.find(" => List of the best"))
    if at < 0:
        return "example.kup lists no best vectors"
    v = numbers_in(text[text.find("\n", at):])[:3]
    for got, want in zip(v, (0.0, 0.3, 0.0)):
        bad = near("the best k", got, want, 1e-4)
        if bad:
            return bad
    return None


def stackfit_simulation(folder, output):
    # The .dat holds one count per step from 2theta min to max (its second line).
    lines = read(folder, "cobalt_faults.dat").split("\n")
    lo, step, hi = numbers_in(lines[1])[:3]
    counts = len(numbers_in("\n".join(lines[2:])))
    want = int(round((hi - lo) / step)) + 1
    return None if counts == want else "cobalt_faults.dat holds %d counts for %d steps" % (counts, want)


def stackfit_refinement(folder, output):
    # The pattern refined was simulated on a background of 50 counts; the
    # README says the fit comes out about one count low (48.6).
    m = re.search(r"BgrCheb\s+1\s*\n!.*\n\s*([-+0-9.eE]+)", read(folder, "cobalt_refine_new.skf"), re.I)
    if not m:
        return "cobalt_refine_new.skf holds no refined background coefficient"
    return near("the refined background", float(m.group(1)), 48.6, 0.15)


def coolsearch_rutile(folder, output):
    # rutile.hkl was calculated with O at x,x,0, x = 0.3048.
    for line in read(folder, "rutile_sol.gni").split("\n"):
        words = line.split()
        if len(words) > 4 and words[0].upper() == "ATOM" and words[1] == "O1":
            return near("the oxygen x", float(words[3]), 0.3048, 0.002)
    return "rutile_sol.gni has no O1 atom line"


def radialsum_nacl(folder, output):
    # The shortest Na-Cl distance of rock salt is a/2 = 5.6402/2 A.
    # The kind's line (weights and amplitude), its column heads, then its
    # first distance.
    m = re.search(r"\n\s*Na1-Cl1(?:\s+[0-9.]+){3}\s*\n#.*\n\s*1\s+([0-9.]+)", read(folder, "nacl_pairs.lst"))
    if not m:
        return "nacl_pairs.lst lists no Na1-Cl1 distances"
    return near("the first Na1-Cl1 distance", float(m.group(1)), 5.6402 / 2, 1e-3)


def mergix_fepso(folder, output):
    # The example's reflections hold twelve absent ones, which mergix rejects.
    rows = [l for l in read(folder, "fepso.rej").split("\n") if re.match(r"^\s*-?\d+\s+-?\d+\s+-?\d+\s", l)]
    return None if len(rows) == 12 else "fepso.rej holds %d reflections, not the 12 absent ones" % len(rows)


def kesref_fepso(folder, output):
    # tools/apps/mergix_simulate.py made the data with Fe at x = 0.215
    # (fepso_truth.txt), the control file starts it at 0.218.
    m = re.search(r"\n\s*Fe\w*\s+([-0-9.]+)\(", read(folder, "fepso_refine.sum"))
    if not m:
        return "fepso_refine.sum gives no refined Fe x"
    return near("the refined Fe x", float(m.group(1)), 0.215, 0.002)


def rawpull_info(folder, output):
    # One line per numor of 200001 to 200003.
    rows = [l for l in read(folder, "info_data_k5m.inf").split("\n") if re.match(r"^\s*20000[123]\s", l)]
    return None if len(rows) == 3 else "info_data_k5m.inf lists %d of the 3 numors" % len(rows)


def rawpull_sum(folder, output):
    # The monitors of the three numors, 4000, 5000 and 3000 (the listing
    # above), add up to 12000.
    m = re.search(r"! MONITOR & N POINTS\s+([0-9.]+)\s+(\d+)", read(folder, "si_0001.xys"))
    if not m:
        return "si_0001.xys has no monitor line"
    return near("the summed monitor", float(m.group(1)), 12000.0, 0.005)


def rawpull_s5(folder, output):
    # The cells with counts of the answers' window, from the numpy
    # re-derivation in the fixture's expected.txt.
    expected = read(os.path.join(SOURCE, "apps/rawpull/tests/data/hkl"), "expected.txt")
    want = int(re.search(r"nonzero_cells\s+(\d+)", expected).group(1))
    with open(os.path.join(folder, "Z_hkl_004001_004002.bin"), "rb") as f:
        data = f.read()
    values = struct.unpack("<%df" % ((len(data) - 112) // 4), data[112:])
    got = sum(1 for v in values if v != 0.0)
    return None if got == want else "the grid holds %d cells with counts, not %d" % (got, want)


def symcon_laue(folder, output):
    # P 4/m m m is its own Laue class, point group 4/mmm.
    return None if re.search(r"4/mmm\s+4/mmm\s+4/mmm\s+4/mmm", output) else "no Laue class 4/mmm on the screen"


def symcon_absences(folder, output):
    # The 2-fold screw along b of P 21/c: 0 k 0 absent for k odd only.
    said = re.findall(r"This reflexion (IS NOT|IS) a Systematic Absence", output)
    return None if said == ["IS", "IS NOT"] else "0 1 0 and 0 2 0 are said %s" % said


def symcon_angle(folder, output):
    # a and a + b of a hexagonal cell (gamma 120) make 60 degrees.
    m = re.search(r"Angle:\s+([0-9.]+) degrees", output)
    return near("the angle", float(m.group(1)), 60.0, 1e-4) if m else "no angle on the screen"


def bodyform_frame(folder, output):
    # C2 is the frame's second point: in the x-z plane (y = 0), at the
    # C1-C2 distance the cell gives, |(0.15, 0.02, 0.01)| in a = 7.5,
    # b = 8.2, c = 9.1 A, beta = 104.5 degrees.
    beta = math.radians(104.5)
    dx, dy, dz = 0.15 * 7.5 + 0.01 * 9.1 * math.cos(beta), 0.02 * 8.2, 0.01 * 9.1 * math.sin(beta)
    want = math.sqrt(dx * dx + dy * dy + dz * dz)
    lines = read(folder, "frame.tpcr").split("\n")
    # The Cartesian block: its C2 record's third line holds x, y, z.
    starts = [i for i, l in enumerate(lines) if l.startswith("C2 ")]
    for i in starts:
        v = numbers_in(lines[i + 2])
        if len(v) == 3 and abs(v[1]) < 5e-4:
            return near("the C1-C2 distance", math.hypot(v[0], v[2]), want, 1e-3)
    return "frame.tpcr has no Cartesian C2 in the frame's x-z plane"


def spinsym_group(folder, output):
    # BNS 45.237 is I b' a 2' with four operators.
    text = read(folder, "mag_info_debug.txt")
    if not re.search(r"BNS:45\.237\s+Ib'a2'", text):
        return "mag_info_debug.txt does not name BNS 45.237 Ib'a2'"
    return None if re.search(r"Number of operators:\s+4\b", text) else "not four operators"


# (section's program, number of the block run in it) -> its result check.
RESULTS = {
    ("kesref", 1): kesref_pbso4,
    ("bisectix06", 1): bisectix_silicon,
    ("propseek", 1): propseek_k,
    ("stackfit", 1): stackfit_simulation,
    ("stackfit", 2): stackfit_refinement,
    ("coolsearch", 1): coolsearch_rutile,
    ("radialsum", 1): radialsum_nacl,
    ("mergix", 1): mergix_fepso,
    ("mergix", 2): kesref_fepso,
    ("rawpull", 2): rawpull_info,
    ("rawpull", 3): rawpull_sum,
    ("rawpull", 4): rawpull_s5,
    ("symcon", 1): symcon_laue,
    ("symcon", 2): symcon_laue,
    ("symcon", 3): symcon_absences,
    ("symcon", 4): symcon_angle,
    ("bodyform", 1): bodyform_frame,
    ("spinsym", 1): spinsym_group,
}
SOURCE = None


def examples_state(source):
    state = {}
    root = os.path.join(source, "examples")
    for folder, _, names in os.walk(root):
        for n in names:
            path = os.path.join(folder, n)
            st = os.stat(path)
            state[os.path.relpath(path, root)] = (st.st_size, st.st_mtime_ns)
    return state


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--source", default=os.path.dirname(here))
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    global SOURCE
    source = SOURCE = os.path.abspath(args.source)
    bindir = os.path.abspath(args.bin)
    work = os.path.abspath(args.work or os.path.join(os.getcwd(), "readme_examples"))
    missing_programs = sorted(p for p in CONSOLE | {"wkesref"} if not os.access(os.path.join(bindir, p), os.X_OK))
    if missing_programs:
        print("FAIL the console programs %s are not in %s" % (", ".join(missing_programs), bindir))
        return 1

    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        part = running_section(f.read())
    home = os.path.join(work, "home")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(home)
    os.symlink(source, os.path.join(home, "kestrel"))
    env = {k: v for k, v in os.environ.items() if k != "KESTREL" and not k.startswith("KESTREL_")}
    env.update(HOME=home, PATH=bindir + ":/usr/local/bin:/usr/bin:/bin", LC_ALL="C")
    global ENV
    ENV = env
    before = examples_state(source)

    failures = ran = 0
    marker = os.path.join(work, "cwd")
    for heading, lines in sections(part):
        blocks = code_blocks(lines)
        shells = [b for b in blocks if is_shell_block(b[2])]
        for k, (begin, end, block) in enumerate(shells):
            words = set(command_words(block))
            title = "%s, block %d" % (heading.lstrip("# "), k + 1)
            if re.search(r"\[[^\]]*\]|<[a-z]", block.replace("</dev/null", "")):
                print("left out (%s): a synopsis, no example" % title)
                continue
            if words & WINDOWED:
                print("left out (%s): starts the windowed %s" % (title, ", ".join(sorted(words & WINDOWED))))
                continue
            if not words & CONSOLE:
                continue
            # The tables that describe this block's run stand before any other
            # block; screen lines shown after it name files too ("file: x").
            following = shells[k + 1][0] if k + 1 < len(shells) else len(lines)
            first_other = next((b[0] for b in blocks if end <= b[0] < following), following)
            outputs = named_outputs(lines, end, first_other, lines)
            for b in blocks:
                if end <= b[0] < following:
                    outputs += [n for n in re.findall(r"file: (\w[\w.-]*\.\w+)", b[2]) if n not in outputs]
            script = block + "\npwd > '%s'\n" % marker
            t0 = time.time()
            try:
                r = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=home, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   timeout=BLOCK_TIMEOUT)
                status, output = r.returncode, r.stdout.decode("utf-8", "replace")
            except subprocess.TimeoutExpired as e:
                status, output = "timeout", (e.stdout or b"").decode("utf-8", "replace")
            ran += 1
            print("ran (%s) in %.1f s: %s" % (title, time.time() - t0, block.replace("\n", " ; ")))
            if status != 0:
                print("FAIL %s: status %s\n%s" % (title, status, output[-3000:]))
                failures += 1
                continue
            with open(marker) as f:
                folder = f.read().strip()
            absent = [n for n in outputs if not os.path.exists(os.path.join(folder, n))]
            if absent:
                print("FAIL %s: the README names %s, not written in %s" % (title, ", ".join(absent), folder))
                failures += 1
                continue
            if outputs:
                print("    wrote %s" % ", ".join(outputs))
            check = RESULTS.get((heading.lstrip("# ").split(":")[0], k + 1))
            if check is None:
                print("FAIL %s: no result check for this block (RESULTS)" % title)
                failures += 1
                continue
            try:
                bad = check(folder, output)
            except (OSError, ValueError, IndexError, StopIteration, struct.error) as e:
                bad = "%s: %s" % (type(e).__name__, e)
            if bad:
                print("FAIL %s: %s\n%s" % (title, bad, output[-2000:]))
                failures += 1
            else:
                print("    result checked (%s)" % check.__name__)
    after = examples_state(source)
    if after != before:
        changed = sorted(set(before.items()) ^ set(after.items()))
        print("FAIL the examples changed: %s" % ", ".join(sorted({c[0] for c in changed})))
        failures += 1
    if ran == 0:
        print("FAIL no console example found in the README")
        return 1
    print("%d blocks run, %d failed" % (ran, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
