// SPDX-License-Identifier: GPL-3.0-or-later
// The sine transform of a structure function s(Q) on a Q grid into G(r) on
// the current pattern's r grid, with the optional spherical window of the
// MODIF parameters, by a rectangle rule in single precision.
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "kestrel/core/views.hpp"
#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

// 3 (sin x - x cos x) / x^3, the transform of a sphere; its limit 1 at x = 0.
float sphere_window(float x) {
    // At zero the formula below would be 0 / 0 and give a NaN, which a grid starting at Q = 0
    // would carry into every sum.
    if (x == 0.0f) return 1.0f;
    const float s = std::sin(x), c = std::cos(x);
    return 3.0f * (s - x * c) / (x * x * x);
}

// The two products of the Q column with a row of r values: through
// Outer_Product, or accumulated into a zeroed matrix (the same numbers).
enum class Product_Form { Outer, Accumulated };

// result must already have one row per element of a and one column per element of b. The
// accumulated form takes its loop limits from result and reads both vectors unchecked.
void form_product(Product_Form form, core::Matrix<float>& result, const std::vector<float>& a,
                  const std::vector<float>& b) {
    if (form == Product_Form::Outer) {
        Outer_Product(result, a, b);
        return;
    }
    // The matrix is cleared first because the next loops add to what it holds.
    for (std::ptrdiff_t i = 0; i < result.cols(); ++i)
        for (std::ptrdiff_t j = 0; j < result.rows(); ++j) result(j, i) = 0.0f;
    for (std::ptrdiff_t i = 0; i < result.cols(); ++i)
        for (std::ptrdiff_t j = 0; j < result.rows(); ++j)
            result(j, i) += a[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(i)];
}

// Column 0 of data is Q and column 1 the structure function. The result replaces yobs of the
// shared current pattern, and each refusal prints its cause and returns false.
bool transform(core::MatView<const float> data, Product_Form form) {
    PDF_Fitting_State& st = fitting_state();
    PDF_Pattern& pat = st.Current_Pattern;
    const float t0 = fit_detail::cpu_seconds();
    fit_detail::console_line(" => Revavuz transforming the data... please be patient!");
    const std::ptrdiff_t nq = data.rows();
    if (nq < 2 || data.cols() < 2) {
        fit_detail::console_line(" => The structure function needs at least two rows of Q and s(Q): nothing transformed");
        return false;
    }
    const int n = std::min<int>(pat.npts, static_cast<int>(pat.x.size()));
    if (n < 1) {
        fit_detail::console_line(" => The current pattern has no r grid: nothing transformed");
        return false;
    }
    std::vector<float> q(static_cast<std::size_t>(nq)), f(static_cast<std::size_t>(nq));
    for (std::ptrdiff_t i = 0; i < nq; ++i) q[static_cast<std::size_t>(i)] = data(i, 0);
    // The first spacing serves for the whole sum, so the Q rows must be evenly spaced: rows
    // starting 0.50, 0.52 give 0.02 for every row.
    const float dq = data(1, 0) - data(0, 0);
    const std::vector<float> r(pat.x.begin(), pat.x.begin() + n);
    // The largest Q, taken from the last row, is stored in the pattern and stays there after the
    // call.
    if (pat.use_qmax && pat.qmax < 0.1f) pat.qmax = q.back();

    try {
        const auto rows = nq, cols = static_cast<std::ptrdiff_t>(n);
        // A window of ones leaves the kernel unchanged when the MODIF parameters are not in use.
        core::Matrix<float> window(rows, cols, 1.0f);
        if (pat.use_modif) {
            const float amp = pat.modif[0], width = pat.modif[1], r0 = pat.modif[2];
            // This is 2 pi over the last Q, the sphere radius that applies far from r0.
            const double base = 6.283185307179586 / static_cast<double>(q.back());
            std::vector<float> radius(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k) {
                const float dr = r[static_cast<std::size_t>(k)] - r0;
                // At r = r0 the exponential is 1, so the default amplitude 0.95 shrinks the radius
                // to 0.05 of base; with a last Q of 20 that is 0.314 * 0.05 = 0.0157. Far from r0
                // the factor tends to 1.
                const float shrink = 1.0f - amp * std::exp(-2.7725887f * dr * dr / width);
                radius[static_cast<std::size_t>(k)] = static_cast<float>(base * static_cast<double>(shrink));
            }
            core::Matrix<float> argument(rows, cols);
            form_product(form, argument, q, radius);
            for (std::ptrdiff_t k = 0; k < cols; ++k)
                for (std::ptrdiff_t i = 0; i < rows; ++i) window(i, k) = sphere_window(argument(i, k));
        }
        // This part of the integrand does not depend on r, so it is formed once per row and used
        // for every point.
        for (std::ptrdiff_t i = 0; i < nq; ++i)
            f[static_cast<std::size_t>(i)] = q[static_cast<std::size_t>(i)] * dq * data(i, 1);
        core::Matrix<float> kernel(rows, cols);
        form_product(form, kernel, q, r);
        // The kernel holds the products Q r until here, then is overwritten in place with the
        // windowed sine.
        for (std::ptrdiff_t k = 0; k < cols; ++k)
            for (std::ptrdiff_t i = 0; i < rows; ++i) kernel(i, k) = std::sin(kernel(i, k)) * window(i, k);
        std::vector<float> g(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            float sum = 0.0f;
            for (std::ptrdiff_t i = 0; i < nq; ++i) sum += f[static_cast<std::size_t>(i)] * kernel(i, k);
            // The factor 2 / pi completes the sine transform; the sum itself is kept in single
            // precision.
            g[static_cast<std::size_t>(k)] = static_cast<float>(static_cast<double>(sum * 2.0f) / 3.141592653589793);
        }
        // yobs is written only after all matrices were obtained, so running out of memory leaves
        // the old curve whole. It is never enlarged: points beyond its size are dropped.
        for (std::size_t k = 0; k < pat.yobs.size() && k < g.size(); ++k) pat.yobs[k] = g[k];
    } catch (const std::bad_alloc&) {
        fit_detail::console_line(" => No memory for the " + std::to_string(nq) + " x " + std::to_string(n) +
                                 " transform matrices: nothing transformed");
        return false;
    }
    fit_detail::console_line(fit_detail::timing_line(" => CPU-time used to calculate FT: ", fit_detail::cpu_seconds() - t0));
    return true;
}

}  // namespace

void Outer_Product(core::MatView<float> result, core::VecView<const float> a, core::VecView<const float> b) {
    // The loops stop at the smaller size in each direction; elements of result beyond them keep
    // their values.
    const std::ptrdiff_t m = std::min(result.rows(), a.size()), k = std::min(result.cols(), b.size());
    for (std::ptrdiff_t i = 0; i < k; ++i)
        for (std::ptrdiff_t j = 0; j < m; ++j) result(j, i) = a[j] * b[i];
}

bool Sq_To_Gr_Transform(core::MatView<const float> data) { return transform(data, Product_Form::Outer); }
bool Sq_To_Gr_Transform_2(core::MatView<const float> data) { return transform(data, Product_Form::Accumulated); }

}  // namespace kestrel::radialsum
