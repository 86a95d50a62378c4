// SPDX-License-Identifier: GPL-3.0-or-later
// Cubic splines (tridiagonal set-up by one forward and one backward sweep,
// evaluation by bisection), the 7-point neighbour smoothing and points on a
// plane segment.
#include "kestrel/core/maths.hpp"

#include <algorithm>  // for std::min
#include <cmath>
#include <cstddef>
#include <vector>

namespace kestrel::core {

namespace {

using idx = std::ptrdiff_t;

// Also passes for n of zero or below, so every caller tests n <= 0 first.
bool fits(idx n, std::initializer_list<idx> sizes) noexcept {
    for (idx s : sizes)
        if (n > s) return false;
    return true;
}

// The elimination shared by both set-ups. The first row is given by
// (y2[0], u[0]), the last by (qn, un).
void spline_sweep(VecView<const float> x, VecView<const float> y, idx n, VecView<float> y2,
                  std::vector<float>& u, float qn, float un) {
    for (idx i = 1; i < n - 1; ++i) {
        // Row i reads sig * y2[i-1] + 2 * y2[i] + (1 - sig) * y2[i+1] = 6 * du / (x[i+1] -
        // x[i-1]). For x = 0, 1, 2 and y = 0, 1, 0 from Spline_Coefficients, sig is 0.5, p is 1.75
        // and du is -2; the finished y2 is 2, -4, 2.
        const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const float p = sig * y2[i - 1] + 2.0f;
        y2[i] = (sig - 1.0f) / p;
        const float du = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[static_cast<std::size_t>(i)] =
            (6.0f * du / (x[i + 1] - x[i - 1]) - sig * u[static_cast<std::size_t>(i - 1)]) / p;
    }
    // The last unknown must be solved before the backward loop, which starts from it. With n = 2
    // the forward loop is empty and this row combines directly with the first.
    y2[n - 1] = (un - qn * u[static_cast<std::size_t>(n - 2)]) / (qn * y2[n - 2] + 1.0f);
    for (idx k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[static_cast<std::size_t>(k)];
}

float spline_value(VecView<const float> xa, VecView<const float> ya, VecView<const float> y2a, idx n,
                   float x) noexcept {
    if (n <= 0) return 0.0f;
    if (n == 1) return ya[0];
    // The bracket stays within the table, so an x outside it is evaluated with the cubic of the
    // first or last interval. The xa must ascend for the halving to find the right interval.
    idx lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const idx k = lo + (hi - lo) / 2;
        // An x equal to a knot goes to the interval on its right, where a = 1 and b = 0 give back
        // the tabulated ya.
        if (x < xa[k])
            hi = k;
        else
            lo = k;
    }
    const float h = xa[hi] - xa[lo];
    const float a = (xa[hi] - x) / h;
    const float b = (x - xa[lo]) / h;
    return a * ya[lo] + b * ya[hi] +
           ((a * a * a - a) * y2a[lo] + (b * b * b - b) * y2a[hi]) * (h * h) / 6.0f;
}

}  // namespace

// Fills y2 with the second derivatives that Spline_Interpolate and Spline_Centred_Difference
// expect, together with the same x and y. A non-positive n or a failed size test leaves y2
// untouched.
void Spline_Coefficients(VecView<const float> x, VecView<const float> y, int n, VecView<float> y2) {
    if (n <= 0) return;
    if (!fits(n, {x.size(), y.size(), y2.size()})) {
        Set_Math_Error(" N exceeds the dimension of a vector in Spline_Coefficients");
        return;
    }
    if (n == 1) {
        y2[0] = 0.0f;
        return;
    }
    std::vector<float> u(static_cast<std::size_t>(n), 0.0f);
    // Rows 2 y2[0] + y2[1] = 0 and y2[n-2] + 2 y2[n-1] = 0: end slopes equal
    // to the end chords' slopes.
    y2[0] = -0.5f;
    u[0] = 0.0f;
    spline_sweep(x, y, n, y2, u, 0.5f, 0.0f);
}

void Spline_Coefficients_Slopes(VecView<const float> x, VecView<const float> y, int n, float yp1,
                                float ypn, VecView<float> y2) {
    if (n <= 0) return;
    if (!fits(n, {x.size(), y.size(), y2.size()})) {
        Set_Math_Error(" N exceeds the dimension of a vector in Spline_Coefficients_Slopes");
        return;
    }
    if (n == 1) {
        y2[0] = 0.0f;
        return;
    }
    std::vector<float> u(static_cast<std::size_t>(n), 0.0f);
    // A slope above 1e30 is a flag, not a value: it selects zero second derivative at that end.
    // The other branch makes the spline's first derivative there equal to yp1.
    if (yp1 > 1.0e30f) {
        y2[0] = 0.0f;
        u[0] = 0.0f;
    } else {
        const float h = x[1] - x[0];
        y2[0] = -0.5f;
        u[0] = (3.0f / h) * ((y[1] - y[0]) / h - yp1);
    }
    // Zero qn and un make the last row y2[n-1] = 0, the flagged case for ypn.
    float qn = 0.0f, un = 0.0f;
    if (!(ypn > 1.0e30f)) {
        const float h = x[n - 1] - x[n - 2];
        qn = 0.5f;
        un = (3.0f / h) * (ypn - (y[n - 1] - y[n - 2]) / h);
    }
    spline_sweep(x, y, n, y2, u, qn, un);
}

void Spline_Interpolate(VecView<const float> xa, VecView<const float> ya, VecView<const float> y2a,
                        int n, float x, float& y) {
    // Set before the tests, so the caller gets 0 and not an old value on each early return.
    y = 0.0f;
    if (n <= 0) return;
    if (!fits(n, {xa.size(), ya.size(), y2a.size()})) {
        Set_Math_Error(" N exceeds the dimension of a vector in Spline_Interpolate");
        return;
    }
    y = spline_value(xa, ya, y2a, n, x);
}

void Spline_Centred_Difference(VecView<const float> x, VecView<const float> y, int n,
                               VecView<const float> y2, VecView<float> d) {
    if (n <= 0) return;
    if (!fits(n, {x.size(), y.size(), y2.size(), d.size()})) {
        Set_Math_Error(" N exceeds the dimension of a vector in Spline_Centred_Difference");
        return;
    }
    if (n == 1) {
        d[0] = 0.0f;
        return;
    }
    float h = 0.0f;
    for (idx i = 0; i < n; ++i) {
        // The last point has no interval to its right and reuses the preceding h. At the first
        // point the left sample lies half a step before x[0], so it comes from extrapolation.
        if (i < n - 1) h = x[i + 1] - x[i];
        const float half = 0.5f * h;
        d[i] = (spline_value(x, y, y2, n, x[i] + half) - spline_value(x, y, y2, n, x[i] - half)) / h;
    }
}

// Each pass replaces a value by the weighted mean of up to three neighbours on either side, with
// weights 10, 5 and 1; the value itself has no weight. Passes work on copies, so y changes only
// when out is absent. With passes <= 0 the data are copied through unsmoothed.
void Smooth_Neighbours(VecView<float> y, int n, int passes, std::optional<VecView<float>> out) {
    if (n <= 0) return;
    if (n > y.size()) {
        Set_Math_Error(" N exceeds the dimension of a vector in Smooth_Neighbours");
        return;
    }
    const auto un = static_cast<std::size_t>(n);
    std::vector<float> v(un), w(un);
    for (idx i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = y[i];
    const idx m = n;
    for (int pass = 0; pass < passes; ++pass) {
        // Six points are the least for which the three formulas at each end neither overlap nor
        // read outside the array. Divisors are the sums of the weights present: 16, 26 and 31 near
        // the ends, 32 inside.
        if (m >= 6) {
            const float* a = v.data();
            w[0] = (10.0f * a[1] + 5.0f * a[2] + a[3]) * 0.0625f;
            w[1] = (10.0f * (a[0] + a[2]) + 5.0f * a[3] + a[4]) / 26.0f;
            w[2] = (10.0f * (a[1] + a[3]) + 5.0f * (a[0] + a[4]) + a[5]) / 31.0f;
            for (idx i = 3; i < m - 3; ++i)
                w[static_cast<std::size_t>(i)] =
                    (10.0f * (a[i - 1] + a[i + 1]) + 5.0f * (a[i - 2] + a[i + 2]) + a[i - 3] + a[i + 3]) *
                    0.03125f;
            w[static_cast<std::size_t>(m - 3)] =
                (10.0f * (a[m - 4] + a[m - 2]) + 5.0f * (a[m - 5] + a[m - 1]) + a[m - 6]) / 31.0f;
            w[static_cast<std::size_t>(m - 2)] =
                (10.0f * (a[m - 3] + a[m - 1]) + 5.0f * a[m - 4] + a[m - 5]) / 26.0f;
            w[static_cast<std::size_t>(m - 1)] = (10.0f * a[m - 2] + 5.0f * a[m - 3] + a[m - 4]) * 0.0625f;
        } else if (m >= 2) {
            // Too short for the fixed end formulas: the same weights, the
            // neighbours that exist only.
            static constexpr float weight[3] = {10.0f, 5.0f, 1.0f};
            // With m = 3 the first value becomes (10 * v[1] + 5 * v[2]) / 15.
            for (idx i = 0; i < m; ++i) {
                float num = 0.0f, den = 0.0f;
                for (idx o = 1; o <= 3; ++o) {
                    if (i - o >= 0) {
                        num += weight[o - 1] * v[static_cast<std::size_t>(i - o)];
                        den += weight[o - 1];
                    }
                    if (i + o < m) {
                        num += weight[o - 1] * v[static_cast<std::size_t>(i + o)];
                        den += weight[o - 1];
                    }
                }
                w[static_cast<std::size_t>(i)] = num / den;
            }
        } else {
            w = v;
        }
        // The result becomes the input of the next pass, and after the last one v holds the final
        // values.
        v.swap(w);
    }
    if (!out) {
        for (idx i = 0; i < n; ++i) y[i] = v[static_cast<std::size_t>(i)];
        return;
    }
    // A short out still receives the leading values before the error is set.
    const idx stored = std::min<idx>(n, out->size());
    for (idx i = 0; i < stored; ++i) (*out)[i] = v[static_cast<std::size_t>(i)];
    if (stored < n) Set_Math_Error(" Dimension of OUT exceeded in Smooth_Neighbours");
}

void Segment_Points(VecView<const float> A, VecView<const float> B, int n, MatView<float> P) {
    const idx m = P.rows();
    for (idx j = 0; j < P.cols(); ++j)
        for (idx i = 0; i < m; ++i) P(i, j) = 0.0f;
    if (m < 2 || A.size() < m || B.size() < m) {
        Set_Math_Error(" Dimension of A or B too small in Segment_Points");
        return;
    }
    const float xa = A[0], ya = A[1], xb = B[0], yb = B[1];
    const float len = std::sqrt((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya));
    // Fewer than two points or a segment of nearly no length leaves P all zero, without an error.
    if (n < 2 || !(len > 1.0e-4f)) return;
    const idx cols = std::min<idx>(n, P.cols());
    auto put = [&](idx j, VecView<const float> src) {
        for (idx i = 0; i < m; ++i) P(i, j) = src[i];
    };
    // A must be stored first, because the axis-parallel branches below build each point from the
    // column before it. Interior columns get rows 0 and 1 only; further rows stay zero there.
    if (cols >= 1) put(0, A);
    if (n > 2) {
        const float dx = std::fabs(xb - xa), dy = std::fabs(yb - ya);
        const float steps = static_cast<float>(n - 1);
        for (idx j = 1; j < std::min<idx>(cols, n - 1); ++j) {
            if (dy <= 1.0e-4f) {
                const float step = dx / steps;
                P(0, j) = xb > xa ? P(0, j - 1) + step : P(0, j - 1) - step;
                P(1, j) = ya;
            } else if (dx <= 1.0e-4f) {
                const float step = dy / steps;
                P(0, j) = xa;
                P(1, j) = yb > ya ? P(1, j - 1) + step : P(1, j - 1) - step;
            } else {
                // Intersects the line y = s * x + c with the circle of radius t * len about A.
                // From (0, 0) to (3, 4) with n = 3 and j = 1, t is 0.5 and the radius 2.5, giving
                // x1 = 1.5 and y = 2.
                const float s = (yb - ya) / (xb - xa);
                const float c = ya - s * xa;
                const float t = static_cast<float>(j) / steps;
                const float X = 1.0f + s * s;
                const float V = 2.0f * ((c - ya) * s - xa);
                const float E = xa * xa + (c - ya) * (c - ya);
                const float D = std::sqrt(V * V - 4.0f * X * (E - t * t * len * len));
                const float x1 = (D - V) / (2.0f * X);
                const float x2 = -(D + V) / (2.0f * X);
                // The roots lie on either side of A; x1 is the larger, so it is taken when B is to
                // the right and x2 when B is to the left.
                const float x = (xa <= x1 && x1 <= xb) ? x1 : x2;
                P(0, j) = x;
                P(1, j) = s * x + c;
            }
        }
    }
    // B is copied, not computed, so the end point carries no rounding. If P is too narrow, the
    // columns that fit are kept and the error is set.
    if (n - 1 < P.cols()) {
        put(n - 1, B);
    } else {
        Set_Math_Error(" Dimension of P exceeded in Segment_Points");
    }
}

}  // namespace kestrel::core
