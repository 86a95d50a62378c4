// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/math3d.hpp"

#include <cmath>
#include <vector>

namespace kestrel::core {

Math3d_State& math3d_state() noexcept {
    static Math3d_State state;
    return state;
}

namespace {

constexpr double deg_to_rad = Deg_To_Rad;
constexpr double rad_to_deg = Rad_To_Deg;

bool degrees(std::optional<std::string_view> mode) noexcept {
    return mode && !mode->empty() && ((*mode)[0] == 'D' || (*mode)[0] == 'd');
}

// Single-precision angles convert through double and round back.
template <class T>
T to_radians(T a) noexcept {
    return static_cast<T>(static_cast<double>(a) * deg_to_rad);
}
template <class T>
T to_degrees(T a) noexcept {
    return static_cast<T>(static_cast<double>(a) * rad_to_deg);
}

template <class T>
void cart_from_cyl(T rho, T phi, T z, Vec3<T>& xyz, std::optional<std::string_view> mode) noexcept {
    if (degrees(mode)) phi = to_radians(phi);
    xyz = {rho * std::cos(phi), rho * std::sin(phi), z};
}

template <class T>
void cyl_from_cart(const Vec3<T>& xyz, T& rho, T& phi, T& z,
                   std::optional<std::string_view> mode) noexcept {
    const T eps = static_cast<T>(Math3d_Epsilon());
    const T x = xyz[0], y = xyz[1];
    z = xyz[2];
    phi = (std::fabs(y) > eps || std::fabs(x) > eps) ? std::atan2(y, x) : T(0);
    rho = std::sqrt(x * x + y * y);
    if (degrees(mode)) phi = to_degrees(phi);
}

template <class T>
void cart_from_sph(T r, T theta, T phi, Vec3<T>& xyz,
                   std::optional<std::string_view> mode) noexcept {
    if (degrees(mode)) {
        theta = to_radians(theta);
        phi = to_radians(phi);
    }
    const T st = std::sin(theta);
    xyz = {r * st * std::cos(phi), r * st * std::sin(phi), r * std::cos(theta)};
}

template <class T>
void sph_from_cart(const Vec3<T>& xyz, T& r, T& theta, T& phi,
                   std::optional<std::string_view> mode) noexcept {
    const T eps = static_cast<T>(Math3d_Epsilon());
    const T pi = static_cast<T>(3.14159265358979323846);
    const T x = xyz[0], y = xyz[1], z = xyz[2];
    r = std::sqrt(x * x + y * y + z * z);
    if (r > T(0)) {
        T q = z / r;
        if (std::fabs(q) > T(1)) q = std::copysign(T(1), q);
        theta = std::acos(q);
        phi = (theta < eps || std::fabs(theta - pi) < eps) ? T(0) : std::atan2(y, x);
    } else {
        theta = phi = T(0);
    }
    if (degrees(mode)) {
        theta = to_degrees(theta);
        phi = to_degrees(phi);
    }
}

using V3d = Vec3<double>;

V3d column(MatView<const float> m, int i) noexcept {
    return {m(0, i), m(1, i), m(2, i)};
}
V3d minus(const V3d& a, const V3d& b) noexcept {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const V3d& a, const V3d& b) noexcept {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const V3d& a) noexcept {
    return std::sqrt(dot(a, a));
}

// Cramer's rule on single-precision determinants; false when |det| <= 1e-4.
bool cramer(const Mat3<float>& m, const Vec3<float>& b, Vec3<float>& x) noexcept {
    const float det = Determinant_Real_3x3(m);
    if (!(std::fabs(det) > 1.0e-4f)) return false;
    for (int k = 0; k < 3; ++k) {
        Mat3<float> mk = m;
        for (int i = 0; i < 3; ++i) mk(i, k) = b[i];
        x[k] = Determinant_Real_3x3(mk) / det;
    }
    return true;
}

}  // namespace

float Matrix_Vector_Length(const Mat3<float>& m, const Vec3<float>& v) noexcept {
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float c = m(i, 0) * v[0] + m(i, 1) * v[1] + m(i, 2) * v[2];
        s += c * c;
    }
    return std::sqrt(s);
}

Vec3<float> Rotate_Vector_X(const Vec3<float>& v, float angle) noexcept {
    const float c = Cosd_sp(angle), s = Sind_sp(angle);
    return {v[0], c * v[1] - s * v[2], s * v[1] + c * v[2]};
}
Vec3<float> Rotate_Vector_Y(const Vec3<float>& v, float angle) noexcept {
    const float c = Cosd_sp(angle), s = Sind_sp(angle);
    return {c * v[0] + s * v[2], v[1], -s * v[0] + c * v[2]};
}
Vec3<float> Rotate_Vector_Z(const Vec3<float>& v, float angle) noexcept {
    const float c = Cosd_sp(angle), s = Sind_sp(angle);
    return {c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]};
}

void Cartesian_From_Cylindrical_Vector(float rho, float phi, float z, Vec3<float>& xyz,
                                       std::optional<std::string_view> mode) noexcept {
    cart_from_cyl(rho, phi, z, xyz, mode);
}
void Cartesian_From_Cylindrical_Vector_dp(double rho, double phi, double z, Vec3<double>& xyz,
                                          std::optional<std::string_view> mode) noexcept {
    cart_from_cyl(rho, phi, z, xyz, mode);
}
void Cylindrical_From_Cartesian_Vector(const Vec3<float>& xyz, float& rho, float& phi, float& z,
                                       std::optional<std::string_view> mode) noexcept {
    cyl_from_cart(xyz, rho, phi, z, mode);
}
void Cylindrical_From_Cartesian_Vector_dp(const Vec3<double>& xyz, double& rho, double& phi,
                                          double& z,
                                          std::optional<std::string_view> mode) noexcept {
    cyl_from_cart(xyz, rho, phi, z, mode);
}
void Cartesian_From_Spherical_Vector(float r, float theta, float phi, Vec3<float>& xyz,
                                     std::optional<std::string_view> mode) noexcept {
    cart_from_sph(r, theta, phi, xyz, mode);
}
void Cartesian_From_Spherical_Vector_dp(double r, double theta, double phi, Vec3<double>& xyz,
                                        std::optional<std::string_view> mode) noexcept {
    cart_from_sph(r, theta, phi, xyz, mode);
}
void Spherical_From_Cartesian_Vector(const Vec3<float>& xyz, float& r, float& theta, float& phi,
                                     std::optional<std::string_view> mode) noexcept {
    sph_from_cart(xyz, r, theta, phi, mode);
}
void Spherical_From_Cartesian_Vector_dp(const Vec3<double>& xyz, double& r, double& theta,
                                        double& phi,
                                        std::optional<std::string_view> mode) noexcept {
    sph_from_cart(xyz, r, theta, phi, mode);
}

void Plane_Through_Points(const Vec3<float>& p1, const Vec3<float>& p2, const Vec3<float>& p3,
                          float& a, float& b, float& c, float& d) noexcept {
    const Vec3<float> u{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const Vec3<float> w{p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    const Vec3<float> n = Cross_Product_Real(u, w);
    a = n[0];
    b = n[1];
    c = n[2];
    d = -(a * p2[0] + b * p2[1] + c * p2[2]);
}

float Polyhedron_Volume(int n, MatView<const float> vertices, const Vec3<float>& centre) {
    Clear_Math3d_Error();
    if (n < 4) {
        Set_Math3d_Error("The number of vertices for polyhedron volume is less than 4");
        return 0.0f;
    }
    if (vertices.rows() < 3 || n > vertices.cols()) {
        Set_Math3d_Error("Number of vertices exceeds the dimension of the vertex array");
        return 0.0f;
    }
    // Relative to the centre; a vertex repeated (within 1e-5) would form
    // zero-area triangles (0/0 in the plane distance) and duplicate faces.
    const V3d c0{centre[0], centre[1], centre[2]};
    std::vector<V3d> v;
    v.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const V3d p = minus(column(vertices, i), c0);
        bool repeated = false;
        for (const V3d& q : v) {
            if (norm(minus(p, q)) <= 1.0e-5) {
                repeated = true;
                break;
            }
        }
        if (!repeated) v.push_back(p);
    }
    const int m = static_cast<int>(v.size());
    if (m < 4) {
        Set_Math3d_Error("The number of vertices for polyhedron volume is less than 4");
        return 0.0f;
    }
    double volume = 0.0;
    for (int i = 0; i < m - 2; ++i) {
        for (int j = i + 1; j < m - 1; ++j) {
            const V3d a = minus(v[j], v[i]);
            for (int k = j + 1; k < m; ++k) {
                const V3d b = minus(v[k], v[i]);
                const V3d f = Cross_Product_Real_dp(a, b);
                const double fn = norm(f);
                // Collinear distinct vertices: no plane, no area.
                if (!(fn > 1.0e-7 * norm(a) * norm(b))) continue;
                const double h = dot(v[i], f) / fn;
                if (std::fabs(h) < 1.0e-5) continue;
                bool face = true;
                double divisor = 3.0;
                for (int q = 0; q < m; ++q) {
                    if (q == i || q == j || q == k) continue;
                    const double g = (dot(minus(v[i], v[q]), f) / fn) * h;
                    if (g < -0.001) {
                        face = false;
                        break;
                    }
                    if (std::fabs(g) < 0.001) divisor = 6.0;
                }
                if (face) volume += 0.5 * fn * std::fabs(h) / divisor;
            }
        }
    }
    return static_cast<float>(volume);
}

void Circumcentre_And_Centroid(int n, MatView<const float> points, Vec3<float>& centre,
                               Vec3<float>& centroid) {
    Clear_Math3d_Error();
    centre = {0.0f, 0.0f, 0.0f};
    centroid = {0.0f, 0.0f, 0.0f};
    const auto fail = [&](std::string_view message) {
        centre = {0.0f, 0.0f, 0.0f};
        centroid = {0.0f, 0.0f, 0.0f};
        Set_Math3d_Error(message);
    };
    if (n < 3) {
        fail("Centroid calculation needs 3 vertives as minimum");
        return;
    }
    if (points.rows() < 3 || n > points.cols()) {
        fail("Number of points exceeds the dimension of the point array");
        return;
    }
    const auto point = [&](int i) { return Vec3<float>{points(0, i), points(1, i), points(2, i)}; };
    if (n == 3) {
        const Vec3<float> p1 = point(0), p2 = point(1), p3 = point(2);
        const Vec3<float> e1{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
        const Vec3<float> e2{p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
        const Vec3<float> nn = Cross_Product_Real(e1, e2);
        const float dd = -(nn[0] * p2[0] + nn[1] * p2[1] + nn[2] * p2[2]);
        if (!(Safe_Euclid_Length(3, nn) > 1.0e-4f)) {
            fail("Imposible to define a Plane with the three given points ");
            return;
        }
        const float l1 = Safe_Euclid_Length(3, e1), l2 = Safe_Euclid_Length(3, e2);
        if (!(l1 > 1.0e-4f) || !(l2 > 1.0e-4f)) {
            fail("Check your points! Seems that two of them are equal");
            return;
        }
        Mat3<float> m;
        Vec3<float> rhs{-dd, 0.0f, 0.0f};
        for (int k = 0; k < 3; ++k) {
            const float n1 = e1[k] / l1, n2 = e2[k] / l2;
            m(0, k) = nn[k];
            m(1, k) = n1;
            m(2, k) = n2;
            rhs[1] += (p1[k] + 0.5f * e1[k]) * n1;
            rhs[2] += (p1[k] + 0.5f * e2[k]) * n2;
        }
        Vec3<float> x{};
        if (!cramer(m, rhs, x)) {
            fail("Determinant is singular to calculate Centroid point");
            return;
        }
        centre = x;
        for (int k = 0; k < 3; ++k) centroid[k] = (p1[k] + p2[k] + p3[k]) / 3.0f;
        return;
    }
    // Least-squares sphere: the sums are kept in double so that the centred
    // second moments do not cancel away for points far from the origin.
    double s[3] = {}, ss[3][3] = {}, s3[3][3] = {};  // s3[a][b] = sum x_a^2 x_b
    for (int i = 0; i < n; ++i) {
        const double p[3] = {points(0, i), points(1, i), points(2, i)};
        for (int a = 0; a < 3; ++a) {
            s[a] += p[a];
            for (int b = 0; b < 3; ++b) {
                ss[a][b] += p[a] * p[b];
                s3[a][b] += p[a] * p[a] * p[b];
            }
        }
    }
    const double dn = n;
    const double s2 = ss[0][0] + ss[1][1] + ss[2][2];
    Mat3<float> cm;
    Vec3<float> b{};
    for (int a = 0; a < 3; ++a) {
        for (int c = 0; c < 3; ++c) cm(a, c) = static_cast<float>(ss[a][c] - s[a] * s[c] / dn);
        // sum x_a (x^2 + y^2 + z^2) - S_a S2 / n, halved.
        b[a] = static_cast<float>((s3[0][a] + s3[1][a] + s3[2][a] - s[a] * s2 / dn) / 2.0);
    }
    Vec3<float> x{};
    if (!cramer(cm, b, x)) {
        fail("Determinant is singular to calculate Centroid point");
        return;
    }
    centre = x;
    for (int a = 0; a < 3; ++a) centroid[a] = static_cast<float>(s[a] / dn);
}

}  // namespace kestrel::core
