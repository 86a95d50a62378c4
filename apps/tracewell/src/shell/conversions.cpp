// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/conversions.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/formats/messages.hpp"

namespace kestrel::tracewell {

namespace {

using instrument::Diffraction_Pattern;

constexpr double two_pi = 6.283185307179586;

int point_count(const Diffraction_Pattern& p) {
    return std::clamp(p.npts, 0, static_cast<int>(p.x.size()));
}

int reflection_count(const Prf_Data& prf) {
    return std::clamp(prf.N_Reflections, 0, static_cast<int>(prf.Position.size()));
}

template <class T>
void reverse_first(std::vector<T>& v, int n) {
    if (n > 0 && v.size() >= static_cast<std::size_t>(n)) std::reverse(v.begin(), v.begin() + n);
}

void range_of(const std::vector<float>& v, int n, float& lo, float& hi) {
    lo = instrument::Pattern_Huge;
    hi = -instrument::Pattern_Huge;
    const int m = std::min(n, static_cast<int>(v.size()));
    for (int i = 0; i < m; ++i) {
        lo = std::min(lo, v[static_cast<std::size_t>(i)]);
        hi = std::max(hi, v[static_cast<std::size_t>(i)]);
    }
}

// Steps 2 to 4 of every conversion, after the abscissae: the reversal, the
// ranges and the reflection positions by f.
template <class F>
void finish_points(Diffraction_Pattern& p, Prf_Data& prf, bool reversed, F f) {
    if (reversed) Reverse_Profile_Points(p);
    const int n = point_count(p);
    range_of(p.x, n, p.xmin, p.xmax);
    range_of(p.y, std::max(p.npts, 0), p.ymin, p.ymax);
    const int r = reflection_count(prf);
    for (int i = 0; i < r; ++i)
        prf.Position[static_cast<std::size_t>(i)] = f(prf.Position[static_cast<std::size_t>(i)]);
}

// A conversion whose formula holds for every value.
template <class F>
void convert_plain(Diffraction_Pattern& p, Prf_Data& prf, bool reversed, F f) {
    const int n = point_count(p);
    for (int i = 0; i < n; ++i)
        p.x[static_cast<std::size_t>(i)] = f(p.x[static_cast<std::size_t>(i)]);
    finish_points(p, prf, reversed, f);
    const int m = std::clamp(prf.N_Excluded, 0, Max_Excluded_Regions);
    for (int k = 0; k < m; ++k) {
        const float low = f(prf.Excluded_Low[static_cast<std::size_t>(k)]);
        const float high = f(prf.Excluded_High[static_cast<std::size_t>(k)]);
        // A reversing map swaps the limits, so that the lower stays the smaller.
        prf.Excluded_Low[static_cast<std::size_t>(k)] = reversed ? high : low;
        prf.Excluded_High[static_cast<std::size_t>(k)] = reversed ? low : high;
    }
}

// The abscissae of a conversion with values it cannot take (2theta <= 0,
// t <= 0 or without a root): valid(x) says which it takes, f converts those.
// A point it cannot take gets the value of the nearest point after it that it
// took; past the last such point, that of the nearest one before it; with
// none at all, 0. No point outside 1..n is read.
template <class V, class F>
void convert_points_tested(Diffraction_Pattern& p, V valid, F f) {
    const int n = point_count(p);
    auto& x = p.x;
    int last_valid = -1;
    for (int i = n - 1; i >= 0; --i)
        if (valid(x[static_cast<std::size_t>(i)])) {
            last_valid = i;
            break;
        }
    if (last_valid < 0) {
        // n lies within 0..x.size() (point_count).
        const std::size_t count = std::min(static_cast<std::size_t>(n), x.size());
        std::fill_n(x.begin(), count, 0.0f);
        return;
    }
    float next = 0.0f;
    for (int i = last_valid; i >= 0; --i) {
        float& xi = x[static_cast<std::size_t>(i)];
        if (valid(xi)) {
            xi = f(xi);
            next = xi;
        } else {
            xi = next;
        }
    }
    const float tail = x[static_cast<std::size_t>(last_valid)];
    for (int i = last_valid + 1; i < n; ++i) x[static_cast<std::size_t>(i)] = tail;
}

// Regions of the tested conversions, from the last down to the first: one
// with a limit it cannot take is reported and deleted, the others converted
// (swapped when the map reverses the order).
template <class V, class F>
void convert_regions_tested(Prf_Data& prf, bool reversed, V valid, F f) {
    int& m = prf.N_Excluded;
    m = std::clamp(m, 0, Max_Excluded_Regions);
    for (int k = m; k >= 1; --k) {
        const std::size_t j = static_cast<std::size_t>(k - 1);
        const float low = prf.Excluded_Low[j], high = prf.Excluded_High[j];
        if (!valid(low) || !valid(high)) {
            formats::Error_Message(
                "The excluded region No. " + core::fmt_int(k, 3) + " of\r" +
                std::string(core::trim_right(prf.File_Name)) +
                " contains an invalid value.\rThis excluded region will be deleted");
            for (int i = k; i < m; ++i)
                prf.Excluded_Low[static_cast<std::size_t>(i - 1)] =
                    prf.Excluded_Low[static_cast<std::size_t>(i)];
            for (int i = k; i < m; ++i)
                prf.Excluded_High[static_cast<std::size_t>(i - 1)] =
                    prf.Excluded_High[static_cast<std::size_t>(i)];
            m -= 1;
            continue;
        }
        prf.Excluded_Low[j] = f(reversed ? high : low);
        prf.Excluded_High[j] = f(reversed ? low : high);
    }
}

// The quadratic root of dtt1 d + dtt2 d^2 = t; without a real root (t past
// the top of a quadratic with dtt2 < 0) the d of the largest time the
// quadratic reaches.
// The quadratic term counts by its size at the point, a t (the relative
// change of d it brings): a test on a alone would drop dtt2 = 3 beside
// dtt1 = 7000, and d by 0.08 %.
double tof_root(double t, double dtt1, double dtt2) noexcept {
    if (std::fabs(dtt2) <= Tof_Small) return t / dtt1;
    const double a = dtt2 / (dtt1 * dtt1);
    if (std::fabs(a * t) <= Tof_Small) return t / dtt1;
    const double disc = 1.0 + 4.0 * a * t;
    if (disc < 0.0) return -1.0 / (2.0 * a) / dtt1;  // the double root at the top
    const double q = std::sqrt(disc);
    double r1 = (q - 1.0) / (2.0 * a), r2 = (-1.0 - q) / (2.0 * a);
    // The root of the larger magnitude is exact; the other from the product.
    if (std::fabs(r1) > std::fabs(r2))
        r2 = (-t / a) / r1;
    else
        r1 = (-t / a) / r2;
    const double y = r1 > 0.0 ? r1 : r2;
    return y / dtt1;
}

bool tof_has_root(double t, double dtt1, double dtt2) noexcept {
    if (!(t > 0.0)) return false;
    if (std::fabs(dtt2) <= Tof_Small) return true;
    const double a = dtt2 / (dtt1 * dtt1);
    return std::fabs(a * t) <= Tof_Small || 1.0 + 4.0 * a * t >= 0.0;
}

}  // namespace

void Reverse_Profile_Points(Diffraction_Pattern& p) {
    const int n = std::max(p.npts, 0);
    reverse_first(p.x, n);
    reverse_first(p.y, n);
    reverse_first(p.y_calc, n);
    reverse_first(p.sigma, n);
    reverse_first(p.background, n);
    reverse_first(p.point_status, n);
    reverse_first(p.merge_count, n);
}

void Convert_D_To_S(Diffraction_Pattern& p, Prf_Data& prf) {
    convert_plain(p, prf, true, [](float d) { return static_cast<float>(1.0 / d); });
}
void Convert_S_To_D(Diffraction_Pattern& p, Prf_Data& prf) {
    convert_plain(p, prf, true, [](float s) { return static_cast<float>(1.0 / s); });
}
void Convert_D_To_Q(Diffraction_Pattern& p, Prf_Data& prf) {
    convert_plain(p, prf, true, [](float d) { return static_cast<float>(two_pi / d); });
}
void Convert_Q_To_D(Diffraction_Pattern& p, Prf_Data& prf) {
    convert_plain(p, prf, true, [](float q) { return static_cast<float>(two_pi / q); });
}
void Convert_S_To_Q(Diffraction_Pattern& p, Prf_Data& prf) {
    convert_plain(p, prf, false, [](float s) { return static_cast<float>(two_pi * s); });
}
void Convert_Q_To_S(Diffraction_Pattern& p, Prf_Data& prf) {
    convert_plain(p, prf, false, [](float q) { return static_cast<float>(q / two_pi); });
}

void Convert_2Theta_To_D(Diffraction_Pattern& p, Prf_Data& prf) {
    const float lambda = p.wavelengths[0];
    const auto f = [lambda](float tth) { return lambda / (2.0f * core::Sind_sp(0.5f * tth)); };
    const auto valid = [](float tth) { return tth > 0.0f; };
    convert_points_tested(p, valid, f);
    finish_points(p, prf, true, f);
    convert_regions_tested(prf, true, valid, f);
}

void Convert_D_To_2Theta(Diffraction_Pattern& p, Prf_Data& prf) {
    const float lambda = p.wavelengths[0];
    convert_plain(p, prf, true,
                  [lambda](float d) { return 2.0f * core::Asind_sp(lambda / (2.0f * d)); });
}

void Convert_Tof_To_D(Diffraction_Pattern& p, Prf_Data& prf) {
    const double dtt1 = p.wavelengths[0], dtt2 = p.wavelengths[1];
    const auto f = [dtt1, dtt2](float t) { return static_cast<float>(tof_root(t, dtt1, dtt2)); };
    const auto valid = [dtt1, dtt2](float t) { return tof_has_root(t, dtt1, dtt2); };
    convert_points_tested(p, valid, f);
    finish_points(p, prf, false, f);
    convert_regions_tested(prf, false, valid, f);
}

void Convert_D_To_Tof(Diffraction_Pattern& p, Prf_Data& prf) {
    const float dtt1 = p.wavelengths[0], dtt2 = p.wavelengths[1];
    convert_plain(p, prf, false, [dtt1, dtt2](float d) { return d * (dtt2 * d + dtt1); });
}

}  // namespace kestrel::tracewell
