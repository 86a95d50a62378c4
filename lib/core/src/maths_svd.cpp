// SPDX-License-Identifier: GPL-3.0-or-later
// Singular value decomposition by Householder bidiagonalisation, accumulation
// of the right- and left-hand transformations and implicitly shifted QR
// sweeps (Golub-Kahan-Reinsch), one template for both precisions. The order
// of the operations and the zero tests fix the signs of U and V and the
// order of the singular values, so they follow the classical scheme step by
// step. Loops run down contiguous columns wherever the scheme allows; from
// order 128 the accumulations of U and V go in blocks of reflectors, which
// reorders their sums only (the bidiagonal form, and so w, are the same).
#include "kestrel/core/maths.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

// The kernels are built for AVX-512 and AVX2 as well, chosen at load time:
// the same IEEE operations in wider registers. Nothing below is contracted
// into fused multiply-adds, so every clone gives the bits of the default.
#if defined(__clang__)
#define KESTREL_SVD_CLONES
#else
#pragma GCC optimize("fp-contract=off")
#define KESTREL_SVD_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
// The small helpers of the kernels are always inlined, so that they are
// built in each clone's instruction set instead of the default one.
#define KESTREL_SVD_INLINE [[gnu::always_inline]] inline

namespace kestrel::core {

namespace {

using idx = std::ptrdiff_t;

template <class T>
struct Svd_Traits;
template <>
struct Svd_Traits<double> {
    static constexpr std::string_view dim_message =
        " => Physical dimensions of arguments in SVDcmp_dp are not compatible ";
    static constexpr std::string_view conv_message = " => SVDcmp_dp: convergence not reached ! ";
};
template <>
struct Svd_Traits<float> {
    static constexpr std::string_view dim_message =
        " => Physical dimensions of arguments in SVDcmp_sp are not compatible ";
    static constexpr std::string_view conv_message = " => SVDcmp_sp: convergence not reached ! ";
};

constexpr int max_passes = 500;

template <class T>
KESTREL_SVD_INLINE T hypot_safe(T a, T b) noexcept {
    constexpr T tiny = std::numeric_limits<T>::min();
    const T aa = std::fabs(a), bb = std::fabs(b);
    if (aa > bb) {
        const T q = bb / aa;
        return aa * std::sqrt(T(1) + q * q);
    }
    if (bb < tiny) return T(0);
    const T q = aa / bb;
    return bb * std::sqrt(T(1) + q * q);
}

template <class T>
KESTREL_SVD_INLINE T sqrt_one_plus_sq(T x) noexcept {
    const T ax = std::fabs(x);
    if (ax > T(1)) {
        const T q = T(1) / ax;
        return ax * std::sqrt(T(1) + q * q);
    }
    return std::sqrt(T(1) + ax * ax);
}

template <class T>
Matrix<T> outer_product(VecView<const T> x, VecView<const T> y) {
    Matrix<T> p(x.size(), y.size());
    for (idx j = 0; j < y.size(); ++j)
        for (idx i = 0; i < x.size(); ++i) p(i, j) = x[i] * y[j];
    return p;
}

// x . y over n contiguous elements, in eight interleaved partial sums added
// in a fixed order: the sums vectorise, and give the same bits in every
// clone.
template <class T>
KESTREL_SVD_INLINE T dot(const T* __restrict x, const T* __restrict y, idx n) noexcept {
    T acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    idx k = 0;
    for (; k + 8 <= n; k += 8)
        for (int r = 0; r < 8; ++r) acc[r] += x[k + r] * y[k + r];
    for (int r = 0; k < n; ++k, ++r) acc[r] += x[k] * y[k];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// Rotation of columns p and q (rows contiguous, leading dimension ld):
// (x_p, x_q) <- (x_p c + x_q s, -x_p s + x_q c).
template <class T>
KESTREL_SVD_INLINE void rotate_columns(T* a, idx ld, idx rows, idx p, idx q, T c, T s) noexcept {
    T* __restrict xp = a + p * ld;
    T* __restrict xq = a + q * ld;
    for (idx r = 0; r < rows; ++r) {
        const T y = xp[r], z = xq[r];
        xp[r] = y * c + z * s;
        xq[r] = -(y * s) + z * c;
    }
}

// The accumulation of the transformations in blocks. A run of consecutive
// reflectors H_j = I + sigma_j y_j z_j^T (j = 0..k-1, H_0 leftmost) is one
// block reflector H_0 ... H_{k-1} = I + Y S Z^T with S upper triangular:
// appending H_j to the product gives S(0..j-1, j) = sigma_j S Z(:, 0..j-1)^T
// y_j and S(j, j) = sigma_j. Applied to the columns it reaches, the block is
// two matrix products; the columns of the run itself are then formed one by
// one as before. This reorders sums only, so the results agree with the
// column-by-column accumulation to rounding.
constexpr idx accumulation_block = 32;  // reflectors per block
constexpr idx blocked_from = 128;       // smallest order accumulated in blocks (measured)

// Storage of one block: y and z by columns (leading dimension ld, zero
// outside the rows a reflector reaches), z also by rows (zt, the k values
// of one row together), the triangle s and the k x cols product w.
template <class T>
struct Block_Work {
    idx ld = 0;
    std::vector<T> y, z, zt, s, w, sigma;
    explicit Block_Work(idx rows)
        : ld(rows),
          y(static_cast<std::size_t>(rows * accumulation_block)),
          z(static_cast<std::size_t>(rows * accumulation_block)),
          zt(static_cast<std::size_t>(rows * accumulation_block)),
          s(static_cast<std::size_t>(accumulation_block * accumulation_block)),
          sigma(static_cast<std::size_t>(accumulation_block)) {}
    T* ycol(idx j) { return y.data() + j * ld; }
    T* zcol(idx j) { return z.data() + j * ld; }
};

// w(0..kb-1, c) = sum over r of zt(r, 0..kb-1) c(r, c), for each of the
// cols columns of c: the sum runs down the rows in order, the registers hold
// the kb values of one column, so every clone gives the same bits.
template <class T>
KESTREL_SVD_CLONES void product_zt_c(const T* zt, idx rows, const T* c, idx ldc, idx cols, T* w) {
    constexpr idx kb = accumulation_block;
    for (idx j = 0; j < cols; ++j) {
        const T* cj = c + j * ldc;
        T acc[kb] = {};
        for (idx r = 0; r < rows; ++r) {
            const T x = cj[r];
            const T* zr = zt + r * kb;
            for (idx p = 0; p < kb; ++p) acc[p] += zr[p] * x;
        }
        for (idx p = 0; p < kb; ++p) w[j * kb + p] = acc[p];
    }
}

// c(r, j) += sum over p < k of y(r, p) w(p, j): column by column, the
// terms added to c(r, j) one after the other in the order of p, four of
// them per pass down the column.
template <class T>
KESTREL_SVD_CLONES void add_product_y_w(T* c, idx ldc, idx rows, idx cols, const T* y, idx ldy, idx k, const T* w) {
    constexpr idx kb = accumulation_block;
    for (idx j = 0; j < cols; ++j) {
        T* __restrict cj = c + j * ldc;
        const T* wj = w + j * kb;
        idx p = 0;
        for (; p + 4 <= k; p += 4) {
            const T* __restrict y0 = y + p * ldy;
            const T* __restrict y1 = y0 + ldy;
            const T* __restrict y2 = y1 + ldy;
            const T* __restrict y3 = y2 + ldy;
            const T w0 = wj[p], w1 = wj[p + 1], w2 = wj[p + 2], w3 = wj[p + 3];
            for (idx r = 0; r < rows; ++r) {
                T x = cj[r];
                x += y0[r] * w0;
                x += y1[r] * w1;
                x += y2[r] * w2;
                x += y3[r] * w3;
                cj[r] = x;
            }
        }
        for (; p < k; ++p) {
            const T* __restrict yp = y + p * ldy;
            const T wp = wj[p];
            for (idx r = 0; r < rows; ++r) cj[r] += yp[r] * wp;
        }
    }
}

// C (rows x cols at c, leading dimension ldc) <- (I + Y S Z^T) C for the
// first k reflectors kept in work.
template <class T>
KESTREL_SVD_INLINE void apply_block_reflector(Block_Work<T>& work, idx rows, idx k, T* c, idx ldc, idx cols) {
    constexpr idx kb = accumulation_block;
    T* const zt = work.zt.data();
    for (idx r = 0; r < rows; ++r)
        for (idx p = 0; p < kb; ++p) zt[r * kb + p] = p < k ? work.z[static_cast<std::size_t>(p * work.ld + r)] : T(0);
    // The triangle, column by column, from the products Z^T Y.
    T* const s = work.s.data();
    auto sat = [s](idx i, idx j) -> T& { return s[i + j * kb]; };
    work.w.resize(static_cast<std::size_t>(kb * std::max(cols, k)));
    T* const zy = work.w.data();
    product_zt_c(zt, rows, work.y.data(), work.ld, k, zy);
    for (idx j = 0; j < k; ++j) {
        const T sj = work.sigma[static_cast<std::size_t>(j)];
        for (idx i = 0; i < kb; ++i) sat(i, j) = 0;
        sat(j, j) = sj;
        if (sj == T(0)) continue;
        for (idx i = 0; i < j; ++i) {
            T sum = 0;
            for (idx q = i; q < j; ++q) sum += sat(i, q) * zy[q + j * kb];
            sat(i, j) = sum * sj;
        }
    }
    if (cols <= 0) return;
    T* const w = work.w.data();
    product_zt_c(zt, rows, c, ldc, cols, w);
    // w <- S w; row i of the result needs rows i.. of w, so ascending i
    // may overwrite in place.
    for (idx j = 0; j < cols; ++j) {
        T* wj = w + j * kb;
        for (idx i = 0; i < k; ++i) {
            T sum = 0;
            for (idx q = i; q < k; ++q) sum += sat(i, q) * wj[q];
            wj[i] = sum;
        }
    }
    add_product_y_w(c, ldc, rows, cols, work.y.data(), work.ld, k, w);
}

// Right-hand transformations of order n >= blocked_from into V, in blocks:
// the reflector of row i of a is H_i = I + y u^T on rows i+1..n-1, with
// u = a(i, i+1..n-1) and y = (u / a(i, i+1)) / e(i+1), or the identity when
// |e(i+1)| is not above tiny.
template <class T>
KESTREL_SVD_INLINE void right_blocked(T* A, idx lda, idx n, const T* e, T* V, idx ldv) {
    constexpr T tiny = std::numeric_limits<T>::min();
    auto at = [=](idx i, idx j) -> T& { return A[i + j * lda]; };
    auto vat = [=](idx i, idx j) -> T& { return V[i + j * ldv]; };
    Block_Work<T> work(n);
    vat(n - 1, n - 1) = 1;
    for (idx i1 = n - 2; i1 >= 0; i1 -= accumulation_block) {
        const idx i0 = std::max<idx>(0, i1 - accumulation_block + 1), k = i1 - i0 + 1;
        const idx rows = n - 1 - i0;  // rows i0+1..n-1 of V
        for (idx cj = 0; cj < k; ++cj) {
            const idx i = i0 + cj, l = i + 1;
            const T g = e[i + 1];
            T* yc = work.ycol(cj);
            T* zc = work.zcol(cj);
            for (idx r = 0; r < rows; ++r) yc[r] = zc[r] = 0;
            work.sigma[static_cast<std::size_t>(cj)] = 0;
            if (std::fabs(g) > tiny) {
                const T ail = at(i, l);
                for (idx j = l; j < n; ++j) {
                    yc[j - i0 - 1] = (at(i, j) / ail) / g;
                    zc[j - i0 - 1] = at(i, j);
                }
                work.sigma[static_cast<std::size_t>(cj)] = 1;
            }
        }
        // The columns right of the run: its rows i0..i1 start from zero.
        for (idx j = i1 + 1; j < n; ++j)
            for (idx r = i0; r <= i1; ++r) vat(r, j) = 0;
        apply_block_reflector(work, rows, k, &vat(i0 + 1, i1 + 1), ldv, n - 1 - i1);
        // The columns of the run, one by one, over themselves only.
        for (idx i = i1; i >= i0; --i) {
            const idx l = i + 1, cj = i - i0;
            const T* yc = work.ycol(cj) - (i0 + 1);  // indexed by row of V
            const T* uc = work.zcol(cj) - (i0 + 1);  // row i of a, the same way
            if (work.sigma[static_cast<std::size_t>(cj)] != T(0)) {
                for (idx j = l; j <= i1; ++j) {
                    T* vj = &vat(0, j);
                    const T sum = dot(uc + l, vj + l, n - l);
                    for (idx kk = l; kk < n; ++kk) vj[kk] += yc[kk] * sum;
                }
            }
            for (idx j = l; j <= i1; ++j) vat(i, j) = 0;
            for (idx j = l; j < n; ++j) vat(j, i) = 0;
            vat(i, i) = 1;
        }
    }
}

// Left-hand transformations of min(m, n) >= blocked_from into a, in blocks:
// the reflector of column i is H_i = I + sigma u u^T on rows i..m-1, with
// u = a(i..m-1, i) and sigma = (1 / w(i)) / a(i, i), or the identity when
// |w(i)| is not above tiny.
template <class T>
KESTREL_SVD_INLINE void left_blocked(T* A, idx lda, idx m, idx n, const T* w) {
    constexpr T tiny = std::numeric_limits<T>::min();
    auto at = [=](idx i, idx j) -> T& { return A[i + j * lda]; };
    const idx mn = std::min(m, n);
    Block_Work<T> work(m);
    for (idx i1 = mn - 1; i1 >= 0; i1 -= accumulation_block) {
        const idx i0 = std::max<idx>(0, i1 - accumulation_block + 1), k = i1 - i0 + 1;
        const idx rows = m - i0;  // rows i0..m-1
        for (idx cj = 0; cj < k; ++cj) {
            const idx i = i0 + cj;
            T* yc = work.ycol(cj);
            for (idx r = 0; r < rows; ++r) yc[r] = 0;
            work.sigma[static_cast<std::size_t>(cj)] = 0;
            if (std::fabs(w[i]) > tiny) {
                for (idx r = i; r < m; ++r) yc[r - i0] = at(r, i);
                work.sigma[static_cast<std::size_t>(cj)] = (T(1) / w[i]) / at(i, i);
            }
        }
        work.z = work.y;  // the reflectors of the columns are symmetric
        for (idx j = i1 + 1; j < n; ++j)
            for (idx r = i0; r <= i1; ++r) at(r, j) = 0;
        apply_block_reflector(work, rows, k, &at(i0, i1 + 1), lda, n - 1 - i1);
        for (idx i = i1; i >= i0; --i) {
            const idx l = i + 1;
            T g = w[i];
            for (idx j = l; j <= i1; ++j) at(i, j) = 0;
            T* ci = &at(0, i);
            if (std::fabs(g) > tiny) {
                g = T(1) / g;
                for (idx j = l; j <= i1; ++j) {
                    T* cj = &at(0, j);
                    const T sum = l < m ? dot(ci + l, cj + l, m - l) : T(0);
                    const T tj = (sum / ci[i]) * g;
                    for (idx kk = i; kk < m; ++kk) cj[kk] += ci[kk] * tj;
                }
                for (idx kk = i; kk < m; ++kk) ci[kk] *= g;
            } else {
                for (idx kk = i; kk < m; ++kk) ci[kk] = 0;
            }
            ci[i] += T(1);
        }
    }
}

// The decomposition of the m x n matrix at A (leading dimension lda) into
// w[0..n-1] and the n x n V at V (leading dimension ldv), both stored by
// contiguous columns. Indices are 0-based; l is i + 1 as in the 1-based text.
template <class T>
KESTREL_SVD_CLONES void svd_kernel(T* const A, idx lda, idx m, idx n, T* w, T* const V, idx ldv) {
    constexpr T tiny = std::numeric_limits<T>::min();
    if (n == 0) return;
    std::vector<T> e(static_cast<std::size_t>(n), T(0));
    std::vector<T> t(static_cast<std::size_t>(m > n ? m : n), T(0));
    constexpr idx ars = 1;
    auto at = [=](idx i, idx j) -> T& { return A[i + j * lda]; };
    auto vat = [=](idx i, idx j) -> T& { return V[i + j * ldv]; };

    // Householder bidiagonalisation. The update of a row step reaches the
    // columns right of its first one (rows l..m-1) only when the next column
    // step reads them, in the same pass: every element gets the row step's
    // update before the column step's operations, as one after the other.
    T g = 0, scale = 0;
    idx pending_from = -1;  // rows and first column of a row update not yet made
    const auto row_update = [&](idx k) {
        T* ck = &at(0, k);
        const T ek = e[k];
        for (idx j = pending_from; j < m; ++j) ck[j * ars] += t[j] * ek;
    };
    for (idx i = 0; i < n; ++i) {
        const idx l = i + 1;
        e[i] = scale * g;
        g = 0;
        scale = 0;
        if (i < m) {
            T* ci = &at(0, i);
            for (idx k = i; k < m; ++k) scale += std::fabs(ci[k * ars]);
            if (std::fabs(scale) > tiny) {
                T s = 0;
                for (idx k = i; k < m; ++k) {
                    ci[k * ars] /= scale;
                    s += ci[k * ars] * ci[k * ars];
                }
                const T f = ci[i * ars];
                g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
                const T h = f * g - s;
                ci[i * ars] = f - g;
                for (idx j = l; j < n; ++j) {
                    T* cj = &at(0, j);
                    if (pending_from >= 0) row_update(j);
                    const T sum = dot(ci + i, cj + i, m - i);
                    const T tj = sum / h;
                    for (idx k = i; k < m; ++k) cj[k * ars] += ci[k * ars] * tj;
                }
                for (idx k = i; k < m; ++k) ci[k * ars] *= scale;
                pending_from = -1;
            }
        }
        if (pending_from >= 0) {
            for (idx k = i + 1; k < n; ++k) row_update(k);
            pending_from = -1;
        }
        w[i] = scale * g;
        g = 0;
        scale = 0;
        if (i < m && i != n - 1) {
            for (idx k = l; k < n; ++k) scale += std::fabs(at(i, k));
            if (std::fabs(scale) > tiny) {
                T s = 0;
                for (idx k = l; k < n; ++k) {
                    at(i, k) /= scale;
                    s += at(i, k) * at(i, k);
                }
                const T f = at(i, l);
                g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
                const T h = f * g - s;
                at(i, l) = f - g;
                for (idx k = l; k < n; ++k) e[k] = at(i, k) / h;
                // t(l..m) = a(l..m, l..n) . a(i, l..n), gathered by columns.
                for (idx j = l; j < m; ++j) t[j] = 0;
                for (idx k = l; k < n; ++k) {
                    const T aik = at(i, k);
                    const T* ck = &at(0, k);
                    for (idx j = l; j < m; ++j) t[j] += ck[j * ars] * aik;
                }
                // Column l now (its e is overwritten next), the others with
                // the next column step.
                pending_from = l;
                row_update(l);
                if (l + 1 >= n) pending_from = -1;
                for (idx k = l; k < n; ++k) at(i, k) *= scale;
            }
        }
    }
    // The bidiagonal norm of every negligibility test.
    T anorm = 0;
    for (idx i = 0; i < n; ++i) {
        const T q = std::fabs(w[i]) + std::fabs(e[i]);
        if (q > anorm) anorm = q;
    }
    auto negligible = [anorm](T q) { return std::fabs(q) + anorm == anorm; };

    // Right-hand transformations. g enters as left by the bidiagonalisation.
    if (n >= blocked_from) right_blocked(A, lda, n, e.data(), V, ldv);
    for (idx i = n - 1; i >= 0 && n < blocked_from; --i) {
        const idx l = i + 1;
        if (i < n - 1) {
            if (std::fabs(g) > tiny) {
                const T ail = at(i, l);
                for (idx j = l; j < n; ++j) vat(j, i) = (at(i, j) / ail) / g;
                // Row i of a, gathered once, then each column of V updated
                // with its own coefficient (column i is outside l..n).
                for (idx k = l; k < n; ++k) t[k] = at(i, k);
                for (idx j = l; j < n; ++j) {
                    const T sum = dot(t.data() + l, &vat(l, j), n - l);
                    for (idx k = l; k < n; ++k) vat(k, j) += vat(k, i) * sum;
                }
            }
            for (idx j = l; j < n; ++j) {
                vat(i, j) = 0;
                vat(j, i) = 0;
            }
        }
        vat(i, i) = 1;
        g = e[i];
    }

    // Left-hand transformations.
    if ((m < n ? m : n) >= blocked_from) left_blocked(A, lda, m, n, w);
    for (idx i = (m < n ? m : n) - 1; i >= 0 && (m < n ? m : n) < blocked_from; --i) {
        const idx l = i + 1;
        g = w[i];
        for (idx j = l; j < n; ++j) at(i, j) = 0;
        T* ci = &at(0, i);
        if (std::fabs(g) > tiny) {
            g = T(1) / g;
            for (idx j = l; j < n; ++j) {
                T* cj = &at(0, j);
                const T sum = l < m ? dot(ci + l, cj + l, m - l) : T(0);
                const T tj = (sum / ci[i * ars]) * g;
                for (idx k = i; k < m; ++k) cj[k * ars] += ci[k * ars] * tj;
            }
            for (idx k = i; k < m; ++k) ci[k * ars] *= g;
        } else {
            for (idx k = i; k < m; ++k) ci[k * ars] = 0;
        }
        ci[i * ars] += T(1);
    }

    // Diagonalisation of the bidiagonal form.
    for (idx k = n - 1; k >= 0; --k) {
        for (int pass = 1;; ++pass) {
            idx l = k;
            for (;; --l) {
                // e[0] is zero, but a NaN norm makes nothing negligible: the
                // search stops at the first row whatever the test says.
                if (l == 0 || negligible(e[l])) break;
                if (negligible(w[l - 1])) {
                    const idx q = l - 1;
                    T c = 0, s = 1;
                    for (idx i = l; i <= k; ++i) {
                        const T f = s * e[i];
                        e[i] = c * e[i];
                        if (negligible(f)) break;
                        const T gg = w[i];
                        T h = hypot_safe(f, gg);
                        w[i] = h;
                        h = T(1) / h;
                        c = gg * h;
                        s = -(f * h);
                        rotate_columns(A, lda, m, q, i, c, s);
                    }
                    break;
                }
            }
            T z = w[k];
            if (l == k) {
                if (z < 0) {
                    w[k] = -z;
                    for (idx r = 0; r < n; ++r) vat(r, k) = -vat(r, k);
                }
                break;
            }
            if (pass == max_passes) {
                Set_Math_Error(Svd_Traits<T>::conv_message);
                return;
            }
            // Shift from the trailing 2 x 2 block.
            T x = w[l];
            T y = w[k - 1];
            g = e[k - 1];
            T h = e[k];
            T f = ((y - z) * (y + z) + (g - h) * (g + h)) / ((h + h) * y);
            g = sqrt_one_plus_sq(f);
            f = ((x - z) * (x + z) + h * (y / (f + (f >= 0 ? g : -g)) - h)) / x;
            // QR sweep.
            T c = 1, s = 1;
            for (idx j = l; j < k; ++j) {
                const idx i = j + 1;
                g = e[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = hypot_safe(f, h);
                e[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = -(x * s) + g * c;
                h = y * s;
                y = y * c;
                rotate_columns(V, ldv, n, j, i, c, s);
                z = hypot_safe(f, h);
                w[j] = z;
                if (std::fabs(z) > tiny) {
                    z = T(1) / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = -(s * g) + c * y;
                rotate_columns(A, lda, m, j, i, c, s);
            }
            e[l] = 0;
            e[k] = f;
            w[k] = x;
        }
    }
}

template <class T>
void svdcmp(MatView<T> a, VecView<T> w, MatView<T> v) {
    Clear_Math_Error();
    const idx n = a.cols();
    if (w.size() != n || v.rows() != n || v.cols() != n) {
        Set_Math_Error(Svd_Traits<T>::dim_message);
        return;
    }
    // The kernel wants contiguous columns; other views go through copies
    // (the arithmetic is the same either way).
    const idx m = a.rows();
    const bool a_dense = a.row_stride() == 1 && a.col_stride() >= m;
    const bool v_dense = v.row_stride() == 1 && v.col_stride() >= n;
    Matrix<T> ac, vc;
    if (!a_dense) {
        ac = Matrix<T>(m, n);
        for (idx j = 0; j < n; ++j)
            for (idx i = 0; i < m; ++i) ac(i, j) = a(i, j);
    }
    if (!v_dense) vc = Matrix<T>(n, n);
    std::vector<T> wc(static_cast<std::size_t>(n), T(0));
    T* const ap = a_dense ? a.data() : ac.data();
    T* const vp = v_dense ? v.data() : vc.data();
    svd_kernel(ap, a_dense ? a.col_stride() : m, m, n, wc.data(), vp, v_dense ? v.col_stride() : n);
    // Written back also after a failure: the state reached is part of it.
    for (idx i = 0; i < n; ++i) w[i] = wc[static_cast<std::size_t>(i)];
    if (!a_dense)
        for (idx j = 0; j < n; ++j)
            for (idx i = 0; i < m; ++i) a(i, j) = ac(i, j);
    if (!v_dense)
        for (idx j = 0; j < n; ++j)
            for (idx i = 0; i < n; ++i) v(i, j) = vc(i, j);
}

template <class T>
void matrix_rank(MatView<const T> a, T tol, int& r) {
    const idx m = a.rows(), n = a.cols();
    Matrix<T> copy(m, n);
    for (idx j = 0; j < n; ++j)
        for (idx i = 0; i < m; ++i) copy(i, j) = a(i, j);
    std::vector<T> w(static_cast<std::size_t>(n));
    Matrix<T> v(n, n);
    svdcmp<T>(copy.view(), VecView<T>(w), v.view());
    r = 0;
    if (Math_Error_Flag() || n < 1) return;
    for (const T x : w)
        if (x > tol) ++r;
}

}  // namespace

double Hypot_Safe_dp(double a, double b) noexcept { return hypot_safe(a, b); }
float Hypot_Safe_sp(float a, float b) noexcept { return hypot_safe(a, b); }
double Sqrt_One_Plus_Sq_dp(double x) noexcept { return sqrt_one_plus_sq(x); }
float Sqrt_One_Plus_Sq_sp(float x) noexcept { return sqrt_one_plus_sq(x); }

Matrix<double> Outer_Product_dp(VecView<const double> x, VecView<const double> y) {
    return outer_product(x, y);
}
Matrix<float> Outer_Product_sp(VecView<const float> x, VecView<const float> y) {
    return outer_product(x, y);
}

void SVDcmp_dp(MatView<double> a, VecView<double> w, MatView<double> v) { svdcmp(a, w, v); }
void SVDcmp_sp(MatView<float> a, VecView<float> w, MatView<float> v) { svdcmp(a, w, v); }

void Matrix_Rank_dp(MatView<const double> a, double tol, int& r) { matrix_rank(a, tol, r); }
void Matrix_Rank_sp(MatView<const float> a, float tol, int& r) { matrix_rank(a, tol, r); }

}  // namespace kestrel::core
