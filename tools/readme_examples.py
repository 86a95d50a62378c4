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
The bundled examples must be left as they were (the blocks work on copies).

Left out, with the reason:
- synopsis blocks (`[optional]` or `<placeholder>` words): no command to run;
- blocks that start windowed programs (latticeview, spotscope, mapforge,
  tracewell, ctlcraft, gmergix, kestool, gsymmodes, opcalc, symsift,
  wkesref): the README starts them on a display and works them by hand, and
  none of their sections gives a headless way to run them on the example;
  their windows are tested by the headless scripts and Qt tests of each
  program.
Exit 0 when every block ran and wrote what the README names, 1 otherwise.
"""
import argparse
import os
import re
import shutil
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
    source = os.path.abspath(args.source)
    bindir = os.path.abspath(args.bin)
    work = os.path.abspath(args.work or os.path.join(os.getcwd(), "readme_examples"))
    missing_programs = sorted(p for p in CONSOLE if not os.access(os.path.join(bindir, p), os.X_OK))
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
            elif outputs:
                print("    wrote %s" % ", ".join(outputs))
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
