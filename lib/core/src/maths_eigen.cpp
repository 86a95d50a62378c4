// SPDX-License-Identifier: GPL-3.0-or-later
// Eigenvalues and eigenvectors of real symmetric and complex Hermitian
// matrices in single precision: Householder tridiagonalisation from the last
// row upwards (lower triangle only), QL iteration with implicit shifts, and a
// selection sort into decreasing order. The Hermitian problem is solved as the
// real symmetric one of twice the order.
#include "kestrel/core/maths.hpp"

#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>  // for std::swap
#include <vector>

namespace kestrel::core {

namespace {

using idx = std::ptrdiff_t;

bool fits(MatView<float> a, idx n) noexcept { return a.rows() >= n && a.cols() >= n; }

// The reduction on validated arguments, written with the 1-based indices of
// the classical scheme through the accessors below.
void tridiagonal_reduce(MatView<float> av, idx n, VecView<float> dv, VecView<float> ev,
                        bool keep_transform) {
    auto a = [&](idx i, idx j) -> float& { return av(i - 1, j - 1); };
    auto d = [&](idx i) -> float& { return dv[i - 1]; };
    auto e = [&](idx i) -> float& { return ev[i - 1]; };
    for (idx i = n; i >= 2; --i) {
        const idx l = i - 1;
        float h = 0;
        if (l == 1) {
            e(i) = a(i, 1);
        } else {
            float scale = 0;
            for (idx k = 1; k <= l; ++k) scale += std::fabs(a(i, k));
            if (std::fabs(scale) <= eigen_tiny) {
                e(i) = a(i, l);
            } else {
                for (idx k = 1; k <= l; ++k) {
                    a(i, k) /= scale;
                    h += a(i, k) * a(i, k);
                }
                float f = a(i, l);
                float g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
                e(i) = scale * g;
                h -= f * g;
                a(i, l) = f - g;
                f = 0;
                for (idx j = 1; j <= l; ++j) {
                    if (keep_transform) a(j, i) = a(i, j) / h;
                    g = 0;
                    for (idx k = 1; k <= j; ++k) g += a(j, k) * a(i, k);
                    for (idx k = j + 1; k <= l; ++k) g += a(k, j) * a(i, k);
                    e(j) = g / h;
                    f += e(j) * a(i, j);
                }
                const float hh = f / (h + h);
                for (idx j = 1; j <= l; ++j) {
                    f = a(i, j);
                    g = e(j) - hh * f;
                    e(j) = g;
                    for (idx k = 1; k <= j; ++k) a(j, k) -= (f * e(k) + g * a(i, k));
                }
            }
        }
        d(i) = h;
    }
    if (n >= 1) e(1) = 0;
    if (!keep_transform) {
        for (idx i = 1; i <= n; ++i) d(i) = a(i, i);
        return;
    }
    if (n >= 1) d(1) = 0;
    for (idx i = 1; i <= n; ++i) {
        const idx l = i - 1;
        if (l >= 1 && std::fabs(d(i)) > eigen_tiny) {
            for (idx j = 1; j <= l; ++j) {
                float g = 0;
                for (idx k = 1; k <= l; ++k) g += a(i, k) * a(k, j);
                for (idx k = 1; k <= l; ++k) a(k, j) -= g * a(k, i);
            }
        }
        d(i) = a(i, i);
        a(i, i) = 1;
        for (idx j = 1; j <= l; ++j) {
            a(j, i) = 0;
            a(i, j) = 0;
        }
    }
}

// QL on validated arguments; z is null for TQLI1.
void tqli(VecView<float> dv, VecView<float> ev, idx n, MatView<float>* z, std::string_view name) {
    auto d = [&](idx i) -> float& { return dv[i - 1]; };
    auto e = [&](idx i) -> float& { return ev[i - 1]; };
    if (n < 1) return;
    for (idx i = 2; i <= n; ++i) e(i - 1) = e(i);
    e(n) = 0;
    for (idx l = 1; l <= n; ++l) {
        int iter = 0;
        for (;;) {
            idx m = l;
            for (; m <= n - 1; ++m) {
                const float dd = std::fabs(d(m)) + std::fabs(d(m + 1));
                if (std::fabs((std::fabs(e(m)) + dd) - dd) <= eigen_tiny) break;
            }
            if (m == l) break;
            if (iter == eigen_max_iterations) {
                Set_Math_Error(std::string(" Too many iterations in ") + std::string(name));
                break;
            }
            ++iter;
            float g = (d(l + 1) - d(l)) / (2.0f * e(l));
            float r = std::sqrt(g * g + 1.0f);
            g = d(m) - d(l) + e(l) / (g + (g >= 0 ? r : -r));
            float s = 1, c = 1, p = 0;
            bool restarted = false;
            for (idx i = m - 1; i >= l; --i) {
                const float f = s * e(i);
                const float b = c * e(i);
                r = std::sqrt(f * f + g * g);
                e(i + 1) = r;
                if (std::fabs(r) <= eigen_tiny) {
                    d(i + 1) -= p;
                    e(m) = 0;
                    restarted = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d(i + 1) - p;
                r = (d(i) - g) * s + 2.0f * c * b;
                p = s * r;
                d(i + 1) = g + p;
                g = c * r - b;
                if (z) {
                    float* zi = &(*z)(0, i - 1);
                    float* zi1 = &(*z)(0, i);
                    const idx rs = z->row_stride();
                    for (idx k = 0; k < n; ++k) {
                        const float fz = zi1[k * rs];
                        zi1[k * rs] = s * zi[k * rs] + c * fz;
                        zi[k * rs] = c * zi[k * rs] - s * fz;
                    }
                }
            }
            if (!restarted) {
                d(l) -= p;
                e(l) = g;
                e(m) = 0;
            }
        }
    }
}

// Decreasing selection sort: the last position of the maximum is taken, and
// the columns of v (rows 0..rows-1), when given, move along.
void eigen_sort(VecView<float> d, idx n, MatView<float>* v, idx rows) noexcept {
    for (idx i = 0; i + 1 < n; ++i) {
        idx k = i;
        float p = d[i];
        for (idx j = i + 1; j < n; ++j)
            if (d[j] >= p) {
                k = j;
                p = d[j];
            }
        if (k == i) continue;
        d[k] = d[i];
        d[i] = p;
        if (v)
            for (idx r = 0; r < rows; ++r) std::swap((*v)(r, i), (*v)(r, k));
    }
}

void zero(VecView<float> x) noexcept {
    for (idx i = 0; i < x.size(); ++i) x[i] = 0;
}

// The real symmetric problem of order n held in work (n x n, contiguous):
// reduce, iterate, sort. d and e are work vectors of n.
void solve_symmetric(Matrix<float>& work, idx n, std::vector<float>& d, std::vector<float>& e,
                     bool vectors) {
    MatView<float> wv = work.view();
    if (vectors) {
        tridiagonal_reduce(wv, n, VecView<float>(d), VecView<float>(e), true);
        tqli(VecView<float>(d), VecView<float>(e), n, &wv, "TQLI2");
        eigen_sort(VecView<float>(d), n, &wv, n);
    } else {
        tridiagonal_reduce(wv, n, VecView<float>(d), VecView<float>(e), false);
        tqli(VecView<float>(d), VecView<float>(e), n, nullptr, "TQLI1");
        eigen_sort(VecView<float>(d), n, nullptr, 0);
    }
}

// Complex inner product <p, q> = sum conj(p) q of two length-n columns.
std::complex<double> cdot(const std::vector<std::complex<double>>& p,
                          const std::vector<std::complex<double>>& q) noexcept {
    std::complex<double> s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) s += std::conj(p[i]) * q[i];
    return s;
}

}  // namespace

void Tridiagonal_Reduce_1(MatView<float> a, int n, VecView<float> d, VecView<float> e) {
    if (n < 1) return;
    if (!fits(a, n) || d.size() < n || e.size() < n) {
        Set_Math_Error(" Tridiagonal_Reduce_1: Error in dimension of arguments");
        return;
    }
    tridiagonal_reduce(a, n, d, e, false);
}

void Tridiagonal_Reduce_2(MatView<float> a, int n, VecView<float> d, VecView<float> e) {
    if (n < 1) return;
    if (!fits(a, n) || d.size() < n || e.size() < n) {
        Set_Math_Error(" Tridiagonal_Reduce_2: Error in dimension of arguments");
        return;
    }
    tridiagonal_reduce(a, n, d, e, true);
}

void TQLI1(VecView<float> d, VecView<float> e, int n) {
    Clear_Math_Error();
    if (n < 1) return;
    if (d.size() < n || e.size() < n) {
        Set_Math_Error(" TQLI1: Error in dimension of arguments");
        return;
    }
    tqli(d, e, n, nullptr, "TQLI1");
}

void TQLI2(VecView<float> d, VecView<float> e, int n, MatView<float> z) {
    Clear_Math_Error();
    if (n < 1) return;
    if (d.size() < n || e.size() < n || !fits(z, n)) {
        Set_Math_Error(" TQLI2: Error in dimension of arguments");
        return;
    }
    tqli(d, e, n, &z, "TQLI2");
}

void Eigen_Sort(VecView<float> d, MatView<float> v, int n, int io) {
    if (n < 2) return;
    if (d.size() < n || (io == 1 && !fits(v, n))) {
        Set_Math_Error(" Eigen_Sort: Error in dimension of arguments");
        return;
    }
    eigen_sort(d, n, io == 1 ? &v : nullptr, n);
}

void Diagonalize_SYMM(MatView<const float> A, int n, VecView<float> eigenvalues,
                      std::optional<MatView<float>> eigenvectors) {
    zero(eigenvalues);
    Clear_Math_Error();
    if (n < 1) return;
    if (A.rows() < n || A.cols() < n) {
        Set_Math_Error(
            " Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n ");
        return;
    }
    if (eigenvalues.size() < n || (eigenvectors && !fits(*eigenvectors, n))) {
        Set_Math_Error(" Diagonalize_SYMM: Error in dimension of output arguments ");
        return;
    }
    Matrix<float> work(n, n);
    for (idx j = 0; j < n; ++j)
        for (idx i = j; i < n; ++i) work(i, j) = A(i, j);  // the lower triangle only
    std::vector<float> d(static_cast<std::size_t>(n)), e(static_cast<std::size_t>(n));
    solve_symmetric(work, n, d, e, eigenvectors.has_value());
    for (idx i = 0; i < n; ++i) eigenvalues[i] = d[static_cast<std::size_t>(i)];
    if (eigenvectors)
        for (idx j = 0; j < n; ++j)
            for (idx i = 0; i < n; ++i) (*eigenvectors)(i, j) = work(i, j);
}

void Diagonalize_HERM(MatView<const std::complex<float>> A, int n, VecView<float> eigenvalues,
                      std::optional<MatView<std::complex<float>>> eigenvectors) {
    zero(eigenvalues);
    Clear_Math_Error();
    if (n < 1) return;
    if (A.rows() < n || A.cols() < n) {
        Set_Math_Error(
            " Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n ");
        return;
    }
    if (eigenvalues.size() < n ||
        (eigenvectors && (eigenvectors->rows() < n || eigenvectors->cols() < n))) {
        Set_Math_Error(" Diagonalize_HERM: Error in dimension of output arguments ");
        return;
    }
    const idx n2 = 2 * static_cast<idx>(n);
    Matrix<float> work(n2, n2);
    // [[R, -S], [S, R]], of which only the lower triangle is read.
    for (idx j = 0; j < n; ++j)
        for (idx i = 0; i < n; ++i) {
            const std::complex<float> z = A(i, j);
            work(i, j) = z.real();
            work(n + i, n + j) = z.real();
            work(n + i, j) = z.imag();
            work(i, n + j) = -z.imag();
        }
    std::vector<float> d(static_cast<std::size_t>(n2)), e(static_cast<std::size_t>(n2));
    solve_symmetric(work, n2, d, e, eigenvectors.has_value());
    // Each eigenvalue appears twice; the first of each pair is taken.
    for (idx k = 0; k < n; ++k) eigenvalues[k] = d[static_cast<std::size_t>(2 * k)];
    if (!eigenvectors) return;

    // Column 2k of the real solution, read as x + iy, is the eigenvector of
    // eigenvalue k. For a repeated eigenvalue the real columns chosen this way
    // may be i times one another (x + iy and -y + ix belong to the same real
    // eigenvalue), so within a run of equal eigenvalues the further vectors
    // are taken from all the run's real columns by Gram-Schmidt in the complex
    // sense, each time the column with the largest remaining part. A run of
    // one keeps its column exactly.
    auto complex_column = [&](idx c) {
        std::vector<std::complex<double>> q(static_cast<std::size_t>(n));
        for (idx i = 0; i < n; ++i) q[static_cast<std::size_t>(i)] = {work(i, c), work(n + i, c)};
        return q;
    };
    float spread = 0;
    for (idx k = 0; k < n; ++k) spread = std::fmax(spread, std::fabs(eigenvalues[k]));
    const float tie = 1.0e-5f * spread;
    for (idx k0 = 0; k0 < n;) {
        idx k1 = k0 + 1;
        while (k1 < n && std::fabs(eigenvalues[k1] - eigenvalues[k1 - 1]) <= tie) ++k1;
        for (idx i = 0; i < n; ++i)
            (*eigenvectors)(i, k0) = {work(i, 2 * k0), work(n + i, 2 * k0)};
        if (k1 - k0 > 1) {
            std::vector<std::vector<std::complex<double>>> basis{complex_column(2 * k0)};
            std::vector<std::vector<std::complex<double>>> cand;
            for (idx c = 2 * k0 + 1; c < 2 * k1; ++c) cand.push_back(complex_column(c));
            for (idx k = k0 + 1; k < k1; ++k) {
                // Remove the chosen directions from every candidate, then take
                // the one with the largest remainder.
                std::size_t best = 0;
                double best_norm = -1;
                for (std::size_t c = 0; c < cand.size(); ++c) {
                    const std::vector<std::complex<double>>& b = basis.back();
                    const std::complex<double> proj = cdot(b, cand[c]);
                    for (idx i = 0; i < n; ++i)
                        cand[c][static_cast<std::size_t>(i)] -= proj * b[static_cast<std::size_t>(i)];
                    const double nrm = std::sqrt(std::real(cdot(cand[c], cand[c])));
                    if (nrm > best_norm) {
                        best_norm = nrm;
                        best = c;
                    }
                }
                std::vector<std::complex<double>> q = cand[best];
                cand.erase(cand.begin() + static_cast<std::ptrdiff_t>(best));
                if (best_norm > 0)
                    for (auto& x : q) x /= best_norm;
                for (idx i = 0; i < n; ++i)
                    (*eigenvectors)(i, k) = std::complex<float>(q[static_cast<std::size_t>(i)]);
                basis.push_back(std::move(q));
            }
        }
        k0 = k1;
    }
}

}  // namespace kestrel::core
