// SPDX-License-Identifier: GPL-3.0-or-later
// The interpolation of the variance-correction curve at the points of a
// pattern. The points of a pattern come in order of their abscissa, so the
// interval that holds a point is found from the interval of the point
// before it instead of from the start of the table at every point.
#include <cstddef>

#include "kestrel/engine/setup/variance_correction.hpp"

namespace kestrel::engine {

namespace {

// A zero-width interval (a repeated abscissa) holds only its node: its value.
float linear(std::span<const float> x, std::span<const float> v, std::size_t k, float t) {
    if (x[k + 1] == x[k]) return v[k];
    return v[k] + (t - x[k]) * (v[k + 1] - v[k]) / (x[k + 1] - x[k]);
}

// The first interval k, from 0, with x[k] <= t <= x[k + 1]; n - 1 when none.
std::size_t first_interval(std::span<const float> x, float t) {
    const std::size_t n = x.size();
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (t >= x[k] && t <= x[k + 1]) return k;
    return n - 1;
}

}  // namespace

void Interpolate_Variance_Correction(std::span<const float> x, std::span<const float> v, std::span<const float> t,
                                     std::span<float> corr) {
    const std::size_t n = x.size() < v.size() ? x.size() : v.size();
    x = x.first(n);
    v = v.first(n);
    for (float& c : corr) c = 0.0f;
    if (n < 2) return;
    bool ascending = true;
    for (std::size_t k = 0; k + 1 < n && ascending; ++k) ascending = x[k] <= x[k + 1];
    const std::size_t points = t.size() < corr.size() ? t.size() : corr.size();
    std::size_t k = 0;
    for (std::size_t i = 0; i < points; ++i) {
        const float ti = t[i];
        if (!(ti >= x[0] && ti <= x[n - 1])) continue;  // NaN too
        if (!ascending) {
            const std::size_t j = first_interval(x, ti);
            if (j + 1 < n) corr[i] = linear(x, v, j, ti);
            continue;
        }
        // On an ascending table the first interval that holds t is the
        // first k with t <= x[k + 1]; move to it from the last one found.
        if (ti <= x[k + 1]) {
            while (k > 0 && ti <= x[k]) --k;
        } else {
            while (ti > x[k + 1]) ++k;  // stops: ti <= x[n - 1]
        }
        corr[i] = linear(x, v, k, ti);
    }
}

}  // namespace kestrel::engine
