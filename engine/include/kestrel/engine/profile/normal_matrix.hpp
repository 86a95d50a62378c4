// SPDX-License-Identifier: GPL-3.0-or-later
// The normal matrix of a least-squares cycle from the derivative vectors of
// its points: the weighted products of every point's derivatives added to
// the upper triangle in double.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace kestrel::engine {

// Adds w_u d_u[p] d_u[q] for every row u handed to it to rjac[p * npar + q],
// q >= p (the upper triangle of an npar x npar matrix, row-major), where
// d_u holds the row's npar derivatives (single precision) and w_u its
// weight; each product is formed in double. The rows are taken in the order
// they are handed over, in fixed chunks whose size follows npar alone: each
// chunk's products are summed as a triangle of its own (on the engine's
// pool, threads threads, 0: the default count), and the triangles are added
// to the matrix in chunk order. So the matrix depends on the sequence of
// rows only, not on how the caller hands them over nor on the threads. The
// last rows are added by finish() (also called on destruction).
class Normal_Matrix_Accumulator {
public:
    Normal_Matrix_Accumulator(int npar, double* rjac, int threads);
    ~Normal_Matrix_Accumulator();
    Normal_Matrix_Accumulator(const Normal_Matrix_Accumulator&) = delete;
    Normal_Matrix_Accumulator& operator=(const Normal_Matrix_Accumulator&) = delete;

    // The rows rows[0], rows[1], ... of J, row u starting at J[u * stride],
    // with the weights weights[u].
    void add(const float* J, std::size_t stride, std::span<const int> rows, const double* weights);
    void finish();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel::engine
