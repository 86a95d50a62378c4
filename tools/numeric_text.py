# SPDX-License-Identifier: GPL-3.0-or-later
"""Comparison of a committed reference table with the one a script computes
again: the same lines and words, numbers equal within a relative tolerance.

The last digits of regenerated floating-point numbers depend on the BLAS,
the processor's vector units and the mathematical library (numpy's
transcendental functions, summation order), so a check of printed floats as
exact text fails on another machine. Every other word must match exactly.

    from numeric_text import text_difference
    problem = text_difference(committed, regenerated, rel=1e-12)
    if problem: print(problem); return 1
"""

import math


def _number(word):
    try:
        value = float(word)
    except ValueError:
        return None
    return value


def text_difference(old, new, rel=1e-12, abs_tol=0.0):
    """None when the texts agree, else a line naming the first difference.

    Two numbers a and b agree when
    |a - b| <= rel * (max(|a|, |b|) + s) + abs_tol, s the largest magnitude
    among the numbers of that line: a value that is the small difference of
    large ones (a zero that comes out 1e-17) is judged on the scale of its
    line, and abs_tol serves quantities that are rounding residues on a
    scale of their own (a relative deviation of 1e-13). NaN agrees with NaN
    only."""
    old_lines = old.splitlines()
    new_lines = new.splitlines()
    if len(old_lines) != len(new_lines):
        return "%d lines stored, %d computed" % (len(old_lines), len(new_lines))
    for number, (a_line, b_line) in enumerate(zip(old_lines, new_lines), start=1):
        if a_line == b_line:
            continue
        a_words, b_words = a_line.split(), b_line.split()
        if len(a_words) != len(b_words):
            return "line %d: %r stored, %r computed" % (number, a_line, b_line)
        values = [_number(w) for w in a_words]
        scale = max([abs(v) for v in values if v is not None and math.isfinite(v)] or [0.0])
        for a, b in zip(a_words, b_words):
            if a == b:
                continue
            x, y = _number(a), _number(b)
            if x is None or y is None:
                return "line %d: %r stored, %r computed" % (number, a, b)
            if math.isnan(x) or math.isnan(y) or math.isinf(x) or math.isinf(y):
                if not (x == y or (math.isnan(x) and math.isnan(y))):
                    return "line %d: %r stored, %r computed" % (number, a, b)
                continue
            if abs(x - y) > rel * (max(abs(x), abs(y)) + scale) + abs_tol:
                return "line %d: %r stored, %r computed (relative difference %.3g)" % (
                    number, a, b, abs(x - y) / max(abs(x), abs(y), 1e-300))
    return None
