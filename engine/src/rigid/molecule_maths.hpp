// SPDX-License-Identifier: GPL-3.0-or-later
// The vector arithmetic of the molecule routines in either precision: the
// single forms are lib/core's and lib/crystal's single-precision routines
// (degree trigonometry evaluated in double and rounded), the double forms
// their double twins. Private to engine/src/rigid.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/geometry.hpp"

namespace kestrel::engine::molecule_maths {

using core::Mat3;
using core::Vec3;

inline float cosd(float x) noexcept { return core::Cosd_sp(x); }
inline double cosd(double x) noexcept { return core::Cosd_dp(x); }
inline float sind(float x) noexcept { return core::Sind_sp(x); }
inline double sind(double x) noexcept { return core::Sind_dp(x); }
inline float acosd(float x) noexcept { return core::Acosd_sp(x); }
inline double acosd(double x) noexcept { return core::Acosd_dp(x); }
inline Vec3<float> cross(const Vec3<float>& u, const Vec3<float>& v) noexcept {
    return core::Cross_Product_Real(u, v);
}
inline Vec3<double> cross(const Vec3<double>& u, const Vec3<double>& v) noexcept {
    return core::Cross_Product_Real_dp(u, v);
}
// Torsion of four Cartesian points in degrees, negative when
// (p1 - p0) . ((p2 - p1) x (p3 - p2)) >= 0.
inline float torsion(const Vec3<float>& p0, const Vec3<float>& p1, const Vec3<float>& p2,
                     const Vec3<float>& p3) {
    return crystal::Torsion_Angle(p0, p1, p2, p3);
}
inline double torsion(const Vec3<double>& p0, const Vec3<double>& p1, const Vec3<double>& p2,
                      const Vec3<double>& p3) {
    return crystal::Torsion_Angle_dp(p0, p1, p2, p3);
}

template <class R>
Vec3<R> sub(const Vec3<R>& a, const Vec3<R>& b) noexcept {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
template <class R>
Vec3<R> add(const Vec3<R>& a, const Vec3<R>& b) noexcept {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
template <class R>
Vec3<R> scaled(R s, const Vec3<R>& a) noexcept {
    return {s * a[0], s * a[1], s * a[2]};
}
template <class R>
R dot(const Vec3<R>& a, const Vec3<R>& b) noexcept {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
template <class R>
R norm(const Vec3<R>& a) noexcept {
    return std::sqrt(dot(a, a));
}
template <class R>
Vec3<R> unit(const Vec3<R>& a) noexcept {
    return scaled(R(1) / norm(a), a);
}
// A single-precision matrix in the record's precision.
template <class R>
Mat3<R> as_precision(const Mat3<float>& m) noexcept {
    Mat3<R> r;
    for (std::size_t k = 0; k < 9; ++k) r.e[k] = static_cast<R>(m.e[k]);
    return r;
}

// A text blank-padded or cut to n characters.
inline std::string fixed_width(std::string_view s, std::size_t n) {
    std::string t(s.substr(0, std::min(s.size(), n)));
    t.resize(n, ' ');
    return t;
}

}  // namespace kestrel::engine::molecule_maths
