#!/usr/bin/env python3
# A golden console run of one of the suite's console programs: copies the
# case's inputs into a scratch directory, runs the program there with
# standard input from a file and the case's environment, masks the CPU-time
# lines and compares the screen, the exit status and the output files with
# the committed golden files. KESTREL_UPDATE_GOLDEN=1 (or the older
# PROPSEEK_UPDATE_GOLDEN=1) rewrites them; a rewritten golden file is then
# read through by hand before it is committed.
# Usage: run_golden.py <program> <case file> <scratch directory>
#
# Case file lines ("key = value"; paths relative to the case file):
#   input = <file> [as <name>]   copied into the scratch directory
#   args = <words>               command-line arguments
#   stdin = <file>               standard input (none: empty input)
#   status = <n>                 expected exit status
#   screen = <golden file>       expected standard output
#   output = <name> <golden>     an output file and its expected text
#   absent = <name>              a file the run must not leave behind
#   env = <NAME>=<value>         an environment variable of the run; {scratch}
#                                in the value is the scratch directory
import os
import re
import shutil
import subprocess
import sys

MASK = re.compile(r"^(\s*CPU-(seconds|minutes|hours\s*)\s*:| => Total CPU-time:).*$")


def masked(text):
    return "\n".join(MASK.sub(r"\1 <masked>", line) for line in text.split("\n"))


def main():
    exe, case, scratch = sys.argv[1:4]
    base = os.path.dirname(os.path.abspath(case))
    update = "1" in (os.environ.get("KESTREL_UPDATE_GOLDEN"), os.environ.get("PROPSEEK_UPDATE_GOLDEN"))
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    args, stdin, status, screen, outputs, absent = [], None, 0, None, [], []
    env = dict(os.environ)
    for raw in open(case):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        key, _, value = (p.strip() for p in line.partition("="))
        if key == "input":
            src, _, name = value.partition(" as ")
            src = os.path.join(base, src.strip())
            shutil.copy(src, os.path.join(scratch, name.strip() or os.path.basename(src)))
        elif key == "args":
            args = value.split()
        elif key == "stdin":
            stdin = os.path.join(base, value)
        elif key == "status":
            status = int(value)
        elif key == "screen":
            screen = os.path.join(base, value)
        elif key == "output":
            name, golden = value.split()
            outputs.append((name, os.path.join(base, golden)))
        elif key == "absent":
            absent.append(value)
        elif key == "env":
            name, _, setting = value.partition("=")
            env[name.strip()] = setting.strip().replace("{scratch}", scratch)
    if stdin is None:  # an empty file: the run meets the end of input at once
        stdin = os.path.join(scratch, ".empty-stdin")
        open(stdin, "w").close()
    with open(stdin, "rb") as f:
        run = subprocess.run([exe] + args, cwd=scratch, stdin=f, capture_output=True, timeout=120, env=env)
    failures = []
    if run.returncode != status:
        failures.append("exit status %d, expected %d" % (run.returncode, status))
    for name in absent:
        if os.path.exists(os.path.join(scratch, name)):
            failures.append("the run left " + name)
    left = sorted(n for n in os.listdir(scratch) if n.startswith(".kestrel-"))
    if left:
        failures.append("temporary files left: " + " ".join(left))
    compared = []
    if screen:
        compared.append((screen, run.stdout.decode("utf-8", "replace")))
    for name, golden in outputs:
        path = os.path.join(scratch, name)
        if not os.path.exists(path):
            failures.append("no output file " + name)
            continue
        compared.append((golden, open(path, encoding="utf-8", errors="replace").read()))
    for golden, text in compared:
        text = masked(text)
        if update:
            with open(golden, "w") as f:
                f.write(text)
            continue
        expected = open(golden).read() if os.path.exists(golden) else None
        if expected != text:
            failures.append("%s differs; the run wrote:\n%s" % (os.path.basename(golden), text))
    if failures:
        sys.stderr.write(run.stderr.decode("utf-8", "replace"))
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
