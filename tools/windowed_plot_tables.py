#!/usr/bin/python3
# Writes frontends/windowed/tests/data/plot_tables.txt: the live plot's
# ranges and reflection-tick positions computed with numpy, as independent
# truth for the windowed program's tests.
#   /usr/bin/python3 tools/windowed_plot_tables.py > frontends/windowed/tests/data/plot_tables.txt
# Ranges: the point window by bisection (numpy.searchsorted), the extremes
# over it, the excluded-region clamps and the window clamps, in single
# precision. Ticks: the reflection position plus the zero and the unit kind's
# corrections, in double precision.
import numpy as np

f32 = np.float32
BIG = f32(1.0e10)
FMAX = np.finfo(np.float32).max


def bisect(a, x):
    # The 0-based i with a[i] < x <= a[i+1]; 0 below the first point and
    # n - 1 from the last one on.
    n = len(a)
    if x >= a[-1]:
        return n - 1
    return max(int(np.searchsorted(a, x, side="left")) - 1, 0)


def limits(cry, intensity, x, y, pmin, pmax, excl):
    n = len(x)
    if cry > 0 or intensity:
        xmin = x.min() - f32(0.02)
        xmax = x.max() + f32(0.02)
        ymin = f32(0)
        ymax = max(-BIG, y.max())
    else:
        i1, i2 = bisect(x, pmin), bisect(x, pmax)
        xs, ys = x[i1:i2 + 1], y[i1:i2 + 1]
        lo = xs.min() if len(xs) else f32(FMAX)
        hi = xs.max() if len(xs) else f32(-FMAX)
        xmin, xmax = min(BIG, lo), max(-BIG, hi)
        ymin = max(f32(0), min(BIG, ys.min() if len(ys) else f32(FMAX)))
        for a, b in excl:
            if xmin >= a:
                xmin = max(xmin, b)
            if a <= xmax <= b:
                xmax = a
        xmin, xmax = max(xmin, pmin), min(xmax, pmax)
        keep = np.ones(len(xs), dtype=bool)
        for a, b in excl:
            keep &= ~((xs >= a) & (xs <= b))
        ymax = max(-BIG, ys[keep].max() if keep.any() else f32(-FMAX))
    margin = f32(0.08) * (f32(ymax) - f32(ymin))
    return [f32(v) for v in (xmin, xmax, ymin, ymax, margin)]


def g(v):
    return "%.9g" % v


rng = np.random.default_rng(20261228)
cases = []
x = np.linspace(10, 100, 451).astype(f32)
y = (f32(100) + f32(50) * np.sin(x / f32(3))).astype(f32)
cases.append(("window", 0, 0, x, y, f32(15.3), f32(92.7), []))
y2 = y.copy()
y2[(x >= 60) & (x <= 62)] = f32(5000)  # spikes inside a region do not count
cases.append(("excluded", 0, 0, x, y2, f32(0), f32(180), [(f32(5), f32(20.5)), (f32(60), f32(62)), (f32(90), f32(120))]))
y3 = (y - f32(120)).astype(f32)  # negative minimum
cases.append(("negative", 0, 0, x, y3, f32(12), f32(99), []))
cases.append(("exact_ends", 0, 0, x, y, x[0], x[-1], []))
x4 = np.sort(rng.uniform(0.05, 0.9, 120)).astype(f32)
y4 = rng.uniform(-3, 800, 120).astype(f32)
cases.append(("intensity", 1, 0, x4, y4, f32(0), f32(0), []))
cases.append(("integrated", 0, 1, x4, y4, f32(0), f32(0), []))

print("# live plot ranges and ticks from numpy %s" % np.__version__)
print("# command: /usr/bin/python3 tools/windowed_plot_tables.py")
for name, cry, intensity, xx, yy, pmin, pmax, excl in cases:
    r = limits(cry, intensity, xx, yy, pmin, pmax, excl)
    print("case %s %d %d %d %s %s %d %s" % (name, cry, intensity, len(xx), g(pmin), g(pmax), len(excl),
                                            " ".join("%s %s" % (g(a), g(b)) for a, b in excl)))
    print("x " + " ".join(g(v) for v in xx))
    print("y " + " ".join(g(v) for v in yy))
    print("expect " + " ".join(g(v) for v in r))

# Ticks: uni zero sycos sysin zero_ph sycos_ph sysin_ph cos2 npr quad x0 v -> x
R = 57.2958
ticks = []
for uni, cos2, npr in ((0, 0, 7), (0, 1, 7), (1, 0, 9), (1, 0, 10), (2, 0, 7)):
    for x0, v in ((23.4, 2.1), (56.7, 1.3), (118.2, 0.89)):
        zero, sycos, sysin, zph, scph, ssph, quad = 0.031, -0.012, 0.0075, 0.004, 0.002, -0.001, 1.7
        if uni == 1:
            x0, v = x0 * 400, v
        if uni == 2:
            x0, v = x0 / 2, v
        if uni == 0:
            t = x0 / R
            c = np.cos(t) if cos2 else np.cos(t / 2)
            d = (sysin + ssph) * np.sin(t) + zph + (sycos + scph) * c
        elif uni == 1:
            d = -zero if npr == 10 else quad * v * v
        else:
            d = quad * (1 / v) ** 2
        ticks.append((uni, zero, sycos, sysin, zph, scph, ssph, cos2, npr, quad, x0, v, x0 + zero + d))
print("ticks %d" % len(ticks))
for t in ticks:
    print(" ".join(g(v) for v in t))
