// SPDX-License-Identifier: GPL-3.0-or-later
// The normal-matrix accumulation against a plain double J^T W J summed here,
// for a few parameter counts (one chunk of rows and, for 300 parameters,
// four chunks of 512 rows: the chunk size follows the parameters), with
// rows taken out of order and some skipped; the lower triangle is left
// alone, and the sums are bit-identical for any number of threads and
// however the rows are handed over (at once, or in runs of other lengths).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "kestrel/engine/profile/normal_matrix.hpp"

namespace kestrel::engine {
namespace {

struct Case {
    int rows, npar;
};

TEST(Normal_Matrix, IsJTransposeWJForAnyThreadCount) {
    for (const Case c : {Case{1, 1}, Case{37, 7}, Case{2919, 32}, Case{5000, 50}, Case{2400, 300}}) {
        std::mt19937 gen(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const std::size_t stride = static_cast<std::size_t>(c.npar) + 3;  // rows longer than the parameters
        std::vector<float> J(static_cast<std::size_t>(c.rows) * stride);
        std::vector<double> w(static_cast<std::size_t>(c.rows));
        for (float& v : J) v = u(gen) < -0.7f ? 0.0f : u(gen) * 100.0f;
        for (double& v : w) v = 1.0 / (1.0 + 50.0 * std::abs(u(gen)));
        // Every third row left out, the others in reverse order.
        std::vector<int> rows;
        for (int r = c.rows - 1; r >= 0; --r)
            if (r % 3 != 1 || c.rows < 3) rows.push_back(r);
        const int n = c.npar;
        std::vector<double> want(static_cast<std::size_t>(n) * n, 0.0), size(want);
        for (int r : rows)
            for (int p = 0; p < n; ++p)
                for (int q = p; q < n; ++q) {
                    const double t = w[static_cast<std::size_t>(r)] * J[r * stride + p] * static_cast<double>(J[r * stride + q]);
                    want[static_cast<std::size_t>(p) * n + q] += t;
                    size[static_cast<std::size_t>(p) * n + q] += std::abs(t);
                }
        std::vector<double> one;
        struct Way {
            int threads, run;  // rows handed over run at a time (0: all at once)
        };
        for (const Way way : {Way{1, 0}, Way{2, 0}, Way{3, 0}, Way{8, 0}, Way{1, 80}, Way{3, 4096}, Way{8, 1}}) {
            const int threads = way.threads;
            // A matrix that already holds terms: they are added to.
            std::vector<double> got(static_cast<std::size_t>(n) * n, 0.5);
            {
                Normal_Matrix_Accumulator acc(n, got.data(), threads);
                const std::size_t run = way.run == 0 ? rows.size() : static_cast<std::size_t>(way.run);
                for (std::size_t r0 = 0; r0 < rows.size(); r0 += run)
                    acc.add(J.data(), stride, std::span<const int>(rows).subspan(r0, std::min(run, rows.size() - r0)),
                            w.data());
                acc.finish();
            }
            for (int p = 0; p < n; ++p)
                for (int q = 0; q < n; ++q) {
                    const std::size_t pq = static_cast<std::size_t>(p) * n + q;
                    if (q < p) ASSERT_EQ(got[pq], 0.5) << "lower " << p << " " << q;
                    else ASSERT_NEAR(got[pq] - 0.5, want[pq], 1e-13 * size[pq] + 1e-300) << c.npar << " " << p << " " << q;
                }
            if (one.empty()) one = got;
            else EXPECT_EQ(0, std::memcmp(one.data(), got.data(), got.size() * sizeof(double)))
                << c.npar << " threads " << threads << " run " << way.run;
        }
    }
}

}  // namespace
}  // namespace kestrel::engine
