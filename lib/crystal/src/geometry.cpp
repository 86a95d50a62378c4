// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/geometry.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/crystal_state.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel::crystal {

namespace {

using core::Acosd_sp;
using core::Cosd_sp;
using core::Sind_sp;

// Single-precision π, assigned directly as the middle angle when m(2,2) is within 1e-5 of -1, so
// that case needs no inverse cosine.
constexpr float pi_sp = 3.1415927f;
constexpr double to_rad = 0.017453292519943295;
constexpr double to_deg = 57.29577951308232;

// Only the first character counts: "D", "deg" and "Degrees" all select degrees, while an empty
// mode or other first letter means radians.
bool degrees(std::string_view mode) noexcept {
    return !mode.empty() && (mode[0] == 'D' || mode[0] == 'd');
}

// The product with to_rad is formed in double and rounded once to float; radian input passes
// through unchanged.
float radians_of(float a, std::string_view mode) noexcept {
    return degrees(mode) ? static_cast<float>(a * to_rad) : a;
}

float dot(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
float norm(const Vec3<float>& a) noexcept { return std::sqrt(dot(a, a)); }
Vec3<float> sub(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Mat3<float> from_rows(float a11, float a12, float a13, float a21, float a22, float a23, float a31,
                      float a32, float a33) {
    Mat3<float> m;
    m(0, 0) = a11, m(0, 1) = a12, m(0, 2) = a13;
    m(1, 0) = a21, m(1, 1) = a22, m(1, 2) = a23;
    m(2, 0) = a31, m(2, 1) = a32, m(2, 2) = a33;
    return m;
}

// Sums the absolute deviations of all nine elements of MᵀM from the identity, so 5e-5 bounds the
// total error, not the error per element. The determinant is not tested, so a mirror passes as
// well as a rotation. A NaN element makes the comparison false and the matrix is rejected.
bool orthogonal(const Mat3<float>& m) {
    const Mat3<float> p = core::matrix_product(core::transposed(m), m);
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) sum += std::fabs(p(i, j) - (i == j ? 1.0f : 0.0f));
    return sum <= 5.0e-5f;
}

void store(float& out, float radians, bool in_degrees) {
    out = in_degrees ? static_cast<float>(radians * to_deg) : radians;
}

// Inverts Euler_Angles_Matrix, reading the angles from the last row and column of Rz(phi)
// Ry(theta) Rz(chi). A rejected matrix sets the geometry error and leaves phi, theta and chi as
// the caller had them, so the error has to be checked before they are used.
void phi_the_chi(const Mat3<float>& m, float& phi, float& theta, float& chi, bool in_degrees) {
    if (!orthogonal(m)) {
        Set_Geometry_Error(" Error in Get_PhiTheChi ... the input matrix is not orthogonal! ");
        return;
    }
    float p, t, c;
    // With theta at 0 or π the phi and chi axes coincide and only one combination of the two is
    // defined, so phi is fixed at 0 and chi carries it all. Euler_Angles_Matrix(30, 0, 20, "D")
    // therefore comes back as 0, 0, 50.
    if (std::fabs(m(2, 2) - 1.0f) < 1.0e-5f) {
        // Rz(chi) alone: its first column is (cos chi, sin chi, 0).
        p = 0.0f, t = 0.0f, c = std::atan2(m(1, 0), m(0, 0));
    } else if (std::fabs(m(2, 2) + 1.0f) < 1.0e-5f) {
        // Ry(pi) Rz(chi): first row (-cos chi, sin chi, 0).
        p = 0.0f, t = pi_sp, c = std::atan2(m(0, 1), -m(0, 0));
    } else {
        // theta lies between 0 and π, so sin(theta) is positive here and cancels inside both atan2
        // calls. A negative sine would move phi and chi by half a turn.
        t = std::acos(m(2, 2));
        p = std::atan2(m(1, 2), m(0, 2));
        c = std::atan2(m(2, 1), -m(2, 0));
    }
    store(phi, p, in_degrees);
    store(theta, t, in_degrees);
    store(chi, c, in_degrees);
}

}  // namespace

// Subtracts first and converts the difference to Cartesian axes, so a common origin shift cancels.
// No lattice translation is tried: x = 0.05 and x = 0.95 are 0.9 of a cell apart, not 0.1.
float Distance_Metric(const Vec3<float>& x0, const Vec3<float>& x1, const Crystal_Cell& cell) {
    return norm(core::matrix_vector(cell.Cr_Orth_cel, sub(x1, x0)));
}

double Distance_Metric_dp(const Vec3<double>& x0, const Vec3<double>& x1, const Crystal_Cell& cell) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        double v = 0.0;
        // Each matrix element is widened before the multiplication, so the products and the sum
        // are accumulated in double.
        for (int k = 0; k < 3; ++k) v += static_cast<double>(cell.Cr_Orth_cel(i, k)) * (x1[k] - x0[k]);
        s += v * v;
    }
    return std::sqrt(s);
}

// The mode must be a single letter, optionally followed by blanks: "S  " works, but "SPH" returns
// 0, as does an unknown letter. A result of 0 can thus mean either coincident points or a rejected
// mode.
float Distance_Cart_Spher(const Vec3<float>& p1, const Vec3<float>& p2, std::string_view mode) {
    if (mode.empty() || mode[0] == 'C' || mode[0] == 'c') {
        if (mode.size() > 1 && mode.find_first_not_of(' ', 1) != std::string_view::npos) return 0.0f;
        return norm(sub(p2, p1));
    }
    if (mode[0] == 'S' || mode[0] == 's') {
        if (mode.size() > 1 && mode.find_first_not_of(' ', 1) != std::string_view::npos) return 0.0f;
        // Spherical points are (r, polar angle from z, azimuth), with both angles in degrees. For
        // example (1, 90, 0) and (1, 90, 90) become (1, 0, 0) and (0, 1, 0), 1.414 apart.
        auto cart = [](const Vec3<float>& p) {
            const float st = Sind_sp(p[1]);
            return Vec3<float>{p[0] * st * Cosd_sp(p[2]), p[0] * st * Sind_sp(p[2]), p[0] * Cosd_sp(p[1])};
        };
        return norm(sub(cart(p2), cart(p1)));
    }
    return 0.0f;
}

// Propagates independent errors of both positions and the six cell parameters into the distance;
// no covariances enter. The points must be distinct, because the final step divides by distance.
void Atom_Distance_Sigma(const Crystal_Cell& cell, const std::array<Mat3<float>, 6>& derivatives,
                         const Vec3<float>& x0, const Vec3<float>& x1, const Vec3<float>& sigma0,
                         const Vec3<float>& sigma1, float& distance, float& sigma) {
    const Vec3<float> delta = sub(x1, x0);
    const Vec3<float> v = core::matrix_vector(cell.Cr_Orth_cel, delta);
    distance = norm(v);
    // With v = A·delta, the gradient of the distance with respect to delta is Aᵀv / distance. The
    // division is left to the end, since the cell terms share the same factor.
    const Vec3<float> g = core::matrix_vector(core::transposed(cell.Cr_Orth_cel), v);
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        sum += (g[k] * sigma1[k]) * (g[k] * sigma1[k]);
        sum += (g[k] * sigma0[k]) * (g[k] * sigma0[k]);
    }
    const float r = static_cast<float>(to_rad);
    // The order must match derivatives: three lengths, then three angles. Angle sigmas are
    // converted to radians, so the angle derivatives have to be per radian.
    const float ps[6] = {cell.Lengths_Sigma[0], cell.Lengths_Sigma[1], cell.Lengths_Sigma[2],
                         cell.Angles_Sigma[0] * r, cell.Angles_Sigma[1] * r, cell.Angles_Sigma[2] * r};
    for (int p = 0; p < 6; ++p) {
        const float h = dot(v, core::matrix_vector(derivatives[p], delta));
        sum += (h * ps[p]) * (h * ps[p]);
    }
    sigma = std::sqrt(sum) / distance;
}

// Returns the angle in degrees, using a plain dot product when metric is empty. Surplus components
// of the longer vector, or those beyond the metric's size, are ignored.
float Vector_Angle_Metric(std::span<const float> u, std::span<const float> v,
                          core::MatView<const float> metric) {
    const std::size_t n = std::min(u.size(), v.size());
    auto product = [&](std::span<const float> a, std::span<const float> b) {
        float s = 0.0f;
        if (metric.empty()) {
            for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
            return s;
        }
        const std::size_t m = std::min<std::size_t>(n, static_cast<std::size_t>(std::min(metric.rows(), metric.cols())));
        for (std::size_t i = 0; i < m; ++i) {
            float gb = 0.0f;
            for (std::size_t j = 0; j < m; ++j) gb += metric(static_cast<std::ptrdiff_t>(i), static_cast<std::ptrdiff_t>(j)) * b[j];
            s += a[i] * gb;
        }
        return s;
    };
    const float nu = std::sqrt(product(u, u));
    // The negated comparison also catches NaN, which the square root gives if the metric makes
    // product(u, u) negative. Such vectors, like very short ones, yield 0.
    if (!(nu >= 1.0e-5f)) return 0.0f;
    const float nv = std::sqrt(product(v, v));
    if (!(nv >= 1.0e-5f)) return 0.0f;
    return Acosd_sp(product(u, v) / nu / nv);
}

float Vector_Angle_Metric_I(std::span<const int> u, std::span<const int> v,
                            core::MatView<const float> metric) {
    std::vector<float> fu(u.begin(), u.end()), fv(v.begin(), v.end());
    return Vector_Angle_Metric(fu, fv, metric);
}

// The differences must run head to tail along p0, p1, p2, p3; reversing just one of them would
// change the angle.
float Torsion_Angle(const Vec3<float>& p0, const Vec3<float>& p1, const Vec3<float>& p2,
                    const Vec3<float>& p3) {
    return Torsion_Angle_Vectors(sub(p1, p0), sub(p2, p1), sub(p3, p2));
}

// Measures the angle between the normals of planes (r1, r2) and (r2, r3), then takes the sign from
// their cross product along r2. For r1 = (-1,0,0), r2 = (0,0,1), r3 = (0,1,0) the normals are
// (0,1,0) and (-1,0,0), m is (0,0,1), and the result is -90.
float Torsion_Angle_Vectors(const Vec3<float>& r1, const Vec3<float>& r2, const Vec3<float>& r3) {
    const Vec3<float> a = core::Cross_Product_Real(r1, r2);
    const Vec3<float> b = core::Cross_Product_Real(r2, r3);
    const Vec3<float> m = core::Cross_Product_Real(a, b);
    const float na = norm(a), nb = norm(b);
    // If neighbouring vectors are collinear, or one is nearly zero, a plane is undefined and the
    // torsion is reported as 0.
    if (na < 1.0e-5f || nb < 1.0e-5f) return 0.0f;
    const float angle = Acosd_sp(dot(a, b) / na / nb);
    // Equality belongs to the negative side, so an exactly flat trans chain, where m vanishes,
    // gives -180 rather than 180.
    return dot(m, r2) >= 0.0f ? -angle : angle;
}

float Dihedral_Angle_Metric(const Vec3<float>& p1, const Vec3<float>& p2, const Vec3<float>& p3,
                            const Vec3<float>& p4) {
    return Torsion_Angle(p1, p2, p3, p4);
}

// Repeats the sign convention and the 1e-5 cutoff of Torsion_Angle_Vectors in double; a change to
// either belongs in both.
double Torsion_Angle_dp(const Vec3<double>& p0, const Vec3<double>& p1, const Vec3<double>& p2,
                        const Vec3<double>& p3) {
    const auto diff = [](const Vec3<double>& a, const Vec3<double>& b) {
        return Vec3<double>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    const auto dotd = [](const Vec3<double>& a, const Vec3<double>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const Vec3<double> r1 = diff(p1, p0), r2 = diff(p2, p1), r3 = diff(p3, p2);
    const Vec3<double> a = core::Cross_Product_Real_dp(r1, r2);
    const Vec3<double> b = core::Cross_Product_Real_dp(r2, r3);
    const Vec3<double> m = core::Cross_Product_Real_dp(a, b);
    const double na = std::sqrt(dotd(a, a)), nb = std::sqrt(dotd(b, b));
    if (na < 1.0e-5 || nb < 1.0e-5) return 0.0;
    const double angle = core::Acosd_dp(dotd(a, b) / na / nb);
    return dotd(m, r2) >= 0.0 ? -angle : angle;
}

// Maps to the range from -π to π. The three added turns keep the fmod argument non-negative for
// inputs down to -6π, which is the lower limit for this range. For 4 rad, fmod returns 4, which
// exceeds π, so the result is about -2.283.
float Reduce_Angle_Rad(float a) {
    const double two_pi = 2.0 * M_PI;
    const double r = std::fmod(static_cast<double>(a) + 3.0 * two_pi, two_pi);
    return static_cast<float>(r > M_PI ? r - two_pi : r);
}

void Reduce_Angles_Rad(std::span<float> a) {
    for (float& x : a) x = Reduce_Angle_Rad(x);
}

// The offset of 10 makes truncation act as a floor for x down to -10, giving a value in [0, 1). So
// -0.25 becomes 9.75 and then 0.75, and 1.25 becomes 0.25.
float Reduce_Coordinate(float x) {
    const float y = x + 10.0f;
    return y - std::trunc(y);
}

void Reduce_Coordinates(std::span<float> x) {
    for (float& v : x) v = Reduce_Coordinate(v);
}

// Product Rz(a1) Ry(a2) Rz(a3), so a column vector is turned about z by a3 first. phi_the_chi
// depends on this exact element layout.
Mat3<float> Euler_Angles_Matrix(float a1, float a2, float a3, std::string_view mode) {
    const float r1 = radians_of(a1, mode), r2 = radians_of(a2, mode), r3 = radians_of(a3, mode);
    const float c1 = std::cos(r1), c2 = std::cos(r2), c3 = std::cos(r3);
    const float s1 = std::sin(r1), s2 = std::sin(r2), s3 = std::sin(r3);
    return from_rows(c1 * c2 * c3 - s1 * s3, -c1 * c2 * s3 - s1 * c3, c1 * s2,  //
                     s1 * c2 * c3 + c1 * s3, c1 * c3 - s1 * c2 * s3, s1 * s2,   //
                     -s2 * c3, s2 * s3, c2);
}

Mat3<float> Rotation_Matrix_X(float a, std::string_view mode) {
    const float r = radians_of(a, mode), c = std::cos(r), s = std::sin(r);
    return from_rows(1, 0, 0, 0, c, -s, 0, s, c);
}

Mat3<float> Rotation_Matrix_Y(float a, std::string_view mode) {
    const float r = radians_of(a, mode), c = std::cos(r), s = std::sin(r);
    return from_rows(c, 0, s, 0, 1, 0, -s, 0, c);
}

Mat3<float> Rotation_Matrix_Z(float a, std::string_view mode) {
    const float r = radians_of(a, mode), c = std::cos(r), s = std::sin(r);
    return from_rows(c, -s, 0, s, c, 0, 0, 0, 1);
}

// Product Rx(angles[0]) Ry(angles[1]) Rz(angles[2]), always in degrees. Swapping factors changes
// the matrix, because rotations about different axes do not commute.
void Set_Rotation_Matrix(const Vec3<float>& angles, Mat3<float>& m) {
    const float c1 = Cosd_sp(angles[0]), c2 = Cosd_sp(angles[1]), c3 = Cosd_sp(angles[2]);
    const float s1 = Sind_sp(angles[0]), s2 = Sind_sp(angles[1]), s3 = Sind_sp(angles[2]);
    m = from_rows(c2 * c3, -c2 * s3, s2,                                   //
                  c1 * s3 + s1 * s2 * c3, c1 * c3 - s1 * s2 * s3, -s1 * c2,  //
                  s1 * s3 - c1 * s2 * c3, s1 * c3 + c1 * s2 * s3, c1 * c2);
}

void Rotation_Between_Vectors(const Vec3<float>& u, const Vec3<float>& v, Mat3<float>& m,
                              Vec3<float>* axis, float* angle) {
    // Cleared before any exit, so the parallel case reports a zero axis and a zero angle. Either
    // pointer may be null.
    if (angle) *angle = 0.0f;
    if (axis) *axis = {};
    auto largest = [](const Vec3<float>& w) {
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(w[i]) > std::fabs(w[k])) k = i;
        return k;
    };
    const int iu = largest(u), iv = largest(v);
    bool parallel = false;
    if (iu == iv) {
        if (std::fabs(v[iv]) <= 1.0e-5f) {
            parallel = true;
        } else {
            // Scaling by the largest component avoids dividing by a tiny one. For u = (1,2,0) and
            // v = (2,4,0), f is 0.5 and u - f·v vanishes, so they count as parallel.
            const float f = u[iu] / v[iv];
            parallel = true;
            for (int i = 0; i < 3; ++i)
                if (std::fabs(u[i] - f * v[i]) > 1.0e-5f) parallel = false;
        }
    }
    // A zero u has no direction: it is taken as parallel too.
    if (!parallel && norm(u) < 1.0e-5f) parallel = true;
    if (parallel) {
        m = Mat3<float>::identity();
        // Opposed vectors yield minus the identity, an inversion that still maps u onto the
        // direction of v.
        if (u[iu] * v[iv] < 0.0f) m = core::negated(m);
        return;
    }
    // The axis is handed back unnormalised, with length |u||v|sin(a).
    const Vec3<float> w = core::Cross_Product_Real(u, v);
    const float a = Acosd_sp(dot(u, v) / norm(u) / norm(v));
    m = Rotation_Matrix_Axis(w, a);
    if (axis) *axis = w;
    if (angle) *angle = a;
}

void Rotation_Angle_Axis(const Mat3<float>& m, Vec3<float>& axis, float& angle) {
    // The trace of a rotation is 1 + 2cos(angle); clamping absorbs rounding that would push the
    // cosine outside [-1, 1]. A quarter turn about z has trace 1, hence cosine 0 and 90 degrees.
    const float c = std::clamp((m(0, 0) + m(1, 1) + m(2, 2) - 1.0f) / 2.0f, -1.0f, 1.0f);
    angle = Acosd_sp(c);
    // Near 180 degrees the off-diagonal differences used in the other branch vanish with the sine,
    // so the axis comes from the diagonal, whose elements are 2n² - 1 for unit axis components n.
    if (std::fabs(std::fabs(angle) - 180.0f) < 0.001f) {
        // Rounding may leave a diagonal element a hair below -1.
        auto root = [](float x) { return std::sqrt(std::max(x + 1.0f, 0.0f)); };
        const float s12 = m(0, 1) < 0.0f ? -1.0f : 1.0f;
        const float s13 = m(0, 2) < 0.0f ? -1.0f : 1.0f;
        axis = {root(m(0, 0)), root(m(1, 1)) * s12, root(m(2, 2)) * s13};
    } else {
        // The length of this axis is 2sin(angle), so it is not a unit vector and it is zero for
        // the identity.
        axis = {m(1, 2) - m(2, 1), m(2, 0) - m(0, 2), m(0, 1) - m(1, 0)};
    }
}

void Get_PhiTheChi(const Mat3<float>& m, float& phi, float& theta, float& chi, std::string_view mode) {
    phi_the_chi(m, phi, theta, chi, degrees(mode));
}

void Get_PhiTheChi_Rad(const Mat3<float>& m, float& phi, float& theta, float& chi) {
    phi_the_chi(m, phi, theta, chi, false);
}

// Decomposes m as Rz(-omega) Ry(chi) Rz(-phi), so omega and phi turn in the opposite sense to the
// outer angles of Get_PhiTheChi. A matrix that fails the check leaves the outputs untouched.
void Get_OmegaChiPhi(const Mat3<float>& m, float& omega, float& chi, float& phi, std::string_view mode) {
    if (!orthogonal(m)) {
        Set_Geometry_Error(" Error in Get_OmegaChiPhi ... the input matrix is not orthogonal! ");
        return;
    }
    float w, x, p;
    // At chi = 0 only omega + phi is defined, and at chi = π only phi - omega; omega is set to 0
    // and phi takes the whole value.
    if (std::fabs(m(2, 2) - 1.0f) < 1.0e-5f) {
        w = 0.0f, x = 0.0f, p = std::atan2(m(0, 1), m(0, 0));
    } else if (std::fabs(m(2, 2) + 1.0f) < 1.0e-5f) {
        // Chi(pi) Phi(phi): first row (-cos phi, -sin phi, 0).
        w = 0.0f, x = pi_sp, p = std::atan2(-m(0, 1), -m(0, 0));
    } else {
        w = std::atan2(-m(1, 2), m(0, 2));
        // The square root is the non-negative sine of chi, which keeps chi between 0 and π, and
        // atan2 tolerates an m(2,2) rounded slightly past 1.
        x = std::atan2(std::sqrt(m(2, 0) * m(2, 0) + m(2, 1) * m(2, 1)), m(2, 2));
        p = std::atan2(-m(2, 1), -m(2, 0));
    }
    const bool d = degrees(mode);
    store(omega, w, d);
    store(chi, x, d);
    store(phi, p, d);
}

// Builds a right-handed frame at po: z towards pa, y normal to the plane of the three points, x
// completing the set. On failure neither the angles nor frame are written.
void Frame_Angles_From_Points(const Vec3<float>& pa, const Vec3<float>& pb, const Vec3<float>& po,
                              const Mat3<float>& orth, float& phi, float& theta, float& chi,
                              Mat3<float>* frame, std::optional<std::string_view> mode) {
    // ok is only ever cleared, so one check after several calls detects a failure in any of them.
    auto unit = [](Vec3<float> v, bool& ok) {
        const float n = norm(v);
        if (!(n > 1.0e-6f)) ok = false;
        else
            for (float& x : v) x /= n;
        return v;
    };
    bool ok = true;
    const Vec3<float> e = unit(core::matrix_vector(orth, sub(pa, po)), ok);
    const Vec3<float> w = unit(core::matrix_vector(orth, sub(pb, po)), ok);
    // Since e and w are unit vectors, the length of their cross product is the sine of the angle
    // between them, so this call rejects collinear points.
    const Vec3<float> n = ok ? unit(core::Cross_Product_Real(e, w), ok) : Vec3<float>{};
    if (!ok) {
        Set_Geometry_Error(" Error in Frame_Angles_From_Points ... the three points define no plane! ");
        return;
    }
    // n and e are perpendicular unit vectors, so q needs no normalising. With orth the identity,
    // po at the origin, pa = (0,0,1) and pb = (1,0,0), n is (0,1,0), q is (1,0,0), and all three
    // angles are 0.
    const Vec3<float> q = core::Cross_Product_Real(n, e);
    Mat3<float> f;
    for (int i = 0; i < 3; ++i) {
        f(i, 0) = q[i];
        f(i, 1) = n[i];
        f(i, 2) = e[i];
    }
    if (frame) *frame = f;
    // An absent mode means radians; a supplied one follows the usual first-letter rule.
    if (mode)
        Get_PhiTheChi(f, phi, theta, chi, *mode);
    else
        Get_PhiTheChi_Rad(f, phi, theta, chi);
}

}  // namespace kestrel::crystal
