#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference Lorentz-polarisation-absorption factors of reflection entries and
numerical transmissions of a cylindrical sample.

First ("lp" lines): for a table of pattern settings and angles, the factor
evaluated in double precision with numpy from the closed forms of each
geometry (Lorentz factor, absorption, illumination, layers, polarisation,
the extra factor of the geometry with a slit), from float32-rounded inputs.
The cylinder fit of absorption model 4 is taken in sin^2(theta).

Second ("cyl" lines): the transmission A = <exp(-mu (L_in + L_out))> of a
cylinder of unit radius, averaged over its cross-section on a polar grid of
1200 x 2400 cells (area weight r), incident direction (-1, 0) traced back,
exit direction (cos 2theta, sin 2theta); L is the distance from a point to
the circle along a direction.

Run by hand:
    /usr/bin/python3 tools/engine/lp_factor_reference.py > engine/tests/data/lp_factor_reference.txt
"""
import numpy as np

f32 = np.float32


def sind(a):
    return np.sin(np.radians(a))


def tand(a):
    return np.tan(np.radians(a))


def cyl_fit(model, mu, s_theta):
    s2t = s_theta * s_theta
    if model == 2:
        a = np.exp(mu * (-1.7133 + 0.0368 * s2t + (0.375 * s2t + 0.0927) * mu))
    elif model == 4:
        s = s2t
        ss = s * s
        if mu < 3:
            c0 = 0.109561 * np.sqrt(s) - 26.0456 + (25.99978 - 0.01911 * s ** 0.25) * np.exp(-0.024514 * s)
            c1 = s * ((0.871081 * s + 1.219077) * np.sqrt(s) - 0.39499 - 0.2327 * ss)
            a = np.exp(-mu * (1.697653 + mu * (c0 + mu * (c1 - 0.02489 - 1.31268 * ss
                                                          + mu * (0.003045 + 0.018167 * s - 0.03305 * ss)))))
        else:
            a0 = 4.4365e-4 - 0.004259 / (1 + 0.41051 * s) ** 148.4202
            ps = (((0.1002088 - 0.0336778 * s) * s - 0.0877629) * s + 0.11075504) * s + 0.01433902
            b = (0.013869 - 0.01249 * s) * np.exp(3.27094 * s) + (0.337894 + 13.77317 * s) / (1 + 11.53544 * s) ** 1.555039
            g = 1.163198 - 0.13576 * np.sqrt(s) + 1.933433 / (1 + 23.12967 * s) ** 1.686715
            a = a0 + (ps - a0) / (1 + (mu - 3) * b) ** g
    else:
        return 1.0
    return min(max(a, 1e-38), 1.0)


def lp(c, x, s, ct, u):
    uni, job, ilo, iabs, ins = c["uni"], c["job"], c["ilo"], c["iabs"], c["ins"]
    if uni == 2:
        return x * x
    if uni == 1:
        return 0.5 * c["glb9"] * x ** 4
    s2 = s * s
    K = (1 - 2 * s2) ** 2
    C, R = c["cthm"], c["rpol"]
    mu = c["mu2"] if c["comp"] == 2 else c["mu1"]
    xray = job in (0, 2)
    X = 1.0
    if c["sent0"] > 0 and ilo == 0 and xray and s <= sind(c["sent0"] / 2):
        X = s / sind(c["sent0"] / 2)
    f = 1 + sind(c["psd"]) / sind(u - c["psd"]) if ilo == 1 else 1.0
    L0 = 2 * s2 * ct
    if ilo in (0, 3, -2):
        e = (cyl_fit(iabs, mu, s) if mu >= 1e-6 else 1.0) / L0
    elif ilo == 1:
        e = 1 / (L0 * f)
    elif ilo == 2:
        e = np.exp(-mu / ct) / (ct * L0) if mu >= 1e-6 else 1 / L0
    elif ilo == 4:
        a, b = sind(c["psd"]), sind(u + c["psd"])
        e = (np.exp(-mu / b) - np.exp(-mu / a)) / (1 - a / b) / L0 if mu >= 1e-6 else 1 / L0
    elif ilo in (5, 6):
        lay = 1.0
        if xray:
            t = c["t"]
            p = c["phase"]
            lay = np.exp(-2 * sum(t[: p - 1]) / s)
            if t[p - 1] > 1e-5:
                lay *= 0.5 * (1 - np.exp(-2 * t[p - 1] / s)) / t[p - 1]
        e = lay / L0
    elif ilo == -1:
        e = 1.0
    else:
        e = 1 / L0
    if job == 0 or (job == 2 and ilo != -1):
        if ins == 4:
            e *= 1 - R + R * K
        elif ilo in (0, 1, 6):
            e *= X * (1 + C * K)
        elif ilo in (2, 4):
            e *= X * (R * (1 + C * K) / (1 + C) + (1 - R) * (1 + np.sqrt(C) * K) / (1 + np.sqrt(C)))
        elif ilo in (3, -2):
            e *= 1 - R + R * K
    if ilo == 6:
        phi, th = c["sent0"] / 2, u / 2
        e *= (2 * s * tand(phi) / (s2 - tand(phi) ** 2 * ct ** 2)) / (
            sind(phi) * (1 / sind(th + phi) + 1 / sind(th - phi)))
    return e


BASE = dict(uni=0, job=0, ilo=0, iabs=0, ins=0, mu1=0.0, mu2=0.0, cthm=0.0, rpol=0.0, sent0=0.0,
            psd=0.0, comp=1, phase=1, t=(0.0, 0.0, 0.0), glb9=0.0)
CASES = [
    dict(),                                                   # plain Bragg-Brentano, no monochromator
    dict(cthm=0.8),                                           # with a monochromator
    dict(cthm=0.8, sent0=12.0),                               # fixed slit: low-angle illumination
    dict(cthm=0.8, iabs=2, mu1=0.5),                          # cylinder, exponential fit
    dict(job=1, iabs=4, mu1=1.2),                             # neutrons, cylinder fit mu R < 3
    dict(job=1, iabs=4, mu1=4.0),                             # neutrons, cylinder fit mu R >= 3
    dict(job=2, iabs=4, mu1=0.1, mu2=2.2, comp=2, cthm=0.7),  # second component takes 2nd muR
    dict(ilo=1, psd=25.0, cthm=0.8),                          # position-sensitive detector
    dict(ilo=2, mu1=0.3, cthm=0.8, rpol=0.5),                 # flat plate in transmission
    dict(ilo=3, iabs=2, mu1=0.4, rpol=0.3),                   # Debye-Scherrer, fractional polarisation
    dict(ilo=-2, rpol=0.9),
    dict(ilo=4, psd=15.0, mu1=0.4, cthm=0.8, rpol=0.2),       # transmission at an inclined plate
    dict(ilo=5, phase=1, t=(0.05, 0.02, 0.0), cthm=0.8),      # layered sample, top layer
    dict(ilo=5, phase=3, t=(0.05, 0.02, 0.03), cthm=0.8),     # third layer under two others
    dict(ilo=5, job=1, phase=2, t=(0.05, 0.02, 0.0)),         # neutrons: no layer attenuation
    dict(ilo=6, sent0=8.0, phase=1, t=(0.03, 0.0, 0.0), cthm=0.8),
    dict(ilo=-1, mu1=0.7, cthm=0.8),                          # no Lorentz factor
    dict(ilo=-1, ins=4, rpol=0.4),                            # ... but the fractional polarisation
    dict(ilo=-1, job=2, ins=4, rpol=0.4),
    dict(ilo=0, ins=4, rpol=0.4, iabs=2, mu1=0.2),
    dict(ilo=7, cthm=0.8),                                    # an unlisted code
]
ANGLES = [4.0, 20.0, 45.3, 90.0, 137.7, 165.0]
TOF = [dict(uni=1, glb9=float(f32(2 * np.sin(np.radians(72.5)))), ilo=0), dict(uni=2, job=0)]
D_VALUES = [0.7, 1.9, 3.3]

print("# Lorentz-polarisation-absorption factors and cylinder transmissions")
print("# by /usr/bin/python3 tools/engine/lp_factor_reference.py, numpy %s" % np.__version__)
print("# lp uni job ilo iabscor ins muR muR2 cthm rpolarz sent0 psd component phase t1 t2 t3 glb9 x sin cos u factor")
for case in [dict(BASE, **c) for c in CASES] + [dict(BASE, **c) for c in TOF]:
    c = {k: (f32(v) if isinstance(v, float) else v) for k, v in case.items()}
    c["t"] = tuple(float(f32(v)) for v in case["t"])
    if c["uni"] in (1, 2):
        points = [(float(f32(d)), 0.0, 0.0, float(f32(1000.0 * d))) for d in D_VALUES]
    else:
        points = []
        for tt in ANGLES:
            s = float(f32(np.sin(np.radians(tt / 2))))
            ct = float(f32(np.cos(np.radians(tt / 2))))
            points.append((float(f32(s * s)), s, ct, float(f32(tt))))
    for x, s, ct, u in points:
        v = lp({k: (float(v) if isinstance(v, np.floating) else v) for k, v in c.items()}, x, s, ct, u)
        print("lp %d %d %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.10e" % (
            c["uni"], c["job"], c["ilo"], c["iabs"], c["ins"], c["mu1"], c["mu2"], c["cthm"], c["rpol"],
            c["sent0"], c["psd"], c["comp"], c["phase"], c["t"][0], c["t"][1], c["t"][2], c["glb9"],
            x, s, ct, u, v))


def transmission(mu, theta, nr=1200, nphi=2400):
    r = (np.arange(nr) + 0.5) / nr
    ph = (np.arange(nphi) + 0.5) / nphi * 2 * np.pi
    R, P = np.meshgrid(r, ph, indexing="ij")
    x, y = R * np.cos(P), R * np.sin(P)

    def dist(ux, uy):
        pu = x * ux + y * uy
        return -pu + np.sqrt(pu * pu - (x * x + y * y) + 1)

    t2 = np.radians(2 * theta)
    path = dist(-1.0, 0.0) + dist(np.cos(t2), np.sin(t2))
    return (np.exp(-mu * path) * R).sum() / R.sum()


print("# cyl muR theta transmission")
for mu in [0.1, 0.5, 1.0, 1.5, 2.0, 2.8, 3.5, 5.0]:
    for th in [5.0, 15.0, 30.0, 45.0, 60.0, 75.0, 85.0]:
        print("cyl %.3f %.3f %.8f" % (mu, th, transmission(mu, th)))
