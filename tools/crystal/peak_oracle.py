#!/usr/bin/python3
# Writes the peak-shape fixtures of lib/crystal/tests/data from scipy/numpy:
#   peak_erfc.txt            scipy.special.erfc and -2/sqrt(pi) exp(-x^2)
#   peak_e1.txt              scipy.special.exp1(z) * exp(z) for complex z
#   peak_gauss_legendre.txt  numpy.polynomial.legendre.leggauss, float32
#   peak_tof_b2b.txt         back-to-back exponentials and
#   peak_tof_ic.txt          the Ikeda-Carpenter moderator function convoluted
#                            numerically (scipy.integrate.quad) with a Gaussian
#                            and with a Lorentzian
#   peak_fcj.txt             pseudo-Voigt averaged over the axial-divergence
#                            weight by scipy.integrate.quad
# Run by hand from the repository root:
#   /usr/bin/python3 tools/crystal/peak_oracle.py lib/crystal/tests/data
import sys
import numpy as np
import scipy
from scipy import special
from scipy.integrate import quad

OUT = sys.argv[1] if len(sys.argv) > 1 else "lib/crystal/tests/data"
HEAD = "# numpy %s, scipy %s; command: /usr/bin/python3 tools/crystal/peak_oracle.py %s\n" % (
    np.__version__, scipy.__version__, OUT)


def fmt(xs):
    return " ".join("%.17g" % x for x in xs)


def write(name, lines, about):
    with open("%s/%s" % (OUT, name), "w") as f:
        f.write(HEAD)
        for a in about:
            f.write("# %s\n" % a)
        for l in lines:
            f.write(l + "\n")


# ---------------------------------------------------------------- erfc
xs = [0.0, 1e-8, 0.05, 0.3, 0.5, 0.9, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 9.5,
      -0.05, -0.5, -1.0, -2.0, -3.5, -6.0]
write("peak_erfc.txt", ["x %s" % fmt([x, special.erfc(x), -2.0 / np.sqrt(np.pi) * np.exp(-x * x)]) for x in xs],
      ["x erfc(x) derivative"])

# ---------------------------------------------------------------- e^z E1(z)
zs = [1, 0.5, 2, 5, 9.9, 10.5, 15, 30, 100, 0.1 + 0.1j, 1 + 1j, 3 - 4j, 0.5 + 9j, 15j, 12j, -12j, 25j,
      -1, -5, -15, -19.5, -20.5, -25, -40, -5 + 3j, -10 + 15j, -19 + 10j, -30 + 0.5j, -3 + 18j,
      20 + 5j, 8 + 7j, 6 - 12j, 1e-3j, 50 + 50j, -0.5 + 1e-3j]
lines = []
for z in zs:
    z = complex(z)
    f = special.exp1(z) * np.exp(z)
    lines.append("z %s" % fmt([z.real, z.imag, f.real, f.imag]))
write("peak_e1.txt", lines, ["z: Re z, Im z, Re and Im of exp1(z) exp(z) (principal branch, Im = -pi e^z on z < 0)"])

# ---------------------------------------------------------------- Gauss-Legendre
lines = []
for n in [6, 10, 20, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000]:
    x, w = np.polynomial.legendre.leggauss(n)
    pos = x > 0
    xn = np.float32(x[pos])
    wn = np.float32(w[pos])
    order = np.argsort(xn)
    lines.append("order %d" % n)
    lines.append("nodes " + " ".join("%.9g" % v for v in xn[order]))
    lines.append("weights " + " ".join("%.9g" % v for v in wn[order]))
write("peak_gauss_legendre.txt", lines, ["per order: positive nodes ascending and their weights, float32"])

# ---------------------------------------------------------------- TOF
C8 = 1.0 / (8.0 * np.log(2.0))  # sigma^2 = H^2 / (8 ln 2)


def gauss(x, s2):
    return np.exp(-x * x / (2 * s2)) / np.sqrt(2 * np.pi * s2)


def lorentz(x, H):
    g = H / 2.0
    return g / np.pi / (x * x + g * g)


def conv_exp(rate, sign, kernel, d, width):
    # integral over u > 0 of exp(-rate u) kernel(d - sign u)
    f = lambda u: np.exp(-rate * u) * kernel(d - sign * u)
    c = sign * d  # where the kernel peaks
    pts = [p for p in (c - 5 * width, c, c + 5 * width) if p > 0]
    top = max(60.0 / rate, c + 50 * width)
    return quad(f, 0, top, points=sorted(pts) or None, limit=800, epsabs=1e-15, epsrel=1e-12)[0]


def b2b_conv(d, a, b, kernel, width):
    n = a * b / (a + b)
    return n * (conv_exp(a, -1, kernel, d, width) + conv_exp(b, 1, kernel, d, width))


lines = []
# alpha, beta, H; the last has alpha sigma = 85, beyond the erfc underflow.
for a, b, H in [(0.2, 0.03, 15.0), (1.5, 0.1, 4.0), (0.05, 0.02, 50.0), (10.0, 0.05, 20.0)]:
    s2 = H * H * C8
    lines.append("b2b %s" % fmt([a, b, H]))
    for r in [-4, -2, -1, -0.4, 0, 0.3, 1, 2, 5, 12]:
        d = r * H
        g = b2b_conv(d, a, b, lambda x: gauss(x, s2), np.sqrt(s2))
        l = b2b_conv(d, a, b, lambda x: lorentz(x, H), H)
        lines.append("pt %s" % fmt([d, g, l]))
write("peak_tof_b2b.txt", lines, [
    "b2b: alpha beta H, then pt: dt, Gaussian and Lorentzian convolution of (alpha beta/(alpha+beta)) "
    "[exp(alpha t), t<0; exp(-beta t), t>0]; sigma^2 = H^2/(8 ln 2), Lorentzian FWHM H"])

K = 0.05


def ic_terms(a, b, kappa, lam):
    R = np.exp(-81.799 / (kappa * lam * lam))
    au, av = a * (1 - K), a * (1 + K)
    x, y, z = au - b, a - b, av - b
    rates = [au, av, a, b]
    coef = [1 - R * au / x, 1 - R * av / z, -2 * (1 - R * a / y), 2 * R * a * a * b * K * K / (x * y * z)]
    scale = 0.5 * a * (1 - K * K) / (K * K)  # so that the moderator function integrates to 1
    return R, rates, [scale * c for c in coef]


def moderator_conv(d, rates, coef, kernel, width):
    return sum(c * conv_exp(r, 1, kernel, d, width) for r, c in zip(rates, coef))


def true_ic(t, a, b, R):
    if t <= 0:
        return 0.0
    g = a - b
    return 0.5 * a * ((1 - R) * (a * t) ** 2 * np.exp(-a * t) + 2 * R * a * a * b / g ** 3 *
                      (np.exp(-b * t) - np.exp(-a * t) * (1 + g * t + 0.5 * (g * t) ** 2)))


# alpha, beta, H, kappa, d, p; in the last y_s = (alpha sigma^2 - dt)/sqrt(2 sigma^2) = 27 at dt = 0,
# so the early side runs through the asymptotic branch of erfc.
lines = []
for a, b, H, kappa, dsp, p in [(0.3, 0.04, 10.0, 50.0, 1.5, 1.0), (0.8, 0.08, 6.0, 20.0, 2.0, 1.2),
                               (0.5, 0.05, 8.0, 2.0, 1.0, 1.0), (3.0, 0.05, 30.0, 50.0, 1.5, 1.0)]:
    s2 = H * H * C8
    R, rates, coef = ic_terms(a, b, kappa, dsp * p)
    lines.append("ic %s" % fmt([a, b, H, kappa, dsp, p]))
    for r in [-2, -1, -0.3, 0, 0.5, 1, 2, 4, 8, 15]:
        d = r * H
        g = moderator_conv(d, rates, coef, lambda x: gauss(x, s2), np.sqrt(s2))
        l = moderator_conv(d, rates, coef, lambda x: lorentz(x, H), H)
        tg = quad(lambda t: true_ic(t, a, b, R) * gauss(d - t, s2), 0, max(d, 0) + 200.0 / b,
                  points=[max(d, 1e-9)], limit=800, epsabs=1e-15, epsrel=1e-12)[0]
        lines.append("pt %s" % fmt([d, g, l, tg]))
write("peak_tof_ic.txt", lines, [
    "ic: alpha beta H kappa d p, then pt: dt, the four-exponential moderator function convoluted with the "
    "Gaussian and the Lorentzian, and the exact Ikeda-Carpenter function convoluted with the Gaussian"])

# ---------------------------------------------------------------- FCJ
D2R = np.pi / 180


def pv(x, eta, H):
    g = 2 * np.sqrt(np.log(2) / np.pi) / H * np.exp(-(2 * np.sqrt(np.log(2)) * x / H) ** 2)
    if abs(x) / H > 6:
        g = 0.0
    l = 2 / np.pi * H / (H * H + 4 * x * x)
    return (1 - eta) * g + eta * l


def fcj(tt, tt0, eta, H, S, D):
    cT = np.cos(tt0 * D2R)
    A = S + D
    mn = np.degrees(np.arccos(cT * np.sqrt(1 + A * A)))
    ci = cT * np.sqrt(1 + (S - D) ** 2)
    infl = tt0 if (abs(ci) > 1 or abs(cT) >= abs(ci) or abs(S - D) < 1e-5) else np.degrees(np.arccos(ci))

    def w(p):
        c = np.cos(p * D2R)
        d = c * c - cT * cT
        F = abs(cT) / np.sqrt(d) if d > 0 else 0.0
        if abs(p - mn) > abs(infl - mn):
            return 2 * min(S, D) * F / abs(c)
        return (A * F - 1) / abs(c)

    sg = 1.0 if mn < tt0 else -1.0
    span = np.sqrt(abs(tt0 - mn))
    # 2phi = tt0 - sg u^2 removes the 1/sqrt singularity at 2theta0
    pts = [np.sqrt(abs(tt0 - infl))] if infl != tt0 else []
    uc = (tt0 - tt) * sg
    for q in (uc - 3 * H, uc, uc + 3 * H):
        if 0 < q < abs(tt0 - mn):
            pts.append(np.sqrt(q))
    pts = sorted(p for p in pts if 0 < p < span) or None
    num = quad(lambda u: w(tt0 - sg * u * u) * pv(tt - (tt0 - sg * u * u), eta, H) * 2 * u, 0, span,
               points=pts, limit=800, epsabs=0, epsrel=1e-10)[0]
    den = quad(lambda u: w(tt0 - sg * u * u) * 2 * u, 0, span, points=pts, limit=800, epsabs=0, epsrel=1e-10)[0]
    return num / den, tt0 - mn


lines = []
for tt0, eta, H, S, D in [(30.0, 0.3, 0.08, 0.01, 0.02), (8.0, 0.5, 0.05, 0.02, 0.03), (4.0, 0.2, 0.06, 0.03, 0.03),
                          (60.0, 0.6, 0.1, 0.005, 0.002), (150.0, 0.4, 0.15, 0.02, 0.03),
                          (15.0, 0.1, 0.03, 0.012, 0.004), (120.0, 0.5, 0.12, 0.015, 0.015)]:
    _, rng = fcj(tt0, tt0, eta, H, S, D)
    lines.append("fcj %s" % fmt([tt0, eta, H, S, D, rng]))
    offs = sorted(set([-4 * H, -2 * H, -H, -0.4 * H, 0.0, 0.4 * H, H, 2 * H, 4 * H] +
                      [-rng * f for f in (0.25, 0.5, 0.9, 1.1)]))
    for o in offs:
        v, _ = fcj(tt0 + o, tt0, eta, H, S, D)
        lines.append("pt %s" % fmt([tt0 + o, v]))
write("peak_fcj.txt", lines, [
    "fcj: 2theta0 eta FWHM S/L D/L 2theta0-2phi_min, then pt: 2theta and the pseudo-Voigt averaged over the",
    "axial-divergence weight (inner part (ApB F - 1)/|cos 2phi|, flat part 2 min(S,D) F/|cos 2phi|,",
    "F = |cos 2theta0|/sqrt(cos^2 2phi - cos^2 2theta0)), integrals by scipy.integrate.quad"])
