// SPDX-License-Identifier: GPL-3.0-or-later
#include "plane_vectors.hpp"

#include <cmath>
#include <limits>

#include "kestrel/core/maths.hpp"

namespace kestrel::symcon {

namespace {

const Mat3<float>& plane_metric(const crystal::Crystal_Cell& cell, bool direct) {
    return direct ? cell.GD : cell.GR;
}

// The length limit in the plane's own space: angstroms for a direct plane,
// 1/d_min for a reciprocal one. NaN for a limit that is not a positive
// number, so that every comparison with it fails.
float length_limit(float limit, bool direct) {
    if (!(limit > 0.0f) || !std::isfinite(limit)) return std::numeric_limits<float>::quiet_NaN();
    return direct ? limit : 1.0f / limit;
}

// The index range nint(L / l) + 1, as a real so that no limit overflows it.
double index_range(float L, float l) {
    const float x = L / l;
    if (!std::isfinite(x)) return std::numeric_limits<double>::infinity();
    return std::round(static_cast<double>(x)) + 1.0;  // halves away from zero
}

}  // namespace

double Plane_Box_Candidates(const Vec3<int>& a1, const Vec3<int>& a2, float limit,
                            const crystal::Crystal_Cell& cell, bool direct) {
    const Mat3<float>& G = plane_metric(cell, direct);
    const float L = length_limit(limit, direct);
    const float l1 = core::Metric_Length_Int(a1, G.view());
    const float l2 = core::Metric_Length_Int(a2, G.view());
    if (std::isnan(L) || !(l1 > 0.0f) || !(l2 > 0.0f))
        return std::numeric_limits<double>::infinity();
    const double n1 = index_range(L, l1), n2 = index_range(L, l2);
    return (2.0 * n1 + 1.0) * (2.0 * n2 + 1.0) - 1.0;
}

bool Plane_Lattice_Vectors(const Vec3<int>& a1, const Vec3<int>& a2, float limit,
                           const crystal::Crystal_Cell& cell, Plane_Vector_List& list,
                           bool direct) {
    list.vectors.clear();
    const Vec3<int> normal = core::Cross_Product_Int(a1, a2);
    if (normal == Vec3<int>{0, 0, 0}) return false;
    if (!(Plane_Box_Candidates(a1, a2, limit, cell, direct) <= Plane_Box_Limit)) return false;

    const Mat3<float> M =
        Plane_Cartesian_Frame({float(a1[0]), float(a1[1]), float(a1[2])},
                              {float(a2[0]), float(a2[1]), float(a2[2])}, cell, direct);
    const Mat3<float>& G = plane_metric(cell, direct);
    const float L = length_limit(limit, direct);
    const float l1 = core::Metric_Length_Int(a1, G.view());
    const float l2 = core::Metric_Length_Int(a2, G.view());
    const int n1 = static_cast<int>(index_range(L, l1));
    const int n2 = static_cast<int>(index_range(L, l2));
    for (int i1 = -n1; i1 <= n1; ++i1)
        for (int i2 = -n2; i2 <= n2; ++i2) {
            if (i1 == 0 && i2 == 0) continue;
            Vec3<int> v;
            bool fits = true;
            for (int c = 0; c < 3; ++c) {
                const long long x =
                    static_cast<long long>(i1) * a1[c] + static_cast<long long>(i2) * a2[c];
                fits = fits && x >= std::numeric_limits<int>::min() &&
                       x <= std::numeric_limits<int>::max();
                v[c] = static_cast<int>(x);
            }
            if (!fits) continue;  // far beyond any limit a cell can give
            // Only the shortest vector of each lattice row is a direction of
            // its own.
            if (!core::Is_Coprime_Vector(v)) continue;
            if (core::Metric_Length_Int(v, G.view()) > L) continue;
            Plane_Vector p;
            p.indices = v;
            p.cartesian =
                core::matrix_vector(M, Vec3<float>{float(v[0]), float(v[1]), float(v[2])});
            list.vectors.push_back(p);
        }
    for (Plane_Vector& p : list.vectors)
        p.length = std::sqrt(p.cartesian[0] * p.cartesian[0] + p.cartesian[1] * p.cartesian[1] +
                             p.cartesian[2] * p.cartesian[2]);
    return true;
}

Mat3<float> Plane_Cartesian_Frame(const Vec3<float>& a1, const Vec3<float>& a2,
                                  const crystal::Crystal_Cell& cell, bool direct) {
    const Mat3<float>& G = plane_metric(cell, direct);
    const float l1 = core::Metric_Length(a1, G.view());
    const float l2 = core::Metric_Length(a2, G.view());
    const float cosg = core::Metric_Dot(a1, a2, G.view()) / (l1 * l2);
    const float sing = std::sqrt(1.0f - std::min(1.0f, cosg * cosg));

    // A third vector out of the plane, so that the frame's matrix is that of
    // a basis of the whole space; the unit vectors come first, and one of
    // them always spans the space with two independent vectors.
    static constexpr int auxiliary[16][3] = {{1, 0, 0},  {0, 1, 0},   {0, 0, 1},   {1, 1, 0},
                                             {1, 0, 1},  {0, 1, 1},   {-1, 1, 0},  {-1, 0, 1},
                                             {0, -1, 1}, {1, 1, 1},   {-1, 1, 1},  {1, -1, 1},
                                             {1, 1, -1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
    Vec3<float> a3{0.0f, 0.0f, 1.0f};
    float t = 0.0f;
    for (const auto& c : auxiliary) {
        const Vec3<float> v{float(c[0]), float(c[1]), float(c[2])};
        const float d = core::Determinant_Vectors(a1, a2, v);
        if (d > 0.1f) {
            a3 = v;
            t = d;
            break;
        }
        if (d < -0.1f) {
            a3 = {-v[0], -v[1], -v[2]};
            t = -d;
            break;
        }
    }
    const float l3 = core::Metric_Length(a3, G.view());
    const float cosb = core::Metric_Dot(a1, a3, G.view()) / (l1 * l3);
    const float x3 = l3 * cosb;
    const float z3 = std::fabs(t) * std::sqrt(core::Determinant_Real_3x3(G)) / (sing * l1 * l2);
    const float y3 = l3 * std::sqrt(std::max(0.0f, 1.0f - cosb * cosb - (z3 / l3) * (z3 / l3)));

    const Mat3<float> C =
        Mat3<float>::from_rows({{l1, l2 * cosg, x3}, {0.0f, l2 * sing, y3}, {0.0f, 0.0f, z3}});
    const Mat3<float> B = Mat3<float>::from_rows(
        {{a1[0], a1[1], a1[2]}, {a2[0], a2[1], a2[2]}, {a3[0], a3[1], a3[2]}});
    return core::matrix_product(C, core::transposed(core::Invert_Matrix_3x3(B)));
}

float Cartesian_Angle(const Vec3<float>& u, float lu, const Vec3<float>& v, float lv) noexcept {
    float c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / lu / lv;
    c = std::max(-1.0f, std::min(1.0f, c));
    return core::Acosd_sp(c);
}

}  // namespace kestrel::symcon
