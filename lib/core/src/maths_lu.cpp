// SPDX-License-Identifier: GPL-3.0-or-later
// LU factorisation with scaled partial pivoting (outer-product form, blocked:
// Eigen carries the matrix products and triangular solves of the updates),
// the determinant and inverse built on it, and in-place Gauss-Jordan
// inversion.
// The kernels work on contiguous columns (column-major, leading dimension
// lda); strided views are copied into a contiguous work matrix first.
#include "kestrel/core/maths.hpp"

#include <Eigen/Core>  // the blocked updates and triangular solves

#include <algorithm>  // for std::min, std::fill
#include <cmath>
#include <cstddef>
#include <vector>

namespace kestrel::core {

namespace {

using idx = std::ptrdiff_t;

// Column-major work copy of a view's leading r x c block.
struct Dense {
    idx rows = 0, cols = 0;
    std::vector<float> v;
    Dense(idx r, idx c) : rows(r), cols(c), v(static_cast<std::size_t>(r * c), 0.0f) {}
    float* col(idx j) noexcept { return v.data() + j * rows; }
    float& operator()(idx i, idx j) noexcept { return v[static_cast<std::size_t>(i + j * rows)]; }
};

template <class T>
void copy_in(MatView<const T> a, idx r, idx c, Dense& w) {
    for (idx j = 0; j < c; ++j)
        for (idx i = 0; i < r; ++i) w(i, j) = static_cast<float>(a(i, j));
}

void copy_out(Dense& w, MatView<float> b) {
    for (idx j = 0; j < w.cols; ++j)
        for (idx i = 0; i < w.rows; ++i) b(i, j) = w(i, j);
}

using Map = Eigen::Map<Eigen::MatrixXf, 0, Eigen::OuterStride<>>;
using Const_Map = Eigen::Map<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>;

// Steps factorised column by column before their update of the columns to
// the right is applied at once, by a triangular solve and a matrix product.
constexpr idx panel_width = 32;

// The factorisation of the n x n matrix at a, blocked: each panel of
// panel_width columns is factorised step by step (pivot search, exchange,
// multipliers, update of the panel's own columns), its exchanges are then
// applied to the other columns and its update to the columns on its right.
// Every element receives the updates of the outer-product form, in groups;
// the pivot of each step is chosen from its fully updated column, so the
// pivots, exchanges and stopping step are those of the outer-product form.
// s is a work vector of n reals; indx (n entries) may be null.
void lu_kernel(float* a, idx lda, idx n, float* s, float& d, bool& singular, int* indx) {
    d = 1.0f;
    singular = false;
    // Row scales, gathered column by column so the sweep stays contiguous.
    std::fill(s, s + n, 0.0f);
    for (idx k = 0; k < n; ++k) {
        const float* ak = a + k * lda;
        for (idx i = 0; i < n; ++i) {
            const float v = std::fabs(ak[i]);
            if (v > s[i]) s[i] = v;
        }
    }
    for (idx i = 0; i < n; ++i)
        if (s[i] <= lu_tiny) {
            singular = true;
            return;
        }
    for (idx i = 0; i < n; ++i) s[i] = 1.0f / s[i];

    idx pivots[panel_width];
    for (idx j0 = 0; j0 < n; j0 += panel_width) {
        const idx right = std::min(j0 + panel_width, n);  // first column right of the panel
        idx steps = right - j0;    // steps whose exchange is made
        idx updates = right - j0;  // steps whose update is made
        for (idx j = j0; j < right; ++j) {
            float* aj = a + j * lda;
            // First row of the largest scaled magnitude wins.
            idx p = j;
            float big = s[j] * std::fabs(aj[j]);
            for (idx i = j + 1; i < n; ++i) {
                const float t = s[i] * std::fabs(aj[i]);
                if (t > big) {
                    big = t;
                    p = i;
                }
            }
            pivots[j - j0] = p;
            if (p != j) {
                for (idx k = j0; k < right; ++k) std::swap(a[p + k * lda], a[j + k * lda]);
                d = -d;
                s[p] = s[j];
            }
            if (indx) indx[j] = static_cast<int>(p);
            if (std::fabs(aj[j]) <= lu_tiny) {
                // The other columns still get what the steps before made.
                aj[j] = lu_tiny;
                singular = true;
                steps = j - j0 + 1;
                updates = j - j0;
                break;
            }
            const float pivot = aj[j];
            for (idx i = j + 1; i < n; ++i) aj[i] /= pivot;
            const float* __restrict lj = aj;
            for (idx k = j + 1; k < right; ++k) {
                float* __restrict ak = a + k * lda;
                const float ajk = ak[j];
                for (idx i = j + 1; i < n; ++i) ak[i] -= lj[i] * ajk;
            }
        }
        // The panel's exchanges, in order, in the columns left and right of it.
        for (idx k = 0; k < n; ++k) {
            if (k == j0) k = right;
            if (k >= n) break;
            float* ak = a + k * lda;
            for (idx t = 0; t < steps; ++t)
                if (pivots[t] != j0 + t) std::swap(ak[pivots[t]], ak[j0 + t]);
        }
        if (right < n && updates > 0) {
            // Rows j0 .. j0+updates-1 of the right columns become rows of U;
            // the rows below take the products of the multipliers with them.
            Map u12(a + j0 + right * lda, updates, n - right, Eigen::OuterStride<>(lda));
            Const_Map(a + j0 + j0 * lda, updates, updates, Eigen::OuterStride<>(lda))
                .triangularView<Eigen::UnitLower>()
                .solveInPlace(u12);
            const idx below = n - j0 - updates;
            if (below > 0)
                Map(a + j0 + updates + right * lda, below, n - right, Eigen::OuterStride<>(lda))
                    .noalias() -= Const_Map(a + j0 + updates + j0 * lda, below, updates,
                                            Eigen::OuterStride<>(lda)) *
                                  u12;
        }
        if (singular) return;
    }
}

// d * prod(sign u_ii) * exp(sum ln|u_ii|), in single precision.
float factor_determinant(const float* a, idx lda, idx n, float d) noexcept {
    float sign = d, logsum = 0.0f;
    for (idx i = 0; i < n; ++i) {
        const float u = a[i + i * lda];
        if (u < 0.0f) sign = -sign;
        logsum += std::log(std::fabs(u));
    }
    return sign * std::exp(logsum);
}

// Applies the pivot record's exchanges to b in order, as the forward sweep of
// the substitution does.
void permute(const int* indx, idx n, float* b) noexcept {
    for (idx i = 0; i < n; ++i) {
        const idx l = indx[i];
        if (l != i) std::swap(b[l], b[i]);
    }
}

// Forward and backward substitution on nrhs contiguous right-hand sides
// (already permuted) at b with leading dimension ldb. Each factor column is
// used for every right-hand side while it is in cache; zero entries (the
// leading zeros of a permuted unit vector above all) are skipped.
void solve_block(const float* a, idx lda, idx n, float* b, idx ldb, idx nrhs) noexcept {
    for (idx k = 0; k < n; ++k) {
        const float* __restrict lk = a + k * lda;
        for (idx r = 0; r < nrhs; ++r) {
            float* __restrict br = b + r * ldb;
            const float bk = br[k];
            if (bk == 0.0f) continue;
            for (idx i = k + 1; i < n; ++i) br[i] -= lk[i] * bk;
        }
    }
    for (idx k = n - 1; k >= 0; --k) {
        const float* __restrict uk = a + k * lda;
        const float ukk = uk[k];
        for (idx r = 0; r < nrhs; ++r) {
            float* __restrict br = b + r * ldb;
            const float bk = br[k] / ukk;
            br[k] = bk;
            if (bk == 0.0f) continue;
            for (idx i = 0; i < k; ++i) br[i] -= uk[i] * bk;
        }
    }
}

// The inverse at b (leading dimension ldb) from the factors of P A = L U:
// A^-1 = U^-1 L^-1 P. L^-1 is unit lower triangular, so its columns are
// solved from their diagonal down only; U^-1 L^-1 by one triangular solve;
// P from the right as the exchanges in reverse order between columns.
void invert_from_factors(const float* a, idx lda, idx n, const int* indx, float* b, idx ldb) {
    constexpr idx block = 64;
    Map inv(b, n, n, Eigen::OuterStride<>(ldb));
    inv.setIdentity();
    for (idx c0 = 0; c0 < n; c0 += block) {
        const idx nb = std::min(block, n - c0);
        Const_Map(a + c0 + c0 * lda, n - c0, n - c0, Eigen::OuterStride<>(lda))
            .triangularView<Eigen::UnitLower>()
            .solveInPlace(inv.block(c0, c0, n - c0, nb));
    }
    Const_Map(a, n, n, Eigen::OuterStride<>(lda)).triangularView<Eigen::Upper>().solveInPlace(inv);
    for (idx i = n - 1; i >= 0; --i) {
        const idx l = indx[i];
        if (l != i) inv.col(i).swap(inv.col(l));
    }
}

bool square(MatView<const float> a) noexcept { return a.rows() == a.cols(); }

}  // namespace

void LU_Factorize(MatView<float> a, float& d, bool& singular, std::optional<VecView<int>> indx) {
    d = 1.0f;
    singular = true;
    const idx n = a.rows();
    if (a.cols() != n) {
        Set_Math_Error(" Matrix A is not square in LU_Factorize");
        return;
    }
    if (indx && indx->size() < n) {
        Set_Math_Error(" Dimension of INDX too small in LU_Factorize");
        return;
    }
    // -1 marks the steps the factorisation did not reach.
    std::vector<int> record(static_cast<std::size_t>(n), -1);
    std::vector<float> s(static_cast<std::size_t>(n));
    if (a.row_stride() == 1 && a.col_stride() >= n) {
        lu_kernel(a.data(), a.col_stride(), n, s.data(), d, singular, record.data());
    } else {
        Dense w(n, n);
        copy_in(MatView<const float>(a), n, n, w);
        lu_kernel(w.v.data(), n, n, s.data(), d, singular, record.data());
        copy_out(w, a);
    }
    if (indx)
        for (idx j = 0; j < n; ++j)
            if (record[static_cast<std::size_t>(j)] >= 0) (*indx)[j] = record[static_cast<std::size_t>(j)];
}

void LU_Back_Substitute(MatView<const float> a, VecView<const int> indx, VecView<float> b) {
    const idx n = a.rows();
    if (a.cols() != n || indx.size() < n || b.size() < n) {
        Set_Math_Error(" Dimension of INDX or B too small in LU_Back_Substitute");
        return;
    }
    for (idx i = 0; i < n; ++i)
        if (indx[i] < 0 || indx[i] >= n) {
            Set_Math_Error(" Pivot record out of range in LU_Back_Substitute");
            return;
        }
    std::vector<int> record(static_cast<std::size_t>(n));
    std::vector<float> x(static_cast<std::size_t>(n));
    for (idx i = 0; i < n; ++i) {
        record[static_cast<std::size_t>(i)] = indx[i];
        x[static_cast<std::size_t>(i)] = b[i];
    }
    permute(record.data(), n, x.data());
    if (a.row_stride() == 1 && a.col_stride() >= n) {
        solve_block(a.data(), a.col_stride(), n, x.data(), n, 1);
    } else {
        Dense w(n, n);
        copy_in(a, n, n, w);
        solve_block(w.v.data(), n, n, x.data(), n, 1);
    }
    for (idx i = 0; i < n; ++i) b[i] = x[static_cast<std::size_t>(i)];
}

void Invert_Matrix_LU(MatView<const float> a, MatView<float> b, bool& singular,
                      std::optional<VecView<int>> indx) {
    singular = true;
    const idx n = a.rows();
    if (!square(a)) {
        Set_Math_Error(" Matrix A is not square in Invert_Matrix_LU");
        return;
    }
    if (b.rows() != n || b.cols() != n) {
        Set_Math_Error(" Matrix B is not of the shape of A in Invert_Matrix_LU");
        return;
    }
    if (indx && indx->size() < n) {
        Set_Math_Error(" Dimension of INDX too small in Invert_Matrix_LU");
        return;
    }
    Dense w(n, n);
    copy_in(a, n, n, w);
    std::vector<int> record(static_cast<std::size_t>(n), -1);
    std::vector<float> s(static_cast<std::size_t>(n));
    float d = 1.0f;
    lu_kernel(w.v.data(), n, n, s.data(), d, singular, record.data());
    if (indx)
        for (idx j = 0; j < n; ++j)
            if (record[static_cast<std::size_t>(j)] >= 0) (*indx)[j] = record[static_cast<std::size_t>(j)];
    if (!singular && std::fabs(factor_determinant(w.v.data(), n, n, d)) <= lu_det_tiny)
        singular = true;
    if (singular) {
        copy_out(w, b);
        return;
    }
    if (b.row_stride() == 1 && b.col_stride() >= n) {
        invert_from_factors(w.v.data(), n, n, record.data(), b.data(), b.col_stride());
    } else {
        Dense inv(n, n);
        invert_from_factors(w.v.data(), n, n, record.data(), inv.v.data(), n);
        copy_out(inv, b);
    }
}

namespace {

float determinant_of(Dense& w) {
    const idx n = w.rows;
    std::vector<float> s(static_cast<std::size_t>(n));
    float d = 1.0f;
    bool singular = false;
    lu_kernel(w.v.data(), n, n, s.data(), d, singular, nullptr);
    return singular ? 0.0f : factor_determinant(w.v.data(), n, n, d);
}

}  // namespace

void Determinant_Matrix(MatView<const float> a, int n, float& det) {
    det = 0.0f;
    if (n > a.rows() || n > a.cols()) {
        Set_Math_Error(" N exceeds the dimension of A in Determinant_Matrix");
        return;
    }
    const idx m = n < 0 ? 0 : n;
    Dense w(m, m);
    copy_in(a, m, m, w);
    det = determinant_of(w);
}

void Determinant_Matrix_Cmplx(MatView<const std::complex<float>> a, int n, float& det) {
    det = 0.0f;
    if (n > a.rows() || n > a.cols()) {
        Set_Math_Error(" N exceeds the dimension of A in Determinant_Matrix_Cmplx");
        return;
    }
    const idx m = n < 0 ? 0 : n;
    Dense w(2 * m, 2 * m);
    for (idx j = 0; j < m; ++j)
        for (idx i = 0; i < m; ++i) {
            const std::complex<float> z = a(i, j);
            w(i, j) = z.real();
            w(i + m, j) = z.imag();
            w(i, j + m) = -z.imag();
            w(i + m, j + m) = z.real();
        }
    det = determinant_of(w);
}

void Gauss_Jordan_Invert(MatView<float> a, int n, bool* singular_out) {
    bool unused = false;
    bool& singular = singular_out ? *singular_out : unused;
    singular = false;
    if (n <= 0) return;
    if (n > a.rows() || n > a.cols()) {
        singular = true;
        Set_Math_Error(" N exceeds the dimension of A in Gauss_Jordan_Invert");
        return;
    }
    const idx m = n;
    Dense saved(m, m);
    copy_in(MatView<const float>(a), m, m, saved);
    std::vector<idx> r(static_cast<std::size_t>(m)), c(static_cast<std::size_t>(m));
    auto restore = [&] {
        copy_out(saved, a.block(m, m));
        singular = true;
    };

    for (idx k = 0; k < m; ++k) {
        // Rows outer, columns inner; >= lets the last of equal magnitudes win.
        float big = 0.0f;
        idx rk = k, ck = k;
        for (idx i = k; i < m; ++i)
            for (idx j = k; j < m; ++j)
                if (std::fabs(a(i, j)) >= std::fabs(big)) {
                    big = a(i, j);
                    rk = i;
                    ck = j;
                }
        // No usable pivot: the division below would fill a with NaN.
        if (big == 0.0f || !std::isfinite(big)) {
            restore();
            return;
        }
        r[static_cast<std::size_t>(k)] = rk;
        c[static_cast<std::size_t>(k)] = ck;
        if (rk > k)
            for (idx q = 0; q < m; ++q) {
                const float h = -a(k, q);
                a(k, q) = a(rk, q);
                a(rk, q) = h;
            }
        if (ck > k)
            for (idx q = 0; q < m; ++q) {
                const float h = -a(q, k);
                a(q, k) = a(q, ck);
                a(q, ck) = h;
            }
        for (idx i = 0; i < m; ++i)
            if (i != k) a(i, k) = -a(i, k) / big;
        for (idx j = 0; j < m; ++j) {
            if (j == k) continue;
            const float akj = a(k, j);
            for (idx i = 0; i < m; ++i)
                if (i != k) a(i, j) = a(i, k) * akj + a(i, j);
        }
        for (idx j = 0; j < m; ++j)
            if (j != k) a(k, j) = a(k, j) / big;
        a(k, k) = 1.0f / big;
    }
    for (idx k = m - 1; k >= 0; --k) {
        const idx rk = r[static_cast<std::size_t>(k)], ck = c[static_cast<std::size_t>(k)];
        if (rk > k)
            for (idx q = 0; q < m; ++q) {
                const float h = a(q, k);
                a(q, k) = -a(q, rk);
                a(q, rk) = h;
            }
        if (ck > k)
            for (idx q = 0; q < m; ++q) {
                const float h = a(k, q);
                a(k, q) = -a(ck, q);
                a(ck, q) = h;
            }
    }
    // A pivot tiny enough to overflow leaves infinities or NaN behind.
    for (idx j = 0; j < m; ++j)
        for (idx i = 0; i < m; ++i)
            if (!std::isfinite(a(i, j))) {
                restore();
                return;
            }
}

}  // namespace kestrel::core
