// SPDX-License-Identifier: GPL-3.0-or-later
// Linear-dependence tests: a vector is stacked onto the rows or the columns of
// a matrix and the rank of the stacked set, from the double-precision singular
// value decomposition, is compared with the number of vectors.
#include "kestrel/core/maths.hpp"

#include <complex>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::core {

namespace {

using idx = std::ptrdiff_t;

// Number of singular values above the threshold after decomposing work in
// place; 0 when the decomposition failed (its error pair stays set).
int stacked_rank(Matrix<double>& work) {
    const idx n = work.cols();
    std::vector<double> w(static_cast<std::size_t>(n));
    Matrix<double> v(n, n);
    SVDcmp_dp(work.view(), VecView<double>(w), v.view());
    if (Math_Error_Flag()) return 0;
    int r = 0;
    for (const double x : w)
        if (x > lindep_tolerance) ++r;
    return r;
}

enum class Stack { Row, Column, Refused };

// The common entry: clears the pair, sets result = true, checks the counts
// against the extents and chooses the case.
template <class V, class M>
Stack entry(std::string_view name, VecView<const V> vector, int nv, MatView<const M> matrix,
            int nr, int nc, bool& result) {
    Clear_Math_Error();
    result = true;
    if (nv < 0 || nr < 0 || nc < 0 || matrix.rows() < nr || matrix.cols() < nc ||
        vector.size() < nv) {
        Set_Math_Error(std::string(" ") + std::string(name) +
                       ": Error in dimension of input matrix or vector");
        return Stack::Refused;
    }
    if (nv == nc) return Stack::Row;
    if (nv == nr) return Stack::Column;
    Set_Math_Error(std::string(" ") + std::string(name) +
                   ": input dimension of vector incompatible with matrix");
    return Stack::Refused;
}

template <class T>
void linear_dependent_real(std::string_view name, VecView<const T> vector, int nv,
                           MatView<const T> matrix, int nr, int nc, bool& result) {
    const Stack how = entry(name, vector, nv, matrix, nr, nc, result);
    if (how == Stack::Refused) return;
    if (how == Stack::Row ? nc < nr + 1 : nr < nc + 1) return;  // more vectors than dimensions
    const idx m = static_cast<idx>(nr > nc ? nr : nc) + 1;
    Matrix<double> work(m, m);
    for (idx j = 0; j < nc; ++j)
        for (idx i = 0; i < nr; ++i) work(i, j) = static_cast<double>(matrix(i, j));
    if (how == Stack::Row) {
        for (idx j = 0; j < nc; ++j) work(nr, j) = static_cast<double>(vector[j]);
        if (stacked_rank(work) == nr + 1) result = false;
    } else {
        for (idx i = 0; i < nr; ++i) work(i, nc) = static_cast<double>(vector[i]);
        if (stacked_rank(work) == nc + 1) result = false;
    }
}

}  // namespace

void Linear_DependentR(VecView<const float> vector, int nv, MatView<const float> matrix, int nr,
                       int nc, bool& result) {
    linear_dependent_real("Linear_DependentR", vector, nv, matrix, nr, nc, result);
}

void Linear_DependentI(VecView<const int> vector, int nv, MatView<const int> matrix, int nr,
                       int nc, bool& result) {
    linear_dependent_real("Linear_DependentI", vector, nv, matrix, nr, nc, result);
}

// A complex x + iy enters as the real pair (x, y), (-y, x), so that the real
// rank is twice the complex one.
void Linear_DependentC(VecView<const std::complex<float>> vector, int nv,
                       MatView<const std::complex<float>> matrix, int nr, int nc, bool& result) {
    const Stack how = entry("Linear_DependentC", vector, nv, matrix, nr, nc, result);
    if (how == Stack::Refused) return;
    if (how == Stack::Row ? !(2 * static_cast<idx>(nr) + 1 < 2 * static_cast<idx>(nc))
                          : !(2 * static_cast<idx>(nc) + 1 < 2 * static_cast<idx>(nr)))
        return;
    const idx m2 = 2 * (static_cast<idx>(nr > nc ? nr : nc) + 1);
    Matrix<double> work(m2, m2);
    const idx r = nr, c = nc;
    auto re = [](std::complex<float> z) { return static_cast<double>(z.real()); };
    auto im = [](std::complex<float> z) { return static_cast<double>(z.imag()); };
    if (how == Stack::Row) {
        for (idx j = 0; j < c; ++j) {
            for (idx i = 0; i < r; ++i) {
                const std::complex<float> z = matrix(i, j);
                work(i, j) = re(z);
                work(i, c + j) = im(z);
                work(r + i, j) = -im(z);
                work(r + i, c + j) = re(z);
            }
            const std::complex<float> z = vector[j];
            work(2 * r, j) = re(z);
            work(2 * r, c + j) = im(z);
            work(2 * r + 1, j) = -im(z);
            work(2 * r + 1, c + j) = re(z);
        }
        if (stacked_rank(work) == 2 * (r + 1)) result = false;
    } else {
        for (idx i = 0; i < r; ++i) {
            for (idx j = 0; j < c; ++j) {
                const std::complex<float> z = matrix(i, j);
                work(i, j) = re(z);
                work(r + i, j) = im(z);
                work(i, c + j) = -im(z);
                work(r + i, c + j) = re(z);
            }
            const std::complex<float> z = vector[i];
            work(i, 2 * c) = re(z);
            work(r + i, 2 * c) = im(z);
            work(i, 2 * c + 1) = -im(z);
            work(r + i, 2 * c + 1) = re(z);
        }
        // The column case counts through the rank routine, as the row case
        // does directly.
        int rank = 0;
        Matrix_Rank_dp(work.view(), lindep_tolerance, rank);
        if (rank == 2 * (c + 1)) result = false;
    }
}

}  // namespace kestrel::core
