#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Independent check of mergix's golden result files.

    /usr/bin/python3 tools/apps/mergix_golden.py --check

For every case directory of apps/mergix/tests/data/golden (written by the
program, see apps/mergix/tests/golden_tests.cpp) this re-derives, from the
case's control file and reflection file only, with numpy and cctbx:

- the reading: the kinds used by the cases (1 free format, 4 and 8 fixed
  columns, 7 SXD with and without its vector table), the intensity and
  sigma floors, the removal of non-integral indices, satellites kept with
  a propagation vector, the sort key (two-theta = 2 asin(lambda / 2d) from
  cctbx's reciprocal metric, the file's first angle for kind 4,
  sin(theta)/lambda = 1 / 2d for SXD files);
- the groups of equivalent observations: plain mode by the asymmetric-unit
  index of cctbx (miller.set.map_to_asu, anomalous_flag = not Friedel),
  absences by cctbx is_sys_absent; propagation-vector mode by the arm of
  the star (first arm with h - k integral) and the little group of k (the
  cctbx operators R with k R - k integral, h' = h R); SXD groups split by
  the 0.1 wavelength window; each class must lie within the 0.2 window on
  the key, so the groups do not depend on the order of tied keys;
- every number of every merged record: the weighted mean, the sigma as the
  larger of the mean sigma and the weighted spread (or the statistical
  sigma with STATI), the dubious marker (WARN 0.25), the asymmetric-unit
  indices (cctbx), the powder F = sqrt(mean), sigma(F) = sigma / 2F and the
  multiplicity (cctbx multiplicities), the flipping-ratio factor q of the
  normal-beam scattering vector, the domain averages I_D = nd sum I / c,
  s_D = nd sum s / c, R_D = 100 nd sum |I_r - I_t| / c / I_D (nd replaced
  by 1 for nuclear reflections, class 0), the twin
  domain indices D(n) h with their integrality and the absences of the
  domain group (an operator that leaves h unchanged with a phase h t not
  integral), the contribution and observation lines and the rejected list;
- the header lines of each merged file, the absences of each rejected file,
  and the statistics block of each listing (counts, R-internal, R-weighted,
  average intensity and sigma) and, with a twin law, its two closing lines.

Where the program's choice among tied keys decides a value (the indices of
the first member of a group in the layouts that do not map to the
asymmetric unit, its angles or SXD extras, the opening group of a domain
average), any member of the tied set is accepted. The numbering of the
arms of the star is taken from the listing's star report, after checking
that its arms are the star cctbx gives. Exit 0 when every file agrees, 1 on
a disagreement (each printed), 77 when numpy or cctbx is missing.
"""
import math
import os
import sys

try:
    import numpy as np
    from cctbx import crystal, miller, sgtbx, uctbx
    from cctbx.array_family import flex
except ImportError as e:
    print("mergix_golden: numpy or cctbx missing (%s), skipped" % e)
    sys.exit(77)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GOLDEN = os.path.join(ROOT, "apps", "mergix", "tests", "data", "golden")
f32 = np.float32
EPS = 0.01  # the default integrality tolerance


class Failures:
    def __init__(self):
        self.count = 0
        self.case = ""

    def __call__(self, text):
        self.count += 1
        print("FAIL %s: %s" % (self.case, text))


fail = Failures()


def near(a, b, tol):
    return abs(float(a) - float(b)) <= tol


def integral(v, eps=EPS):
    return all(abs(x - round(x)) <= eps for x in v)


def nint(v):
    # halves away from zero
    return tuple(int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1) for x in v)


# ---------------------------------------------------------------- input files

def read_control(path):
    lines = open(path).read().split("\n")
    s = dict(title=lines[0], input=lines[1][6:].strip(), code=lines[2][6:].strip(), kind=1, warn=0.25,
             kvec=None, cell=None, wave=None, spgr="", friedel=True, stati=False, powder=False,
             domains=False, twin=None, scale=None)
    i = 3
    while i < len(lines):
        raw = lines[i].lstrip()
        i += 1
        key = (raw + "     ")[:5].upper()  # a short line is blank-padded
        if key == "KVEC ":
            s["kvec"] = [float(x) for x in raw[5:].replace(",", " ").split()[:3]]
        elif key == "CELL ":
            s["cell"] = [float(x) for x in raw[5:].replace(",", " ").split()[:6]]
        elif key == "WAVE ":
            s["wave"] = float(raw[5:].split()[0])
        elif key == "SPGR ":
            s["spgr"] = raw[5:].strip()[:20]
        elif key == "HKL_T":
            s["kind"] = int(raw[5:].split()[0])
        elif key == "WARN ":
            s["warn"] = float(raw[5:].split()[0])
        elif key == "SCALE":
            s["scale"] = float(raw[5:].split()[0])
        elif key == "NFRDL":
            s["friedel"] = False
        elif key == "STATI":
            s["stati"] = True
        elif key == "POWDE":
            s["powder"] = True
        elif key == "DOMAI":
            s["domains"] = True
        elif key == "TWIN ":
            tw = dict(mats=[], spg=None, type=1)
            while i < len(lines):
                b = lines[i].lstrip()
                i += 1
                if b.startswith("TWIN_end"):
                    break
                item, rest = b[:8], b[8:]
                if item == "TWIN_typ":
                    tw["type"] = int(rest.split()[0])
                elif item == "TWIN_mat":
                    tw["mats"].append(np.array([float(x) for x in rest.replace(",", " ").split()[:9]]).reshape(3, 3))
                elif item == "TWIN_spg":
                    tw["spg"] = rest.strip()[:20]
            s["twin"] = tw
    return s


def free_numbers(text):
    return [float(x) for x in text.replace(",", " ").split()]


def fixed_fields(line, spec):
    """spec: list of (kind, width); kind 'i', 'f' or 'x' (skipped)."""
    out, p = [], 0
    for kind, w in spec:
        field = line[p:p + w]
        p += w
        if kind == "x":
            continue
        field = field.strip()
        if kind == "i":
            out.append(int(field) if field else 0)
        elif kind == "f":
            out.append(float(field) if field else 0.0)
        else:
            out.append(field)
    return out


def expand(fmt):
    """A simple run-time format (no groups): '(3i4,2f10.2,...)' to a spec."""
    spec = []
    for item in fmt.strip()[1:-1].split(","):
        item = item.strip().lower()
        j = 0
        while j < len(item) and item[j].isdigit():
            j += 1
        rep = int(item[:j]) if j else 1
        kind = item[j]
        width = int(item[j + 1:].split(".")[0]) if len(item) > j + 1 else 0
        spec += [(kind if kind in "if" else "a", width)] * rep
    return spec


class Crystal:
    def __init__(self, s):
        self.sg = sgtbx.space_group_info(s["spgr"]).group()
        self.cell = uctbx.unit_cell(s["cell"]) if s["cell"] else None
        self.cs = crystal.symmetry(self.cell, space_group=self.sg) if self.cell else None
        if self.cell:
            self.gstar = np.array(self.cell.reciprocal_metrical_matrix())
            g = self.gstar
            self.G = np.array([[g[0], g[3], g[4]], [g[3], g[1], g[5]], [g[4], g[5], g[2]]])

    def sintl(self, h):
        h = np.array(h, dtype=float)
        return 0.5 * math.sqrt(float(h @ self.G @ h))

    def two_theta(self, h, lam):
        x = lam * self.sintl(h)
        return 180.0 if x > 1 else 2.0 * math.degrees(math.asin(x))


def read_reflections(s, path, cr):
    kind = s["kind"]
    rows = []  # dict(h, I, s, angles, numor, extra)
    lam = s["wave"]
    text = open(path).read().split("\n")
    vectors = [np.zeros(3)]
    if kind == 1:
        nums = []
        for line in text:
            nums += free_numbers(line)
        for j in range(0, len(nums) - 4, 5):
            h = np.array(nums[j:j + 3])
            i, sg = nums[j + 3], nums[j + 4]
            if not integral(h):
                if s["kvec"] is None:
                    continue
            else:
                h = np.array([float(round(x)) for x in h])
            rows.append(dict(h=h, I=i, s=sg, angles=[0.0, 0.0, 0.0, 0.0], numor=0, extra=None))
    elif kind == 4:
        for line in text:
            if not line.strip():
                break
            v = fixed_fields(line, [("i", 6), ("i", 4), ("i", 4), ("i", 4), ("f", 10), ("f", 10)] + [("f", 8)] * 4)
            if v[0] == 0:
                break
            rows.append(dict(h=np.array(v[1:4], dtype=float), I=v[4], s=v[5], angles=v[6:10], numor=v[0], extra=None))
    elif kind == 8:
        for line in text:
            if not line.strip():
                continue
            v = fixed_fields(line, [("i", 8)] + [("f", 8)] * 6 + [("f", 10)] * 2)
            h = np.array(v[1:4])
            if not integral(h):
                continue
            h = np.array([float(round(x)) for x in h])
            # angle 2 omega, angle 3 nu, angle 4 gamma
            rows.append(dict(h=h, I=v[7], s=v[8], angles=[0.0, v[4], v[6], v[5]], numor=v[0], extra=None))
    elif kind == 7:
        j = 0
        while not text[j].startswith("("):
            j += 1
        fmt = text[j].strip()
        j += 2
        if s["kvec"] is not None:
            m = int(free_numbers(text[j])[0])
            for q in range(m):
                vectors.append(np.array(free_numbers(text[j + 1 + q])[1:4]))
            j += 1 + m
        spec = expand(fmt)
        for line in text[j:]:
            if line.startswith("#") or line.startswith("!"):
                continue
            v = fixed_fields(line, spec)
            if s["kvec"] is not None:
                h, iv, rest = v[0:3], v[3], v[4:]
                if h == [0, 0, 0] and iv == 0:
                    break
                hh = np.array(h, dtype=float) + vectors[iv]
            else:
                h, rest = v[0:3], v[3:]
                if h == [0, 0, 0]:
                    break
                hh = np.array(h, dtype=float)
            rows.append(dict(h=hh, I=rest[0], s=rest[1], angles=[0.0] * 4, numor=0,
                             extra=dict(code=rest[2], lam=rest[3], tth=rest[4], absorp=rest[5], path=rest[6])))
    for r in rows:
        if kind in (1, 7):
            r["I"] = max(r["I"], 0.0001)
            if r["s"] < 0.00001:
                r["s"] = math.sqrt(r["I"])
        else:
            if r["I"] <= 0:
                r["I"] = 0.001
            if r["s"] <= 0:
                r["s"] = 0.004
        if s["scale"] is not None:
            r["I"] *= s["scale"]
            r["s"] *= s["scale"]
        r["I"] = float(f32(r["I"]))
        r["s"] = float(f32(r["s"]))
        if kind == 7:
            r["key"] = cr.sintl(r["h"])
        elif kind in (0, 1, 2, 8):
            r["key"] = cr.two_theta(r["h"], lam)
            r["angles"][0] = r["key"]
        else:
            r["key"] = r["angles"][0]
    return rows


# ---------------------------------------------------------------- symmetry

def asu_of(cr, h, friedel):
    ms = miller.set(crystal.symmetry(unit_cell=cr.cell or uctbx.unit_cell((10, 10, 10, 90, 90, 90)),
                                     space_group=cr.sg),
                    flex.miller_index([tuple(int(x) for x in h)]), anomalous_flag=not friedel)
    return tuple(ms.map_to_asu().indices()[0])


def multiplicity(cr, h, friedel):
    ms = miller.set(crystal.symmetry(unit_cell=cr.cell, space_group=cr.sg),
                    flex.miller_index([tuple(int(x) for x in h)]), anomalous_flag=not friedel)
    return int(ms.multiplicities().data()[0])


def rotations(sg):
    return [np.array(op.r().as_double()).reshape(3, 3) for op in sg.all_ops()]


def absent_real(sg, h):
    """h absent: an operator (R, t) with h R = h and h t not integral."""
    h = np.array(h, dtype=float)
    for op in sg.all_ops():
        r = np.array(op.r().as_double()).reshape(3, 3)
        t = np.array(op.t().as_double())
        if np.all(np.abs(h @ r - h) < 2e-4):
            ph = float(h @ t)
            if abs(ph - round(ph)) > 2e-4:
                return True
    return False


def star_of(sg, k):
    arms, gk = [], []
    for r in rotations(sg):
        kr = np.array(k) @ r
        if integral(kr - np.array(k), 1e-4):
            gk.append(r)
        if not any(integral(kr - a, 1e-4) for a in arms):
            arms.append(kr)
    return arms, gk


def listing_arms(out_lines):
    arms = []
    for l in out_lines:
        if "k_" in l and "= (" in l and "Op:" in l:
            inside = l[l.index("= (") + 3:l.index(")")]
            arms.append(np.array([float(x) for x in inside.split()]))
    return arms


def arm_class(h, arms):
    for j, a in enumerate(arms):
        if integral(h - a):
            return j + 1, nint(h - a)
    return 0, nint(h)


# ---------------------------------------------------------------- the walk

def make_groups(s, cr, rows, arms, gk):
    kvec = s["kvec"] is not None
    friedel = s["friedel"]
    absences = []
    classes = {}
    for p, r in enumerate(rows):
        h = r["h"]
        if kvec:
            iv, hr = arm_class(h, arms)
            r["iv"], r["hr"] = iv, hr
            if iv == 0:
                cls = ("n", asu_of(cr, nint(h), friedel))
            else:
                # the orbit of h under G_k, as a canonical key
                orbit = sorted(tuple(round(x, 4) + 0.0 for x in h @ g) for g in gk)
                cls = ("s", iv, orbit[0])
        else:
            hi = nint(h)
            if cr.sg.is_sys_absent(hi):
                absences.append(p)
                continue
            cls = ("p", asu_of(cr, hi, friedel))
        classes.setdefault(cls, []).append(p)
    groups = []
    for cls, members in classes.items():
        keys = [rows[p]["key"] for p in members]
        if max(keys) - min(keys) > 0.2:
            fail("class %s spreads over more than the key window: the case is not order-free" % (cls,))
        if s["kind"] == 7:
            # split by the wavelength window; the clusters must be unambiguous
            clusters = []
            for p in members:
                for c in clusters:
                    if all(abs(rows[p]["extra"]["lam"] - rows[q]["extra"]["lam"]) <= 0.1 for q in c):
                        c.append(p)
                        break
                else:
                    clusters.append([p])
            for a in clusters:
                for b in clusters:
                    if a is not b and any(abs(rows[p]["extra"]["lam"] - rows[q]["extra"]["lam"]) <= 0.1
                                          for p in a for q in b):
                        fail("SXD wavelength clusters are ambiguous: %s" % (cls,))
            for c in clusters:
                groups.append(dict(cls=cls, members=c))
        else:
            groups.append(dict(cls=cls, members=members))
    for g in groups:
        m = g["members"]
        I = np.array([rows[p]["I"] for p in m])
        sg = np.array([rows[p]["s"] for p in m])
        w = (1.0 / sg ** 2) / np.sum(1.0 / sg ** 2)
        mean = float(np.sum(w * I))
        g["dubious"] = int(np.any(np.abs(mean - I) / mean > s["warn"]))
        sigma_w = math.sqrt(float(np.sum(w * (mean - I) ** 2)))
        sigma_p = math.sqrt(float(np.sum(sg ** 2))) / len(m)
        sigma_a = float(np.sum(sg)) / len(m)
        g["mean"] = float(f32(mean))
        g["sigma"] = float(f32(sigma_p if s["stati"] else max(sigma_a, sigma_w)))
        g["key"] = min(rows[p]["key"] for p in m)
    groups.sort(key=lambda g: g["key"])
    return groups, absences


def statistics(rows, groups, absences):
    a = b = c = e = 0.0
    count = 0
    for g in groups:
        m = g["members"]
        if len(m) < 2:
            continue
        I = np.array([rows[p]["I"] for p in m])
        sg = np.array([rows[p]["s"] for p in m])
        W = np.sum(1.0 / sg ** 2)
        d = g["mean"] - I
        a += float(np.sum(np.abs(d)))
        b += float(np.sum(I))
        c += float(np.sum(d ** 2 / (sg ** 2 * W)))
        e += float(np.sum(I ** 2 / (sg ** 2 * W)))
        count += len(m)
    mcount = len(groups)
    return dict(n=len(rows), m=mcount, count=count, absences=len(absences), r_int=100 * a / max(b, 1.0),
                r_w=100 * math.sqrt(c / max(e, 1.0)), avg_i=b / mcount if mcount else 0.0,
                avg_s=sum(g["sigma"] for g in groups) / mcount if mcount else 0.0)


def check_statistics(out_lines, st, twin=None):
    labels = [(" => Number of reflections read               : ", "n", 0),
              (" => Number of valid independent   reflections: ", "m", 0),
              (" => Number of obs. with equival.  reflections: ", "count", 0),
              (" => Number of rejected (absences) reflections: ", "absences", 0),
              (" => R-internal for equivalent reflections (%): ", "r_int", 2),
              (" => R-weighted for equivalent reflections (%): ", "r_w", 2),
              (" => Average Intensity of reflections         : ", "avg_i", 2),
              (" => Average sigma for equivalent reflections : ", "avg_s", 2)]
    if twin is not None:
        labels += [(" => Number of domain rejected reflections    : ", "twin_count", 0),
                   (" => Average intensity of domain rejected ref.: ", "twin_avg", 2)]
        st = dict(st, twin_count=twin[0], twin_avg=twin[1])
    for text, name, dec in labels:
        found = [l for l in out_lines if l.startswith(text)]
        if len(found) != 1:
            fail("listing: %d lines %r" % (len(found), text))
            continue
        v = float(found[0][len(text):])
        if not near(v, st[name], 0.5 * 10 ** -dec + 1e-6 * abs(st[name]) + 1e-9):
            fail("listing %s: %s, derived %.6f" % (name, found[0][len(text):].strip(), st[name]))


# ---------------------------------------------------------------- records

def check_header(lines, want, what):
    for j, w in enumerate(want):
        if j >= len(lines) or lines[j] != w:
            fail("%s header line %d: %r, want %r" % (what, j + 1, lines[j] if j < len(lines) else None, w))


def dub_text(d):
    return " <- Dubious reflection" if d else " " * 22


def match_records(records, groups, candidates, what):
    """records: parsed record tuples; candidates(g) -> list of acceptable
    record tuples (values compared with tolerances by close())."""
    if len(records) != len(groups):
        fail("%s: %d records, derived %d" % (what, len(records), len(groups)))
    left = list(range(len(records)))
    for g in groups:
        hit = None
        for j in left:
            if any(close(records[j], c) for c in candidates(g)):
                hit = j
                break
        if hit is None:
            fail("%s: no record for the group %s (mean %.4f sigma %.4f); candidates %s" %
                 (what, g["cls"], g["mean"], g["sigma"], candidates(g)[:2]))
        else:
            left.remove(hit)


def close(rec, want):
    if len(rec) != len(want):
        return False
    for a, b in zip(rec, want):
        if isinstance(b, tuple):  # (value, tolerance)
            if not near(a, b[0], b[1]):
                return False
        elif a != b:
            return False
    return True


def ascending(values, what):
    """The merged records follow the walk: ascending sort key."""
    if any(b < a - 0.005 for a, b in zip(values, values[1:])):
        fail("%s: the records are not in ascending key order: %s" % (what, values))


def tol(x, d):
    return (x, 0.5 * 10 ** -d + 1e-6 * abs(x))


def check_case(name):
    fail.case = name
    d = os.path.join(GOLDEN, name)
    s = read_control(os.path.join(d, name + ".red"))
    code = s["code"]
    out = open(os.path.join(d, code + ".out")).read().split("\n")
    intl = open(os.path.join(d, code + ".int")).read().split("\n")
    if intl and intl[-1] == "":
        intl.pop()
    rej = [l for l in open(os.path.join(d, code + ".rej")).read().split("\n")]
    cr = Crystal(s)
    kind = s["kind"]
    arms, gk = [], []
    if s["kvec"] is not None:
        arms_c, gk = star_of(cr.sg, s["kvec"])
        arms = listing_arms(out)
        if len(arms) != len(arms_c) or not all(any(integral(a - b, 1e-4) for b in arms_c) for a in arms):
            fail("star of k in the listing %s differs from cctbx's %s" % (arms, arms_c))
    rows = read_reflections(s, os.path.join(d, s["input"]), cr)
    groups, absences = make_groups(s, cr, rows, arms, gk)
    st = statistics(rows, groups, absences)

    # absences in the rejected file (plain mode)
    if s["kvec"] is not None:
        # no absence test in propagation-vector mode, and no twin records
        if any(l.strip() for l in rej):
            fail("rejected file not empty in propagation-vector mode")
    elif s["twin"] is None or absences:
        recs = [fixed_fields(l, [("i", 4)] * 3 + [("f", 12)] * 2 + [("f", 8)] * 4 + [("i", 12)])
                for l in rej if l.strip()]
        if len(recs) != len(absences):
            fail("rejected file: %d absence lines, derived %d" % (len(recs), len(absences)))
        for p in absences:
            r = rows[p]
            want = list(nint(r["h"])) + [tol(r["I"], 3), tol(r["s"], 3)] + [tol(a, 2) for a in r["angles"]] + [r["numor"]]
            if not any(close(x, want) for x in recs):
                fail("absence %s not in the rejected file" % (nint(r["h"]),))

    title = s["title"].ljust(132)
    lam = s["wave"] if s["wave"] is not None else 0.0
    twin_totals = None

    def angles_of(r, d=2):
        return [tol(a, d) for a in r["angles"]]

    if s["powder"]:
        check_header(intl, [title, "Intensities to be read from Kestrel JBT=-3, IRF=2"], "powder")
        recs = [fixed_fields(l, [("i", 4)] * 3 + [("i", 6), ("f", 14), ("f", 14)]) for l in intl[2:]]

        def cand(g):
            h = asu_of(cr, nint(rows[g["members"][0]]["h"]), s["friedel"])
            F = math.sqrt(g["mean"])
            return [list(h) + [multiplicity(cr, h, s["friedel"]), tol(F, 4), tol(0.5 * g["sigma"] / F, 4)]]
        match_records(recs, groups, cand, "powder records")
    elif s["kvec"] is not None:
        head = [] if kind == 7 else [title, "(3i4,i5,2F14.4,i5,4f8.2)", "%9.5f" % lam + "   0   0"]
        check_header(intl, head, "propagation-vector")
        body = intl[len(head):]
        if kind == 7:
            # the SXD header lines copied by the reader come first, up to
            # the file's own vector table, which the star of k replaces
            src = open(os.path.join(d, s["input"])).read().split("\n")
            j = 0
            while not src[j].startswith("("):
                j += 1
            copied = src[:j + 2]
            check_header(intl, copied, "SXD copied")
            body = intl[len(copied):]
            sxd_spec = expand(src[j].strip())
        nk = len(arms)
        if not s["domains"]:
            want = ["%6d  ! Number of Propagation vectors (star_k)" % nk] + \
                   ["%4d%10.4f%10.4f%10.4f" % ((q + 1,) + tuple(a + 0.0)) for q, a in enumerate(arms)]
            check_header(body, want, "star_k")
            body = body[len(want):]
            if kind == 7:
                recs = [fixed_fields(l, sxd_spec + [("a", 22)]) for l in body]
            else:
                recs = [fixed_fields(l, [("i", 4)] * 3 + [("i", 5), ("f", 14), ("f", 14), ("i", 5)] + [("f", 8)] * 4 +
                                     [("a", 22)]) for l in body]

            def cand(g):
                out_c = []
                for p in g["members"]:
                    r = rows[p]
                    if kind == 7:
                        e = r["extra"]
                        out_c.append(list(r["hr"]) + [r["iv"], tol(g["mean"], 2), tol(g["sigma"], 2), int(e["code"]),
                                                      tol(e["lam"], 4), tol(e["tth"], 4), tol(e["absorp"], 4),
                                                      tol(e["path"], 4), dub_text(g["dubious"]).strip()])
                    else:
                        out_c.append(list(r["hr"]) + [r["iv"], tol(g["mean"], 4), tol(g["sigma"], 4), 1] +
                                     angles_of(r) + [dub_text(g["dubious"]).strip()])
                return out_c
            match_records(recs, groups, cand, "propagation-vector records")
            if kind != 7:
                ascending([r[7] for r in recs], "propagation-vector records")
        else:
            k1 = arms[0]
            minus_eq = integral(-2 * k1, 1e-4)
            if minus_eq:
                want = ["%6d  ! Number of Propagation vectors (Domain averaged for all k in the star)" % 1,
                        "%4d%10.4f%10.4f%10.4f" % ((1,) + tuple(k1 + 0.0))]
                nd = nk
            else:
                want = ["%6d  ! Number of Propagation vectors (Domain averaged: only k,-k)" % 2,
                        "%4d%10.4f%10.4f%10.4f" % ((1,) + tuple(k1 + 0.0)),
                        "%4d%10.4f%10.4f%10.4f" % ((2,) + tuple(-k1 + 0.0))]
                nd = nk // 2
            check_header(body, want, "domain header")
            body = body[len(want):]
            recs = [fixed_fields(l, [("i", 4)] * 3 + [("i", 5), ("f", 14), ("f", 14), ("i", 5)] + [("f", 8)] * 4 +
                                 [("x", 5), ("f", 8), ("i", 5), ("a", 22)]) for l in body]
            cls_of = lambda iv: 2 if iv > nd else (1 if iv >= 1 else 0)
            # each group's possible hr (its members'), class
            for g in groups:
                g["hrs"] = sorted(set(rows[p]["hr"] for p in g["members"]))
                g["dc"] = cls_of(rows[g["members"][0]]["iv"])
            sets = []
            for g in groups:
                placed = False
                for ds in sets:
                    h0 = ds[0]
                    if g["dc"] == h0["dc"] and set(g["hrs"]) & set(h0["hrs"]):
                        if len(g["hrs"]) > 1 or len(h0["hrs"]) > 1:
                            fail("domain set with an ambiguous hr: the case is not order-free")
                        if abs(g["key"] - h0["key"]) <= 0.4:
                            ds.append(g)
                            placed = True
                            break
                if not placed:
                    sets.append([g])
            if len(recs) != len(sets):
                fail("domain records: %d, derived %d" % (len(recs), len(sets)))
            ascending([r[7] for r in recs], "domain records")
            left = list(range(len(recs)))
            for ds in sets:
                c = len(ds)
                SI = sum(g["mean"] for g in ds)
                Ss = sum(g["sigma"] for g in ds)
                # satellites: nd times the mean over the domains; nuclear
                # reflections (class 0) their mean
                f = 1 if ds[0]["dc"] == 0 else nd
                I_D, s_D = f * SI / c, f * Ss / c
                cands = []
                for opener in ds:  # the opener among tied keys
                    Sd = sum(abs(opener["mean"] - g["mean"]) for g in ds if g is not opener)
                    R_D = 100 * f * Sd / c / I_D if I_D != 0 else 0.0
                    for p in opener["members"]:
                        r = rows[p]
                        cands.append(list(r["hr"]) + [opener["dc"], tol(I_D, 4), tol(s_D, 4), 1] + angles_of(r) +
                                     [tol(R_D, 2), c, dub_text(opener["dubious"]).strip()])
                hit = next((j for j in left if any(close(recs[j], x) for x in cands)), None)
                if hit is None:
                    fail("domain set %s: no record (I_D %.4f s_D %.4f c %d)" % (ds[0]["hrs"], I_D, s_D, c))
                else:
                    left.remove(hit)
    elif s["twin"] is not None:
        check_header(intl, [title, "(3i4,2F14.4,i5,4f8.2)", "%9.5f" % lam + "   0   1"], "twin")
        tw = s["twin"]
        dg = sgtbx.space_group_info(tw["spg"]).group() if tw["spg"] else None
        body = intl[3:]
        pos = 0
        rej_count, rej_sum = 0, 0.0
        rej_lines = []
        for g in groups:
            # kind 4: the keys of the case are distinct, the first member is
            # the one with the smallest key
            e = min(g["members"], key=lambda p: rows[p]["key"])
            h = rows[e]["h"]
            xs = [m @ h for m in tw["mats"]]
            f = [1 if integral(x) else 0 for x in xs]
            if dg is not None:
                f = [-1 if absent_real(dg, x) else fn for fn, x in zip(f, xs)]
            gdom = next((n + 1 for n in range(len(xs)) if f[n] == 1), 0)
            if gdom:
                want = []
                for n in range(len(xs), gdom, -1):
                    if f[n - 1] == 1:
                        want.append(list(nint(xs[n - 1])) + [tol(-1.0, 4), tol(0.0, 4), n])
                want.append(list(nint(xs[gdom - 1])) + [tol(g["mean"], 4), tol(g["sigma"], 4), gdom] +
                            angles_of(rows[e]) + [dub_text(g["dubious"]).strip()])
                for w in want:
                    l = body[pos] if pos < len(body) else ""
                    spec = [("i", 4)] * 3 + [("f", 14), ("f", 14), ("i", 5)]
                    if len(w) > 6:
                        spec += [("f", 8)] * 4 + [("a", 22)]
                    if not close(fixed_fields(l, spec), w):
                        fail("twin record %d: %r, derived %s" % (pos + 1, l, w))
                    pos += 1
            else:
                rej_count += 1
                rej_sum += g["mean"]
                rej_lines.append("")
                rej_lines.append(" => Reflection:" + "".join("%6.2f" % x for x in h) + "%10.2f%10.2f" %
                                 (g["mean"], g["sigma"]) + " has been rejected for the present TWIN LAW")
                for n, x in enumerate(xs):
                    l = "                Domain:%3d    -> " % (n + 1) + "".join("%6.2f" % (v + 0.0) for v in x)
                    if f[n] != 0:
                        l += " Forbidden in " + tw["spg"].strip()
                    rej_lines.append(l)
        ascending([float(l[45:53]) for l in body if len(l) > 45], "twin observation records")
        if pos != len(body):
            fail("twin records: %d lines, derived %d" % (len(body), pos))
        if rej_count:
            want = ["", " => LIST OF REJECTED REFLECTIONS FOR DOMAIN CONTRIBUTION:", ""] + rej_lines
            got = rej[:len(want)]
            if got != want:
                fail("rejected file:\n%s\nderived:\n%s" % ("\n".join(got), "\n".join(want)))
        twin_totals = (rej_count, rej_sum / rej_count if rej_count else 0.0)
    elif kind == 8:
        check_header(intl, [title, "(3i4,2f10.6,i5,f8.5,4f8.2,a)",
                            "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf",
                            "%9.5f" % lam + "    2       0      0.9400    0.9400    0      0       0"], "flipping")
        recs = [fixed_fields(l, [("i", 4)] * 3 + [("f", 10), ("f", 10), ("i", 5), ("f", 8)] + [("f", 8)] * 4 +
                             [("a", 22)]) for l in intl[4:]]

        def q_of(r):
            # normal-beam scattering vector: gamma = angle 4, omega = angle 2, nu = angle 3
            om, nu, ga = (math.radians(r["angles"][1]), math.radians(r["angles"][2]), math.radians(r["angles"][3]))
            dd = math.sin(ga) * math.cos(nu) / lam
            ff = (math.cos(ga) * math.cos(nu) - 1) / lam
            z = (dd * math.cos(om) - ff * math.sin(om), dd * math.sin(om) + ff * math.cos(om), math.sin(nu) / lam)
            return 1 - z[2] ** 2 / (z[0] ** 2 + z[1] ** 2 + z[2] ** 2)

        def cand(g):
            return [list(nint(rows[p]["h"])) + [tol(g["mean"], 6), tol(g["sigma"], 6), 1, (q_of(rows[p]), 1e-5)] +
                    [tol(0.0, 2)] * 4 + [dub_text(g["dubious"]).strip()] for p in g["members"]]
        match_records(recs, groups, cand, "flipping records")
    elif kind == 7:
        src = open(os.path.join(d, s["input"])).read().split("\n")
        j = 0
        while not src[j].startswith("("):
            j += 1
        comments = [l for l in src[j + 2:] if l.startswith("#") or l.startswith("!")]
        copied = src[:j + 2]
        check_header(intl, copied, "SXD copied")
        body = [l for l in intl[len(copied):] if l not in comments]
        recs = [fixed_fields(l, expand(src[j].strip()) + [("a", 22)]) for l in body]

        def cand(g):
            out_c = []
            for p in g["members"]:
                r, e = rows[p], rows[p]["extra"]
                out_c.append(list(nint(r["h"])) + [tol(g["mean"], 2), tol(g["sigma"], 2), int(e["code"]),
                                                   tol(e["lam"], 4), tol(e["tth"], 4), tol(e["absorp"], 4),
                                                   tol(e["path"], 4), dub_text(g["dubious"]).strip()])
            return out_c
        match_records(recs, groups, cand, "SXD records")
    else:
        check_header(intl, [title, "(3i4,2F14.4,i5,4f8.2)", "%9.5f" % lam + "   0   0"], "plain")
        recs = [fixed_fields(l, [("i", 4)] * 3 + [("f", 14), ("f", 14), ("i", 5)] + [("f", 8)] * 4 + [("a", 22)])
                for l in intl[3:]]

        def cand(g):
            r = rows[g["members"][0]]
            return [list(asu_of(cr, nint(r["h"]), s["friedel"])) + [tol(g["mean"], 4), tol(g["sigma"], 4), 1] +
                    angles_of(r) + [dub_text(g["dubious"]).strip()]]
        match_records(recs, groups, cand, "plain records")
        ascending([r[6] for r in recs], "plain records")

    check_statistics(out, st, twin_totals if s["twin"] is not None else None)
    return len(groups)


def main():
    if "--check" not in sys.argv[1:]:
        print(__doc__)
        return 2
    cases = sorted(n for n in os.listdir(GOLDEN) if os.path.isdir(os.path.join(GOLDEN, n)))
    for name in cases:
        before = fail.count
        m = check_case(name)
        print("mergix_golden: %-10s %s (%d independent reflections)" %
              (name, "agrees" if fail.count == before else "DISAGREES", m))
    return 1 if fail.count else 0


if __name__ == "__main__":
    sys.exit(main())
