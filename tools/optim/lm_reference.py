#!/usr/bin/python3
# Reference values for the Levenberg-Marquardt kernels and fits, from scipy's
# MINPACK (optimize.leastsq), scipy.linalg.qr(pivoting=True) and numpy.
# Run by hand:  /usr/bin/python3 tools/optim/lm_reference.py > lib/optim/tests/data/lm_reference.txt
# Every matrix and vector is rounded to float32 first, so both sides start
# from the same numbers. Lines: "key v1 v2 ..."; ipvt entries are 0-based.
import numpy as np
import scipy
import scipy.linalg
import scipy.optimize

f32 = lambda a: np.asarray(a, dtype=np.float32).astype(np.float64)


def out(key, values):
    vals = np.atleast_1d(values).ravel()
    print(key, " ".join(repr(float(v)) if not isinstance(v, (int, np.integer)) else str(int(v)) for v in vals))


print("# tools/optim/lm_reference.py: numpy %s, scipy %s" % (np.__version__, scipy.__version__))

# --- QR with column pivoting and the damped solve -------------------------
m, n = 7, 4
A = f32([[np.sin(1.0 + 0.7 * i + 1.3 * j * j) + (2.0 if i == j else 0.0) for j in range(n)] for i in range(m)])
A[:, 2] *= 3.0
b = f32([np.cos(0.4 * i) for i in range(m)])
d = f32([0.5, 1.5, 0.25, 2.0])
out("qr_a", A.T)  # column by column
out("qr_b", b)
out("qr_d", d)
Q, R, P = scipy.linalg.qr(A, pivoting=True, mode="economic")
out("qr_ipvt", P)
out("qr_abs_rdiag", np.abs(np.diag(R)))
out("qr_acnorm", np.linalg.norm(A, axis=0))
x = np.linalg.lstsq(np.vstack([A, np.diag(d)]), np.r_[b, np.zeros(n)], rcond=None)[0]
out("qrsolv_x", x)
Pm = np.eye(n)[:, P]
S = np.linalg.cholesky(Pm.T @ (A.T @ A + np.diag(d * d)) @ Pm).T
out("qrsolv_abs_sdiag", np.abs(np.diag(S)))

# --- Fits --------------------------------------------------------------------
misra_x = f32([77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0])
misra_y = f32([10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78])

peak_x = f32(np.arange(51) * 0.2)
peak_true = (10.0, 5.0, 0.8, 1.0, 0.1)


def peak_model(p, x):
    a, c, s, b0, b1 = p
    return a * np.exp(-0.5 * ((x - c) / s) ** 2) + b0 + b1 * x


peak_y = f32(peak_model(peak_true, peak_x) + 0.05 * np.sin(12.9898 * np.arange(51)))

problems = {
    "misra1a": dict(
        x0=[500.0, 1.0e-4],
        f=lambda p: misra_y - p[0] * (1.0 - np.exp(-p[1] * misra_x)),
        J=lambda p: np.column_stack([-(1.0 - np.exp(-p[1] * misra_x)), -p[0] * misra_x * np.exp(-p[1] * misra_x)]),
    ),
    "rosenbrock": dict(
        x0=[-1.2, 1.0],
        f=lambda p: np.array([10.0 * (p[1] - p[0] ** 2), 1.0 - p[0]]),
        J=lambda p: np.array([[-20.0 * p[0], 10.0], [-1.0, 0.0]]),
    ),
    "peak": dict(
        x0=[8.0, 4.6, 1.0, 0.5, 0.0],
        f=lambda p: peak_y - peak_model(p, peak_x),
        J=None,
    ),
}


def peak_jac(p):
    a, c, s, b0, b1 = p
    e = np.exp(-0.5 * ((peak_x - c) / s) ** 2)
    return -np.column_stack([e, a * e * (peak_x - c) / s**2, a * e * (peak_x - c) ** 2 / s**3, np.ones_like(peak_x), peak_x])


problems["peak"]["J"] = peak_jac
out("peak_y", peak_y)


def sigmas_corr(J, ridge):
    C = J.T @ J
    dd = np.where(np.diag(C) > 0, np.diag(C), 1.0)
    Sc = C / np.sqrt(np.outer(dd, dd))
    np.fill_diagonal(Sc, ridge)
    Si = np.linalg.inv(Sc)
    sig = np.sqrt(np.abs(np.diag(Si) / dd))
    cov = Si / np.sqrt(np.outer(dd, dd))
    corr = 100.0 * cov / np.sqrt(np.outer(np.diag(cov), np.diag(cov)))
    return sig, corr


tol = 1.0e-6
print("# fits: ftol = xtol = %g, gtol = 0, factor = 100, maxfev = 1000; forward differences epsfcn = 1.1920929e-7" % tol)
for name, pr in problems.items():
    for kind in ("der", "dif"):
        kw = dict(full_output=True, ftol=tol, xtol=tol, gtol=0.0, maxfev=1000, factor=100)
        if kind == "der":
            res = scipy.optimize.leastsq(pr["f"], pr["x0"], Dfun=pr["J"], **kw)
        else:
            res = scipy.optimize.leastsq(pr["f"], pr["x0"], epsfcn=1.1920929e-7, **kw)
        xs, cov, info, msg, ier = res
        out("%s_%s_x" % (name, kind), xs)
        out("%s_%s_ier" % (name, kind), np.array([ier]))
        out("%s_%s_ipvt" % (name, kind), info["ipvt"] - 1)
        nn = len(xs)
        out("%s_%s_abs_rdiag" % (name, kind), np.abs(np.diag(np.triu(info["fjac"].T[:nn]))))
        out("%s_%s_rss" % (name, kind), np.array([np.sum(info["fvec"] ** 2)]))
        sig, corr = sigmas_corr(pr["J"](xs), 1.00001 if kind == "der" else 1.0001)
        out("%s_%s_sigma" % (name, kind), sig)
        out("%s_%s_corr" % (name, kind), corr.T)
