#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The diffraction point groups of small layered models, confirmed with numpy
intensities, and the symmetry tests' random point pairs with their
intensities, for the engine's symmetry tests.

    /usr/bin/python3 tools/apps/stackfit_symmetry_reference.py           # writes the table
    /usr/bin/python3 tools/apps/stackfit_symmetry_reference.py --check   # compares with it

Intensities: the numpy recursion of stackfit_intensity_reference.py
(neutrons, s = solve(I - M, f), I = sum g (2 Re(conj f s) - |f|^2)).

1. Confirmation of the group. At 300 points (h, k in -4..4, l in (0.02, 3.5),
   numpy's own generator) every symmetry element is judged on the intensity
   at the point and at its image: present when every relative difference is
   below 1e-9, absent when one exceeds 0.05 (anything between stops the
   script). The images, on the reciprocal lattice (gamma 120: a* and b* at
   60 degrees):
     2-fold (-h, -k)      3-fold (-h-k, h)        4-fold (-k, h)
     mirror through a* and c*: (h, -k) at gamma 90, (h+k, -k) at gamma 120
     mirror through b* and c*: (-h, k) at gamma 90, (-h, h+k) at gamma 120
     mirror h = k: (k, h)
   Each model states the elements of the group it was built with (by hand,
   from the real-space symmetry of its layers and stacking vectors) and the
   script stops when numpy finds another set.
2. The sampling of the tests. The engine's subtractive generator restarted
   with seed -1 (stackfit_sequences_reference.stream), the limits
   h, k = trunc(Q / (lambda |a*|)), trunc(Q / (lambda |b*|)) (at most 10),
   l = min(10, trunc(Q / (lambda |c*|))), Q = 2 sin(pi/8), with lambda
   halved until both h and k reach 2; points kept when 2 asin(lambda |d*|/2)
   <= pi/4 at that wavelength. The threshold: 1e-5 times the mean intensity
   of 25 points drawn as (h, k, l) from a fresh stream. Then the tests in the
   order the search for the group runs them (a diad; a triad when a = b and
   gamma is 120; a tetrad when a = b, gamma is 90, a diad and no triad; then
   the three mirrors unless gamma is neither 90 nor 120), one stream for all
   of them, 25 trials each: the drawn point, its equivalents and their
   intensities; a trial passes when every |I - mean| is below the threshold
   (mean below it) or below tolerance * mean; the deviation is the mean of
   |I - mean| over the mean. A test's outcome must equal the element's
   presence found in 1.
Exit 1 on a difference, 77 (skipped) without numpy.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from numeric_text import text_difference  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    import numpy as np
except ImportError:
    np = None

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps", "stackfit", "engine",
                   "tests", "data", "symmetry_reference.txt")

TRIALS = 25
TWO_THETA = math.pi / 4
ELEMENTS = ("rot2", "rot3", "rot4", "mir1", "mir2", "mir3")


def models():
    Z = (0, 0, 0, 0, 0, 0)
    S, minus_S = (1 / 3, 2 / 3, 1), (2 / 3, 1 / 3, 1)
    out = []

    def two_shift(name, cell, atoms, shifts, alphas, lam, group, elements, tolerance=0.01, centro=False):
        """Two layer types with the same layer; type j is the one reached by shift j."""
        trans = [(i, j, alphas[i - 1][j - 1], shifts[j - 1], Z) for i in (1, 2) for j in (1, 2)]
        out.append(dict(name=name, cell=cell, infinite=True, unique_of=[1, 1],
                        layers=[dict(centro=centro, atoms=atoms)], transitions=trans,
                        lam=lam, tolerance=tolerance, group=group, elements=elements))

    hexagonal = (2.5, 2.5, 2.04, 120.0)
    close_packed = [(0, 0, 0, 0.5, 1, 1.0)]
    # Close packing with faults (Jagodzinski): a shift +S or -S, S = (1/3, 2/3),
    # repeated with probability 0.1 (hexagonal packing with 10 % faults). The
    # statistics are the same for +S and -S, and the diad and the mirror h = k
    # swap them: 6/MMM. The wavelength needs one halving for the limits.
    two_shift("hcp_faults", hexagonal, close_packed, (S, minus_S), ((0.1, 0.9), (0.9, 0.1)), 1.5406, 10,
              dict(rot2=1, rot3=1, mir1=1, mir2=1, mir3=1))
    # Cubic packing with twin faults of unequal statistics: +S runs on with
    # 0.9, -S with 0.6, so +S and -S are no longer alike: no diad, no mirror
    # h = k; the triad and the mirrors through a* and b* keep S: -3M.
    two_shift("fcc_twins", hexagonal, close_packed, (S, minus_S), ((0.9, 0.1), (0.4, 0.6)), 0.7, 6,
              dict(rot2=0, rot3=1, mir1=1, mir2=1, mir3=0))
    # The same stacking of a layer with a chiral triad of atoms around the
    # origin atom: the mirrors go as well: -3.
    chiral = [(0, 0, 0, 0.5, 1, 1.0), (0.1, 0.3, 0.05, 0.8, 1, 0.6), (-0.3, -0.2, 0.05, 0.8, 1, 0.6),
              (0.2, -0.1, 0.05, 0.8, 1, 0.6)]
    two_shift("trigonal", hexagonal, chiral, (S, minus_S), ((0.9, 0.1), (0.4, 0.6)), 0.7, 5,
              dict(rot2=0, rot3=1, mir1=0, mir2=0, mir3=0))
    # Rectangular cell; layer atoms and stacking vectors on 0 and 1/2 only:
    # both mirrors and the diad: MMM.
    two_shift("orthorhombic", (3.0, 4.0, 5.0, 90.0), [(0, 0, 0, 0.4, 1, 1.0), (0.5, 0.5, 0.3, 0.6, 1, 0.6)],
              ((0.5, 0, 1), (0, 0.5, 1)), ((0.7, 0.3), (0.7, 0.3)), 1.0, 4,
              dict(rot2=1, mir1=1, mir2=1, mir3=0))
    # Rectangular cell with general x: only the mirror y -> -y (through a*
    # and c*) is left: 2/M(2).
    two_shift("monoclinic", (3.0, 4.0, 5.0, 90.0), [(0, 0, 0, 0.4, 1, 1.0), (0.2, 0, 0.25, 0.6, 1, 0.6)],
              ((0.3, 0, 1), (0.1, 0.5, 1)), ((0.6, 0.4), (0.6, 0.4)), 1.0, 3,
              dict(rot2=0, mir1=1, mir2=0, mir3=0))
    # Square cell, body-centring shifts: 4/MMM.
    two_shift("tetragonal", (3.0, 3.0, 4.0, 90.0), [(0, 0, 0, 0.4, 1, 1.0), (0.5, 0.5, 0.5, 0.6, 1, 0.6)],
              ((0.5, 0.5, 1), (0, 0, 1)), ((0.8, 0.2), (0.8, 0.2)), 1.0, 8,
              dict(rot2=1, rot4=1, mir1=1, mir2=1, mir3=1))
    # Hexagonal cell, atoms and stacking vectors in general positions: -1.
    two_shift("no_symmetry", (2.5, 2.5, 3.0, 120.0), [(0, 0, 0, 0.4, 1, 1.0), (0.13, 0.41, 0.21, 0.6, 1, 0.7)],
              ((0.07, 0.19, 1), (0.31, 0.12, 1.0)), ((0.75, 0.25), (0.75, 0.25)), 0.8, 1,
              dict(rot2=0, rot3=0, mir1=0, mir2=0, mir3=0))
    # Oblique cell (gamma 100), a pair of atoms related by the diad, stacking
    # vectors on 0 and 1/2: 2/M(1), no mirror tested.
    two_shift("oblique_diad", (3.0, 4.0, 5.0, 100.0),
              [(0, 0, 0, 0.4, 1, 1.0), (0.2, 0.1, 0.3, 0.6, 1, 0.6), (-0.2, -0.1, 0.3, 0.6, 1, 0.6)],
              ((0.5, 0, 1), (0, 0.5, 1)), ((0.7, 0.3), (0.7, 0.3)), 1.0, 2, dict(rot2=1))
    return out


def cell_kind(cell):
    a, b, _, g = cell
    g = math.radians(g)
    g90 = abs(g - math.pi / 2) < (math.pi / 2) * 1e-6
    g120 = abs(g - 2 * math.pi / 3) < (2 * math.pi / 3) * 1e-6
    return g90, g120, abs(a - b) <= (a + b) * 5e-7


def images(element, h, k, cell):
    """The equivalent points of the test of an element, in the test's order."""
    g90, g120, _ = cell_kind(cell)
    if element == "rot2":
        return [(h, k), (-h, -k)]
    if element == "rot3":
        return [(h, k), (-h - k, h), (k, -h - k)]
    if element == "rot4":
        return [(h, k), (-h, -k), (-k, h), (k, -h)]
    if element == "mir1":
        return [(h, k), (h, -k) if g90 else (h + k, -k)]
    if element == "mir2":
        return [(h, k), (-h, k) if g90 else (-h, h + k)]
    return [(h, k), (k, h)]


def applicable(element, cell):
    g90, g120, ab = cell_kind(cell)
    if element == "rot3":
        return ab and g120
    if element == "rot4":
        return ab and g90
    if element.startswith("mir"):
        return g90 or g120
    return True


def confirm_elements(model, rng):
    from stackfit_intensity_reference import intensity
    found = {}
    pts = [(int(rng.integers(-4, 5)), int(rng.integers(-4, 5)), float(rng.uniform(0.02, 3.5))) for _ in range(300)]
    pts = [p for p in pts if (p[0], p[1]) != (0, 0)]
    for e in ELEMENTS:
        if not applicable(e, model["cell"]):
            continue
        worst = 0.0
        for (h, k, l) in pts:
            vals = [intensity(model, hh, kk, l) for (hh, kk) in images(e, h, k, model["cell"])]
            top = max(abs(v) for v in vals)
            worst = max(worst, (max(vals) - min(vals)) / top)
        if worst < 1e-9:
            found[e] = 1
        elif worst > 0.05:
            found[e] = 0
        else:
            raise SystemExit("%s: %s undecided, largest relative difference %g" % (model["name"], e, worst))
    return found


class Stream:
    def __init__(self):
        from stackfit_sequences_reference import stream
        self.values = [u * 2.5e-7 for u in stream(-1, 400000)]
        self.i = 0

    def __call__(self):
        v = self.values[self.i]
        self.i += 1
        return v


def metric(cell):
    from stackfit_intensity_reference import metric as m
    return m(cell)


def limits(model):
    a0, b0, c0, d0 = metric(model["cell"])
    q = 2 * math.sin(TWO_THETA / 2)
    lam = model["lam"]
    while math.trunc(q / (lam * math.sqrt(a0))) < 2 or math.trunc(q / (lam * math.sqrt(b0))) < 2:
        lam /= 2
    h = min(math.trunc(q / (lam * math.sqrt(a0))), 10)
    k = min(math.trunc(q / (lam * math.sqrt(b0))), 10)
    l = min(10.0, float(math.trunc(q / (lam * math.sqrt(c0)))))
    return h, k, l, lam


def inside(model, lam, h, k, l):
    a0, b0, c0, d0 = metric(model["cell"])
    q2 = h * h * a0 + k * k * b0 + l * l * c0 + h * k * d0
    x = 0.5 * lam * math.sqrt(q2)
    return x <= 1 and 2 * math.asin(x) <= TWO_THETA


def threshold(model, lim):
    from stackfit_intensity_reference import intensity
    hl, kl, ll, lam = lim
    r = Stream()
    total, kept = 0.0, 0
    while kept < TRIALS:
        u1, u2, u3 = r(), r(), r()
        h, k, l = int((hl + 1) * u1), int((kl + 1) * u2), ll * u3
        if not inside(model, lam, h, k, l):
            continue
        total += intensity(model, h, k, l)
        kept += 1
    return 1e-5 * total / TRIALS


def draw_point(element, r, lim):
    hl, kl, ll, _ = lim
    dh = lambda: int((hl + 1) * r())
    dk = lambda: int((kl + 1) * r())
    dl = lambda: ll * r()
    if element.startswith("rot"):
        while True:
            h, k = dh(), dk()
            if (h, k) != (0, 0):
                break
        l = dl()
        if element != "rot3":
            while l <= 0.01:
                l = dl()
        return h, k, l
    if element == "mir1":
        h = dh()
        k = dk()
        while k == 0:
            k = dk()
    else:
        k = dk()
        h = dh()
        while (h == 0) if element == "mir2" else (h == k):
            h = dh()
    l = dl()
    while l <= 0.01:
        l = dl()
    return h, k, l


def run_test(model, element, r, lim, thr, state, lines):
    """25 trials; appends the trial lines; returns whether every trial passed."""
    from stackfit_intensity_reference import intensity
    lam = lim[3]
    passed = True
    before = state["deviation"]
    for _ in range(TRIALS):
        while True:
            h, k, l = draw_point(element, r, lim)
            if inside(model, lam, h, k, l):
                break
        vals = [intensity(model, hh, kk, l) for (hh, kk) in images(element, h, k, model["cell"])]
        u = sum(vals) / len(vals)
        d = [abs(u - v) for v in vals]
        if u < thr:
            bound = thr
        else:
            bound = model["tolerance"] * u
            state["deviation"] = max(state["deviation"], sum(d) / len(d) / u)
        for x in d:
            if abs(x - bound) < 1e-6 * bound:
                raise SystemExit("%s: %s trial at %d %d %r is too close to its bound" % (model["name"], element, h, k, l))
        passed = passed and all(x < bound for x in d)
        lines.append("%s %d %d %r " % (element, h, k, l) + " ".join(repr(v) for v in vals))
    if not passed:
        state["deviation"] = before
    lines.append("%s_result 0 0 0 %d %r" % (element, int(passed), state["deviation"]))
    return passed


def search(model, lim, thr, lines):
    """The tests in the order of the search; the group from their outcome is
    left to the engine's test, which compares it with the model's group."""
    g90, g120, ab = cell_kind(model["cell"])
    r = Stream()
    state = {"deviation": 0.0}
    out = {}
    out["rot2"] = run_test(model, "rot2", r, lim, thr, state, lines)
    if g90 or g120:
        if ab and g120:
            out["rot3"] = run_test(model, "rot3", r, lim, thr, state, lines)
        if ab and g90 and out["rot2"] and not out.get("rot3", False):
            out["rot4"] = run_test(model, "rot4", r, lim, thr, state, lines)
        for e in ("mir1", "mir2", "mir3"):
            out[e] = run_test(model, e, r, lim, thr, state, lines)
    return out


def table():
    from stackfit_intensity_reference import write_model
    rng = np.random.default_rng(85152)
    lines = ["# Point groups of layered models and the symmetry tests' point pairs, by numpy " + np.__version__,
             "# (see the script's doc string):",
             "#   /usr/bin/python3 tools/apps/stackfit_symmetry_reference.py",
             "# settings 0 0 0 lambda tolerance group_code | elements 0 0 0 rot2 rot3 rot4 mir1 mir2 mir3"
             " (1 present, 0 absent, -1 not applicable)",
             "# limits 0 0 0 h_limit k_limit l_limit test_lambda threshold",
             "# <test> h k l intensities of the equivalents | <test>_result 0 0 0 passed deviation_after"]
    for m in models():
        found = confirm_elements(m, rng)
        stated = {e: m["elements"][e] for e in ELEMENTS if e in m["elements"]}
        if found != stated:
            raise SystemExit("%s: numpy finds %s, the model states %s" % (m["name"], found, stated))
        lim = limits(m)
        thr = threshold(m, lim)
        pts = ["settings 0 0 0 %r %r %d" % (m["lam"], m["tolerance"], m["group"]),
               "elements 0 0 0 " + " ".join(str(found.get(e, -1)) for e in ELEMENTS),
               "limits 0 0 0 %d %d %r %r %r" % (lim[0], lim[1], lim[2], lim[3], thr)]
        outcome = search(m, lim, thr, pts)
        for e, passed in outcome.items():
            if int(passed) != found[e]:
                raise SystemExit("%s: the test of %s gives %d at its points, numpy's confirmation %d"
                                 % (m["name"], e, passed, found[e]))
        write_model(lines, m, pts)
    return "\n".join(lines) + "\n"


def main():
    if np is None:
        print("numpy is not available")
        return 77
    text = table()
    if "--check" in sys.argv:
        with open(OUT) as f:
            old = f.read()
        # Numbers within 1e-12 relative: their last digits depend on the
        # BLAS and the processor. The deviations after a test are relative
        # ones, rounding residues near 1e-13 where a test passes: they
        # agree within 1e-12 absolute.
        problem = text_difference(old, text, rel=1e-12, abs_tol=1e-12)
        if problem:
            print("symmetry_reference.txt differs from what numpy gives: " + problem)
            return 1
        return 0
    with open(OUT, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
