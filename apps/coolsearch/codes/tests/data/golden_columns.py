# SPDX-License-Identifier: GPL-3.0-or-later
# The fixed-column line buffer of the scripts that write the reports' golden
# listings beside them, independently of the program's format layer:
# numbers by Python's % formatting (asterisks when too wide, single-precision
# values as the program holds them), texts put at their 1-based columns.
import numpy as np


def f(x, w, d):
    s = "%*.*f" % (w, d, float(np.float32(x)))
    return s if len(s) <= w else "*" * w


def i(n, w):
    s = "%*d" % (w, n)
    return s if len(s) <= w else "*" * w


class Line:
    def __init__(self):
        self.buf = ""

    def put(self, col, text):
        # Overwrites from column col (1-based); moving over keeps columns.
        start = col - 1
        if len(self.buf) < start:
            self.buf += " " * (start - len(self.buf))
        self.buf = self.buf[:start] + text + self.buf[start + len(text):]
        return self

    def after(self, col, text):
        # At col, or one blank after what the line holds when it reaches col.
        used = len(self.buf.rstrip())
        return self.put(max(col, used + 2 if used else 1), text)

    def text(self):
        return self.buf.rstrip()
