# SPDX-License-Identifier: GPL-3.0-or-later
"""How the reference scripts of tools/apps write their fixtures, or check them.

write_or_check(tag, files): files is a list of (path, text). Without --check
on the command line each text is written to its path; with it each file is
compared with its text, header lines starting with "#" (the commands and the
library versions, which differ between machines) left out, and a difference
is printed as a diff. Returns the exit status: 0, or 1 when a file differs
or cannot be read.
"""
import difflib
import os
import sys


def records(text):
    return [line for line in text.splitlines(True) if not line.startswith("#")]


def write_or_check(tag, files):
    bad = 0
    check = "--check" in sys.argv[1:]
    for path, text in files:
        if check:
            try:
                with open(path) as f:
                    old = f.read()
            except OSError as e:
                print("%s: cannot read %s: %s" % (tag, path, e))
                bad = 1
                continue
            if records(old) != records(text):
                print("%s: %s differs from a fresh run" % (tag, path))
                sys.stdout.writelines(difflib.unified_diff(records(old), records(text), path, "regenerated"))
                bad = 1
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
            print("wrote " + path)
    return bad
