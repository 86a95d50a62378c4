// SPDX-License-Identifier: GPL-3.0-or-later
// The view quaternion kit: composition, axis-angle conversions, rotation of
// a vector and the column-major matrix handed to the drawing. Every
// composition of the view is renormalised (Quaternion_Normalised) so that
// rounding over thousands of drags never lets |q| drift away from 1.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene.hpp"

namespace kestrel::latticeview {

namespace {
constexpr double radians_per_degree = std::numbers::pi / 180.0;
}

Quaternion Quaternion_Product(const Quaternion& p, const Quaternion& r) {
    const Vec3 pv{p[1], p[2], p[3]};
    const Vec3 rv{r[1], r[2], r[3]};
    const Vec3 cross{pv[1] * rv[2] - pv[2] * rv[1], pv[2] * rv[0] - pv[0] * rv[2],
                     pv[0] * rv[1] - pv[1] * rv[0]};
    return {p[0] * r[0] - Dot_Product3(pv, rv), p[0] * rv[0] + r[0] * pv[0] + cross[0],
            p[0] * rv[1] + r[0] * pv[1] + cross[1], p[0] * rv[2] + r[0] * pv[2] + cross[2]};
}

Quaternion Quaternion_From_Axis_Angle(double degrees, const Vec3& axis) {
    const double length = Vector_Length(axis);
    if (!(length >= 1e-8) || !std::isfinite(degrees)) return {1, 0, 0, 0};
    const double half = degrees / 2.0 * radians_per_degree;
    const double s = std::sin(half) / length;
    return {std::cos(half), axis[0] * s, axis[1] * s, axis[2] * s};
}

// w is held within [-1, 1] first: a composed quaternion a rounding past
// unit length would otherwise give arccos NaN, and the NaN would reach the
// axis written to the scene file.
void Quaternion_To_Axis_Angle(const Quaternion& q, double& degrees, Vec3& axis) {
    const double w = std::isfinite(q[0]) ? std::clamp(q[0], -1.0, 1.0) : 1.0;
    degrees = 2.0 * std::acos(w) / radians_per_degree;
    const double s = std::sin(degrees / 2.0 * radians_per_degree);
    if (std::abs(s) <= 1e-10)
        axis = {q[1], q[2], q[3]};
    else
        axis = {q[1] / s, q[2] / s, q[3] / s};
}

Vec3 Quaternion_Rotate_Vector(const Quaternion& q, const Vec3& v) {
    const Quaternion conjugate{q[0], -q[1], -q[2], -q[3]};
    const Quaternion r =
        Quaternion_Product(Quaternion_Product(q, {0.0, v[0], v[1], v[2]}), conjugate);
    return {r[1], r[2], r[3]};
}

// The rotation of the unit quaternion q (a non-unit q is normalised first,
// so the matrix stays a rotation).
Matrix4 Quaternion_To_Matrix(const Quaternion& q_in) {
    const Quaternion q = Quaternion_Normalised(q_in);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    return {1 - 2 * (y * y + z * z),
            2 * (x * y + w * z),
            2 * (x * z - w * y),
            0,
            2 * (x * y - w * z),
            1 - 2 * (x * x + z * z),
            2 * (y * z + w * x),
            0,
            2 * (x * z + w * y),
            2 * (y * z - w * x),
            1 - 2 * (x * x + y * y),
            0,
            0,
            0,
            0,
            1};
}

Quaternion Quaternion_Normalised(const Quaternion& q) {
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!std::isfinite(n) || n == 0.0) return {1, 0, 0, 0};
    return {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
}

}  // namespace kestrel::latticeview
