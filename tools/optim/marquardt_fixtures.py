#!/usr/bin/python3
# Writes lib/optim/tests/data/marquardt_gauss.txt: a Gaussian peak on a
# constant background, one Marquardt step replicated with numpy (the damped
# normal equations solved directly) and the converged weighted fit from
# scipy.optimize.leastsq (MINPACK) with sigmas and correlations from J^T W J.
# Run by hand: /usr/bin/python3 tools/optim/marquardt_fixtures.py
import numpy as np
import scipy
import scipy.optimize

f32 = np.float32
x = (np.arange(81) * 0.5).astype(f32)
true = np.array([10.0, 100.0, 20.0, 2.5])


def model(p, x):
    x = x.astype(np.float64)
    g = np.exp(-0.5 * ((x - p[2]) / p[3]) ** 2)
    return p[0] + p[1] * g


def jac(p, x):
    x = x.astype(np.float64)
    u = (x - p[2]) / p[3]
    g = np.exp(-0.5 * u * u)
    return np.column_stack([np.ones_like(x), g, p[1] * g * u / p[3], p[1] * g * u * u / p[3]])


rng = np.random.default_rng(20261227)
ycalc = model(true, x)
y = (ycalc + rng.normal(0.0, 1.0, x.size) * np.sqrt(ycalc)).astype(f32)
w = (1.0 / y.astype(np.float64)).astype(f32)
xd, yd, wd = x.astype(np.float64), y.astype(np.float64), w.astype(np.float64)
start = np.array([8.0, 80.0, 19.5, 3.0], dtype=f32).astype(np.float64)
nobs, npvar = x.size, 4

# One step with lambda = 0.001: b = a + (M + lambda diag(M))^-1 beta, the
# trials repeated with ten times the damping while chi2 rises.
J = jac(start, xd)
M = J.T @ (wd[:, None] * J)
beta = J.T @ (wd * (yd - model(start, xd)))
chi2_0 = np.sum(wd * (yd - model(start, xd)) ** 2) / (nobs - npvar)
lam, ntrials = 0.001, 0
while True:
    ntrials += 1
    b = start + np.linalg.solve(M + lam * np.diag(np.diag(M)), beta)
    chi2 = np.sum(wd * (yd - model(b, xd)) ** 2) / (nobs - npvar)
    if chi2 <= chi2_0:
        break
    lam *= 10
d = np.sqrt(np.diag(M))
S = M / np.outer(d, d)
np.fill_diagonal(S, 1 + lam)
sa = np.sqrt(np.abs(np.diag(np.linalg.inv(S)) / np.diag(M)))

# The converged weighted fit.
res = lambda p: np.sqrt(wd) * (yd - model(p, xd))
dres = lambda p: -np.sqrt(wd)[:, None] * jac(p, xd)
p, cov, info, msg, ier = scipy.optimize.leastsq(res, start, Dfun=dres, full_output=True,
                                                 ftol=1e-14, xtol=1e-14, gtol=0.0, maxfev=10000)
Jf = jac(p, xd)
Mf = Jf.T @ (wd[:, None] * Jf)
Minv = np.linalg.inv(Mf)
sig = np.sqrt(np.diag(Minv))
corr = 100 * Minv / np.outer(sig, sig)
chi2_f = np.sum(wd * (yd - model(p, xd)) ** 2) / (nobs - npvar)

with open("lib/optim/tests/data/marquardt_gauss.txt", "w") as f:
    f.write("# /usr/bin/python3 tools/optim/marquardt_fixtures.py; numpy %s, scipy %s\n"
            % (np.__version__, scipy.__version__))
    f.write("# model y = p1 + p2 exp(-((x - p3)/p4)^2 / 2); w = 1/y\n")
    f.write("nobs %d\n" % nobs)
    for i in range(nobs):
        f.write("obs %.9g %.9g %.9g\n" % (x[i], y[i], w[i]))
    f.write("start %s\n" % " ".join("%.9g" % v for v in start))
    f.write("step_chi2_0 %.12g\n" % chi2_0)
    f.write("step_lambda %.12g\n" % lam)
    f.write("step_ntrials %d\n" % ntrials)
    f.write("step_b %s\n" % " ".join("%.12g" % v for v in b))
    f.write("step_sa %s\n" % " ".join("%.12g" % v for v in sa))
    f.write("step_chi2 %.12g\n" % chi2)
    f.write("fit_ier %d\n" % ier)
    f.write("fit_p %s\n" % " ".join("%.12g" % v for v in p))
    f.write("fit_sigma %s\n" % " ".join("%.12g" % v for v in sig))
    f.write("fit_chi2 %.12g\n" % chi2_f)
    for i in range(npvar):
        f.write("fit_corr %s\n" % " ".join("%.9g" % v for v in corr[i]))
