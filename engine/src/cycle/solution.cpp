// SPDX-License-Identifier: GPL-3.0-or-later
// The solution of the normal equations of a cycle: the prints the control
// file asks for, the symmetric completion of the summed upper triangle, the
// test of the diagonal, the Gauss-Jordan inversion with row equilibration,
// the scaling of the inverse into the variance-covariance matrix and the
// damping of oscillating shifts. The results go to the job's RJAC and VX.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/services.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {
namespace {

using setup_out::listing;

std::size_t at(int row, int col, int n) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(n) + static_cast<std::size_t>(col);
}

// The heading of a print: an empty line, the text with the cycle in five
// columns, an empty line.
void heading(int unit, const std::string& text, int cycle) {
    setup_out::put(unit, "");
    setup_out::put(unit, text + core::fmt_int(cycle, 5));
    setup_out::put(unit, "");
}

// The rows of the matrix with the vector, each row of n values in G10.3 and
// the vector element in G14.3: the format "(nnng10.3,g14.3)" with n spliced
// into its second to fourth characters (wider when n has more digits).
void print_rows(const Normal_Equations& ne, int n) {
    if (n < 1) return;
    std::string count = core::fmt_int(n, 3);
    if (count.find('*') != std::string::npos) count = std::to_string(n);
    const core::Format f("(" + count + "g10.3,g14.3)");
    std::vector<core::Fmt_Value> values(static_cast<std::size_t>(n) + 1);
    std::vector<std::string> records;
    for (int i = 0; i < n; ++i) {
        // The matrix is single precision where it is printed.
        for (int j = 0; j < n; ++j)
            values[static_cast<std::size_t>(j)] = static_cast<double>(static_cast<float>(ne.RJAC[at(i, j, n)]));
        values[static_cast<std::size_t>(n)] = static_cast<double>(static_cast<float>(ne.VX[static_cast<std::size_t>(i)]));
        core::format_write(f, values, records);
        setup_out::put(Listing_Unit, records);
    }
}

std::string parameter_name(const Engine_Job& job, int j) {
    const auto& names = job.arrays.NAMPAR.data;
    if (j < 1 || static_cast<std::size_t>(j) > names.size()) return {};
    return std::string(core::trim_right(names[static_cast<std::size_t>(j - 1)]));
}

// The report of a parameter whose row of the normal equations cannot be
// solved: its number and name on the listing and the screen, and the box
// that does not stop the program.
void report_bad_row(const Engine_Job& job, int j, bool finite) {
    const std::string name = parameter_name(job, j);
    const std::string what = finite ? " ==> Singular matrix!!, problem with "
                                    : " ==> Non-finite value in LSQ matrix or vector!!, problem with ";
    listing(what + "parameter no.:" + core::fmt_int(j, 5) + " ->" + name);
    Write_Message_Value(what + name + " no.:", j, 0.0f, 1);
    Stop_Warning_Box(finite ? " Singular Matrix!! " : " Non-finite LSQ Matrix!! ", 0);
}

// The first parameter whose row cannot be solved: a diagonal element below
// 1e-30 (zero, negative or vanishing) or, before that, a value of its row of
// the upper triangle or of its vector element that is not finite (a NaN
// would pass the comparison and be solved silently). 0 when none.
int first_bad_row(const Normal_Equations& ne, int n, bool& finite) {
    for (int j = 0; j < n; ++j) {
        bool ok = std::isfinite(ne.VX[static_cast<std::size_t>(j)]);
        for (int q = j; q < n && ok; ++q) ok = std::isfinite(ne.RJAC[at(j, q, n)]);
        if (!ok) {
            finite = false;
            return j + 1;
        }
        if (ne.RJAC[at(j, j, n)] < 1.0e-30) {
            finite = true;
            return j + 1;
        }
    }
    return 0;
}

// Damps the shift of a parameter whose shift turned sign without becoming
// smaller than 0.75 of the last accepted one: it is halved and the memory
// keeps the accepted shift. A parameter with no accepted shift yet (memory
// 0) takes its shift whole, whatever its sign, and it becomes the memory.
void damp_shifts(std::vector<double>& vx, std::vector<float>& memory, int n) {
    if (static_cast<int>(memory.size()) < n) memory.resize(static_cast<std::size_t>(n), 0.0f);
    for (int j = 0; j < n; ++j) {
        const auto J = static_cast<std::size_t>(j);
        const float now = static_cast<float>(vx[J]);
        const float old = memory[J];
        const bool same_sign = (now < 0.0f) == (old < 0.0f);  // zero counts as positive
        if (old == 0.0f || same_sign || std::fabs(now) < 0.75f * std::fabs(old)) {
            memory[J] = now;
        } else {
            vx[J] = 0.5 * static_cast<double>(now);
        }
    }
}

}  // namespace

bool Invert_LSQ_Matrix(std::vector<double>& a, std::vector<double>& b, int n, float& cond) {
    const auto N = static_cast<std::size_t>(std::max(n, 0));
    if (a.size() < N * N || b.size() < N) return false;
    if (n == 1) {
        if (!(std::fabs(a[0]) >= 1.0e-37)) return false;  // no reciprocal
        cond = 1.0f;
        const double r = 1.0 / a[0];
        a[0] = r;
        b[0] *= r;
        return true;
    }
    if (n < 1) {
        cond = 0.0f;
        return true;
    }
    // Row equilibration: every row divided by its largest magnitude; the
    // infinity norm of the input kept for the condition number.
    std::vector<double> s(N);
    std::vector<int> P(N);
    double norm_a = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        double* row = a.data() + i * N;
        double big = 0.0, sum = 0.0;
        for (std::size_t j = 0; j < N; ++j) {
            big = std::max(big, std::fabs(row[j]));
            sum += std::fabs(row[j]);
        }
        // A zero or non-finite row has no scale: the matrix is singular.
        if (!(big > 0.0) || !std::isfinite(sum)) return false;
        norm_a = std::max(norm_a, sum);
        s[i] = big;
        b[i] /= big;
        for (std::size_t j = 0; j < N; ++j) row[j] /= big;
        P[i] = static_cast<int>(i);
    }
    // Gauss-Jordan elimination in place, the pivot rows recorded in the index
    // list (rows are never moved); column k of the work matrix takes column
    // k of the inverse as it goes. The steps go in blocks of columns: within
    // a block every row has the block's columns updated at each step and its
    // other columns only when it becomes the pivot row or at the end of the
    // block, step after step in the same order. The arithmetic of each
    // element is that of one step at a time, while the matrix is read once
    // per block instead of once per step.
    constexpr std::size_t block = 32;
    std::vector<double> pivot_rows(block * N), factor(N * block);
    std::vector<std::size_t> from(N);  // per row: the first step of the block its outer columns lack
    auto catch_up = [&](std::size_t t, std::size_t s0, std::size_t s1, std::size_t k0, std::size_t k1) {
        double* row = a.data() + t * N;
        const double* f = factor.data() + t * block;
        auto columns = [&](std::size_t j0, std::size_t j1) {
            std::size_t s = s0;
            for (; s + 4 <= s1; s += 4) {
                const double *p0 = pivot_rows.data() + s * N, *p1 = p0 + N, *p2 = p1 + N, *p3 = p2 + N;
                const double f0 = f[s], f1 = f[s + 1], f2 = f[s + 2], f3 = f[s + 3];
                for (std::size_t j = j0; j < j1; ++j) row[j] = row[j] - p0[j] * f0 - p1[j] * f1 - p2[j] * f2 - p3[j] * f3;
            }
            for (; s < s1; ++s) {
                const double* p = pivot_rows.data() + s * N;
                const double fs = f[s];
                for (std::size_t j = j0; j < j1; ++j) row[j] -= p[j] * fs;
            }
        };
        columns(0, k0);
        columns(k1, N);
    };
    for (std::size_t k0 = 0; k0 < N; k0 += block) {
        const std::size_t k1 = std::min(N, k0 + block);
        std::fill(from.begin(), from.end(), 0);
        for (std::size_t k = k0; k < k1; ++k) {
            const std::size_t step = k - k0;
            std::size_t m = k;
            double best = std::fabs(a[static_cast<std::size_t>(P[k]) * N + k]);
            for (std::size_t i = k + 1; i < N; ++i) {
                const double v = std::fabs(a[static_cast<std::size_t>(P[i]) * N + k]);
                if (v > best) {  // the first of equal candidates wins
                    best = v;
                    m = i;
                }
            }
            std::swap(P[m], P[k]);
            const auto q = static_cast<std::size_t>(P[k]);
            double* pivot_row = a.data() + q * N;
            if (!(std::fabs(pivot_row[k]) >= 1.0e-37)) return false;
            catch_up(q, from[q], step, k0, k1);
            from[q] = step + 1;
            const double d = 1.0 / pivot_row[k];
            for (std::size_t j = 0; j < N; ++j) pivot_row[j] *= d;
            pivot_row[k] = d;
            b[q] *= d;
            const double* pr = pivot_rows.data() + step * N;
            std::copy_n(pivot_row, N, pivot_rows.data() + step * N);
            for (std::size_t i = 0; i < N; ++i) {
                if (i == k) continue;
                const auto t = static_cast<std::size_t>(P[i]);
                double* row = a.data() + t * N;
                const double f = row[k];
                factor[t * block + step] = f;
                b[t] -= b[q] * f;
                for (std::size_t j = k0; j < k1; ++j) row[j] -= pr[j] * f;
                row[k] = -d * f;
            }
        }
        for (std::size_t t = 0; t < N; ++t) catch_up(t, from[t], k1 - k0, k0, k1);
    }
    // Read-out: the solution in parameter order and the inverse of the input
    // matrix (the equilibration undone column by column).
    std::vector<double> inv(N * N), x(N);
    double norm_inv = 0.0;
    for (std::size_t h = 0; h < N; ++h) {
        const auto ph = static_cast<std::size_t>(P[h]);
        x[h] = b[ph];
        const double* src = a.data() + ph * N;
        double* dst = inv.data() + h * N;
        for (std::size_t o = 0; o < N; ++o) {
            const auto po = static_cast<std::size_t>(P[o]);
            dst[po] = src[o] / s[po];
        }
        double sum = 0.0;
        for (std::size_t j = 0; j < N; ++j) sum += std::fabs(dst[j]);
        norm_inv = std::max(norm_inv, sum);
    }
    a.swap(inv);
    b.swap(x);
    cond = static_cast<float>(static_cast<float>(norm_a) * static_cast<float>(norm_inv));
    return true;
}

void Print_Normal_Matrix_Before_Restraints(const Engine_Job& job, const Normal_Equations& ne, int cycle) {
    if (job.state.r.run.Mat != 3) return;
    const std::string text = " => LSQ matrix and vector before applying restraints and inversion at cycle:";
    heading(Listing_Unit, text, cycle);
    heading(core::Stdout_Unit, text, cycle);
    print_rows(ne, ne.Npar);
}

int Solve_Normal_Equations(Engine_Job& job, Normal_Equations& ne, int cycle, float chi2_r) {
    const int n = std::max(0, ne.Npar);
    const auto N = static_cast<std::size_t>(n);
    if (ne.RJAC.size() < N * N) ne.RJAC.resize(N * N, 0.0);
    if (ne.VX.size() < N) ne.VX.resize(N, 0.0);
    Cycle_Records& rec = job.state.r.cycle;

    // The prints before the inversion.
    const int mat = job.state.r.run.Mat;
    if (mat == 2) {
        heading(Listing_Unit, " => Diagonal of LSQ matrix before inversion at cycle:", cycle);
        if (n > 0) {
            std::vector<core::Fmt_Value> values;
            for (int i = 0; i < n; ++i) {
                values.emplace_back(static_cast<long long>(i + 1));
                values.emplace_back(std::string_view(":"));
                values.emplace_back(static_cast<double>(static_cast<float>(ne.RJAC[at(i, i, n)])));
            }
            std::vector<std::string> records;
            core::format_write(core::Format("(8(i3,a,e9.2))"), values, records);
            setup_out::put(Listing_Unit, records);
        }
    } else if (mat == 3) {
        heading(Listing_Unit, " => LSQ matrix and vector before inversion at cycle:", cycle);
        print_rows(ne, n);
    }
    if (n == 0) return 0;

    // The lower triangle from the upper one.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) ne.RJAC[at(j, i, n)] = ne.RJAC[at(i, j, n)];

    bool finite = true;
    if (const int j = first_bad_row(ne, n, finite); j != 0) {
        report_bad_row(job, j, finite);
        return 1;
    }

    float cond = rec.Normal_Matrix_Condition;
    if (!Invert_LSQ_Matrix(ne.RJAC, ne.VX, n, cond)) {
        listing(" ==> Singular matrix!!, fix some parameters!");
        Write_Message(" Singular matrix!!, fix some parameters!");
        Stop_Warning_Box(" Singular Matrix!! ", 1);
        return 1;  // reached only when the stop returns (it does not)
    }
    rec.Normal_Matrix_Condition = cond;

    // The variance-covariance matrix: the inverse scaled by the chi-square
    // when it exceeds 1.
    const double scale = std::max(1.0f, chi2_r);
    for (double& v : ne.RJAC) v *= scale;

    damp_shifts(ne.VX, rec.Shift_Memory, n);

    // The job's arrays, single precision, RJAC with its first index fastest.
    Dynamic_Arrays& arr = job.arrays;
    if (arr.RJAC.allocated) {
        const auto ld = static_cast<std::size_t>(std::max<std::int64_t>(arr.RJAC.extent[0], 0));
        const std::size_t cols = ld == 0 ? 0 : arr.RJAC.data.size() / ld;
        const std::size_t m = std::min({N, ld, cols});
        for (std::size_t q = 0; q < m; ++q)
            for (std::size_t p = 0; p < m; ++p) arr.RJAC.data[p + q * ld] = static_cast<float>(ne.RJAC[p * N + q]);
    }
    const std::size_t nv = std::min(N, arr.VX.data.size());
    for (std::size_t p = 0; p < nv; ++p) arr.VX.data[p] = static_cast<float>(ne.VX[p]);
    return 0;
}

float Covariance_Of(const Engine_Job& job, int p, int q) {
    const auto& R = job.arrays.RJAC;
    const std::int64_t ld = R.extent[0];
    if (!R.allocated || p < 1 || q < 1 || p > ld) return 0.0f;
    const std::int64_t k = (p - 1) + static_cast<std::int64_t>(q - 1) * ld;
    return k < R.size() ? R.data[static_cast<std::size_t>(k)] : 0.0f;
}

float Shift_Of(const Engine_Job& job, int p) {
    const auto& v = job.arrays.VX.data;
    return p >= 1 && static_cast<std::size_t>(p) <= v.size() ? v[static_cast<std::size_t>(p - 1)] : 0.0f;
}

}  // namespace kestrel::engine
