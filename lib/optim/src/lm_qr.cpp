// SPDX-License-Identifier: GPL-3.0-or-later
// Householder QR with column pivoting, the damped solve by Givens rotations
// and the Levenberg-Marquardt parameter (MINPACK qrfac, qrsolv, lmpar), in
// single precision.
#include "kestrel/optim/lm_qr.hpp"

#include "kestrel/core/maths.hpp"  // Safe_Euclid_Length
#include "lm_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel::optim {
namespace detail {

// Safe_Euclid_Length keeps its sums of the very small and the very large
// apart from the middle one and scales them; when every element is 0 or lies
// well inside the middle band (beyond its small limit, below 1e10, which is
// below its large limit 1.304e19 / n) it comes to the square root of the
// plain sum of squares, bit for bit. For the short vectors of small problems
// (the parameter vectors, a few residuals), where its divisions are most of
// the cost, that sum is taken here; at the first other element, and for
// long vectors, it does the work.
float enorm(int n, const float* x, std::ptrdiff_t s) noexcept {
    if (n > 0 && n <= 64) {
        constexpr float small = 3.834e-20f, large = 1.0e10f;
        float sum = 0.0f;
        int i = 0;
        for (; i < n; ++i) {
            const float t = std::fabs(x[i * s]);
            if (!(t == 0.0f || (t > small && t < large))) break;
            sum += t * t;
        }
        if (i == n) return std::sqrt(sum);
    }
    return core::Safe_Euclid_Length(n, core::VecView<const float>(x, n, s));
}

// Eight interleaved partial sums, combined pairwise: the same order whatever
// the stride, so contiguous columns vectorise and strided views give the
// same result bit for bit.
float dot(int n, const float* a, std::ptrdiff_t sa, const float* b, std::ptrdiff_t sb) noexcept {
    float acc[8] = {};
    int i = 0;
    if (sa == 1 && sb == 1) {
        for (; i + 8 <= n; i += 8)
            for (int l = 0; l < 8; ++l) acc[l] += a[i + l] * b[i + l];
    } else {
        for (; i + 8 <= n; i += 8)
            for (int l = 0; l < 8; ++l) acc[l] += a[(i + l) * sa] * b[(i + l) * sb];
    }
    for (int l = 0; i < n; ++i, ++l) acc[l] += a[i * sa] * b[i * sb];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// y += t x over n elements of stride s.
void axpy(int n, float t, const float* x, float* y, std::ptrdiff_t s) noexcept {
    if (s == 1) {
        for (int i = 0; i < n; ++i) y[i] += t * x[i];
    } else {
        for (int i = 0; i < n; ++i) y[i * s] += t * x[i * s];
    }
}

void qrfac(int m, int n, Mat a, bool pivot, int* ipvt, float* rdiag, float* acnorm, float* wa) noexcept {
    for (int j = 0; j < n; ++j) {
        acnorm[j] = enorm(m, a.col(j), a.rs);
        rdiag[j] = acnorm[j];
        wa[j] = rdiag[j];
        if (pivot) ipvt[j] = j;
    }
    const int minmn = std::min(m, n);
    for (int j = 0; j < minmn; ++j) {
        if (pivot) {
            int kmax = j;
            for (int k = j; k < n; ++k)
                if (rdiag[k] > rdiag[kmax]) kmax = k;
            if (kmax != j) {
                float* cj = a.col(j);
                float* ck = a.col(kmax);
                for (int i = 0; i < m; ++i) std::swap(cj[i * a.rs], ck[i * a.rs]);
                rdiag[kmax] = rdiag[j];
                wa[kmax] = wa[j];
                std::swap(ipvt[j], ipvt[kmax]);
            }
        }
        float* cj = a.col(j);
        float ajnorm = enorm(m - j, cj + j * a.rs, a.rs);
        if (ajnorm != 0.0f) {
            if (cj[j * a.rs] < 0.0f) ajnorm = -ajnorm;
            for (int i = j; i < m; ++i) cj[i * a.rs] /= ajnorm;
            cj[j * a.rs] += 1.0f;
            const float ajj = cj[j * a.rs];
            for (int k = j + 1; k < n; ++k) {
                float* ck = a.col(k);
                const float sum = dot(m - j, cj + j * a.rs, a.rs, ck + j * a.rs, a.rs);
                const float temp = sum / ajj;
                axpy(m - j, -temp, cj + j * a.rs, ck + j * a.rs, a.rs);
                if (pivot && rdiag[k] != 0.0f) {
                    const float t = ck[j * a.rs] / rdiag[k];
                    rdiag[k] *= std::sqrt(std::max(0.0f, 1.0f - t * t));
                    const float q = rdiag[k] / wa[k];
                    if (0.05f * (q * q) <= lm_epsmch) {
                        rdiag[k] = enorm(m - j - 1, ck + (j + 1) * a.rs, a.rs);
                        wa[k] = rdiag[k];
                    }
                }
            }
        }
        rdiag[j] = -ajnorm;
    }
}

void qrsolv(int n, Mat r, const int* ipvt, const float* diag, const float* qtb, float* x, float* sdiag,
            float* wa) noexcept {
    // Copy R's upper triangle into the lower one (the row j of R becomes
    // column j below the diagonal); keep R's diagonal in x.
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) r(i, j) = r(j, i);
        x[j] = r(j, j);
        wa[j] = qtb[j];
    }
    // Eliminate the rows of D one by one with Givens rotations.
    for (int j = 0; j < n; ++j) {
        const int l = ipvt[j];
        if (diag[l] != 0.0f) {
            for (int k = j; k < n; ++k) sdiag[k] = 0.0f;
            sdiag[j] = diag[l];
            float qtbpj = 0.0f;
            for (int k = j; k < n; ++k) {
                if (sdiag[k] == 0.0f) continue;
                float c, s;
                const float rkk = r(k, k);
                if (std::fabs(rkk) < std::fabs(sdiag[k])) {
                    const float cotan = rkk / sdiag[k];
                    s = 0.5f / std::sqrt(0.25f + 0.25f * cotan * cotan);
                    c = s * cotan;
                } else {
                    const float tan = sdiag[k] / rkk;
                    c = 0.5f / std::sqrt(0.25f + 0.25f * tan * tan);
                    s = c * tan;
                }
                r(k, k) = c * rkk + s * sdiag[k];
                const float temp = c * wa[k] + s * qtbpj;
                qtbpj = -s * wa[k] + c * qtbpj;
                wa[k] = temp;
                float* rk = r.col(k);
                for (int i = k + 1; i < n; ++i) {
                    const float rik = rk[i * r.rs];
                    const float t = c * rik + s * sdiag[i];
                    sdiag[i] = -s * rik + c * sdiag[i];
                    rk[i * r.rs] = t;
                }
            }
        }
        // Row j of S is final: keep its diagonal and restore R's.
        sdiag[j] = r(j, j);
        r(j, j) = x[j];
    }
    // Solve S z = Q^T b over the leading non-singular block.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        if (sdiag[j] == 0.0f && nsing == n) nsing = j;
        if (nsing < n) wa[j] = 0.0f;
    }
    for (int j = nsing - 1; j >= 0; --j) {
        float sum = 0.0f;
        for (int i = j + 1; i < nsing; ++i) sum += r(i, j) * wa[i];
        wa[j] = (wa[j] - sum) / sdiag[j];
    }
    for (int j = 0; j < n; ++j) x[ipvt[j]] = wa[j];
}

void lmpar(int n, Mat r, const int* ipvt, const float* diag, const float* qtb, float delta, float& par,
           float* x, float* sdiag, float* wa1, float* wa2) noexcept {
    // Gauss-Newton direction; a rank-deficient R gives a least-squares one.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        wa1[j] = qtb[j];
        if (r(j, j) == 0.0f && nsing == n) nsing = j;
        if (nsing < n) wa1[j] = 0.0f;
    }
    for (int j = nsing - 1; j >= 0; --j) {
        wa1[j] /= r(j, j);
        const float temp = wa1[j];
        for (int i = 0; i < j; ++i) wa1[i] -= r(i, j) * temp;
    }
    for (int j = 0; j < n; ++j) x[ipvt[j]] = wa1[j];

    int iter = 0;
    for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
    float dxnorm = enorm(n, wa2);
    float fp = dxnorm - delta;
    if (fp > 0.1f * delta) {
        // Lower bound from the Newton step at par = 0 (full rank only).
        float parl = 0.0f;
        if (nsing >= n) {
            for (int j = 0; j < n; ++j) {
                const int l = ipvt[j];
                wa1[j] = diag[l] * (wa2[l] / dxnorm);
            }
            for (int j = 0; j < n; ++j) {
                float sum = 0.0f;
                for (int i = 0; i < j; ++i) sum += r(i, j) * wa1[i];
                wa1[j] = (wa1[j] - sum) / r(j, j);
            }
            const float temp = enorm(n, wa1);
            parl = ((fp / delta) / temp) / temp;
        }
        // Upper bound from the gradient.
        for (int j = 0; j < n; ++j) {
            float sum = 0.0f;
            for (int i = 0; i <= j; ++i) sum += r(i, j) * qtb[i];
            wa1[j] = sum / diag[ipvt[j]];
        }
        const float gnorm = enorm(n, wa1);
        float paru = gnorm / delta;
        if (paru == 0.0f) paru = lm_dwarf / std::min(delta, 0.1f);

        par = std::max(par, parl);
        par = std::min(par, paru);
        if (par == 0.0f) par = gnorm / dxnorm;

        for (;;) {
            ++iter;
            if (par == 0.0f) par = std::max(lm_dwarf, 0.001f * paru);
            const float sp = std::sqrt(par);
            for (int j = 0; j < n; ++j) wa1[j] = sp * diag[j];
            qrsolv(n, r, ipvt, wa1, qtb, x, sdiag, wa2);
            for (int j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
            dxnorm = enorm(n, wa2);
            const float previous = fp;
            fp = dxnorm - delta;
            if (std::fabs(fp) <= 0.1f * delta || (parl == 0.0f && fp <= previous && previous < 0.0f) ||
                iter == 10)
                break;
            // Newton correction.
            for (int j = 0; j < n; ++j) {
                const int l = ipvt[j];
                wa1[j] = diag[l] * (wa2[l] / dxnorm);
            }
            for (int j = 0; j < n; ++j) {
                wa1[j] /= sdiag[j];
                const float temp = wa1[j];
                for (int i = j + 1; i < n; ++i) wa1[i] -= r(i, j) * temp;
            }
            const float temp = enorm(n, wa1);
            const float parc = ((fp / delta) / temp) / temp;
            if (fp > 0.0f) parl = std::max(parl, par);
            if (fp < 0.0f) paru = std::min(paru, par);
            par = std::max(parl, par + parc);
        }
    }
    if (iter == 0) par = 0.0f;
}

}  // namespace detail

namespace {

bool fits(core::MatView<float> a, int m, int n) noexcept { return a.rows() >= m && a.cols() >= n; }
template <class V>
bool fits(V v, int n) noexcept {
    return v.size() >= n;
}
detail::Mat raw(core::MatView<float> a) noexcept { return {a.data(), a.row_stride(), a.col_stride()}; }

// Contiguous copies of possibly strided vector views.
template <class T>
std::vector<std::remove_cv_t<T>> gather(core::VecView<T> v, int n) {
    std::vector<std::remove_cv_t<T>> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = v[i];
    return out;
}
template <class T>
void scatter(const std::vector<T>& w, core::VecView<T> v) {
    for (std::size_t i = 0; i < w.size(); ++i) v[static_cast<std::ptrdiff_t>(i)] = w[i];
}

bool valid_permutation(const std::vector<int>& p) {
    std::vector<char> seen(p.size(), 0);
    for (int k : p) {
        if (k < 0 || k >= static_cast<int>(p.size()) || seen[static_cast<std::size_t>(k)]) return false;
        seen[static_cast<std::size_t>(k)] = 1;
    }
    return true;
}

}  // namespace

void QR_Factor_Pivoted(int m, int n, core::MatView<float> a, bool pivot, core::VecView<int> ipvt,
                       core::VecView<float> rdiag, core::VecView<float> acnorm) {
    if (m < 0 || n < 0 || !fits(a, m, n) || (pivot && !fits(ipvt, n)) || !fits(rdiag, n) || !fits(acnorm, n))
        return;
    std::vector<int> p(static_cast<std::size_t>(n));
    std::vector<float> rd(static_cast<std::size_t>(n)), an(static_cast<std::size_t>(n)),
        wa(static_cast<std::size_t>(n));
    detail::qrfac(m, n, raw(a), pivot, p.data(), rd.data(), an.data(), wa.data());
    if (pivot) scatter(p, ipvt.head(n));
    scatter(rd, rdiag.head(n));
    scatter(an, acnorm.head(n));
}

void QR_Solve_Damped(int n, core::MatView<float> r, core::VecView<const int> ipvt,
                     core::VecView<const float> diag, core::VecView<const float> qtb,
                     core::VecView<float> x, core::VecView<float> sdiag) {
    if (n < 0 || !fits(r, n, n) || !fits(ipvt, n) || !fits(diag, n) || !fits(qtb, n) || !fits(x, n) ||
        !fits(sdiag, n))
        return;
    const auto p = gather(ipvt, n);
    if (!valid_permutation(p)) return;
    const auto d = gather(diag, n), q = gather(qtb, n);
    std::vector<float> xs(static_cast<std::size_t>(n)), sd(static_cast<std::size_t>(n)),
        wa(static_cast<std::size_t>(n));
    detail::qrsolv(n, raw(r), p.data(), d.data(), q.data(), xs.data(), sd.data(), wa.data());
    scatter(xs, x.head(n));
    scatter(sd, sdiag.head(n));
}

void LM_Damping_Parameter(int n, core::MatView<float> r, core::VecView<const int> ipvt,
                          core::VecView<const float> diag, core::VecView<const float> qtb, float delta,
                          float& par, core::VecView<float> x, core::VecView<float> sdiag) {
    if (n < 0 || !fits(r, n, n) || !fits(ipvt, n) || !fits(diag, n) || !fits(qtb, n) || !fits(x, n) ||
        !fits(sdiag, n))
        return;
    const auto p = gather(ipvt, n);
    if (!valid_permutation(p)) return;
    const auto d = gather(diag, n), q = gather(qtb, n);
    auto sd = gather(core::VecView<const float>(sdiag), n);  // kept when no solve is needed
    std::vector<float> xs(static_cast<std::size_t>(n)), wa1(static_cast<std::size_t>(n)),
        wa2(static_cast<std::size_t>(n));
    detail::lmpar(n, raw(r), p.data(), d.data(), q.data(), delta, par, xs.data(), sd.data(), wa1.data(),
                  wa2.data());
    scatter(xs, x.head(n));
    scatter(sd, sdiag.head(n));
}

}  // namespace kestrel::optim
