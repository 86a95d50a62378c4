// SPDX-License-Identifier: GPL-3.0-or-later
// Eigenvalues and eigenvectors of real symmetric and complex Hermitian
// matrices in single precision: Householder tridiagonalisation from the last
// row upwards (lower triangle only), QL iteration with implicit shifts, and a
// selection sort into decreasing order. The Hermitian problem is solved as the
// real symmetric one of twice the order.
#include "kestrel/core/maths.hpp"

#include <algorithm>  // for std::swap_ranges
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <utility>  // for std::move
#include <vector>

namespace kestrel::core {

namespace {

using idx = std::ptrdiff_t;

// The two O(n^3) kernels are also built for AVX2 and chosen at load time
// where the processor has it. Their loops are element by element (no
// reassociated sums, no fused multiply-add), so both builds give the same
// bits.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define KESTREL_EIGEN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KESTREL_EIGEN_CLONES
#endif

bool fits(MatView<float> a, idx n) noexcept { return a.rows() >= n && a.cols() >= n; }

// sqrt(a^2 + b^2) formed directly where the sum of squares is a normal
// number (the classical result, bit for bit), else by Hypot_Safe_sp, which
// neither overflows nor loses small arguments.
inline float hypot_guarded(float a, float b) noexcept {
    const float s = a * a + b * b;
    if (s < std::numeric_limits<float>::min() || s > std::numeric_limits<float>::max())
        return Hypot_Safe_sp(a, b);
    return std::sqrt(s);
}

inline void scale_by(float* x, idx count, int ex) noexcept {
    if (ex == 0) return;
    if (ex >= -126 && ex <= 127) {
        const float f = std::ldexp(1.0f, ex);
        for (idx i = 0; i < count; ++i) x[i] *= f;
    } else {
        for (idx i = 0; i < count; ++i) x[i] = std::ldexp(x[i], ex);
    }
}

// Householder reduction of the symmetric matrix held row by row in t
// (t[i*n + k] = a(i,k)), of which the diagonal and the lower triangle are
// read. Rows are contiguous, so the inner loops of the classical scheme run
// along memory. The diagonal goes to d, the sub-diagonal to e[1..n-1];
// with keep_transform t ends as the orthogonal matrix of the reduction.
KESTREL_EIGEN_CLONES
void tridiagonal_reduce_rows(float* t, idx n, float* d, float* e, bool keep_transform) {
    float mx = 0;
    for (idx i = 0; i < n; ++i)
        for (idx k = 0; k <= i; ++k) mx = std::fmax(mx, std::fabs(t[i * n + k]));
    const int ex = eigen_scale_exponent(mx);
    if (ex != 0)
        for (idx i = 0; i < n; ++i) scale_by(t + i * n, i + 1, ex);
    // The active block is kept whole and symmetric, so that a column of its
    // lower triangle is also a row: the upper triangle is made the mirror of
    // the lower one (the caller's upper triangle is never read).
    for (idx i = 0; i < n; ++i)
        for (idx k = 0; k < i; ++k) t[k * n + i] = t[i * n + k];

    std::vector<float> pv(static_cast<std::size_t>(n));
    float* p = pv.data();
    // Begins step i on row i: e[i], the scaled Householder vector in the row,
    // its copy divided by h above the diagonal of column i (for the
    // accumulation) and h; false (h = 0) when the step transforms nothing.
    auto begin_step = [&](idx i, float& h) -> bool {
        float* u = t + i * n;
        h = 0;
        if (i == 1) {
            e[1] = u[0];
            return false;
        }
        float scale = 0;
        for (idx k = 0; k < i; ++k) scale += std::fabs(u[k]);
        if (std::fabs(scale) <= eigen_tiny) {
            e[i] = u[i - 1];
            return false;
        }
        for (idx k = 0; k < i; ++k) {
            u[k] /= scale;
            h += u[k] * u[k];
        }
        const float f = u[i - 1];
        const float g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        u[i - 1] = f - g;
        if (keep_transform)
            for (idx j = 0; j < i; ++j) t[j * n + i] = u[j] / h;
        return true;
    };
    // Row j of A := A - u q^T - q u^T over columns 0..cols-1, q in e. Both
    // triangles receive the same sums of the same products, so the block
    // stays exactly symmetric.
    auto update_row = [&](idx j, const float* __restrict uu, idx cols) {
        float* __restrict tj = t + j * n;
        const float* __restrict q = e;
        const float fj = uu[j], gj = q[j];
        for (idx k = 0; k < cols; ++k) tj[k] -= (fj * q[k] + gj * uu[k]);
    };
    // p += row k of the block times uk, over columns 0..cols-1: with the rows
    // taken in order, each p[j] sums its terms in the order of the classical
    // column-by-column form.
    auto add_row = [&](idx k, float uk, idx cols) {
        const float* __restrict tk = t + k * n;
        float* __restrict pp = p;
        for (idx j = 0; j < cols; ++j) pp[j] += tk[j] * uk;
    };
    float h = 0;
    bool house = n >= 2 && begin_step(n - 1, h);
    bool p_ready = false;  // p already holds A u of the current step
    for (idx i = n - 1; i >= 1; --i) {
        float next_h = 0;
        bool next_house = false;
        if (house) {
            const float* u = t + i * n;
            if (!p_ready) {
                for (idx j = 0; j < i; ++j) p[j] = 0;
                for (idx k = 0; k < i; ++k) add_row(k, u[k], i);
            }
            float f = 0;
            for (idx j = 0; j < i; ++j) {
                e[j] = p[j] / h;
                f += e[j] * u[j];
            }
            const float hh = f / (h + h);
            for (idx j = 0; j < i; ++j) e[j] -= hh * u[j];
            // Row i-1 first, so that the next step can begin on it; the
            // other rows are then updated over the next step's block only
            // (their column i-1 is the next row's mirror, read no more), and
            // the next step's A u is gathered from them as they are done.
            update_row(i - 1, u, i);
            next_house = begin_step(i - 1, next_h);
            if (next_house) {
                const float* un = t + (i - 1) * n;
                for (idx j = 0; j < i - 1; ++j) p[j] = 0;
                for (idx k = 0; k < i - 1; ++k) {
                    update_row(k, u, i - 1);
                    add_row(k, un[k], i - 1);
                }
            } else {
                for (idx k = 0; k < i - 1; ++k) update_row(k, u, i - 1);
            }
            p_ready = next_house;
        } else if (i >= 2) {
            next_house = begin_step(i - 1, next_h);
            p_ready = false;
        }
        d[i] = h;
        h = next_h;
        house = next_house;
    }
    if (n >= 1) e[0] = 0;
    if (!keep_transform) {
        for (idx i = 0; i < n; ++i) d[i] = t[i * n + i];
        if (ex != 0)
            for (idx i = 0; i < n; ++i) scale_by(t + i * n, i + 1, -ex);
    } else {
        // Accumulation of the transformation; d[i] still holds the
        // (scale-free) h of step i, 0 where that step was skipped.
        if (n >= 1) d[0] = 0;
        std::vector<float> wv(static_cast<std::size_t>(n));
        float* g = pv.data();
        float* w = wv.data();
        for (idx i = 0; i < n; ++i) {
            float* u = t + i * n;
            if (i >= 1 && std::fabs(d[i]) > eigen_tiny) {
                // g = u^T Q, then Q := Q - w g^T, w the stored u/h.
                for (idx j = 0; j < i; ++j) g[j] = 0;
                for (idx k = 0; k < i; ++k) {
                    const float* __restrict tk = t + k * n;
                    float* __restrict gg = g;
                    const float uk = u[k];
                    for (idx j = 0; j < i; ++j) gg[j] += uk * tk[j];
                }
                for (idx k = 0; k < i; ++k) w[k] = t[k * n + i];
                for (idx k = 0; k < i; ++k) {
                    float* __restrict tk = t + k * n;
                    const float* __restrict gg = g;
                    const float wk = w[k];
                    for (idx j = 0; j < i; ++j) tk[j] -= gg[j] * wk;
                }
            }
            d[i] = u[i];
            u[i] = 1;
            for (idx j = 0; j < i; ++j) {
                t[j * n + i] = 0;
                u[j] = 0;
            }
        }
    }
    scale_by(d, n, -ex);
    scale_by(e, n, -ex);
}

// Applies the rotations of one QL sweep to the columns of z (n x n by
// columns): rotation j (s[j], c[j]) acts on the columns top - j - 1 and
// top - j (0-based) as new right = s left + c right, new left = c left -
// s right, for j = 0..count-1 in that order. Each element sees the same
// operations as with one pass per rotation; going through the sweep for a
// block of rows at a time keeps the column shared by consecutive rotations
// in a local buffer, so each column is read and written once per sweep.
KESTREL_EIGEN_CLONES
void apply_rotations(float* z, idx n, idx top, idx count, const float* s, const float* c) noexcept {
    constexpr idx block = 64;
    float carry[block];
    for (idx k0 = 0; k0 < n; k0 += block) {
        const idx kb = std::min(block, n - k0);
        const float* first = z + top * n + k0;
        for (idx k = 0; k < kb; ++k) carry[k] = first[k];
        for (idx j = 0; j < count; ++j) {
            const float* __restrict left = z + (top - j - 1) * n + k0;
            float* __restrict right = z + (top - j) * n + k0;
            const float sj = s[j], cj = c[j];
            if (kb == block) {
                for (idx k = 0; k < block; ++k) {
                    const float a = left[k];
                    right[k] = sj * a + cj * carry[k];
                    carry[k] = cj * a - sj * carry[k];
                }
            } else {
                for (idx k = 0; k < kb; ++k) {
                    const float a = left[k];
                    right[k] = sj * a + cj * carry[k];
                    carry[k] = cj * a - sj * carry[k];
                }
            }
        }
        float* last = z + (top - count) * n + k0;
        for (idx k = 0; k < kb; ++k) last[k] = carry[k];
    }
}

// QL with implicit shifts on contiguous d[0..n-1], e[1..n-1] (e destroyed);
// z, when not null, is n x n by columns (leading dimension n).
void tqli_raw(float* dp, float* ep, idx n, float* z, std::string_view name) {
    auto d = [&](idx i) -> float& { return dp[i - 1]; };
    auto e = [&](idx i) -> float& { return ep[i - 1]; };
    if (n < 1) return;
    for (idx i = 2; i <= n; ++i) e(i - 1) = e(i);
    e(n) = 0;
    float mx = 0;
    for (idx i = 0; i < n; ++i) mx = std::fmax(mx, std::fmax(std::fabs(dp[i]), std::fabs(ep[i])));
    const int ex = eigen_scale_exponent(mx);
    scale_by(dp, n, ex);
    scale_by(ep, n, ex);
    std::vector<float> rot_s, rot_c;
    if (z) {
        rot_s.resize(static_cast<std::size_t>(n));
        rot_c.resize(static_cast<std::size_t>(n));
    }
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
            float r = hypot_guarded(g, 1.0f);
            g = d(m) - d(l) + e(l) / (g + (g >= 0 ? r : -r));
            float s = 1, c = 1, p = 0;
            bool restarted = false;
            idx nrot = 0;
            for (idx i = m - 1; i >= l; --i) {
                const float f = s * e(i);
                const float b = c * e(i);
                r = hypot_guarded(f, g);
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
                    rot_s[static_cast<std::size_t>(nrot)] = s;
                    rot_c[static_cast<std::size_t>(nrot)] = c;
                    ++nrot;
                }
            }
            if (z && nrot > 0) apply_rotations(z, n, m - 1, nrot, rot_s.data(), rot_c.data());
            if (!restarted) {
                d(l) -= p;
                e(l) = g;
                e(m) = 0;
            }
        }
    }
    scale_by(dp, n, -ex);
    scale_by(ep, n, -ex);
}

// Decreasing selection sort: the last position of the maximum is taken, and
// the columns of v (n x n by columns, leading dimension ld = rows), when
// given, move along.
void eigen_sort_raw(float* d, idx n, float* v, idx rows) noexcept {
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
        if (v) std::swap_ranges(v + i * rows, v + (i + 1) * rows, v + k * rows);
    }
}

void zero(VecView<float> x) noexcept {
    for (idx i = 0; i < x.size(); ++i) x[i] = 0;
}

// Copies of views into contiguous storage and back.
std::vector<float> gather(VecView<const float> x, idx n) {
    std::vector<float> out(static_cast<std::size_t>(n));
    for (idx i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = x[i];
    return out;
}
void scatter(const std::vector<float>& x, VecView<float> out, idx n) noexcept {
    for (idx i = 0; i < n; ++i) out[i] = x[static_cast<std::size_t>(i)];
}
// Row-major copy of a's leading n x n block.
std::vector<float> rows_of(MatView<const float> a, idx n) {
    std::vector<float> t(static_cast<std::size_t>(n * n));
    for (idx j = 0; j < n; ++j)
        for (idx i = 0; i < n; ++i) t[static_cast<std::size_t>(i * n + j)] = a(i, j);
    return t;
}
// Column-major copy of a's leading n x n block.
std::vector<float> columns_of(MatView<const float> a, idx n) {
    std::vector<float> z(static_cast<std::size_t>(n * n));
    for (idx j = 0; j < n; ++j)
        for (idx i = 0; i < n; ++i) z[static_cast<std::size_t>(j * n + i)] = a(i, j);
    return z;
}

// Writes the column-major z (n x n) into out's leading block.
void store_columns(const std::vector<float>& z, MatView<float> out, idx n) noexcept {
    for (idx j = 0; j < n; ++j)
        for (idx i = 0; i < n; ++i) out(i, j) = z[static_cast<std::size_t>(j * n + i)];
}

// The reduction of a view: through a row-major copy and back.
void reduce_view(MatView<float> a, idx n, VecView<float> d, VecView<float> e, bool keep_transform) {
    std::vector<float> t = rows_of(a, n);
    std::vector<float> dc(static_cast<std::size_t>(n)), ec(static_cast<std::size_t>(n));
    tridiagonal_reduce_rows(t.data(), n, dc.data(), ec.data(), keep_transform);
    // Without the transformation only the lower triangle is worked on; the
    // upper one of the copy holds its mirror and the caller's stays.
    for (idx i = 0; i < n; ++i)
        for (idx j = 0; j < (keep_transform ? n : i + 1); ++j)
            a(i, j) = t[static_cast<std::size_t>(i * n + j)];
    scatter(dc, d, n);
    scatter(ec, e, n);
}

// The real symmetric problem of order n held row by row in t (lower
// triangle read): reduce, iterate, sort. d gets the sorted eigenvalues; with
// vectors, z (n x n by columns) the eigenvectors.
void solve_symmetric(std::vector<float>& t, idx n, std::vector<float>& d, std::vector<float>* z) {
    std::vector<float> e(static_cast<std::size_t>(n));
    if (z) {
        tridiagonal_reduce_rows(t.data(), n, d.data(), e.data(), true);
        z->assign(static_cast<std::size_t>(n * n), 0.0f);
        for (idx i = 0; i < n; ++i)
            for (idx j = 0; j < n; ++j)
                (*z)[static_cast<std::size_t>(j * n + i)] = t[static_cast<std::size_t>(i * n + j)];
        tqli_raw(d.data(), e.data(), n, z->data(), "TQLI2");
        eigen_sort_raw(d.data(), n, z->data(), n);
    } else {
        tridiagonal_reduce_rows(t.data(), n, d.data(), e.data(), false);
        tqli_raw(d.data(), e.data(), n, nullptr, "TQLI1");
        eigen_sort_raw(d.data(), n, nullptr, 0);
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
    reduce_view(a, n, d, e, false);
}

void Tridiagonal_Reduce_2(MatView<float> a, int n, VecView<float> d, VecView<float> e) {
    if (n < 1) return;
    if (!fits(a, n) || d.size() < n || e.size() < n) {
        Set_Math_Error(" Tridiagonal_Reduce_2: Error in dimension of arguments");
        return;
    }
    reduce_view(a, n, d, e, true);
}

void TQLI1(VecView<float> d, VecView<float> e, int n) {
    Clear_Math_Error();
    if (n < 1) return;
    if (d.size() < n || e.size() < n) {
        Set_Math_Error(" TQLI1: Error in dimension of arguments");
        return;
    }
    std::vector<float> dc = gather(d, n), ec = gather(e, n);
    tqli_raw(dc.data(), ec.data(), n, nullptr, "TQLI1");
    scatter(dc, d, n);
    scatter(ec, e, n);
}

void TQLI2(VecView<float> d, VecView<float> e, int n, MatView<float> z) {
    Clear_Math_Error();
    if (n < 1) return;
    if (d.size() < n || e.size() < n || !fits(z, n)) {
        Set_Math_Error(" TQLI2: Error in dimension of arguments");
        return;
    }
    std::vector<float> dc = gather(d, n), ec = gather(e, n), zc = columns_of(z, n);
    tqli_raw(dc.data(), ec.data(), n, zc.data(), "TQLI2");
    scatter(dc, d, n);
    scatter(ec, e, n);
    store_columns(zc, z, n);
}

void Eigen_Sort(VecView<float> d, MatView<float> v, int n, int io) {
    if (n < 2) return;
    if (d.size() < n || (io == 1 && !fits(v, n))) {
        Set_Math_Error(" Eigen_Sort: Error in dimension of arguments");
        return;
    }
    std::vector<float> dc = gather(d, n);
    if (io == 1) {
        std::vector<float> vc = columns_of(v, n);
        eigen_sort_raw(dc.data(), n, vc.data(), n);
        store_columns(vc, v, n);
    } else {
        eigen_sort_raw(dc.data(), n, nullptr, 0);
    }
    scatter(dc, d, n);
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
    std::vector<float> t(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
    for (idx i = 0; i < n; ++i)
        for (idx j = 0; j <= i; ++j) t[static_cast<std::size_t>(i * n + j)] = A(i, j);  // the lower triangle only
    std::vector<float> d(static_cast<std::size_t>(n)), z;
    solve_symmetric(t, n, d, eigenvectors ? &z : nullptr);
    for (idx i = 0; i < n; ++i) eigenvalues[i] = d[static_cast<std::size_t>(i)];
    if (eigenvectors) store_columns(z, *eigenvectors, n);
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
    // [[R, -S], [S, R]] row by row, of which only the lower triangle is read.
    std::vector<float> t(static_cast<std::size_t>(n2 * n2));
    for (idx j = 0; j < n; ++j)
        for (idx i = 0; i < n; ++i) {
            const std::complex<float> c = A(i, j);
            t[static_cast<std::size_t>(i * n2 + j)] = c.real();
            t[static_cast<std::size_t>((n + i) * n2 + n + j)] = c.real();
            t[static_cast<std::size_t>((n + i) * n2 + j)] = c.imag();
            t[static_cast<std::size_t>(i * n2 + n + j)] = -c.imag();
        }
    std::vector<float> d(static_cast<std::size_t>(n2)), zv;
    solve_symmetric(t, n2, d, eigenvectors ? &zv : nullptr);
    // z(i, c): row i of the real eigenvector column c.
    auto work = [&](idx i, idx c) { return zv[static_cast<std::size_t>(c * n2 + i)]; };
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
