// SPDX-License-Identifier: GPL-3.0-or-later
// The normal-matrix accumulation: rows are converted to double (plain and
// weighted) into a buffer of whole chunks; when the buffer is full, or at
// the end, the chunks' triangles are formed at once on the pool and added
// to the matrix in chunk order, element by element. The triangles come
// from the AVX2 and FMA copy of the products where the processor has them,
// else from the x86-64 baseline copy compiled here.
#include "kestrel/engine/profile/normal_matrix.hpp"

#include <Eigen/Core>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kestrel/engine/services/thread_pool.hpp"

#define NM_NAMESPACE normal_matrix_base
#include "normal_matrix_kernel.inc"
#undef NM_NAMESPACE

namespace kestrel::engine {
namespace normal_matrix_avx2 {
bool available();
void chunk_triangles(const double* plain, const double* weighted, int chunk, int chunks, int last_rows, int npar,
                     double* triangles, int threads);
}  // namespace normal_matrix_avx2

namespace {

// Rows per chunk: about 32 million products per chunk, between 1,024 and
// 4,096 rows, a power of two; it follows the number of parameters alone.
int chunk_rows_for(int npar) {
    const double want = 32.0e6 / (static_cast<double>(npar) * npar);
    int c = 1024;
    while (c < 4096 && c < want) c *= 2;
    return c;
}

// Rows converted per task.
constexpr int Convert_Rows = 256;

// The buffers of an accumulation: each thread keeps one set for its next
// accumulation (a cycle makes one per pattern), so that they are not made
// and cleared again; a second accumulation on the thread at the same time
// has its own.
struct Buffers {
    std::vector<double> plain, weighted;  // rows x npar
    std::vector<double> triangles;        // chunks x npar x npar
    bool busy = false;
};
thread_local Buffers kept_buffers;

}  // namespace

struct Normal_Matrix_Accumulator::Impl {
    int npar = 0, threads = 0, chunk = 0, capacity_chunks = 1;
    double* rjac = nullptr;
    int held = 0;  // rows in the buffer
    Buffers own;
    Buffers* b = &own;
    double *plain = nullptr, *weighted = nullptr, *triangles = nullptr;

    ~Impl() {
        if (b == &kept_buffers) kept_buffers.busy = false;
    }

    // The whole chunks held (and at the end the last rows, a chunk of their
    // own: the same rows whatever the calls that handed them over).
    void flush(bool last) {
        const int whole = held / chunk;
        int chunks = whole, last_rows = chunk;
        if (last && held > whole * chunk) {
            chunks = whole + 1;
            last_rows = held - whole * chunk;
        }
        if (chunks == 0) return;
        static const bool avx2 = normal_matrix_avx2::available();
        if (avx2)
            normal_matrix_avx2::chunk_triangles(plain, weighted, chunk, chunks, last_rows, npar, triangles, threads);
        else
            normal_matrix_base::chunk_triangles(plain, weighted, chunk, chunks, last_rows, npar, triangles, threads);
        // The triangles in chunk order, rows of the matrix shared out.
        constexpr int Sum_Rows = 16;
        const std::size_t nn = static_cast<std::size_t>(npar) * npar;
        Run_Pool_Tasks((npar + Sum_Rows - 1) / Sum_Rows, threads, [&](int t, int) {
            for (int p = t * Sum_Rows; p < std::min(npar, (t + 1) * Sum_Rows); ++p) {
                double* r = rjac + static_cast<std::size_t>(p) * npar;
                for (int c = 0; c < chunks; ++c) {
                    const double* tr = triangles + static_cast<std::size_t>(c) * nn + static_cast<std::size_t>(p) * npar;
                    for (int q = p; q < npar; ++q) r[q] += tr[q];
                }
            }
        });
        // The rows of a chunk not yet whole go to the front.
        const int rest = last ? 0 : held - whole * chunk;
        if (rest > 0) {
            const std::size_t from = static_cast<std::size_t>(whole) * chunk * npar, n = static_cast<std::size_t>(rest) * npar;
            std::memmove(plain, plain + from, n * sizeof(double));
            std::memmove(weighted, weighted + from, n * sizeof(double));
        }
        held = rest;
    }
};

Normal_Matrix_Accumulator::Normal_Matrix_Accumulator(int npar, double* rjac, int threads) : impl_(new Impl) {
    Impl& s = *impl_;
    s.npar = std::max(0, npar);
    s.rjac = rjac;
    s.threads = threads;
    if (s.npar == 0) return;
    s.chunk = chunk_rows_for(s.npar);
    // As many chunks held as there are threads to form them, within 8,192
    // rows: this sets when the chunks are formed, not what they hold.
    s.capacity_chunks = std::clamp(Pool_Threads_For(1 << 20, threads), 1, std::max(1, 8192 / s.chunk));
    if (!kept_buffers.busy) {
        kept_buffers.busy = true;
        s.b = &kept_buffers;
    }
    const std::size_t rows = static_cast<std::size_t>(s.capacity_chunks) * s.chunk;
    auto room = [](std::vector<double>& v, std::size_t n) {
        if (v.size() < n) v.resize(n);
        return v.data();
    };
    s.plain = room(s.b->plain, rows * s.npar);
    s.weighted = room(s.b->weighted, rows * s.npar);
    s.triangles = room(s.b->triangles, static_cast<std::size_t>(s.capacity_chunks) * s.npar * s.npar);
}

Normal_Matrix_Accumulator::~Normal_Matrix_Accumulator() { finish(); }

void Normal_Matrix_Accumulator::add(const float* J, std::size_t stride, std::span<const int> rows, const double* weights) {
    Impl& s = *impl_;
    if (s.npar == 0) return;
    const int capacity = s.capacity_chunks * s.chunk, npar = s.npar;
    std::size_t next = 0;
    while (next < rows.size()) {
        const int take = static_cast<int>(std::min<std::size_t>(rows.size() - next, static_cast<std::size_t>(capacity - s.held)));
        const int h0 = s.held;
        Run_Pool_Tasks((take + Convert_Rows - 1) / Convert_Rows, s.threads, [&](int c, int) {
            for (int u = c * Convert_Rows; u < std::min(take, (c + 1) * Convert_Rows); ++u) {
                const int row = rows[next + static_cast<std::size_t>(u)];
                const float* d = J + static_cast<std::size_t>(row) * stride;
                const double w = weights[row];
                double* pl = s.plain + static_cast<std::size_t>(h0 + u) * npar;
                double* we = s.weighted + static_cast<std::size_t>(h0 + u) * npar;
                for (int p = 0; p < npar; ++p) {
                    pl[p] = static_cast<double>(d[p]);
                    we[p] = pl[p] * w;
                }
            }
        });
        s.held += take;
        next += static_cast<std::size_t>(take);
        if (s.held == capacity) s.flush(false);
    }
}

void Normal_Matrix_Accumulator::finish() {
    if (impl_ && impl_->npar > 0 && impl_->held > 0) impl_->flush(true);
}

}  // namespace kestrel::engine
